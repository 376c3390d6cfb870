// Which of this computer's IPv6 addresses a friend on the internet can call: a global one, and
// of those a stable one before a temporary privacy address, which the system replaces within a
// day and which the router may not open its firewall for.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace riverlink::line::virtual_modem::router {

struct Ipv6Address {
  std::array<std::uint8_t, 16> bytes{};
  bool temporary = false;   // a privacy address
  bool deprecated = false;  // its preferred lifetime is over: new connections avoid it
  bool unready = false;     // duplicate address detection not done, or failed: not usable
  std::string interface;
  friend bool operator==(const Ipv6Address&, const Ipv6Address&) = default;
};

// 2000::/3, the global unicast addresses, but not Teredo (2001::/32), which no home router's
// firewall stands in front of. Link-local, unique-local, loopback, mapped IPv4 and multicast
// addresses are not global.
bool isGlobalIpv6(const std::array<std::uint8_t, 16>& bytes);

// The global address to give a friend: stable before temporary, preferred before deprecated,
// otherwise in the system's order; nothing when there is no usable global address.
std::optional<Ipv6Address> chooseCallableIpv6(std::span<const Ipv6Address> addresses);

// The kernel's list of interface addresses (/proc/net/if_inet6): one line per address, "address
// (32 hex digits) index prefix-length scope flags interface". Lines that do not read so are left
// out.
std::vector<Ipv6Address> parseInterfaceAddresses(std::string_view text);

// The usual short text form, as in 2001:db8::7.
std::string formatIpv6(const std::array<std::uint8_t, 16>& bytes);

}  // namespace riverlink::line::virtual_modem::router
