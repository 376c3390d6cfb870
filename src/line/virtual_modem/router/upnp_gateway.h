// The router found by one SSDP search (miniupnpc), with the control addresses of its services:
// the search that the IPv4 port mapping and the IPv6 pinhole both begin with.
#pragma once

#include <miniupnpc/miniupnpc.h>

#include <array>

namespace riverlink::line::virtual_modem::router {

class UpnpGateway {
 public:
  UpnpGateway() = default;
  UpnpGateway(const UpnpGateway&) = delete;
  UpnpGateway& operator=(const UpnpGateway&) = delete;
  ~UpnpGateway() { forget(); }

  // Searches for devices of `searchType` on `interface` (nullptr: the system's choice), over
  // IPv6 when asked. Returns what UPNP_GetValidIGD made of the answers:
  // 0 when no gateway was found, else its kind; the control addresses are kept until forget().
  int discover(const char* searchType, const char* interface, bool ipv6);
  void forget();

  bool found() const { return haveUrls_; }
  const UPNPUrls& urls() const { return urls_; }
  const IGDdatas& data() const { return data_; }
  // This computer's address on the router's side, empty when the router gave none.
  const char* lanAddress() const { return lan_.data(); }

 private:
  UPNPUrls urls_{};
  IGDdatas data_{};
  bool haveUrls_ = false;
  std::array<char, 64> lan_{};
};

}  // namespace riverlink::line::virtual_modem::router
