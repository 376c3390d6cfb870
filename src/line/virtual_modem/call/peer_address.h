// Who a caller on the answer port is, as far as counting goes: its IPv4 address, or the /64 an
// IPv6 caller's address lies in (one home network gets a whole /64, so counting single IPv6
// addresses would let one host pose as millions). Records kept per caller address use this as
// their key.
#pragma once

#include <sys/socket.h>

#include <array>
#include <compare>
#include <cstdint>
#include <string>

namespace riverlink::line::virtual_modem::call {

struct PeerAddress {
  // An IPv4 address as an IPv4-mapped IPv6 one; an IPv6 address with its last 64 bits zero.
  std::array<std::uint8_t, 16> bytes{};
  auto operator<=>(const PeerAddress&) const = default;
  std::string text() const;  // for messages and tests
};

// The caller address of `address` (IPv4, IPv6 or IPv4-mapped IPv6); all zeros for any other.
PeerAddress peerAddressOf(const sockaddr_storage& address);
// The far side of a connected socket.
PeerAddress peerAddressOf(int socket);

}  // namespace riverlink::line::virtual_modem::call
