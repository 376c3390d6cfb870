// An address as the answer port would see a caller's, from its text (IPv4 or IPv6), for tests
// of the brake and the gate without sockets.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>

#include <string>

#include "line/virtual_modem/call/peer_address.h"

namespace riverlink::testing {

inline line::virtual_modem::call::PeerAddress peerAddressOf(const std::string& text) {
  sockaddr_storage address{};
  if (text.find(':') == std::string::npos) {
    auto& v4 = reinterpret_cast<sockaddr_in&>(address);
    v4.sin_family = AF_INET;
    ::inet_pton(AF_INET, text.c_str(), &v4.sin_addr);
  } else {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
    v6.sin6_family = AF_INET6;
    ::inet_pton(AF_INET6, text.c_str(), &v6.sin6_addr);
  }
  return line::virtual_modem::call::peerAddressOf(address);
}

}  // namespace riverlink::testing
