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

}  // namespace riverlink::device
