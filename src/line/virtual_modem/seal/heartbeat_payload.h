// What a sealed call's heartbeat record carries: how many line-byte records this side has
// received in the call so far (so the far side can let go of them, and after a return send
// again the rest), then, when this side has a game on its board, the board's digest. An older
// heartbeat carries nothing. One reader, one writer; the reader checks the size it is given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace riverlink::line::virtual_modem::seal {

struct Heartbeat {
  std::optional<std::uint64_t> received;  // data records heard in the whole call
  std::optional<std::uint64_t> digest;    // this side's board; none: no game on it
};

// The payload: nothing, 8 bytes (the count, big-endian) or 16 (the count, then the digest).
inline constexpr std::size_t kMaxHeartbeatPayload = 16;

std::string writeHeartbeat(const Heartbeat& beat);
// None for a payload of any other size (a digest with no count is never written).
std::optional<Heartbeat> readHeartbeat(std::string_view payload);

}  // namespace riverlink::line::virtual_modem::seal
