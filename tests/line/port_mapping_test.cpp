// The router's port mapping: what is read from a router's answers, the rows the player sees,
// and the two protocols asked side by side (fake routers here; a real one in tests/router).
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "hayes/hayes_interpreter.h"
#include "line/virtual_modem/port_mapping.h"
#include "line/virtual_modem/reporting_transport.h"
#include "line/virtual_modem/router_address.h"
#include "line/virtual_modem/status_rows.h"
#include "support/process_stat.h"

namespace riverlink {
namespace {

using namespace line::virtual_modem;
using namespace std::chrono_literals;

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
    auto parsed = parseRouterAddress(c.text);
    EXPECT_EQ(parsed.has_value(), c.value.has_value()) << c.text;
    // Both sides are tested before they are opened, as a mismatch above is only an EXPECT and the
    // loop goes on.
    if (parsed && c.value) {
      EXPECT_EQ(parsed->value, *c.value) << c.text;
    }
  }
  EXPECT_EQ(formatAddress(Ipv4{0xCB007101}), "203.0.113.1");
}

// The samples sit at the edges of the ranges: 172.16 to 172.31 and 100.64 to 100.127 are inside,
// while 172.32, 100.128 and 192.169 fall just outside. The parse results are opened unchecked, so
// a text added here must be a valid address.
TEST(RouterAddressTest, PrivateAndSharedOutsideAddressesAreKnown) {
  for (auto text : {"10.1.2.3", "172.16.0.1", "172.31.255.255", "192.168.1.1", "100.64.0.1",
                    "100.127.255.254"}) {
    EXPECT_TRUE(isPrivateOrShared(*parseRouterAddress(text))) << text;
  }
  for (auto text : {"172.32.0.1", "100.128.0.1", "203.0.113.1", "8.8.8.8", "192.169.0.1"}) {
    EXPECT_FALSE(isPrivateOrShared(*parseRouterAddress(text))) << text;
  }
  EXPECT_TRUE(isUnusable(*parseRouterAddress("0.0.0.0")));
  EXPECT_TRUE(isUnusable(*parseRouterAddress("239.255.255.250")));
  EXPECT_FALSE(isUnusable(*parseRouterAddress("203.0.113.1")));
}

// A modem that listens on port 2400 with one local address and a call code, its mapping in the
// given state. The method, the outside address and the outside port stay unset, so a test of a
// mapped port fills them in itself.
ModemStatus waiting(MappingStatus::State state) {
  ModemStatus status;
  status.call.activity = CallStatus::Activity::listening;
  status.mapping.state = state;
  status.mapping.localPort = 2400;
  status.mapping.localAddresses = {"192.168.1.20"};
  status.call.callCode = parseCallCode("K7P4QX");
  return status;
}

struct RowsCase {
  const char* what;
  ModemStatus status;
  std::vector<std::string_view> expected;  // a piece of each row
};

// The number of rows must match exactly, so an empty `expected` demands that nothing is shown.
// Each piece is looked for in the row at its own place, which fixes the order of the rows too.
void expectRows(const std::vector<RowsCase>& cases) {
  for (const auto& c : cases) {
    auto rows = statusRows(c.status);
    // This has to be an ASSERT, since the loop below indexes `expected` by the rows. It leaves
    // only this function: the remaining cases are skipped, but the calling test goes on.
    ASSERT_EQ(rows.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_NE(rows[i].find(c.expected[i]), std::string::npos) << c.what << ": " << rows[i];
      EXPECT_LE(rows[i].size(), kStatusRowWidth) << c.what;
    }
  }
}

TEST(StatusRowsTest, EachKindOfWaitAndDial) {
  auto mapped = waiting(MappingStatus::State::mapped);
  mapped.mapping.method = "UPnP";
  mapped.mapping.outsideAddress = parseRouterAddress("203.0.113.7");
  mapped.mapping.outsidePort = 2401;
  // Copied after the outside port was set, so the row about the provider's NAT is expected to name
  // 2401 and not the local 2400.
  auto behindProvider = mapped;
  behindProvider.mapping.outsideAddress = parseRouterAddress("100.64.3.4");
  auto refused = waiting(MappingStatus::State::noRouter);
  refused.mapping.routerRefused = true;
  auto lonely = waiting(MappingStatus::State::noRouter);
  // With no local address to show, the rows are expected to fall back on 127.0.0.1.
  lonely.mapping.localAddresses.clear();
  ModemStatus dialling;
  dialling.call.activity = CallStatus::Activity::dialling;
  dialling.call.dialTarget = "friend.example:2400";
  // Keeps the dial target; the reason is filled in by the loop after the table, once for each kind
  // of failure.
  auto failed = dialling;
  failed.call.activity = CallStatus::Activity::dialFailed;

  expectRows({
      {"idle", ModemStatus{}, {}},
      {"asking",
       waiting(MappingStatus::State::asking),
       {"Asking the router to open TCP port 2400",
        "On this network: 192.168.1.20:2400/K7P4QX or http://192.168.1.20:2400/K7P4QX"}},
      {"mapped",
       mapped,
       {"Give your friend 203.0.113.7:2401/K7P4QX (the router opened it by UPnP)",
        "or open http://203.0.113.7:2401/K7P4QX in a browser"}},
      {"provider's NAT",
       behindProvider,
       {"outside address 100.64.3.4 is private: the provider's NAT", "cannot reach port 2401"}},
      {"no router",
       waiting(MappingStatus::State::noRouter),
       {"192.168.1.20:2400/K7P4QX",
        "No router answered: a friend outside needs port 2400 forwarded"}},
      {"refused", refused, {"192.168.1.20:2400", "The router would not open it"}},
      {"off", waiting(MappingStatus::State::disabled), {"192.168.1.20", "Port mapping is off"}},
      {"no address",
       lonely,
       {"only this computer can call, at 127.0.0.1:2400/K7P4QX", "No router answered"}},
      {"dialling", dialling, {"Calling friend.example:2400 ..."}},
  });
  const std::pair<DialFailure, std::string_view> reasons[] = {
      {DialFailure::noAnswer, "no answer"},
      {DialFailure::refused, "refused"},
      {DialFailure::unknownHost, "unknown host"},
      {DialFailure::timedOut, "timed out"},
      {DialFailure::busy, "busy"},
      {DialFailure::noSuchPage, "no such page"},
      {DialFailure::wrongCode, "wrong call code"},
      {DialFailure::silent, "no Riverlink answered"}};
  for (auto [failure, text] : reasons) {
    failed.call.failure = failure;
    auto rows = statusRows(failed);
    ASSERT_EQ(rows.size(), 2u);
    // The whole row is compared, not a piece of it. Neither IPv4 nor IPv6 is marked as tried here,
    // so the text goes straight from "did not come" to the reason.
    EXPECT_EQ(rows[0], "The call to friend.example:2400 did not come: " + std::string(text));
  }
}

TEST(StatusRowsTest, TheDigitsAloneOfTheAddressToGive) {
  // The expected tail is taken from the parsed code itself, so this test checks where the digits
  // stand and not how a code turns into them.
  const std::string digits = " " + parseCallCode("K7P4QX")->digits();
  auto mapped = waiting(MappingStatus::State::mapped);
  mapped.mapping.outsideAddress = parseRouterAddress("203.0.113.7");
  mapped.mapping.outsidePort = 2401;
  EXPECT_EQ(digitsRow(mapped), "In digits alone: 203000113007 2401" + digits);
  // Without a mapping, the local address and the local port are the ones spelled out.
  EXPECT_EQ(digitsRow(waiting(MappingStatus::State::noRouter)),
            "In digits alone: 192168001020 2400" + digits);
  auto v6 = waiting(MappingStatus::State::disabled);
  v6.mapping.localAddresses = {"2001:db8::20"};
  EXPECT_EQ(digitsRow(v6), std::nullopt);
  EXPECT_EQ(digitsRow(ModemStatus{}), std::nullopt);
}

// The firewall's state is combined with three IPv4 outcomes: a public outside address, a private
// one, and no router. IPv6 is second to an IPv4 address that works, takes the first row where IPv4
// cannot be reached from outside, and is only a suggestion when no router answered at all.
TEST(StatusRowsTest, IPv6BesideAWorkingIpv4AndInThePlaceOfOneThatIsNot) {
  auto mapped = waiting(MappingStatus::State::mapped);
  mapped.mapping.method = "UPnP";
  mapped.mapping.outsideAddress = parseRouterAddress("203.0.113.7");
  mapped.mapping.outsidePort = 2400;
  auto behindProvider = mapped;
  behindProvider.mapping.outsideAddress = parseRouterAddress("100.64.3.4");
  auto noRouter = waiting(MappingStatus::State::noRouter);
  // Takes the status by value, so the three base statuses stay as they are and can be used again
  // for other firewall states.
  auto withFirewall = [](ModemStatus status, MappingStatus::State state) {
    status.firewall.state = state;
    status.firewall.localPort = 2400;
    status.firewall.localAddresses = {"2001:db8:77::2"};
    status.firewall.method = "UPnP";
    return status;
  };
  using State = MappingStatus::State;
  expectRows({
      {"IPv4 works: it stays first, IPv6 beside it",
       withFirewall(mapped, State::mapped),
       {"Give your friend 203.0.113.7:2400/K7P4QX (the router opened",
        "or [2001:db8:77::2]:2400/K7P4QX over IPv6 (firewall opened)"}},
      {"the provider's NAT: IPv6 in its place, the firewall opened",
       withFirewall(behindProvider, State::mapped),
       {"Give your friend [2001:db8:77::2]:2400/K7P4QX over IPv6 (firewall opened)",
        "or open http://[2001:db8:77::2]:2400/K7P4QX in a browser"}},
      {"the provider's NAT and no pinhole service",
       withFirewall(behindProvider, State::noRouter),
       {"Give your friend [2001:db8:77::2]:2400/K7P4QX over IPv6 (firewall may block it)",
        "http://[2001:db8:77::2]:2400/K7P4QX"}},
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
  // Nine combinations: each of the three IPv4 outcomes with each of three firewall answers.
  for (auto base : {mapped, behindProvider, noRouter}) {
    for (auto state : {State::mapped, State::noRouter, State::asking}) {
      auto status = withFirewall(base, state);
      // Both ports are raised, as a row may show either one. The firewall's own port stays 2400,
      // so the 65535 expected below has to come from the mapping's ports. The address has 39
      // characters; with its brackets, the port and the code, the piece that must stay whole is 54
      // long.
      status.mapping.localPort = status.mapping.outsidePort = 65535;
      status.firewall.localAddresses = {longest};
      auto rows = statusRows(status);
      std::string all;
      for (const auto& row : rows) {
        EXPECT_LE(row.size(), kStatusRowWidth) << row;
        // The rows are joined because the address may stand in any of them. The line break keeps a
        // match from running over from one row into the next.
        all += row + "\n";
      }
      EXPECT_NE(all.find("[" + longest + "]:65535/K7P4QX"), std::string::npos) << all;
      // Where IPv6 stands in for IPv4, what the router's firewall said goes with it.
      const bool inPlace = base.mapping.outsideAddress != mapped.mapping.outsideAddress &&
                           (base.mapping.state == State::mapped || state == State::mapped);
      // True for four of the nine combinations: the provider's NAT with each firewall answer, and
      // no router only when the firewall was opened. The other five need only show the address
      // whole and keep to the width.
      if (inPlace) {
        EXPECT_NE(all.find("firewall"), std::string::npos) << all;
      }
    }
  }
}

// One failure with the same reason throughout; only the protocols tried change. The first row
// names them, and the advice in the second differs only when IPv6 alone was tried, where a
// firewall is the likely cause.
TEST(StatusRowsTest, AFailedDialSaysWhatItTriedOver) {
  ModemStatus failed;
  failed.call.activity = CallStatus::Activity::dialFailed;
  failed.call.dialTarget = "friend.example:2400";
  failed.call.failure = DialFailure::noAnswer;
  struct Case {
    bool v4, v6;
    std::string_view first, second;
  };
  const Case cases[] = {
      {false, false, "did not come: no answer", "Nothing answers at that address"},
      {true, false, "did not come over IPv4: no answer", "Nothing answers at that address"},
      {false, true, "did not come over IPv6: no answer", "Nothing answers over IPv6: a firewall"},
      {true, true, "did not come over IPv6 or IPv4: no answer", "Nothing answers at that address"},
  };
  for (const auto& c : cases) {
    failed.call.triedIpv4 = c.v4;
    failed.call.triedIpv6 = c.v6;
    auto rows = statusRows(failed);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[0].find(c.first), std::string::npos) << rows[0];
    EXPECT_NE(rows[1].find(c.second), std::string::npos) << rows[1];
    EXPECT_LE(rows[1].size(), kStatusRowWidth);
  }
}

TEST(StatusRowsTest, LongAddressesStillFitTheRow) {
  auto status = waiting(MappingStatus::State::noRouter);
  status.mapping.localAddresses = {"192.168.100.200", "10.200.200.200", "172.16.200.200",
                                   "100.100.100.100"};
  status.mapping.localPort = 65535;
  for (const auto& row : statusRows(status)) EXPECT_LE(row.size(), kStatusRowWidth) << row;
  status.mapping.state = MappingStatus::State::mapped;
  status.mapping.method = "NAT-PMP";
  status.mapping.outsidePort = 65535;
  for (auto outside : {"100.100.100.100", "203.203.203.203"}) {
    status.mapping.outsideAddress = parseRouterAddress(outside);
    for (const auto& row : statusRows(status)) {
      EXPECT_LT(row.size(), kStatusRowWidth + 1) << row;
      EXPECT_NE(row.back(), ' ') << row;
    }
  }
}

// A router that answers as told, counting what it was asked. The test waits on `changed` for
// what the mapping's threads do, never on the clock.
struct FakeRouter {
  // Guards the fields below while a mapping runs, since its threads call the mappers. Tests set
  // the switches before open() and may read the counts without it only after the mapping is
  // destroyed.
  std::mutex mutex;
  std::condition_variable changed;  // notified whenever the router is asked or answers
  bool answers = true;
  bool taken = false;  // the wanted port belongs to another machine: the next one is offered
  // Zero grants whatever was asked.
  std::chrono::seconds grant{0};  // the lease granted, when shorter than the one asked
  bool holdDiscovery = false;     // discover() answers only once release() is called
  int asked = 0;                  // discover() called, answered or not yet
  // `discovers` counts the calls that got past the hold, so `asked` greater than `discovers` means
  // that a thread is still waiting inside discover().
  int discovers = 0, maps = 0, removes = 0;
  std::vector<std::chrono::steady_clock::time_point> mapTimes;
  // The port open at the moment: set by each map() and emptied by remove().
  std::optional<int> mappedPort;
  std::string mappedFor;  // the inside address given

  // Calling it again does no harm, and a release before discover() waits is not lost, because the
  // waiting side tests the flag and not the signal alone.
  void release() {
    {
      std::lock_guard lock(mutex);
      holdDiscovery = false;
    }
    changed.notify_all();
  }
  // Waits until `done(*this)` holds; false if it still does not after a generous time.
  template <typename Done>
  bool waitUntil(Done done) {
    std::unique_lock lock(mutex);
    // `done` runs with the mutex held: it reads the fields directly and must not lock the mutex or
    // call release(). It is tested before the first sleep, so a change that came earlier still
    // counts.
    return changed.wait_for(lock, 20s, [&] { return done(*this); });
  }
};

// Holds only a reference, so the FakeRouter must outlive the mapping that owns this mapper. The
// tests declare their routers first for that reason.
class FakeMapper : public RouterMapper {
 public:
  FakeMapper(FakeRouter& router, std::string name) : router_(router), name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  bool discover() override {
    std::unique_lock lock(router_.mutex);
    // Counted and told before the hold, so a test can see that the question was asked while the
    // answer is still kept back.
    ++router_.asked;
    router_.changed.notify_all();
    // The wait gives up the mutex, so the test can read the counts and call release() meanwhile.
    router_.changed.wait(lock, [&] { return !router_.holdDiscovery; });
    ++router_.discovers;
    router_.changed.notify_all();
    return router_.answers;
  }
  std::optional<RouterMapping> map(int, int wanted, std::chrono::seconds lease,
                                   const std::string& inside) override {
    std::lock_guard lock(router_.mutex);
    ++router_.maps;
    router_.mapTimes.push_back(std::chrono::steady_clock::now());
    // Only 2400 is taken: a first request for it gets 2401, and a later one that asks for 2401
    // keeps it.
    int port = router_.taken && wanted == 2400 ? 2401 : wanted;
    router_.mappedPort = port;
    router_.mappedFor = inside;
    router_.changed.notify_all();
    return RouterMapping{
        port, parseRouterAddress("203.0.113.9"), router_.grant.count() ? router_.grant : lease, {}};
  }
  void remove(int, const RouterMapping&) override {
    std::lock_guard lock(router_.mutex);
    ++router_.removes;
    router_.mappedPort.reset();
    router_.changed.notify_all();
  }

 private:
  FakeRouter& router_;
  std::string name_;
};

// The first router speaks as UPnP and the second as NAT-PMP. The retry of an hour is far longer
// than the 20 seconds a test waits, so no retry falls within a test.
PortMapping::Settings fakeSettings(FakeRouter& first, FakeRouter& second) {
  PortMapping::Settings settings;
  settings.mappers.push_back(std::make_unique<FakeMapper>(first, "UPnP"));
  settings.mappers.push_back(std::make_unique<FakeMapper>(second, "NAT-PMP"));
  settings.retry = 3600s;
  return settings;
}

// Polls the status until `done` holds, for at most a generous time.
template <typename Done>
MappingStatus statusWhen(PortMapping& mapping, Done done) {
  auto deadline = std::chrono::steady_clock::now() + 20s;
  MappingStatus status = mapping.status();
  // On a timeout the last status is returned as it is, so a caller has to check the state it
  // waited for.
  while (!done(status) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
    status = mapping.status();
  }
  return status;
}

TEST(PortMappingTest, TheFirstProtocolToAnswerMapsAndTheMappingGoesWithTheWait) {
  FakeRouter slow, quick;
  // Both are asked before either answers; then the quick one answers, and the slow one after the
  // port is mapped.
  slow.holdDiscovery = quick.holdDiscovery = true;
  // Atomic because the mapping's threads may call `changed`, and declared outside the block so
  // that it outlives them.
  std::atomic<int> changes{0};
  {
    auto settings = fakeSettings(slow, quick);
    settings.changed = [&] { ++changes; };
    PortMapping mapping(std::move(settings));
    struct Released {  // however the test ends, no thread of the mapping stays held
      FakeRouter &a, &b;
      // `released` is declared after the mapping and so is destroyed before it. If an ASSERT
      // leaves early, the held discover() calls return first, and the mapping's destructor does
      // not wait for threads that cannot end.
      ~Released() {
        a.release();
        b.release();
      }
    } released{slow, quick};
    EXPECT_EQ(mapping.status().state, MappingStatus::State::off);
    EXPECT_EQ(testing::threadsNamed(::getpid(), "port mapping"), 0) << "threads before a wait";
    mapping.open(2400);
    ASSERT_TRUE(slow.waitUntil([](auto& r) { return r.asked == 1; })) << "UPnP was never asked";
    // Both routers are still held here, so this passes only if the second protocol is asked
    // without waiting for the first one's answer.
    ASSERT_TRUE(quick.waitUntil([](auto& r) { return r.asked == 1; })) << "NAT-PMP never asked";
    EXPECT_EQ(testing::threadsNamed(::getpid(), "port mapping"), 2) << "one for each protocol";
    quick.release();
    auto status =
        statusWhen(mapping, [](auto& s) { return s.state == MappingStatus::State::mapped; });
    ASSERT_EQ(status.state, MappingStatus::State::mapped);
    EXPECT_EQ(status.method, "NAT-PMP");
    EXPECT_EQ(status.outsidePort, 2400);
    // Its answer comes when the port is already mapped; the checks after the block show that it
    // led to no second mapping.
    slow.release();
    ASSERT_TRUE(slow.waitUntil([](auto& r) { return r.discovers == 1; }))
        << "the slow router never answered";
    EXPECT_GT(changes.load(), 0);
    mapping.close();
    EXPECT_EQ(mapping.status().state, MappingStatus::State::off);
    // The state is off as soon as close() returns, but the removal is waited for, as it may come
    // from a thread a little later.
    EXPECT_TRUE(quick.waitUntil([](auto& r) { return r.removes == 1; }))
        << "the mapping was not removed after the wait";
  }  // every thread of the mapping has ended: what the routers were asked is all they will be
  EXPECT_EQ(slow.maps, 0) << "the slow router answered too, and should only have stood by";
  EXPECT_EQ(slow.removes, 0);
  EXPECT_FALSE(quick.mappedPort);
  EXPECT_EQ(quick.removes, 1);
}

TEST(PortMappingTest, TheLeaseIsRenewedWhileTheWaitLasts) {
  FakeRouter upnp, natpmp;
  upnp.answers = false;
  auto settings = fakeSettings(upnp, natpmp);
  settings.lease = 1s;  // renewed every half second
  PortMapping mapping(std::move(settings));
  mapping.open(2400);
  // The third request is the second renewal: with a lease of 1 s, requests fall at about 0, 0.5
  // and 1 s.
  EXPECT_TRUE(natpmp.waitUntil([](auto& r) { return r.maps >= 3; }))
      << "the mapping was not renewed twice";
  EXPECT_EQ(mapping.status().state, MappingStatus::State::mapped);
  // Declared after the mapping, so it is released before the mapping's destructor runs. Held any
  // longer, it would block remove(), which takes the same mutex.
  std::lock_guard lock(natpmp.mutex);
  EXPECT_EQ(natpmp.mappedPort, 2400);
}

TEST(PortMappingTest, AShorterLeaseGrantedIsRenewedInTime) {
  FakeRouter upnp, natpmp;
  upnp.answers = false;
  natpmp.grant = 1s;
  auto settings = fakeSettings(upnp, natpmp);
  // Renewing at half the lease asked for would come after 2 s, when the granted second has long
  // run out; half of the granted one is 0.5 s.
  settings.lease = 4s;  // asked for 4 s, granted 1 s: renewed before the second is out
  PortMapping mapping(std::move(settings));
  mapping.open(2400);
  // The status is ignored: the loop serves only to poll the router's count. The lock lasts for one
  // look, so map() can get in between the polls.
  statusWhen(mapping, [&](auto&) {
    std::lock_guard lock(natpmp.mutex);
    return natpmp.maps >= 2;
  });
  std::lock_guard lock(natpmp.mutex);
  ASSERT_GE(natpmp.mapTimes.size(), 2u);
  EXPECT_LT(natpmp.mapTimes[1] - natpmp.mapTimes[0], 1s);
}

TEST(PortMappingTest, ThePortTheRouterOffersIsThePortShown) {
  FakeRouter upnp, natpmp;
  upnp.answers = false;
  natpmp.taken = true;
  PortMapping mapping(fakeSettings(upnp, natpmp));
  mapping.open(2400);
  auto status =
      statusWhen(mapping, [](auto& s) { return s.state == MappingStatus::State::mapped; });
  EXPECT_EQ(status.outsidePort, 2401);
}

// First neither router answers, and the status still carries the local port. Then a port is mapped
// and the mapping is destroyed without close(), so the destructor alone has to take the port back.
TEST(PortMappingTest, NoRouterLeavesTheLocalAddressesAndTheEndRemovesWhatIsHeld) {
  FakeRouter upnp, natpmp;
  upnp.answers = natpmp.answers = false;
  {
    PortMapping mapping(fakeSettings(upnp, natpmp));
    mapping.open(2400);
    auto status =
        statusWhen(mapping, [](auto& s) { return s.state == MappingStatus::State::noRouter; });
    EXPECT_EQ(status.state, MappingStatus::State::noRouter);
    EXPECT_EQ(status.localPort, 2400);
  }
  FakeRouter answering, silent;
  silent.answers = false;
  {
    PortMapping mapping(fakeSettings(answering, silent));
    mapping.open(2400);
    statusWhen(mapping, [](auto& s) { return s.state == MappingStatus::State::mapped; });
  }  // the end of the program
  std::lock_guard lock(answering.mutex);
  EXPECT_FALSE(answering.mappedPort);
}

// Disabled has its own state, told apart from off, and open() must start no thread. The counts are
// read after the block, when nothing can add to them any more.
TEST(PortMappingTest, SwitchedOffItNeverAsks) {
  FakeRouter upnp, natpmp;
  auto settings = fakeSettings(upnp, natpmp);
  settings.enabled = false;
  {
    PortMapping mapping(std::move(settings));
    mapping.open(2400);
    EXPECT_EQ(mapping.status().state, MappingStatus::State::disabled);
    EXPECT_EQ(testing::threadsNamed(::getpid(), "port mapping"), 0);
  }  // its threads, had it any, have ended
  EXPECT_EQ(upnp.discovers + natpmp.discovers + upnp.maps + natpmp.maps, 0);
}

}  // namespace
}  // namespace riverlink

namespace riverlink {
namespace {

// The network side a dial meets, as the tests tell it.
struct QuietNetwork : TransportRequests {
  // Only counts: no result comes back from here, so a dial stays open until the test sends an
  // event or moves the clock.
  void dial(const std::string&, int) override { ++dials; }
  void cancelDial() override {}
  // No value means that listening began; a text is the reason why it could not.
  std::optional<std::string> listen(int) override { return listenFailure; }
  void stopListening() override {}
  void answer(int) override {}
  void refuse(int) override {}
  void hangUp() override {}
  void send(std::string_view) override {}
  int dials = 0;
  std::optional<std::string> listenFailure;
};

// The modem's requests pass through `reporting` on their way to the network, and the rows are made
// from what it noted. Time is whatever the test passes in, so the 50 second timeout takes no real
// waiting.
TEST(ReportingTransportTest, WhatTheModemDidComesOutAsTheRowsSay) {
  QuietNetwork network;
  PortMapping::Settings off;
  off.enabled = false;
  PortMapping mapping(std::move(off));
  ReportingTransport reporting(network, mapping);
  HayesInterpreter modem(reporting, ModemConfig{});
  // Asks for the status anew at each call; no rows at all come out as an empty string.
  auto firstRow = [&] {
    auto rows = statusRows(reporting.status());
    return rows.empty() ? std::string() : rows.front();
  };
  modem.portBytes("ATD203.0.113.7:2400\r", Millis(0));
  EXPECT_EQ(firstRow(), "Calling 203.0.113.7:2400 ...");
  TransportEvent refused{TransportEvent::Kind::dialFailed, 0, DialFailure::refused};
  // The event is told to both by hand: `reporting` learns the reason for the rows from observe(),
  // and the modem ends its dial on the same event.
  reporting.observe(refused);
  modem.transportEvent(refused, Millis(10));
  EXPECT_EQ(firstRow(), "The call to 203.0.113.7:2400 did not come over IPv4: refused");
  modem.portBytes("ATDfriend.example\r", Millis(20));
  // The dial began at 20 ms and no event came, so by 60,000 ms the modem's own limit has passed.
  // The name was never resolved to an address here, so the row names no protocol, unlike the IPv4
  // address above.
  modem.tick(Millis(60'000));  // S7: 50 seconds
  EXPECT_EQ(firstRow(), "The call to friend.example:2400 did not come: timed out");
  // The bracket is not closed, so the count stays at the two earlier dials, yet the rows still
  // report a failure.
  modem.portBytes("ATD[::1\r", Millis(60'100));  // no address at all: nothing is dialled
  EXPECT_EQ(network.dials, 2);
  EXPECT_NE(firstRow().find("did not come: unknown host"), std::string::npos);
  modem.portBytes("ATS0=1\r", Millis(60'200));
  EXPECT_NE(firstRow().find("this network"), std::string::npos);  // listening, mapping off
  modem.portBytes("ATS0=0\r", Millis(60'300));
  EXPECT_EQ(firstRow(), "");
  // The reason begins with a small letter, and the row is expected to show it with a capital.
  network.listenFailure = "cannot answer calls on TCP port 2400: Address already in use";
  modem.portBytes("ATS0=1\r", Millis(60'400));
  EXPECT_EQ(firstRow(), "Cannot answer calls on TCP port 2400: Address already in use");
}

}  // namespace
}  // namespace riverlink
