// The gate's rules on a fake clock: who gets a place and who is refused when the places are
// taken, the budget of wrong codes a wait takes, the patience of a caller the brake holds, and
// what a caller whose time ran out is told.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "line/virtual_modem/call/call_greeting.h"
#include "line/virtual_modem/transport/caller_gate.h"
#include "support/peer_address_of.h"

namespace riverlink {
namespace {

using hayes::Millis;
using line::virtual_modem::call::PeerAddress;
using line::virtual_modem::transport::CallerGate;
using line::virtual_modem::transport::Connection;
using line::virtual_modem::transport::ConnectionId;
using line::virtual_modem::transport::ConnectionTable;
using line::virtual_modem::transport::HeardCaller;
namespace call = line::virtual_modem::call;

// The gate with the table of its callers, as the transport keeps them.
struct Gate {
  ConnectionTable table;
  CallerGate gate;
  CallerGate::Admission admit(const std::string& from, Millis at, bool held = false) {
    Connection caller;
    caller.from = testing::peerAddressOf(from);
    if (held) caller.heldUntil = at + Millis(60'000);
    ConnectionId id = table.add(std::move(caller));
    auto admission = gate.admit(id, testing::peerAddressOf(from), at, table);
    for (ConnectionId out : admission.pushedOut) table.remove(out);
    if (!admission.admitted) table.remove(id);
    return admission;
  }
};

// `count` callers from the addresses `address(i)` gives, all at `at`; all get a place.
void fill(Gate& gate, int count, const std::function<std::string(int)>& address, Millis at,
          bool held = false) {
  for (int i = 0; i < count; ++i) ASSERT_TRUE(gate.admit(address(i), at, held).admitted) << i;
}

// The `i`th /64 of the /48 2001:db8:`network`::/48, each in a /56 of its own.
std::string ipv6In48(int network, int i) {
  char text[64];
  std::snprintf(text, sizeof text, "2001:db8:%x:%x::1", network, i << 8);
  return text;
}

// Each case fills the gate's places, then a newcomer comes: it is refused, or gets a place and
// pushes out the callers listed (by the order they came, from 1). Callers of a network that
// keeps others waiting make room for its newcomers and for quieter networks; a caller alone in
// its network keeps its place for its first seconds, and one the brake holds until its turn.
TEST(CallerGateTest, ANewcomerIsRefusedRatherThanPushingOutALoneCallerInItsFirstSeconds) {
  const Millis soon = CallerGate::kKeepPlace - Millis(1), later = CallerGate::kKeepPlace;
  struct Case {
    const char* name;
    std::function<void(Gate&)> before;
    std::string newcomer;
    Millis at;
    bool admitted;
    std::vector<ConnectionId> pushedOut;
  };
  const auto one = [](int) { return std::string("192.0.2.1"); };
  const auto eightFromOne = [&](Gate& g) { fill(g, 8, one, Millis(0)); };
  const auto heldFirst = [&](Gate& g) {
    g.admit("192.0.2.1", Millis(0), true);
    fill(g, 7, one, Millis(0));
  };
  const auto a48 = [](Gate& g) {
    fill(
        g, 64, [](int i) { return ipv6In48(1, i); }, Millis(0));
  };
  const auto a56 = [](Gate& g) {  // 2001:db8:1:0::/64 to 2001:db8:1:1f::/64
    fill(
        g, 32, [](int i) { return "2001:db8:1:" + std::to_string(i / 10 * 16 + i % 10) + "::1"; },
        Millis(0));
  };
  const auto busy = [](Gate& g) {
    for (int n = 1; n <= 4; ++n)
      fill(
          g, 64, [n](int i) { return ipv6In48(n, i); }, Millis(n));
  };
  const auto busyHeld = [](Gate& g) {  // the later a caller came, the later its turn
    for (int n = 1; n <= 4; ++n) {
      for (int i = 0; i < 64; ++i) g.admit(ipv6In48(n, i), Millis(n * 100 + i), true);
    }
  };
  const auto loneHeld = [](Gate& g) {
    for (int i = 0; i < 256; ++i) g.admit("10.1.0." + std::to_string(i), Millis(0), true);
  };
  const auto lone = [](Gate& g) {
    fill(
        g, 256,
        [](int i) { return "10.0." + std::to_string(i / 200) + "." + std::to_string(i % 200); },
        Millis(0));
  };
  const Case cases[] = {
      {"own address full: its oldest makes room", eightFromOne, "192.0.2.1", soon, true, {1}},
      {"another address is not held back", eightFromOne, "192.0.2.2", soon, true, {}},
      {"one held by the brake keeps its place", heldFirst, "192.0.2.1", soon, true, {2}},
      {"a /48's share: its oldest makes room", a48, ipv6In48(1, 200), soon, true, {1}},
      {"a /56's share: its oldest makes room", a56, "2001:db8:1:ff::1", soon, true, {1}},
      {"another /56 of the same /48", a56, "2001:db8:1:100::1", soon, true, {}},
      {"a full gate: the busiest network's oldest goes", busy, "198.51.100.1", soon, true, {1}},
      {"a full gate, the newcomer's network as busy", busy, ipv6In48(4, 200), soon, true, {193}},
      {"a full gate of callers the brake holds: the last turn goes",
       busyHeld,
       "198.51.100.1",
       soon,
       true,
       {64}},
      {"a full gate of lone callers the brake holds", loneHeld, "198.51.100.1", later, false, {}},
      {"a full gate of lone callers in their first seconds", lone, "198.51.100.1", soon, false, {}},
      {"a full gate of lone callers past them", lone, "198.51.100.1", later, true, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Gate gate;
    c.before(gate);
    auto admission = gate.admit(c.newcomer, c.at);
    EXPECT_EQ(admission.admitted, c.admitted);
    EXPECT_EQ(admission.pushedOut, c.pushedOut);
  }
  // The gate's places in all are never more than its cap.
  Gate crowded;
  for (int i = 0; i < 600; ++i) {
    crowded.admit("10.0." + std::to_string(i / 200) + "." + std::to_string(i % 200),
                  Millis(i * 10));
    ASSERT_LE(crowded.gate.waiting(), CallerGate::kMaxWaiting);
  }
}

std::string codeLine(hayes::CallCode code) {
  return code.letters() + "\r";
}

// A gate full of lone callers in their first seconds, from more networks than it has places: a
// newcomer whose network has given no wrong code takes the place of the one whose network the
// brake holds longest; one that has given a wrong code is refused.
TEST(CallerGateTest, ACleanNewcomerTakesThePlaceOfTheMostBrakedCaller) {
  Gate gate;
  gate.gate.expectCode(hayes::CallCode(4242));
  auto lone = [](int i) {
    return "10.0." + std::to_string(i / 200) + "." + std::to_string(i % 200);
  };
  fill(gate, 256, lone, Millis(0));
  auto wrongFrom = [&](const std::string& from, int times) {
    for (int i = 0; i < times; ++i) {
      Connection guesser;
      guesser.from = testing::peerAddressOf(from);
      guesser.heard = codeLine(hayes::CallCode(i));
      if (!gate.gate.judge(guesser, Millis(0))) {
        ASSERT_TRUE(gate.gate.judge(guesser, *guesser.heldUntil));
      }
    }
  };
  wrongFrom(lone(9), 1);
  wrongFrom(lone(19), 3);  // the longest brake
  wrongFrom("192.0.2.99", 1);
  const Millis soon = CallerGate::kKeepPlace - Millis(1);
  EXPECT_FALSE(gate.admit("192.0.2.99", soon).admitted) << "a guesser took a place";
  auto admission = gate.admit("198.51.100.1", soon);
  EXPECT_TRUE(admission.admitted);
  EXPECT_EQ(admission.pushedOut, std::vector<ConnectionId>{20});
}

// A wait takes a budget of wrong codes from all addresses together; the code that spends it is
// told once, and from then on no code is right, the right one neither, until a fresh one comes.
// The same code given again keeps what was spent of it.
TEST(CallerGateTest, AWaitTakesItsBudgetOfWrongCodesFromAllAddresses) {
  Gate gate;
  const hayes::CallCode right(4242), fresh(777);
  gate.gate.expectCode(right);
  auto guess = [&](int i, hayes::CallCode code) {
    Connection caller;
    caller.from =
        testing::peerAddressOf("10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250));
    caller.heard = codeLine(code);
    auto heard = gate.gate.judge(caller, Millis(i));
    EXPECT_TRUE(heard);
    return heard ? heard->kind : HeardCaller::Kind::reply;
  };
  for (int i = 0; i < static_cast<int>(CallerGate::kWrongCodeBudget) - 1; ++i) {
    EXPECT_EQ(guess(i, hayes::CallCode(i)), HeardCaller::Kind::reply);
    if (i == 100) gate.gate.expectCode(right);  // listening again: the same wait
  }
  EXPECT_FALSE(gate.gate.takeCodeSpent());
  EXPECT_EQ(guess(1000, hayes::CallCode(1)), HeardCaller::Kind::reply);
  EXPECT_TRUE(gate.gate.takeCodeSpent());
  EXPECT_FALSE(gate.gate.takeCodeSpent()) << "told once";
  EXPECT_EQ(guess(1001, right), HeardCaller::Kind::reply) << "a spent code let a caller in";
  gate.gate.expectCode(fresh);
  EXPECT_EQ(gate.gate.wrongCodes(), 0u);
  EXPECT_EQ(guess(1002, right), HeardCaller::Kind::reply);
  EXPECT_EQ(guess(1003, fresh), HeardCaller::Kind::rawCall);
}

// A caller whose network is braked waits for its turn, and its patience runs past it, however
// long the pause: the friend behind guessers on its own address is looked at, not timed out.
TEST(CallerGateTest, ACallerTheBrakeHoldsWaitsPastItsTurn) {
  Gate gate;
  const hayes::CallCode right(4242);
  gate.gate.expectCode(right);
  Millis now{1000};
  for (int i = 0; i < 8; ++i) {
    Connection guesser;
    guesser.from = testing::peerAddressOf("192.0.2.7");
    guesser.heard = codeLine(hayes::CallCode(i));
    guesser.deadline = now + hayes::CallTimes{}.gatePatience;
    auto heard = gate.gate.judge(guesser, now);
    if (!heard) {
      ASSERT_TRUE(guesser.heldUntil);
      EXPECT_GT(guesser.deadline, *guesser.heldUntil) << "patience ends before the turn";
      now = *guesser.heldUntil;
      guesser.heldUntil.reset();
      heard = gate.gate.judge(guesser, now);
    }
    ASSERT_TRUE(heard);
  }
  Connection friendly;
  friendly.from = testing::peerAddressOf("192.0.2.7");
  friendly.heard = codeLine(right);
  friendly.deadline = now + hayes::CallTimes{}.gatePatience;
  EXPECT_FALSE(gate.gate.judge(friendly, now));
  ASSERT_TRUE(friendly.heldUntil);
  EXPECT_GT(*friendly.heldUntil - now, hayes::CallTimes{}.gatePatience) << "not a long pause";
  EXPECT_GT(friendly.deadline, *friendly.heldUntil);
  auto heard = gate.gate.judge(friendly, *friendly.heldUntil);
  ASSERT_TRUE(heard);
  EXPECT_EQ(heard->kind, HeardCaller::Kind::rawCall);
}

// A caller whose time ran out is told so in its own protocol: a modem's greeting is never
// answered with HTTP.
TEST(CallerGateTest, ACallerOutOfTimeIsAnsweredInItsOwnProtocol) {
  struct Case {
    std::string heard;
    bool owed;
    std::string reply;
  };
  const Case cases[] = {
      {"", false, ""},
      {"K7P", true, ""},
      {call::writeGreeting("K7P4QX").substr(0, 5), true, ""},
      {call::writeGreeting("K7P4QX"), true, call::writeCallReply(call::CallReply::busy)},
      {"GET / HTTP/1.1\r\nHost: a\r\n", true, "HTTP/1.1 408"},
  };
  CallerGate gate;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heard);
    Connection caller;
    caller.heard = c.heard;
    auto owed = gate.timedOut(caller);
    ASSERT_EQ(owed.has_value(), c.owed);
    if (owed) {
      EXPECT_EQ(owed->reply.substr(0, c.reply.size()), c.reply);
      if (c.reply.empty()) {
        EXPECT_EQ(owed->reply, "");
      }
    }
  }
}

}  // namespace
}  // namespace riverlink
