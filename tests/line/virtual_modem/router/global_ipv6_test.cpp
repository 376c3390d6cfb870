// The IPv6 address a waiting modem gives a friend on the internet, chosen from the kernel's list.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "line/virtual_modem/router/global_ipv6.h"

namespace riverlink {
namespace {

using namespace line::virtual_modem;

// Builds one entry as the kernel's list would give it, usable and stable unless flags say
// otherwise. A bad literal is reported with EXPECT, since ASSERT cannot be used in a function that
// returns a value.
router::Ipv6Address address(const char* text, bool temporary = false, bool deprecated = false,
                            bool unready = false) {
  router::Ipv6Address a;
  EXPECT_EQ(::inet_pton(AF_INET6, text, a.bytes.data()), 1) << text;
  a.temporary = temporary;
  a.deprecated = deprecated;
  a.unready = unready;
  a.interface = "eth0";
  return a;
}

// Each case pins one rule of the choice. Addresses outside 2000::/3, Teredo ones and ones not
// ready are passed over. Among the rest a preferred address beats a deprecated one, then a stable
// one beats a temporary one, and then the list's order decides. The deprecation rule weighs more:
// a temporary address wins over a stable one that is deprecated.
TEST(GlobalIpv6Test, TheStableGlobalAddressIsChosen) {
  struct Case {
    const char* what;
    std::vector<router::Ipv6Address> addresses;
    const char* chosen;  // nullptr: none
  };
  // Names for the bare true arguments below; `old` is passed as the deprecated flag.
  const bool temp = true, old = true, unready = true;
  const std::vector<Case> cases = {
      {"none at all", {}, nullptr},
      {"link-local, unique-local and loopback only",
       {address("fe80::1"), address("fd00::2"), address("fc12::3"), address("::1")},
       nullptr},
      {"mapped IPv4, multicast, Teredo and the unspecified address",
       {address("::ffff:203.0.113.7"), address("ff02::c"), address("2001:0:53aa:64c::1"),
        address("::")},
       nullptr},
      {"a global one among the others",
       {address("fe80::1"), address("fd00::2"), address("2001:db8:77::2")},
       "2001:db8:77::2"},
      {"stable before temporary, whichever comes first",
       {address("2001:db8::a", temp), address("2001:db8::b")},
       "2001:db8::b"},
      {"a temporary one when it is the only global one",
       {address("fe80::1"), address("2001:db8::a", temp)},
       "2001:db8::a"},
      {"a preferred temporary one before a deprecated stable one",
       {address("2001:db8::b", false, old), address("2001:db8::a", temp)},
       "2001:db8::a"},
      {"one still in duplicate address detection is no address yet",
       {address("2001:db8::b", false, false, unready), address("2001:db8::c", temp)},
       "2001:db8::c"},
      {"of equals, the system's first",
       {address("2a02:1234::1"), address("2001:db8::2")},
       "2a02:1234::1"},
      {"the top of 2000::/3", {address("3fff:ffff::1")}, "3fff:ffff::1"},
      {"above 2000::/3 is no global unicast", {address("4000::1")}, nullptr},
  };
  for (const auto& c : cases) {
    auto chosen = router::chooseCallableIpv6(c.addresses);
    // This must stop the test on a mismatch: going on with an address where none was expected
    // would compare text with a null pointer.
    ASSERT_EQ(chosen.has_value(), c.chosen != nullptr) << c.what;
    if (chosen) {
      EXPECT_EQ(router::formatIpv6(chosen->bytes), c.chosen) << c.what;
    }
  }
}

// Each line holds the address in 32 hex digits, then interface index, prefix length, scope and
// flags, all in hex, and last the interface name. The flags column is what sets temporary,
// deprecated and unready, and several bits may be set at once, as in 88.
TEST(GlobalIpv6Test, TheKernelsListIsReadWithItsFlags) {
  // As /proc/net/if_inet6 gives it, with lines a reader must not trust.
  const std::string text =
      "fe800000000000000000000000000001 02 40 20 80     eth0\n"
      "20010db8007700000000000000000002 02 40 00 80     eth0\n"
      "20010db800770000a1b2c3d4e5f60718 02 40 00 01     eth0\n"
      "20010db800770000000000000000000b 02 40 00 20   wlan0\n"
      "20010db800770000000000000000000c 02 40 00 40   wlan0\n"
      "20010db800770000000000000000000d 02 40 00 88   wlan0\n"
      "20010db80077000000000000000000 02 40 00 80 short\n"
      "20010db8007700000000000000000zz2 02 40 00 80 nothex\n"
      "20010db8007700000000000000000002 02 40 00\n"
      "\n"
      "00000000000000000000000000000001 01 80 10 80       lo";
  auto addresses = router::parseInterfaceAddresses(text);
  // Of the eleven lines four are dropped: the address with too few digits, the one that is not
  // hex, the one cut off after the scope, and the empty one. The last line counts although no
  // newline ends it. The check must be an ASSERT because the indexes up to 6 below depend on it.
  ASSERT_EQ(addresses.size(), 7u);
  EXPECT_EQ(router::formatIpv6(addresses[1].bytes), "2001:db8:77::2");
  // Flags 80 mark a permanent address, which sets none of the three.
  EXPECT_FALSE(addresses[1].temporary || addresses[1].deprecated || addresses[1].unready);
  EXPECT_TRUE(addresses[2].temporary);
  EXPECT_TRUE(addresses[3].deprecated);
  EXPECT_EQ(addresses[3].interface, "wlan0");
  EXPECT_TRUE(addresses[4].unready);  // tentative
  EXPECT_TRUE(addresses[5].unready);  // duplicate address detection failed
  EXPECT_EQ(router::formatIpv6(addresses[6].bytes), "::1");
  // Reading and choosing together: entry 0 is link-local, 2 temporary, 3 deprecated, 4 and 5
  // unready and 6 loopback, which leaves entry 1.
  EXPECT_EQ(router::formatIpv6(router::chooseCallableIpv6(addresses)->bytes), "2001:db8:77::2");
}

}  // namespace
}  // namespace riverlink
