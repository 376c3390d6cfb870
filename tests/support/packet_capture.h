// A recording of a test's calls as anyone on the path would make it: tcpdump on the loopback of
// the test's own network, and the recording read back as each connection's bytes, and as the
// payloads of a WebSocket's messages. tcpdump must be able to capture there without giving up
// its rights to a user of its own, which a user namespace cannot map: the test runs as a user
// other than root that keeps the namespace's capabilities (tests/CMakeLists.txt,
// RIVERLINK_CAPTURE_NETWORK).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace riverlink::testing {

class PacketCapture {
 public:
  // Records every TCP packet to or from `port` on loopback into a file in `folder`; returns
  // once tcpdump listens. Throws std::runtime_error when it cannot.
  PacketCapture(int port, const std::filesystem::path& folder);
  ~PacketCapture();  // one still recording is stopped
  PacketCapture(const PacketCapture&) = delete;
  PacketCapture& operator=(const PacketCapture&) = delete;

  // Ends the recording; the capture file's bytes.
  std::string stop();

 private:
  pid_t pid_ = -1;
  std::filesystem::path file_, log_;
};

// One TCP connection to the recorded port, each direction's bytes in order.
struct CapturedConnection {
  int clientPort = 0;
  std::string toServer, fromServer;
};

// The connections to `serverPort` in a capture file (pcap, over IPv4 or IPv6).
std::vector<CapturedConnection> capturedConnections(std::string_view pcap, int serverPort);

// The payloads of one direction's WebSocket messages joined, after its HTTP head, a client's
// masks undone, control frames left out.
std::string webSocketPayloads(std::string_view stream);

}  // namespace riverlink::testing
