// The heartbeat record's payload: big-endian counts, nothing else.
#include "line/virtual_modem/seal/heartbeat_payload.h"

namespace riverlink::line::virtual_modem::seal {

namespace {

// The highest byte goes first, each cast keeping the low eight bits: 258 becomes six zero bytes,
// then 1 and 2.
void put(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(value >> (56 - 8 * i)));
}

// Reads eight bytes unchecked, so readHeartbeat() tests the size first.
std::uint64_t get(std::string_view bytes) {
  std::uint64_t value = 0;
  // The unsigned cast stops a byte such as 0xFF from sign-extending over the bits already
  // gathered.
  for (int i = 0; i < 8; ++i) value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
  return value;
}

}  // namespace

std::string writeHeartbeat(const Heartbeat& beat) {
  std::string payload;
  // A digest without a count is dropped: alone, its eight bytes would be read back as the count.
  if (!beat.received) return payload;
  put(payload, *beat.received);
  if (beat.digest) put(payload, *beat.digest);
  return payload;
}

std::optional<Heartbeat> readHeartbeat(std::string_view payload) {
  Heartbeat beat;
  if (payload.empty()) return beat;
  if (payload.size() != 8 && payload.size() != kMaxHeartbeatPayload) return std::nullopt;
  beat.received = get(payload);
  if (payload.size() == kMaxHeartbeatPayload) beat.digest = get(payload.substr(8));
  return beat;
}

}  // namespace riverlink::line::virtual_modem::seal
