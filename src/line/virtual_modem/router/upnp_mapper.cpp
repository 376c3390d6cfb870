#include "line/virtual_modem/router/upnp_mapper.h"

#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>

#include <array>
#include <cstring>
#include <string>

#include "line/virtual_modem/router/upnp_gateway.h"

namespace riverlink::line::virtual_modem::router {

namespace {

constexpr int kPortsToTry = 5;  // the wanted outside port and the next few, when it is taken
constexpr int kConflictInMappingEntry = 718;
constexpr const char* kDescription = "Riverlink";

class UpnpMapper : public RouterMapper {
 public:
  std::string_view name() const override { return "UPnP"; }

  bool discover() override {
    // One search, for the gateway device itself: every IGD answers it, and a search per
    // device and service type (as upnpDiscover makes) would wait the delay out once for each.
    int found =
        gateway_.discover("urn:schemas-upnp-org:device:InternetGatewayDevice:1", nullptr, false);
    // 1: a connected IGD; 2: an IGD that calls itself not connected, as one whose outside
    // address is private does. Both can map; what the address means is shown to the player.
    if ((found == 1 || found == 2) && gateway_.urls().controlURL &&
        gateway_.lanAddress()[0] != '\0') {
      return true;
    }
    gateway_.forget();
    return false;
  }

  std::optional<RouterMapping> map(int port, int wanted, std::chrono::seconds lease,
                                   const std::string&) override {
    if (!gateway_.found()) return std::nullopt;
    const std::string inside = std::to_string(port);
    const std::string duration = std::to_string(lease.count());
    for (int outside = wanted; outside < wanted + kPortsToTry && outside <= 65535; ++outside) {
      const std::string outsideText = std::to_string(outside);
      int result = UPNP_AddPortMapping(
          gateway_.urls().controlURL, gateway_.data().first.servicetype, outsideText.c_str(),
          inside.c_str(), gateway_.lanAddress(), kDescription, "TCP", nullptr, duration.c_str());
      if (result == UPNPCOMMAND_SUCCESS) {
        RouterMapping mapping{outside, std::nullopt, lease, {}};
        std::array<char, 64> address{};
        if (UPNP_GetExternalIPAddress(gateway_.urls().controlURL, gateway_.data().first.servicetype,
                                      address.data()) == UPNPCOMMAND_SUCCESS) {
          address.back() = '\0';
          mapping.outsideAddress =
              parseRouterAddress(std::string_view(address.data(), std::strlen(address.data())));
        }
        return mapping;
      }
      // Taken by another machine: the next port. Anything else (a router that allows only
      // permanent mappings among them, which a killed program would leave open) is no mapping.
      if (result != kConflictInMappingEntry) return std::nullopt;
    }
    return std::nullopt;
  }

  void remove(int, const RouterMapping& mapping) override {
    if (!gateway_.found()) return;
    const std::string outside = std::to_string(mapping.outsidePort);
    UPNP_DeletePortMapping(gateway_.urls().controlURL, gateway_.data().first.servicetype,
                           outside.c_str(), "TCP", nullptr);
  }

 private:
  UpnpGateway gateway_;
};

}  // namespace

std::unique_ptr<RouterMapper> makeUpnpMapper() {
  return std::make_unique<UpnpMapper>();
}

}  // namespace riverlink::line::virtual_modem::router
