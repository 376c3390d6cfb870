/*
 * Reduces a socket's peer to 16 bytes and derives the networks it belongs to. Both families share
 * one form, with IPv4 as ::ffff:a.b.c.d, so the functions below tell them apart by that prefix
 * alone. Other IPv6 addresses lose their lower 64 bits on the way in, so hosts of one /64 give the
 * same value.
 */
#include "line/virtual_modem/call/peer_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

namespace riverlink::line::virtual_modem::call {

PeerAddress peerAddressOf(const sockaddr_storage& address) {
  PeerAddress peer;
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    peer.bytes[10] = peer.bytes[11] = 0xff;
    std::memcpy(peer.bytes.data() + 12, &v4.sin_addr, 4);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    std::memcpy(peer.bytes.data(), &v6.sin6_addr, 16);
    // An IPv4 caller on an IPv6 socket arrives as a mapped address; clearing its second half would
    // wipe the IPv4 part and make such callers look the same.
    if (!IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
      std::fill(peer.bytes.begin() + 8, peer.bytes.end(), std::uint8_t{0});
    }
  }
  return peer;
}

namespace {

bool isIpv4(const PeerAddress& address) {
  const auto& bytes = address.bytes;
  return std::all_of(bytes.begin(), bytes.begin() + 10, [](auto b) { return b == 0; }) &&
         bytes[10] == 0xff && bytes[11] == 0xff;
}

PeerNetwork networkOf(const PeerAddress& address, int length) {
  PeerNetwork network{address.bytes, length};
  // Clears whole bytes, so length must be a multiple of 8: 56 keeps bytes 0 to 6, and 128 clears
  // nothing.
  std::fill(network.bytes.begin() + length / 8, network.bytes.end(), std::uint8_t{0});
  return network;
}

}  // namespace

std::vector<PeerNetwork> networksOf(const PeerAddress& address) {
  if (isIpv4(address)) return {networkOf(address, 128)};
  return {networkOf(address, 64), networkOf(address, 56), networkOf(address, 48)};
}

PeerNetwork widestNetworkOf(const PeerAddress& address) {
  return networkOf(address, isIpv4(address) ? 128 : 48);
}

PeerAddress peerAddressOf(int socket) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  // A failed lookup gives a default PeerAddress, as an unknown address family does.
  if (::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
  return peerAddressOf(address);
}

std::string PeerAddress::text() const {
  char buffer[INET6_ADDRSTRLEN] = {};
  if (isIpv4(*this)) {
    ::inet_ntop(AF_INET, bytes.data() + 12, buffer, sizeof buffer);
    return buffer;
  }
  ::inet_ntop(AF_INET6, bytes.data(), buffer, sizeof buffer);
  return std::string(buffer) + "/64";
}

}  // namespace riverlink::line::virtual_modem::call
