#include "device/link_io.h"

#include <string>

namespace riverlink::device {

void sendBytes(Pc& pc, std::initializer_list<std::uint8_t> bytes) {
  sendBytes(pc, std::string(bytes.begin(), bytes.end()));
}

void sendBytes(Pc& pc, std::string_view bytes) {
  pc.files.printToFile(1, bytes, false);
}

// File 1 is the link, where a line end is the single byte 13, never 13 and 10.
void sendLine(Pc& pc, std::string_view text) {
  pc.files.printToFile(1, text, true);
}

std::optional<std::string> readPeerBytes(Pc& pc, std::size_t n, Nanoseconds deadline) {
  SerialPort* port = pc.files.link();
  if (!port) return std::nullopt;
  static constexpr std::string_view kF9{"\0\x43", 2}, kF10{"\0\x44", 2};
  return port->serialReadBytes(n, deadline,
                               [&] { return pc.keyboard.holds(kF9) || pc.keyboard.holds(kF10); });
}

}  // namespace riverlink::device
