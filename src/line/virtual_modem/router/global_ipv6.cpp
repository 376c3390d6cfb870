/*
 * Turns the text of the kernel's address list into address records and picks the one a caller
 * should be given. Each line is split into fields, checked and decoded on its own, so a malformed
 * line costs only itself. The choice then skips addresses that are not ready or not global and
 * ranks the rest by their flags. Nothing here keeps state or reads the system; the caller supplies
 * the text.
 */
#include "line/virtual_modem/router/global_ipv6.h"

#include <arpa/inet.h>

namespace riverlink::line::virtual_modem::router {

namespace {

// The kernel's address flags, as the list gives their low byte.
constexpr unsigned kTemporary = 0x01, kDadFailed = 0x08, kDeprecated = 0x20, kTentative = 0x40;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An empty text, one longer than maxDigits or one with a non-hex character gives nothing. Callers
// pass at most 8 digits, which is what keeps the shifts within 32 bits.
std::optional<unsigned> parseHex(std::string_view text, std::size_t maxDigits) {
  if (text.empty() || text.size() > maxDigits) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    int digit = hexDigit(c);
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<unsigned>(digit);
  }
  return value;
}

std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> found;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) found.push_back(line.substr(start, i - start));
  }
  return found;
}

std::optional<Ipv6Address> parseAddressLine(std::string_view line) {
  auto parts = splitFields(line);
  if (parts.size() != 6 || parts[0].size() != 32) return std::nullopt;
  Ipv6Address address;
  for (std::size_t i = 0; i < 16; ++i) {
    auto byte = parseHex(parts[0].substr(2 * i, 2), 2);
    if (!byte) return std::nullopt;
    address.bytes[i] = static_cast<std::uint8_t>(*byte);
  }
  // Index, prefix length and scope are only checked for being hex; their values are dropped.
  for (std::size_t i = 1; i <= 3; ++i) {
    if (!parseHex(parts[i], 8)) return std::nullopt;
  }
  auto flags = parseHex(parts[4], 8);
  if (!flags) return std::nullopt;
  address.temporary = *flags & kTemporary;
  address.deprecated = *flags & kDeprecated;
  address.unready = *flags & (kTentative | kDadFailed);
  address.interface = std::string(parts[5]);
  return address;
}

}  // namespace

bool isGlobalIpv6(const std::array<std::uint8_t, 16>& bytes) {
  if ((bytes[0] & 0xE0) != 0x20) return false;
  const bool teredo = bytes[0] == 0x20 && bytes[1] == 0x01 && bytes[2] == 0 && bytes[3] == 0;
  return !teredo;
}

std::optional<Ipv6Address> chooseCallableIpv6(std::span<const Ipv6Address> addresses) {
  const Ipv6Address* best = nullptr;
  // Lower is better, and deprecation weighs more than being temporary: a preferred temporary
  // address (1) beats a deprecated stable one (2).
  auto rank = [](const Ipv6Address& a) { return (a.deprecated ? 2 : 0) + (a.temporary ? 1 : 0); };
  for (const auto& address : addresses) {
    if (address.unready || !isGlobalIpv6(address.bytes)) continue;
    // Strictly less, so that the earlier of two equal addresses stays.
    if (!best || rank(address) < rank(*best)) best = &address;
  }
  if (!best) return std::nullopt;
  return *best;
}

std::vector<Ipv6Address> parseInterfaceAddresses(std::string_view text) {
  std::vector<Ipv6Address> found;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    // The last line may lack its newline. Without the npos case, end + 1 would wrap to 0 and the
    // loop would never finish.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (auto address = parseAddressLine(line)) found.push_back(std::move(*address));
  }
  return found;
}

std::string formatIpv6(const std::array<std::uint8_t, 16>& bytes) {
  char text[INET6_ADDRSTRLEN] = {};
  if (!::inet_ntop(AF_INET6, bytes.data(), text, sizeof text)) return {};
  return text;
}

}  // namespace riverlink::line::virtual_modem::router
