// The rows the player sees of what the modem is doing: each kind of wait and dial, the digits
// alone, IPv6 beside IPv4, and every row within the screen's width.
#include <gtest/gtest.h>

#include "hayes/hayes_interpreter.h"
#include "line/virtual_modem/status/status_rows.h"

namespace riverlink {
namespace {

using namespace line::virtual_modem;

status::ModemStatus waiting(router::MappingStatus::State state) {
  status::ModemStatus status;
  status.call.activity = status::CallStatus::Activity::listening;
  status.mapping.state = state;
  status.mapping.localPort = 2400;
  status.mapping.localAddresses = {"192.168.1.20"};
  status.call.callCode = hayes::parseCallCode("K7P4QX");
  return status;
}

struct RowsCase {
  const char* what;
  status::ModemStatus status;
  // Pieces are matched by position, the first with the first row and so on. An empty list means
  // that no row at all may be shown.
  std::vector<std::string_view> expected;  // a piece of each row
};

void expectRows(const std::vector<RowsCase>& cases) {
  for (const auto& c : cases) {
    auto rows = status::statusRows(c.status);
    // The count must match before the loop below indexes both lists together. A failure here
    // returns from expectRows(), so the cases after it in the table are not run.
    ASSERT_EQ(rows.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_NE(rows[i].find(c.expected[i]), std::string::npos) << c.what << ": " << rows[i];
      // The width is counted in bytes, and a row of exactly kStatusRowWidth still fits.
      EXPECT_LE(rows[i].size(), status::kStatusRowWidth) << c.what;
    }
  }
}

TEST(StatusRowsTest, EachKindOfWaitAndDial) {
  auto mapped = waiting(router::MappingStatus::State::mapped);
  mapped.mapping.method = "UPnP";
  mapped.mapping.outsideAddress = router::parseRouterAddress("203.0.113.7");
  // The outside port differs from the local 2400, so a row that gave the wrong one of the two
  // would not match.
  mapped.mapping.outsidePort = 2401;
  auto behindProvider = mapped;
  behindProvider.mapping.outsideAddress = router::parseRouterAddress("100.64.3.4");
  auto refused = waiting(router::MappingStatus::State::noRouter);
  // The state stays noRouter; this flag alone changes "No router answered" into "The router would
  // not open it".
  refused.mapping.routerRefused = true;
  auto lonely = waiting(router::MappingStatus::State::noRouter);
  // With no address on the network to give, the rows fall back to 127.0.0.1.
  lonely.mapping.localAddresses.clear();
  status::ModemStatus dialling;
  dialling.call.activity = status::CallStatus::Activity::dialling;
  dialling.call.dialTarget = "friend.example:2400";
  auto failed = dialling;
  failed.call.activity = status::CallStatus::Activity::dialFailed;
  auto guessed = mapped;
  // The warning takes the first row and the count stays at two: the browser row of the mapped case
  // gives way. With port mapping off, it is the "Port mapping is off" row that goes.
  guessed.call.codeReplaced = true;
  auto guessedOff = waiting(router::MappingStatus::State::disabled);
  guessedOff.call.codeReplaced = true;
  using Privacy = status::CallStatus::Privacy;
  status::ModemStatus sealed, plain, local;
  // The pairs hold pointers, so the loop fills in the three named statuses; pairs of values would
  // fill copies and leave these idle.
  for (auto [call, privacy] :
       {std::pair{&sealed, Privacy::sealed}, std::pair{&plain, Privacy::plain},
        std::pair{&local, Privacy::local}}) {
    call->call.activity = status::CallStatus::Activity::connected;
    call->call.privacy = privacy;
  }

  // Two cases must show nothing: an idle modem, and a connected call whose privacy is local. The
  // other two connected calls get one row each, which says whether the call is sealed.
  expectRows({
      {"idle", status::ModemStatus{}, {}},
      {"asking",
       waiting(router::MappingStatus::State::asking),
       {"Asking the router to open TCP port 2400",
        "On this network: 192.168.1.20:2400/K7P4QX or http://192.168.1.20:2400/#K7P4QX"}},
      {"mapped",
       mapped,
       {"Give your friend 203.0.113.7:2401/K7P4QX (the router opened it by UPnP)",
        "or open http://203.0.113.7:2401/#K7P4QX in a browser"}},
      {"provider's NAT",
       behindProvider,
       {"outside address 100.64.3.4 is private: the provider's NAT", "cannot reach port 2401"}},
      {"no router",
       waiting(router::MappingStatus::State::noRouter),
       {"192.168.1.20:2400/K7P4QX",
        "No router answered: a friend outside needs port 2400 forwarded"}},
      {"refused", refused, {"192.168.1.20:2400", "The router would not open it"}},
      {"off",
       waiting(router::MappingStatus::State::disabled),
       {"192.168.1.20", "Port mapping is off"}},
      {"no address",
       lonely,
       {"only this computer can call, at 127.0.0.1:2400/K7P4QX", "No router answered"}},
      {"dialling", dialling, {"Calling friend.example:2400 ..."}},
      {"a sealed call", sealed, {"In a sealed call: the code never crossed the network"}},
      {"a plain call", plain, {"In a plain call, not encrypted: a terminal's call"}},
      {"a call to this machine's computer", local, {}},
      {"the code replaced",
       guessed,
       {"Someone is guessing the call code: give your friend the new one, K7P4QX:",
        "Give your friend 203.0.113.7:2401/K7P4QX (the router opened it by UPnP)"}},
      {"the code replaced, port mapping off",
       guessedOff,
       {"Someone is guessing the call code: give your friend the new one, K7P4QX:",
        "On this network: 192.168.1.20:2400/K7P4QX"}},
  });
  const std::pair<hayes::DialFailure, std::string_view> reasons[] = {
      {hayes::DialFailure::noAnswer, "no answer"},
      {hayes::DialFailure::refused, "refused"},
      {hayes::DialFailure::unknownHost, "unknown host"},
      {hayes::DialFailure::timedOut, "timed out"},
      {hayes::DialFailure::busy, "busy"},
      {hayes::DialFailure::noSuchPage, "no such page"},
      {hayes::DialFailure::wrongCode, "wrong call code"},
      {hayes::DialFailure::silent, "no Riverlink answered"}};
  for (auto [failure, text] : reasons) {
    // Neither triedIpv4 nor triedIpv6 is set here, so the sentence has no "over IPv4" or "over
    // IPv6" in it.
    failed.call.failure = failure;
    auto rows = status::statusRows(failed);
    ASSERT_EQ(rows.size(), 2u);
    // The first row is compared whole, not by a piece, so a change to its wording or punctuation
    // fails here.
    EXPECT_EQ(rows[0], "The call to friend.example:2400 did not come: " + std::string(text));
  }
}

TEST(StatusRowsTest, TheDigitsAloneOfTheAddressToGive) {
  // The code's digits are taken from the parser itself, so this test fixes where they stand in the
  // row, not what they are.
  const std::string digits = " " + hayes::parseCallCode("K7P4QX")->digits();
  auto mapped = waiting(router::MappingStatus::State::mapped);
  mapped.mapping.outsideAddress = router::parseRouterAddress("203.0.113.7");
  mapped.mapping.outsidePort = 2401;
  EXPECT_EQ(status::digitsRow(mapped), "In digits alone: 203000113007 2401" + digits);
  EXPECT_EQ(status::digitsRow(waiting(router::MappingStatus::State::noRouter)),
            "In digits alone: 192168001020 2400" + digits);
  auto v6 = waiting(router::MappingStatus::State::disabled);
  v6.mapping.localAddresses = {"2001:db8::20"};
  // An IPv6 address has no row of digits, and neither has an idle modem, which has no address to
  // give.
  EXPECT_EQ(status::digitsRow(v6), std::nullopt);
  EXPECT_EQ(status::digitsRow(status::ModemStatus{}), std::nullopt);
}

TEST(StatusRowsTest, IPv6BesideAWorkingIpv4AndInThePlaceOfOneThatIsNot) {
  auto mapped = waiting(router::MappingStatus::State::mapped);
  mapped.mapping.method = "UPnP";
  mapped.mapping.outsideAddress = router::parseRouterAddress("203.0.113.7");
  mapped.mapping.outsidePort = 2400;
  auto behindProvider = mapped;
  behindProvider.mapping.outsideAddress = router::parseRouterAddress("100.64.3.4");
  auto noRouter = waiting(router::MappingStatus::State::noRouter);
  // The status is taken by value, so each call changes its own copy and the three bases can be
  // used again for every firewall state.
  auto withFirewall = [](status::ModemStatus status, router::MappingStatus::State state) {
    status.firewall.state = state;
    status.firewall.localPort = 2400;
    status.firewall.localAddresses = {"2001:db8:77::2"};
    status.firewall.method = "UPnP";
    return status;
  };
  using State = router::MappingStatus::State;
  // IPv4 keeps the first row while its outside address is public. Behind the provider's NAT IPv6
  // takes over both rows, whatever the firewall said, unless its state is off; the address is
  // filled in even then, so the state alone must keep it out. With no router for IPv4, IPv6 takes
  // over only if the firewall was opened, and otherwise follows the local address.
  expectRows({
      {"IPv4 works: it stays first, IPv6 beside it",
       withFirewall(mapped, State::mapped),
       {"Give your friend 203.0.113.7:2400/K7P4QX (the router opened",
        "or [2001:db8:77::2]:2400/K7P4QX over IPv6 (firewall opened)"}},
      {"the provider's NAT: IPv6 in its place, the firewall opened",
       withFirewall(behindProvider, State::mapped),
       {"Give your friend [2001:db8:77::2]:2400/K7P4QX over IPv6 (firewall opened)",
        "or open http://[2001:db8:77::2]:2400/#K7P4QX in a browser"}},
      {"the provider's NAT and no pinhole service",
       withFirewall(behindProvider, State::noRouter),
       {"Give your friend [2001:db8:77::2]:2400/K7P4QX over IPv6 (firewall may block it)",
        "http://[2001:db8:77::2]:2400/#K7P4QX"}},
      {"the provider's NAT while the firewall is asked",
       withFirewall(behindProvider, State::asking),
       {"[2001:db8:77::2]:2400/K7P4QX over IPv6 (asking the firewall)", "http://[2001:db8:77::2]"}},
      {"the provider's NAT and no IPv6: plainly nothing works",
       withFirewall(behindProvider, State::off),
       {"is private: the provider's NAT", "calls from the internet cannot reach port 2400"}},
      {"no router for IPv4, the firewall opened for IPv6",
       withFirewall(noRouter, State::mapped),
       {"Give your friend [2001:db8:77::2]:2400/K7P4QX over IPv6 (firewall opened)",
        "in a browser"}},
      {"no router at all: the local address first, IPv6 to try",
       withFirewall(noRouter, State::noRouter),
       {"On this network: 192.168.1.20:2400/K7P4QX",
        "No router answered: forward port 2400 or try IPv6 [2001:db8:77::2]:2400/K7P4QX"}},
  });
  // The longest IPv6 address with the longest port still gives the address whole.
  const std::string longest = "2a02:1234:5678:9abc:def0:1234:5678:9abc";
  // Three bases by three firewall states make nine statuses. The text looked for is 54 characters
  // long: 39 of address, 2 brackets, 6 for the port with its colon and 7 for the code with its
  // slash.
  for (auto base : {mapped, behindProvider, noRouter}) {
    for (auto state : {State::mapped, State::noRouter, State::asking}) {
      auto status = withFirewall(base, state);
      // firewall.localPort stays at 2400, so the 65535 expected beside the IPv6 address has to
      // come from the mapping's ports.
      status.mapping.localPort = status.mapping.outsidePort = 65535;
      status.firewall.localAddresses = {longest};
      auto rows = status::statusRows(status);
      std::string all;
      for (const auto& row : rows) {
        EXPECT_LE(row.size(), status::kStatusRowWidth) << row;
        all += row + "\n";
      }
      // The rows are joined with line breaks, so an address split over two rows would not be
      // found.
      EXPECT_NE(all.find("[" + longest + "]:65535/K7P4QX"), std::string::npos) << all;
      // Where IPv6 stands in for IPv4, what the router's firewall said goes with it.
      const bool inPlace = base.mapping.outsideAddress != mapped.mapping.outsideAddress &&
                           (base.mapping.state == State::mapped || state == State::mapped);
      // This holds for four of the nine: all three states behind the provider's NAT, and no router
      // with the firewall opened. The base with no router counts because its outside address was
      // never set.
      if (inPlace) {
        EXPECT_NE(all.find("firewall"), std::string::npos) << all;
      }
    }
  }
}

TEST(StatusRowsTest, AFailedDialSaysWhatItTriedOver) {
  status::ModemStatus failed;
  failed.call.activity = status::CallStatus::Activity::dialFailed;
  failed.call.dialTarget = "friend.example:2400";
  failed.call.failure = hayes::DialFailure::noAnswer;
  struct Case {
    bool v4, v6;
    std::string_view first, second;
  };
  // The second row speaks of a firewall only when IPv6 was the sole way tried. With neither flag
  // set, the first row leaves out "over" altogether.
  const Case cases[] = {
      {false, false, "did not come: no answer", "Nothing answers at that address"},
      {true, false, "did not come over IPv4: no answer", "Nothing answers at that address"},
      {false, true, "did not come over IPv6: no answer", "Nothing answers over IPv6: a firewall"},
      {true, true, "did not come over IPv6 or IPv4: no answer", "Nothing answers at that address"},
  };
  for (const auto& c : cases) {
    // Both flags are written on every pass, so nothing of the case before stays in the shared
    // status.
    failed.call.triedIpv4 = c.v4;
    failed.call.triedIpv6 = c.v6;
    auto rows = status::statusRows(failed);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[0].find(c.first), std::string::npos) << rows[0];
    EXPECT_NE(rows[1].find(c.second), std::string::npos) << rows[1];
    EXPECT_LE(rows[1].size(), status::kStatusRowWidth);
  }
}

TEST(StatusRowsTest, LongAddressesStillFitTheRow) {
  auto status = waiting(router::MappingStatus::State::noRouter);
  // Four long addresses and a five-digit port are there to strain the row with no router; the
  // mapped rows are tried further down with the same status.
  status.mapping.localAddresses = {"192.168.100.200", "10.200.200.200", "172.16.200.200",
                                   "100.100.100.100"};
  status.mapping.localPort = 65535;
  for (const auto& row : status::statusRows(status))
    EXPECT_LE(row.size(), status::kStatusRowWidth) << row;
  status.mapping.state = router::MappingStatus::State::mapped;
  status.mapping.method = "NAT-PMP";
  status.mapping.outsidePort = 65535;
  // Both have 15 characters, the longest an IPv4 address can be, but they lead to different rows:
  // the first is in the providers' shared range and gives the NAT warning, the second is public
  // and is given to the friend.
  for (auto outside : {"100.100.100.100", "203.203.203.203"}) {
    status.mapping.outsideAddress = router::parseRouterAddress(outside);
    for (const auto& row : status::statusRows(status)) {
      EXPECT_LT(row.size(), status::kStatusRowWidth + 1) << row;
      // A row shortened to fit must not end in a space. back() also needs the row to have at least
      // one character.
      EXPECT_NE(row.back(), ' ') << row;
    }
  }
}

}  // namespace
}  // namespace riverlink
