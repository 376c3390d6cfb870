#include "line/virtual_modem/router/upnp_gateway.h"

namespace riverlink::line::virtual_modem::router {

namespace {

// SSDP answers come within milliseconds on a home network; the wait also bounds how long the
// end of the program may wait for a search that has just begun.
constexpr int kSearchMs = 1500;

}  // namespace

int UpnpGateway::discover(const char* searchType, const char* interface, bool ipv6) {
  forget();
  const char* const types[] = {searchType, nullptr};
  int error = 0;
  UPNPDev* devices = upnpDiscoverDevices(types, kSearchMs, interface, nullptr, UPNP_LOCAL_PORT_ANY,
                                         ipv6 ? 1 : 0, 2, &error, 0);
  if (!devices) return 0;
  int found = UPNP_GetValidIGD(devices, &urls_, &data_, lan_.data(), static_cast<int>(lan_.size()));
  freeUPNPDevlist(devices);
  lan_.back() = '\0';
  haveUrls_ = found != 0;
  return found;
}

void UpnpGateway::forget() {
  if (haveUrls_) FreeUPNPUrls(&urls_);
  haveUrls_ = false;
  urls_ = {};
  data_ = {};
  lan_.fill('\0');
}

}  // namespace riverlink::line::virtual_modem::router
