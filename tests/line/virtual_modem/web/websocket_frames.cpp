/*
 * Builds the bytes a WebSocket client sends and parses frames back out of a byte string, with no
 * socket involved. The close builder puts its status code in a payload and hands it to the general
 * frame builder. The parser consumes its input, so calling it repeatedly on one buffer yields the
 * frames in order, and the code reader then works on a parsed close frame.
 */
#include "line/virtual_modem/web/websocket_frames.h"

namespace riverlink::testing {

std::string clientFrame(std::uint8_t opcode, std::string_view payload, bool fin, bool masked) {
  std::string frame;
  frame += static_cast<char>((fin ? 0x80 : 0) | opcode);
  std::uint8_t maskBit = masked ? 0x80 : 0;
  // The length takes the shortest form: 125 fits the second byte, while 300 becomes the marker 126
  // followed by 0x01 0x2C, high byte first.
  if (payload.size() < 126) {
    frame += static_cast<char>(maskBit | payload.size());
  } else if (payload.size() < 65536) {
    frame += static_cast<char>(maskBit | 126);
    frame += static_cast<char>(payload.size() >> 8);
    frame += static_cast<char>(payload.size() & 0xFF);
  } else {
    frame += static_cast<char>(maskBit | 127);
    for (int shift = 56; shift >= 0; shift -= 8) {
      frame += static_cast<char>((static_cast<std::uint64_t>(payload.size()) >> shift) & 0xFF);
    }
  }
  // A fixed key keeps the output the same for the same arguments.
  const char key[4] = {'\x37', '\xfa', '\x21', '\x3d'};
  if (masked) frame.append(key, 4);
  for (std::size_t i = 0; i < payload.size(); ++i) {
    frame += masked ? static_cast<char>(payload[i] ^ key[i % 4]) : payload[i];
  }
  return frame;
}

std::string clientClose(std::uint16_t code) {
  // High byte first: 1000 goes out as 0x03 0xE8.
  std::string payload{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  return clientFrame(kClose, payload);
}

// Bytes are erased only once the whole frame is present, so after an empty result the caller can
// append more and try again.
std::optional<Frame> takeFrame(std::string& bytes) {
  // Without the cast, a signed char of 0x80 or more would sign-extend and spoil the length.
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  if (bytes.size() < 2) return std::nullopt;
  Frame frame{
      (byte(0) & 0x80) != 0, static_cast<std::uint8_t>(byte(0) & 0x0F), (byte(1) & 0x80) != 0, {}};
  std::uint64_t length = byte(1) & 0x7F;
  std::size_t at = 2;
  if (length == 126 || length == 127) {
    std::size_t count = length == 126 ? 2 : 8;
    if (bytes.size() < at + count) return std::nullopt;
    length = 0;
    for (std::size_t i = 0; i < count; ++i) length = (length << 8) | byte(at + i);
    at += count;
  }
  std::string key;
  if (frame.masked) {
    if (bytes.size() < at + 4) return std::nullopt;
    key = bytes.substr(at, 4);
    at += 4;
  }
  if (bytes.size() < at + length) return std::nullopt;
  frame.payload = bytes.substr(at, length);
  if (frame.masked) {
    for (std::size_t i = 0; i < frame.payload.size(); ++i) frame.payload[i] ^= key[i % 4];
  }
  bytes.erase(0, at + length);
  return frame;
}

std::uint16_t closeCode(const Frame& frame) {
  if (frame.payload.size() < 2) return 0;
  return static_cast<std::uint16_t>((static_cast<std::uint8_t>(frame.payload[0]) << 8) |
                                    static_cast<std::uint8_t>(frame.payload[1]));
}

std::string upgradeRequest(int port, std::string_view origin, std::string_view path,
                           std::string_view protocols) {
  std::string host = "127.0.0.1:" + std::to_string(port);
  std::string request = "GET " + std::string(path) + " HTTP/1.1\r\nHost: " + host +
                        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                        "Sec-WebSocket-Version: 13\r\n";
  if (!protocols.empty()) request += "Sec-WebSocket-Protocol: " + std::string(protocols) + "\r\n";
  // The default Origin reuses the Host value, so the two match.
  request += "Origin: " + (origin.empty() ? "http://" + host : std::string(origin)) + "\r\n\r\n";
  return request;
}

}  // namespace riverlink::testing
