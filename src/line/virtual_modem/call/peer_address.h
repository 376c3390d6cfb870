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
#include <vector>

namespace riverlink::line::virtual_modem::call {

struct PeerAddress {
  // An IPv4 address as an IPv4-mapped IPv6 one; an IPv6 address with its last 64 bits zero.
  std::array<std::uint8_t, 16> bytes{};
  auto operator<=>(const PeerAddress&) const = default;
  std::string text() const;  // for messages and tests
};

// A network a caller's address lies in: the first `length` bits of `bytes`, the rest zero.
struct PeerNetwork {
  std::array<std::uint8_t, 16> bytes{};
  int length = 128;
  auto operator<=>(const PeerNetwork&) const = default;
};

// The networks a caller is counted in, narrowest first: an IPv4 caller's address alone; an IPv6
// caller's /64, /56 and /48, since a home or a hosting customer gets any of them whole, so that
// one who has many /64s counts as one in its /56 and /48.
std::vector<PeerNetwork> networksOf(const PeerAddress& address);
// The widest of them: the IPv4 address, or the IPv6 /48.
PeerNetwork widestNetworkOf(const PeerAddress& address);

// The caller address of `address` (IPv4, IPv6 or IPv4-mapped IPv6); all zeros for any other.
PeerAddress peerAddressOf(const sockaddr_storage& address);
// The far side of a connected socket.
PeerAddress peerAddressOf(int socket);

}  // namespace riverlink::line::virtual_modem::call
