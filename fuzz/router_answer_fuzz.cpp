// Any outside address a router may send (UPnP's text, NAT-PMP's bytes) and any port it offers:
// the reading never crashes or reads out of bounds, what it accepts prints back as it came, and
// the rows the player sees always fit the screen. The same text read as the kernel's list of IPv6
// addresses gives only global ones to offer, whatever it holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "line/virtual_modem/router/global_ipv6.h"
#include "line/virtual_modem/router/router_address.h"
#include "line/virtual_modem/status/status_rows.h"

using namespace riverlink;
using namespace riverlink::line::virtual_modem;

// Input: two bytes of offered port, four bytes of a NAT-PMP address, then a UPnP address text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  int port = data[0] << 8 | data[1];
  std::uint32_t bytes = 0;
  std::memcpy(&bytes, data + 2, 4);
  std::string_view text(reinterpret_cast<const char*>(data + 6), size - 6);
  auto parsed = router::parseRouterAddress(text);
  if (parsed && router::parseRouterAddress(router::formatAddress(*parsed)) != parsed) std::abort();
  auto interfaces = router::parseInterfaceAddresses(text);
  auto global = router::chooseCallableIpv6(interfaces);
  if (global && (!router::isGlobalIpv6(global->bytes) || global->unready)) std::abort();
  for (auto address : {parsed, std::optional<router::Ipv4>(router::Ipv4{bytes})}) {
    status::ModemStatus status;
    status.call.activity = status::CallStatus::Activity::listening;
    status.mapping.state = router::MappingStatus::State::mapped;
    status.mapping.method = "NAT-PMP";
    status.mapping.localPort = port;
    status.mapping.outsidePort = port;
    status.mapping.outsideAddress = address;
    status.mapping.localAddresses = {std::string(text.substr(0, 64))};
    status.firewall = status.mapping;
    status.firewall.localAddresses = {global ? router::formatIpv6(global->bytes) : "2001:db8::7"};
    for (auto state :
         {router::MappingStatus::State::mapped, router::MappingStatus::State::noRouter}) {
      status.mapping.state = state;
      status.firewall.state = state;
      auto rows = status::statusRows(status);
      if (rows.size() > 2) std::abort();
      for (const auto& row : rows) {
        if (row.size() > status::kStatusRowWidth) std::abort();
      }
    }
  }
  return 0;
}
