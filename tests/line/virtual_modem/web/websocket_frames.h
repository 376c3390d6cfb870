// WebSocket frames written and read by hand, as a browser would send them and as the modem's
// side must send them, for tests that check the framing from outside.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace riverlink::testing {

enum Opcode : std::uint8_t {
  kContinuation = 0,
  kText = 1,
  kBinary = 2,
  kClose = 8,
  kPing = 9,
  kPong = 10
};

// A frame from a client: masked (as a browser's always are) unless told otherwise.
std::string clientFrame(std::uint8_t opcode, std::string_view payload, bool fin = true,
                        bool masked = true);
// A close frame from a client with its status code.
std::string clientClose(std::uint16_t code);

struct Frame {
  bool fin;
  std::uint8_t opcode;
  bool masked;
  std::string payload;
};
// Takes the first whole frame off the front of `bytes`, if one is there.
std::optional<Frame> takeFrame(std::string& bytes);
// The status code of a close frame's payload (0 if it has none).
std::uint16_t closeCode(const Frame& frame);

// A browser's upgrade request for the call path, with the Origin it would send.
// The page's WebSocket call on `path`: the call path, with an older page's code after a slash.
// `protocols`: the Sec-WebSocket-Protocol the page names ("riverlink, riverlink-resume"), if any.
std::string upgradeRequest(int port, std::string_view origin = "", std::string_view path = "/call",
                           std::string_view protocols = "");

}  // namespace riverlink::testing
