// What a router says about its outside address, read with suspicion: a UPnP router sends it as
// text, a NAT-PMP router as four bytes. Either may be garbage, empty or a private address.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace riverlink::line::virtual_modem::router {

// An IPv4 address, the first byte in the highest bits.
struct Ipv4 {
  std::uint32_t value = 0;
  friend bool operator==(const Ipv4&, const Ipv4&) = default;
};

// A dotted quad of four decimal numbers 0 to 255, nothing before or after it (a router's text
// may be padded with NULs or spaces, which are dropped); anything else gives nothing.
std::optional<Ipv4> parseRouterAddress(std::string_view text);
std::string formatAddress(Ipv4 address);

// Not reachable from the internet: 10/8, 172.16/12, 192.168/16 (private) and 100.64/10 (shared
// by a provider's own NAT). A router behind such an outside address is behind another NAT.
bool isPrivateOrShared(Ipv4 address);
// Says nothing useful as an outside address: 0.0.0.0, loopback, link-local, multicast and above.
bool isUnusable(Ipv4 address);

}  // namespace riverlink::line::virtual_modem::router
