#include "line/virtual_modem/router/upnp_pinhole.h"

#include <miniupnpc/upnpcommands.h>

#include <array>
#include <cstring>
#include <string>

#include "line/virtual_modem/router/local_addresses.h"
#include "line/virtual_modem/router/upnp_gateway.h"

namespace riverlink::line::virtual_modem::router {

namespace {

// The protocol by its IANA number, as the service wants it.
constexpr const char* kTcpProtocolNumber = "6";

class UpnpPinholeMapper : public RouterMapper {
 public:
  std::string_view name() const override { return "UPnP"; }

  bool discover() override {
    held_.clear();
    gateway_.forget();
    // Asked on the link of the address to be opened; a router answers an IPv6 search with an
    // IPv6 address of its own, so the pinhole is asked for over IPv6 too, as a router wants it.
    auto address = callableIpv6Address();
    if (!address) return false;
    int found = gateway_.discover("urn:schemas-upnp-org:service:WANIPv6FirewallControl:1",
                                  address->interface.c_str(), true);
    if (found != 0 && gateway_.urls().controlURL_6FC && gateway_.urls().controlURL_6FC[0] != '\0' &&
        gateway_.data().IPv6FC.servicetype[0] != '\0') {
      return true;
    }
    gateway_.forget();
    return false;
  }

  std::optional<RouterMapping> map(int port, int, std::chrono::seconds lease,
                                   const std::string& inside) override {
    if (!gateway_.found() || inside.empty()) return std::nullopt;
    const std::string duration = std::to_string(lease.count());
    const char* control = gateway_.urls().controlURL_6FC;
    const char* service = gateway_.data().IPv6FC.servicetype;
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
    if (!gateway_.found() || mapping.pinhole.empty()) return;
    UPNP_DeletePinhole(gateway_.urls().controlURL_6FC, gateway_.data().IPv6FC.servicetype,
                       mapping.pinhole.c_str());
    if (mapping.pinhole == held_) held_.clear();
  }

 private:
  // A router whose firewall is off lets every call in: nothing to open, nothing to remove.
  std::optional<RouterMapping> firewallOff(int port, std::chrono::seconds lease) {
    int enabled = 1, allowed = 0;
    if (UPNP_GetFirewallStatus(gateway_.urls().controlURL_6FC, gateway_.data().IPv6FC.servicetype,
                               &enabled, &allowed) == UPNPCOMMAND_SUCCESS &&
        enabled == 0) {
      return RouterMapping{port, std::nullopt, lease, {}};
    }
    return std::nullopt;
  }

  UpnpGateway gateway_;
  std::string held_, heldFor_;  // the pinhole's number, and the address it was opened for
  int heldPort_ = 0;
};

}  // namespace

std::unique_ptr<RouterMapper> makeUpnpPinholeMapper() {
  return std::make_unique<UpnpPinholeMapper>();
}

}  // namespace riverlink::line::virtual_modem::router
