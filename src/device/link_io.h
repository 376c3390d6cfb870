// Sending to the peer: the only two ways bytes go out on the link (file 1).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "device/pc.h"

namespace riverlink::device {

// The bytes as they are, with no line end.
void sendBytes(Pc& pc, std::initializer_list<std::uint8_t> bytes);
void sendBytes(Pc& pc, std::string_view bytes);
// The text followed by the line end 13 (an empty text sends the 13 alone).
void sendLine(Pc& pc, std::string_view text);

}  // namespace riverlink::device
