/*
 * Slows repeated wrong answers from one address by doubling the pause before the next look.
 * brakeKey turns a socket address into text that can serve as the key, nextLook reads the record
 * without changing it, and looked must follow with the result, since only it counts, clears or
 * evicts.
 */
#include "line/virtual_modem/wrong_code_brake.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace riverlink::line::virtual_modem {

Millis WrongCodeBrake::nextLook(const std::string& address, Millis now) const {
  auto found = addresses_.find(address);
  if (found == addresses_.end()) return now;
  // A stale record stays stored; looked restarts its count at the next wrong one.
  if (now - found->second.lastWrong >= kForgetAfter) return now;
  return found->second.next;
}

void WrongCodeBrake::looked(const std::string& address, bool right, Millis now) {
  if (right) {
    addresses_.erase(address);
    return;
  }
  auto found = addresses_.find(address);
  if (found == addresses_.end()) {
    if (addresses_.size() >= kMaxAddresses) {
      // A full table gives up the address whose last wrong one is oldest, and its count with it.
      auto quietest = std::min_element(addresses_.begin(), addresses_.end(),
                                       [](const auto& a, const auto& b) {
                                         return a.second.lastWrong < b.second.lastWrong;
                                       });
      addresses_.erase(quietest);
    }
    found = addresses_.emplace(address, Record{}).first;
  }
  Record& record = found->second;
  if (now - record.lastWrong >= kForgetAfter) record.wrong = 0;
  ++record.wrong;
  record.lastWrong = now;
  Millis pause = kFirstPause;
  // The third wrong one in a row doubles twice, giving four times kFirstPause; stopping at
  // kLongestPause keeps a large count from overflowing.
  for (int i = 1; i < record.wrong && pause < kLongestPause; ++i) pause *= 2;
  record.next = now + std::min(pause, kLongestPause);
}

std::string brakeKey(const void* sockaddrBytes, std::size_t length) {
  sockaddr_storage address{};
  std::memcpy(&address, sockaddrBytes, std::min(length, sizeof address));
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET && length >= sizeof(sockaddr_in)) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
    ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    return text;
  }
  if (address.ss_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
    in6_addr bytes = reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr;
    // An IPv4 caller on an IPv6 socket gets the same key as on an IPv4 one.
    if (IN6_IS_ADDR_V4MAPPED(&bytes)) {
      ::inet_ntop(AF_INET, bytes.s6_addr + 12, text, sizeof text);
      return text;
    }
    // Addresses that differ only in their last eight bytes share one record.
    std::fill(bytes.s6_addr + 8, bytes.s6_addr + 16, 0);
    ::inet_ntop(AF_INET6, &bytes, text, sizeof text);
    return std::string(text) + "/64";
  }
  return "unknown";
}

}  // namespace riverlink::line::virtual_modem
