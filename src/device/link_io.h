// Sending to the peer: the only two ways bytes go out on the link (file 1); and reading from
// it without ever waiting on the peer for longer than the game can afford.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "device/pc.h"

namespace riverlink::device {

// The bytes as they are, with no line end.
void sendBytes(Pc& pc, std::initializer_list<std::uint8_t> bytes);
void sendBytes(Pc& pc, std::string_view bytes);
// The text followed by the line end 13 (an empty text sends the 13 alone).
void sendLine(Pc& pc, std::string_view text);

// The next n bytes from the peer, or none once the link is gone, `deadline` has passed, or the
// player has pressed F9 or F10 meanwhile: a peer that stops in the middle of a message never
// holds the game beyond that, and the key that leaves it still works.
std::optional<std::string> readPeerBytes(Pc& pc, std::size_t n, Nanoseconds deadline);

}  // namespace riverlink::device
