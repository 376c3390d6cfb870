#include "line/virtual_modem/upnp_pinhole.h"

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>

#include <array>
#include <cstring>
#include <string>

#include "line/virtual_modem/local_addresses.h"

namespace riverlink::line::virtual_modem {

namespace {

// As for the IPv4 mapping: a home network answers at once.
constexpr int kPinholeSearchMs = 1500;
// The protocol by its IANA number, as the service wants it.
constexpr const char* kTcpProtocolNumber = "6";

class UpnpPinholeMapper : public RouterMapper {
 public:
  ~UpnpPinholeMapper() override { forget(); }
  std::string_view name() const override { return "UPnP"; }

  bool discover() override {
    forget();
    // Asked on the link of the address to be opened; a router answers an IPv6 search with an
    // IPv6 address of its own, so the pinhole is asked for over IPv6 too, as a router wants it.
    auto address = callableIpv6Address();
    if (!address) return false;
    static const char* const kTypes[] = {"urn:schemas-upnp-org:service:WANIPv6FirewallControl:1",
                                         nullptr};
    int error = 0;
    UPNPDev* devices = upnpDiscoverDevices(kTypes, kPinholeSearchMs, address->interface.c_str(),
                                           nullptr, UPNP_LOCAL_PORT_ANY, 1, 2, &error, 0);
    if (!devices) return false;
    std::array<char, 64> lan{};
    int found = UPNP_GetValidIGD(devices, &urls_, &data_, lan.data(), static_cast<int>(lan.size()));
    freeUPNPDevlist(devices);
    if (found != 0) haveUrls_ = true;
    if (found != 0 && urls_.controlURL_6FC && urls_.controlURL_6FC[0] != '\0' &&
        data_.IPv6FC.servicetype[0] != '\0') {
      return true;
    }
    forget();
    return false;
  }

  std::optional<RouterMapping> map(int port, int, std::chrono::seconds lease,
                                   const std::string& inside) override {
    if (!haveUrls_ || inside.empty()) return std::nullopt;
    const std::string duration = std::to_string(lease.count());
    const char* control = urls_.controlURL_6FC;
    const char* service = data_.IPv6FC.servicetype;
    // A pinhole held for the same address and port is renewed by its number; one the router
    // forgot is added again.
    if (!held_.empty() && heldFor_ == inside && heldPort_ == port &&
        UPNP_UpdatePinhole(control, service, held_.c_str(), duration.c_str()) ==
            UPNPCOMMAND_SUCCESS) {
      return RouterMapping{port, std::nullopt, lease, held_};
    }
    held_.clear();
    const std::string internalPort = std::to_string(port);
    std::array<char, 16> id{};  // the library writes at most 8 bytes
    // Any remote host, any remote port: the friend may call from anywhere.
    int result = UPNP_AddPinhole(control, service, "", "0", inside.c_str(), internalPort.c_str(),
                                 kTcpProtocolNumber, duration.c_str(), id.data());
    if (result != UPNPCOMMAND_SUCCESS) return firewallOff(port, lease);
    id.back() = '\0';
    held_ = std::string(id.data(), ::strnlen(id.data(), id.size()));
    heldFor_ = inside;
    heldPort_ = port;
    return RouterMapping{port, std::nullopt, lease, held_};
  }

  void remove(int, const RouterMapping& mapping) override {
    if (!haveUrls_ || mapping.pinhole.empty()) return;
    UPNP_DeletePinhole(urls_.controlURL_6FC, data_.IPv6FC.servicetype, mapping.pinhole.c_str());
    if (mapping.pinhole == held_) held_.clear();
  }

 private:
  // A router whose firewall is off lets every call in: nothing to open, nothing to remove.
  std::optional<RouterMapping> firewallOff(int port, std::chrono::seconds lease) {
    int enabled = 1, allowed = 0;
    if (UPNP_GetFirewallStatus(urls_.controlURL_6FC, data_.IPv6FC.servicetype, &enabled,
                               &allowed) == UPNPCOMMAND_SUCCESS &&
        enabled == 0) {
      return RouterMapping{port, std::nullopt, lease, {}};
    }
    return std::nullopt;
  }

  void forget() {
    if (haveUrls_) FreeUPNPUrls(&urls_);
    haveUrls_ = false;
    urls_ = {};
    data_ = {};
    held_.clear();
  }

  UPNPUrls urls_{};
  IGDdatas data_{};
  bool haveUrls_ = false;
  std::string held_, heldFor_;  // the pinhole's number, and the address it was opened for
  int heldPort_ = 0;
};

}  // namespace

std::unique_ptr<RouterMapper> makeUpnpPinholeMapper() {
  return std::make_unique<UpnpPinholeMapper>();
}

}  // namespace riverlink::line::virtual_modem
