// The waiting side of a call that dropped, on the test's own clock (the transport's time is what
// its driver says it is): for ten minutes it takes back the caller that proves it made the call,
// and when they have passed the call ends for good and the port closes. A page that left (a
// reload, or a tab closed for good: it cannot tell which) is waited for one minute.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "hayes/call_code.h"
#include "line/virtual_modem/transport/answer_port_driver.h"
#include "line/virtual_modem/transport/sealed_caller.h"

namespace riverlink {
namespace {

using hayes::CallCode;
using hayes::CallTimes;
using hayes::Millis;
using Kind = hayes::TransportEvent::Kind;
using namespace riverlink::testing;

struct DroppedCall {
  Driver modem;
  CallCode code{4'242'424};
  seal::Secret secret{};  // the call's, once it was up

  DroppedCall() {
    modem.now = Millis{5000};
    modem.transport.offerReturns(true);
    modem.transport.expectCallCode(code);
  }

  int count(Kind kind) {
    modem.hasEvent(kind);  // takes the events so far
    return static_cast<int>(std::count_if(modem.events.begin(), modem.events.end(),
                                          [&](const auto& event) { return event.kind == kind; }));
  }
  // `caller`'s call rings, is answered as one that comes back, and its secret is kept.
  void answer(SealedCaller& caller) {
    EXPECT_EQ(caller.exchange(code.letters(), true), seal::CallerExchange::State::through);
    EXPECT_TRUE(modem.pollUntil([&] { return modem.hasEvent(Kind::callerArrived); }));
    modem.transport.answer(modem.events.back().caller);
    auto verdict = caller.record();
    EXPECT_TRUE(verdict && verdict->type == seal::RecordType::acceptedReturnable);
    secret = caller.session->returnSecret;
  }
  // The call up, then broken: the time it dropped.
  Millis upThenDropped() {
    SealedCaller friendly(modem, modem.port);
    answer(friendly);
    return drop(friendly);
  }
  // The connection is lost, and the call drops (for the players) once its caller has been
  // silent for the limit: the window counts from then.
  Millis drop(SealedCaller& friendly) {
    const int before = count(Kind::callDropped);
    friendly.cut();
    modem.pollUntil([&] { return !modem.transport.holding().connections; });
    EXPECT_EQ(count(Kind::callDropped), before) << "told before the limit";
    modem.now += CallTimes{}.beatSilence;
    EXPECT_TRUE(modem.pollUntil([&] { return count(Kind::callDropped) > before; }));
    return modem.now;
  }
};

TEST(TakeBackWindowTest, OnlyTheSameCodeIsTakenBackForTenMinutesThenTheCallEndsForGood) {
  DroppedCall call;
  Millis droppedAt = call.upThenDropped();
  EXPECT_EQ(call.modem.transport.nextDeadline(), droppedAt + CallTimes{}.takeBackFor);

  // The last moment of the window: a fresh call is busy, with the right code too, and so is a
  // return without the secret; the friend's return is the call.
  call.modem.now = droppedAt + CallTimes{}.takeBackFor - Millis{1};
  for (const CallCode& code : {CallCode(call.code.value() + 1), call.code}) {
    SealedCaller stranger(call.modem, call.modem.port, false, "127.0.0.2");
    EXPECT_EQ(stranger.exchange(code.letters(), true), seal::CallerExchange::State::busy);
  }
  seal::Secret guessed = call.secret;
  guessed[0] ^= 1;
  SealedCaller stranger(call.modem, call.modem.port, false, "127.0.0.2");
  EXPECT_EQ(stranger.comeBack(guessed), seal::CallerReturn::State::refused);
  EXPECT_EQ(call.count(Kind::callReturned), 0);

  SealedCaller friendly(call.modem, call.modem.port);
  ASSERT_EQ(friendly.comeBack(call.secret), seal::CallerReturn::State::through);
  ASSERT_TRUE(call.modem.pollUntil([&] { return call.count(Kind::callReturned) == 1; }));
  call.modem.transport.send("back");
  EXPECT_EQ(friendly.lineBytes(4), "back") << "the returned call's records, under fresh keys";

  // Dropped again: a window of its own, which the clock now runs out.
  droppedAt = call.drop(friendly);
  call.modem.now = droppedAt + CallTimes{}.takeBackFor - Millis{1};
  call.modem.pollOnce();
  EXPECT_EQ(call.count(Kind::callEnded), 0);
  EXPECT_TRUE(call.modem.transport.listeningPort()) << "the port closed within the window";
  call.modem.now = droppedAt + CallTimes{}.takeBackFor;
  ASSERT_TRUE(call.modem.pollUntil([&] { return call.count(Kind::callEnded) == 1; }));
  // Nobody is waited for any more: the port is closed and no deadline is left.
  EXPECT_EQ(call.modem.transport.listeningPort(), std::nullopt);
  EXPECT_EQ(call.modem.transport.nextDeadline(), std::nullopt);
  EXPECT_EQ(call.count(Kind::callReturned), 1);
}

// A page's sealed call that can come back: the page leaves with its "leaving" close, and
// returns naming the return in its protocols, with the return's proof.
struct PageCall {
  DroppedCall call;

  Millis leave(SealedCaller& page) {
    const int before = call.count(Kind::callDropped);
    page.close(4000);
    EXPECT_TRUE(call.modem.pollUntil([&] { return call.count(Kind::callDropped) > before; }));
    return call.modem.now;
  }
};

TEST(TakeBackWindowTest, APageThatLeftIsTakenBackForAMinuteThenTheCallEndsForGood) {
  PageCall page;
  SealedCaller first(page.call.modem, page.call.modem.port, true);
  EXPECT_EQ(first.upgradeStatus, "HTTP/1.1 101 Switching Protocols");
  page.call.answer(first);
  Millis leftAt = page.leave(first);
  EXPECT_EQ(page.call.modem.transport.nextDeadline(), leftAt + CallTimes{}.pageAwayFor);

  // The reload's page comes back in the last moment of the minute.
  page.call.modem.now = leftAt + CallTimes{}.pageAwayFor - Millis{1};
  SealedCaller back(page.call.modem, page.call.modem.port, true, "127.0.0.1",
                    "riverlink-sealed, riverlink-return");
  EXPECT_TRUE(back.upgradeStatus.starts_with("HTTP/1.1 101"));
  ASSERT_EQ(back.comeBack(page.call.secret), seal::CallerReturn::State::through);
  ASSERT_TRUE(page.call.modem.pollUntil([&] { return page.call.count(Kind::callReturned) == 1; }));

  // It leaves again, and this time the minute runs out: the call ends for good.
  leftAt = page.leave(back);
  page.call.modem.now = leftAt + CallTimes{}.pageAwayFor - Millis{1};
  page.call.modem.pollOnce();
  EXPECT_EQ(page.call.count(Kind::callEnded), 0);
  page.call.modem.now = leftAt + CallTimes{}.pageAwayFor;
  ASSERT_TRUE(page.call.modem.pollUntil([&] { return page.call.count(Kind::callEnded) == 1; }));
  EXPECT_EQ(page.call.modem.transport.listeningPort(), std::nullopt);
  EXPECT_EQ(page.call.count(Kind::callReturned), 1);
}

}  // namespace
}  // namespace riverlink
