/*
 * Asks the system which interfaces are up and derives the addresses to hand out from them. The
 * IPv4 list comes straight from getifaddrs, while the IPv6 choice joins two sources: getifaddrs
 * for the interface state and the kernel's text list for the address flags. When getifaddrs fails,
 * both functions return an empty result.
 */
#include "line/virtual_modem/router/local_addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <fstream>
#include <set>

namespace riverlink::line::virtual_modem::router {

std::vector<std::string> localAddresses() {
  std::vector<std::string> found;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return found;
  for (auto* entry = list; entry; entry = entry->ifa_next) {
    // An interface without an address has a null ifa_addr, so that is tested before the family is
    // read.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
    if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) continue;
    char text[INET_ADDRSTRLEN] = {};
    auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    if (!::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) continue;
    if (std::find(found.begin(), found.end(), text) == found.end()) found.emplace_back(text);
  }
  ::freeifaddrs(list);
  return found;
}

std::optional<Ipv6Address> callableIpv6Address() {
  std::set<std::string> up;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return std::nullopt;
  for (auto* entry = list; entry; entry = entry->ifa_next) {
    if ((entry->ifa_flags & IFF_UP) && !(entry->ifa_flags & IFF_LOOPBACK))
      up.insert(entry->ifa_name);
  }
  ::freeifaddrs(list);
  // The kernel's own list, which alone tells a temporary address from a stable one.
  std::ifstream file("/proc/net/if_inet6");
  constexpr std::size_t kEnough = 64 * 1024;  // a line per address: hundreds of them
  std::string text;
  char chunk[4096];
  // The last read usually comes up short and sets the stream's fail state, yet its bytes count;
  // gcount, not the stream state, decides whether to append.
  while (text.size() < kEnough && file.read(chunk, sizeof chunk).gcount() > 0) {
    text.append(chunk, static_cast<std::size_t>(file.gcount()));
  }
  auto addresses = parseInterfaceAddresses(text);
  std::erase_if(addresses, [&](const Ipv6Address& a) { return !up.contains(a.interface); });
  return chooseCallableIpv6(addresses);
}

}  // namespace riverlink::line::virtual_modem::router
