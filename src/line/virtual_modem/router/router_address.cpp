#include "line/virtual_modem/router/router_address.h"

namespace riverlink::line::virtual_modem::router {

std::optional<Ipv4> parseRouterAddress(std::string_view text) {
  while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  std::uint32_t value = 0;
  std::size_t i = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i >= text.size() || text[i] != '.') return std::nullopt;
      ++i;
    }
    std::size_t start = i;
    unsigned number = 0;
    // Stops after three digits, so in "1234.0.0.1" the 4 stands where a dot must be and the text
    // is rejected.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3) {
      number = number * 10 + static_cast<unsigned>(text[i] - '0');
      ++i;
    }
    if (i == start || number > 255) return std::nullopt;
    value = value << 8 | number;
  }
  if (i != text.size()) return std::nullopt;
  return Ipv4{value};
}

std::string formatAddress(Ipv4 address) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!text.empty()) text += '.';
    text += std::to_string(address.value >> shift & 0xFF);
  }
  return text;
}

namespace {

bool within(Ipv4 address, std::uint32_t network, int bits) {
  std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
  return (address.value & mask) == network;
}

}  // namespace

bool isPrivateOrShared(Ipv4 address) {
  return within(address, 0x0A000000, 8) || within(address, 0xAC100000, 12) ||
         within(address, 0xC0A80000, 16) || within(address, 0x64400000, 10);
}

bool isUnusable(Ipv4 address) {
  return within(address, 0x00000000, 8) || within(address, 0x7F000000, 8) ||
         within(address, 0xA9FE0000, 16) || address.value >= 0xE0000000;
}

}  // namespace riverlink::line::virtual_modem::router
