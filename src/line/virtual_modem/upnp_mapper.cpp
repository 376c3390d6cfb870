#include "line/virtual_modem/upnp_mapper.h"

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>

#include <array>
#include <cstring>
#include <string>

namespace riverlink::line::virtual_modem {

namespace {

// SSDP answers come within milliseconds on a home network; the wait also bounds how long the
// end of the program may wait for a search that has just begun.
constexpr int kDiscoverMs = 1500;
constexpr int kPortsToTry = 5;  // the wanted outside port and the next few, when it is taken
constexpr int kConflictInMappingEntry = 718;
constexpr const char* kDescription = "Riverlink";

class UpnpMapper : public RouterMapper {
 public:
  ~UpnpMapper() override { forget(); }
  std::string_view name() const override { return "UPnP"; }

  bool discover() override {
    forget();
    int error = 0;
    // One search, for the gateway device itself: every IGD answers it, and a search per
    // device and service type (as upnpDiscover makes) would wait the delay out once for each.
    static const char* const kTypes[] = {"urn:schemas-upnp-org:device:InternetGatewayDevice:1",
                                         nullptr};
    UPNPDev* devices = upnpDiscoverDevices(kTypes, kDiscoverMs, nullptr, nullptr,
                                           UPNP_LOCAL_PORT_ANY, 0, 2, &error, 0);
    if (!devices) return false;
    lan_.fill('\0');
    int found =
        UPNP_GetValidIGD(devices, &urls_, &data_, lan_.data(), static_cast<int>(lan_.size()));
    freeUPNPDevlist(devices);
    if (found != 0) haveUrls_ = true;
    // 1: a connected IGD; 2: an IGD that calls itself not connected, as one whose outside
    // address is private does. Both can map; what the address means is shown to the player.
    if ((found == 1 || found == 2) && urls_.controlURL && lan_[0] != '\0') return true;
    forget();
    return false;
  }

  std::optional<RouterMapping> map(int port, int wanted, std::chrono::seconds lease,
                                   const std::string&) override {
    if (!haveUrls_) return std::nullopt;
    const std::string inside = std::to_string(port);
    const std::string duration = std::to_string(lease.count());
    for (int outside = wanted; outside < wanted + kPortsToTry && outside <= 65535; ++outside) {
      const std::string outsideText = std::to_string(outside);
      int result = UPNP_AddPortMapping(urls_.controlURL, data_.first.servicetype,
                                       outsideText.c_str(), inside.c_str(), lan_.data(),
                                       kDescription, "TCP", nullptr, duration.c_str());
      if (result == UPNPCOMMAND_SUCCESS) {
        RouterMapping mapping{outside, std::nullopt, lease, {}};
        std::array<char, 64> address{};
        if (UPNP_GetExternalIPAddress(urls_.controlURL, data_.first.servicetype, address.data()) ==
            UPNPCOMMAND_SUCCESS) {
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
    if (!haveUrls_) return;
    const std::string outside = std::to_string(mapping.outsidePort);
    UPNP_DeletePortMapping(urls_.controlURL, data_.first.servicetype, outside.c_str(), "TCP",
                           nullptr);
  }

 private:
  void forget() {
    if (haveUrls_) FreeUPNPUrls(&urls_);
    haveUrls_ = false;
    urls_ = {};
    data_ = {};
  }

  UPNPUrls urls_{};
  IGDdatas data_{};
  bool haveUrls_ = false;
  std::array<char, 64> lan_{};  // this computer's address on the router's side
};

}  // namespace

std::unique_ptr<RouterMapper> makeUpnpMapper() {
  return std::make_unique<UpnpMapper>();
}

}  // namespace riverlink::line::virtual_modem
