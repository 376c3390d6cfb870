/*
 * Runs tcpdump as a child process and takes its capture file apart again. The constructor holds
 * the test until tcpdump's log says it listens, so calls made afterwards are recorded; stop() ends
 * the child before reading the file. The bytes then go to capturedConnections, which strips the
 * link, IP and TCP headers and joins each direction's data, and one direction can go on to
 * webSocketPayloads. Both parsers work on plain bytes and need no running capture.
 */
#include "support/packet_capture.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace riverlink::testing {

namespace {

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Joins up to four bytes, the first the most significant: 01 BB gives 0x01 << 8 | 0xBB = 443. The
// range is not checked here, so callers test the size first. The cast to an unsigned byte keeps
// values from 0x80 up from spreading their sign over the result.
std::uint32_t bigEndian(std::string_view bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i) {
    value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  }
  return value;
}

// The capture file's own byte order, told by its magic number.
struct PcapReader {
  std::string_view bytes;
  bool bigEndianFile = false;
  std::uint32_t word(std::size_t at) const {
    std::uint32_t value = bigEndian(bytes, at, 4);
    // In a little-endian file the bytes 10 00 00 00 read as 0x10000000, and the swap makes them
    // 16.
    return bigEndianFile ? value : __builtin_bswap32(value);
  }
};

}  // namespace

PacketCapture::PacketCapture(int port, const std::filesystem::path& folder)
    : file_(folder / "capture.pcap"), log_(folder / "tcpdump.log") {
  // Packets as they come (no buffering), written as they are captured.
  std::vector<std::string> words{RIVERLINK_TCPDUMP,
                                 "-i",
                                 "lo",
                                 "-n",
                                 "--immediate-mode",
                                 "-U",
                                 "-w",
                                 file_.string(),
                                 "tcp",
                                 "port",
                                 std::to_string(port)};
  // These pointers lead into the strings of `words`, which must stay unchanged until the spawn has
  // been made.
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int error = posix_spawn(&pid_, words[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start tcpdump: " + std::string(strerror(error)));
  // It says on its standard error when it listens, or why it cannot.
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);;) {
    std::string said = readFile(log_);
    if (said.find("listening on") != std::string::npos) return;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // The child is already reaped here, so its number may pass to another process and must not
      // be signalled or waited for again.
      pid_ = -1;
      throw std::runtime_error("tcpdump ended: " + said);
    }
    if (std::chrono::steady_clock::now() >= end) throw std::runtime_error("tcpdump is silent");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

PacketCapture::~PacketCapture() {
  // After stop() there is nothing left to end. Otherwise SIGKILL is enough, as the unfinished file
  // is not read.
  if (pid_ < 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

std::string PacketCapture::stop() {
  if (pid_ >= 0) {
    kill(pid_, SIGINT);  // it writes out what it holds and ends
    // Waiting for the end before reading makes sure that the file is complete.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  return readFile(file_);
}

std::vector<CapturedConnection> capturedConnections(std::string_view pcap, int serverPort) {
  std::vector<CapturedConnection> connections;
  // A pcap file opens with a 24-byte header, whose last word, at 20, names the link layer.
  if (pcap.size() < 24) return connections;
  PcapReader file{pcap};
  const std::uint32_t magic = bigEndian(pcap, 0, 4);
  // The two magic numbers stand for microsecond and nanosecond time stamps; any other value is
  // read as little-endian.
  file.bigEndianFile = magic == 0xa1b2c3d4 || magic == 0xa1b23c4d;
  const std::uint32_t link = file.word(20);
  // The link layer's header before the IP packet, and where it names the packet's protocol.
  std::size_t linkSize = 0, protocolAt = 0;
  if (link == 1) {  // Ethernet, as Linux captures loopback
    linkSize = 14, protocolAt = 12;
  } else if (link == 113) {  // Linux "cooked"
    linkSize = 16, protocolAt = 14;
  } else if (link == 276) {
    linkSize = 20, protocolAt = 0;
  } else {
    return connections;
  }
  // Holds positions in `connections`, not pointers, because push_back may move the elements.
  std::map<int, std::size_t> byClient;
  // The next sequence number each direction of each connection expects.
  std::map<std::pair<int, bool>, std::uint32_t> expected;
  for (std::size_t at = 24; at + 16 <= pcap.size();) {
    const std::size_t length = file.word(at + 8);
    const std::size_t start = at + 16;
    // Moves on before any check, so that each `continue` below goes to the next record. A record
    // at 24 holding 74 bytes starts its data at 40 and puts the next record at 114.
    at = start + length;
    if (at > pcap.size() || length < linkSize) break;
    std::string_view packet = pcap.substr(start + linkSize, length - linkSize);
    const std::uint32_t protocol = bigEndian(pcap, start + protocolAt, 2);
    std::string_view tcp;
    if (protocol == 0x0800 && packet.size() >= 20 && static_cast<std::uint8_t>(packet[9]) == 6) {
      // The low four bits count 32-bit words: 0x45 gives 5 * 4 = 20 bytes. The total length then
      // cuts off any padding behind the IP packet.
      const std::size_t header = (static_cast<std::uint8_t>(packet[0]) & 0x0f) * 4u;
      const std::size_t total = std::min<std::size_t>(bigEndian(packet, 2, 2), packet.size());
      if (header < total) tcp = packet.substr(header, total - header);
    } else if (protocol == 0x86dd && packet.size() >= 40 &&
               static_cast<std::uint8_t>(packet[6]) == 6) {
      tcp = packet.substr(40, std::min<std::size_t>(bigEndian(packet, 4, 2), packet.size() - 40));
    }
    if (tcp.size() < 20) continue;
    const int source = static_cast<int>(bigEndian(tcp, 0, 2));
    const int destination = static_cast<int>(bigEndian(tcp, 2, 2));
    const bool toServer = destination == serverPort;
    const int client = toServer ? source : destination;
    const std::uint32_t sequence = bigEndian(tcp, 4, 4);
    const std::size_t offset = (static_cast<std::uint8_t>(tcp[12]) >> 4) * 4u;
    const bool syn = (static_cast<std::uint8_t>(tcp[13]) & 0x02) != 0;
    if (offset > tcp.size()) continue;
    auto [entry, fresh] = byClient.try_emplace(client, connections.size());
    if (fresh) connections.push_back({client, {}, {}});
    auto& next = expected[{client, toServer}];
    if (syn) {
      // A SYN takes up one sequence number, so the first data byte is expected one later.
      next = sequence + 1;
      continue;
    }
    std::string_view data = tcp.substr(offset);
    // A segment sent again is taken only for what it adds.
    const auto behind = static_cast<std::int32_t>(next - sequence);
    if (behind > 0) data.remove_prefix(std::min<std::size_t>(data.size(), behind));
    auto& bytes =
        toServer ? connections[entry->second].toServer : connections[entry->second].fromServer;
    bytes.append(data);
    next = sequence + static_cast<std::uint32_t>(tcp.size() - offset);
  }
  return connections;
}

std::string webSocketPayloads(std::string_view stream) {
  std::string payloads;
  const std::size_t head = stream.find("\r\n\r\n");
  if (head == std::string_view::npos) return payloads;
  for (std::size_t at = head + 4; at + 2 <= stream.size();) {
    const auto opcode = static_cast<std::uint8_t>(stream[at]) & 0x0f;
    const bool masked = (static_cast<std::uint8_t>(stream[at + 1]) & 0x80) != 0;
    // Lengths up to 125 stand in these seven bits; 126 means that two length bytes follow, 127
    // eight. So 126 followed by 01 00 is 256.
    std::uint64_t length = static_cast<std::uint8_t>(stream[at + 1]) & 0x7f;
    at += 2;
    if (length == 126) {
      if (at + 2 > stream.size()) break;
      length = bigEndian(stream, at, 2);
      at += 2;
    } else if (length == 127) {
      if (at + 8 > stream.size()) break;
      length = (std::uint64_t{bigEndian(stream, at, 4)} << 32) | bigEndian(stream, at + 4, 4);
      at += 8;
    }
    std::string_view mask = masked ? stream.substr(at, 4) : std::string_view{};
    at += mask.size();
    // Compares with what is left instead of adding, since a 64-bit length could overflow the sum.
    // A frame cut short is dropped whole.
    if (at > stream.size() || length > stream.size() - at) break;
    if (opcode <= 2) {  // a continuation, text or binary: a message's bytes
      for (std::size_t i = 0; i < length; ++i) {
        // The mask starts again at its first byte in every frame.
        payloads += masked ? static_cast<char>(stream[at + i] ^ mask[i % 4]) : stream[at + i];
      }
    }
    at += length;
  }
  return payloads;
}

}  // namespace riverlink::testing
