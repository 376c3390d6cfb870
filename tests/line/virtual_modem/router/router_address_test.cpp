// What a router says about its outside address, read with suspicion: only a plain public
// dotted quad is an address to give a friend.
#include <gtest/gtest.h>

#include "line/virtual_modem/router/router_address.h"

namespace riverlink {
namespace {

using namespace line::virtual_modem;

TEST(RouterAddressTest, OnlyAPlainDottedQuadIsAnAddress) {
  struct Case {
    std::string_view text;
    std::optional<std::uint32_t> value;
  };
  const Case cases[] = {
      {"203.0.113.1", 0xCB007101}, {" 10.0.0.138\0\0", 0x0A00008A}, {"255.255.255.255", 0xFFFFFFFF},
      {"256.1.1.1", std::nullopt}, {"1.2.3", std::nullopt},         {"1.2.3.4.5", std::nullopt},
      {"1..2.3", std::nullopt},    {"0001.2.3.4", std::nullopt},    {"1.2.3.4x", std::nullopt},
      {"", std::nullopt},          {"::1", std::nullopt},
  };
  for (const auto& c : cases) {
    auto parsed = router::parseRouterAddress(c.text);
    EXPECT_EQ(parsed.has_value(), c.value.has_value()) << c.text;
    // A mismatch above does not end the loop, so both sides are checked before either is
    // dereferenced.
    if (parsed && c.value) {
      EXPECT_EQ(parsed->value, *c.value) << c.text;
    }
  }
  EXPECT_EQ(router::formatAddress(router::Ipv4{0xCB007101}), "203.0.113.1");
}

TEST(RouterAddressTest, PrivateAndSharedOutsideAddressesAreKnown) {
  for (auto text : {"10.1.2.3", "172.16.0.1", "172.31.255.255", "192.168.1.1", "100.64.0.1",
                    "100.127.255.254"}) {
    EXPECT_TRUE(router::isPrivateOrShared(*router::parseRouterAddress(text))) << text;
  }
  for (auto text : {"172.32.0.1", "100.128.0.1", "203.0.113.1", "8.8.8.8", "192.169.0.1"}) {
    EXPECT_FALSE(router::isPrivateOrShared(*router::parseRouterAddress(text))) << text;
  }
  // Unusable is a separate question from private: it covers the unspecified address and multicast,
  // which cannot be any one machine's outside address.
  EXPECT_TRUE(router::isUnusable(*router::parseRouterAddress("0.0.0.0")));
  EXPECT_TRUE(router::isUnusable(*router::parseRouterAddress("239.255.255.250")));
  EXPECT_FALSE(router::isUnusable(*router::parseRouterAddress("203.0.113.1")));
}

}  // namespace
}  // namespace riverlink
