// Sealed callers at the answer port, on the test's own clock: a guess is used by an exchange
// answered whatever the caller does next, a caller while a call is up hears busy before any
// code is tested, and a page's sealed call beats in records, which no stranger on the path can
// stand in for.
#include <gtest/gtest.h>

#include <string>

#include "hayes/call_code.h"
#include "line/virtual_modem/seal/heartbeat_payload.h"
#include "line/virtual_modem/transport/answer_port_driver.h"
#include "line/virtual_modem/transport/sealed_caller.h"

namespace riverlink {
namespace {

using hayes::CallCode;
using hayes::CallTimes;
using hayes::Millis;
using Kind = hayes::TransportEvent::Kind;
using namespace riverlink::testing;

const CallCode kCode(27'182'818);

// A caller that takes the exchange's answer and leaves without confirming has used its guess,
// as one that confirms wrongly has: its address's next exchange waits for the brake's pause.
TEST(SealedCallTest, AnAnsweredExchangeIsAGuessWhateverTheCallerDoesNext) {
  for (bool confirms : {false, true}) {
    SCOPED_TRACE(confirms ? "a wrong confirmation" : "no confirmation");
    Driver modem;
    modem.now = Millis{5000};
    modem.transport.expectCallCode(kCode);
    {
      SealedCaller guesser(modem, modem.port, false, "127.0.0.5");
      seal::CallerExchange exchange(CallCode(kCode.value() + 1).letters(), false);
      guesser.send(exchange.greeting());
      ASSERT_TRUE(guesser.hear(seal::kSealedReplySize)) << "the exchange is answered at once";
      if (confirms) {
        EXPECT_EQ(exchange.hear(guesser.stream), seal::CallerExchange::State::wrongCode);
        guesser.send(std::string(seal::kConfirmationSize, 'w'));
        EXPECT_TRUE(guesser.ended());
      }
    }
    SealedCaller next(modem, modem.port, false, "127.0.0.5");
    next.send(seal::CallerExchange(kCode.letters(), false).greeting());
    for (int i = 0; i < 10; ++i) modem.pollOnce();
    EXPECT_EQ(next.heardSoFar(), "") << "the next exchange from the address was answered at once";
    modem.now += CallTimes{}.firstBrakePause;
    EXPECT_TRUE(next.hear(seal::kSealedReplySize));
    // Another address is not held up meanwhile.
    SealedCaller other(modem, modem.port, false, "127.0.0.6");
    EXPECT_EQ(other.exchange(kCode.letters()), seal::CallerExchange::State::through);
  }
}

// While a call is up, a sealed caller, with the right code or not, is told busy at once, and
// no code is tested: the brake on guesses does not hear of it.
TEST(SealedCallTest, ACallerWhileACallIsUpHearsBusyBeforeAnyCodeIsTested) {
  Driver modem;
  modem.transport.expectCallCode(kCode);
  SealedCaller friendly(modem, modem.port);
  ASSERT_EQ(friendly.exchange(kCode.letters()), seal::CallerExchange::State::through);
  ASSERT_TRUE(modem.pollUntil([&] { return modem.hasEvent(Kind::callerArrived); }));
  modem.transport.stopListening();
  modem.transport.answer(modem.events.back().caller);
  ASSERT_TRUE(friendly.record());
  for (int i = 0; i < 3; ++i) {
    SealedCaller second(modem, modem.port, false, "127.0.0.7");
    second.send(seal::CallerExchange(CallCode(kCode.value() + i).letters(), false).greeting());
    EXPECT_TRUE(second.ended());
    EXPECT_EQ(second.stream, seal::kBusyReply);
  }
  modem.transport.send("still up");
  EXPECT_EQ(friendly.lineBytes(8), "still up");
}

// The page's beats are H records, and only records that open count as heard from it: empty
// messages, which anyone on the path could send, keep no call alive once the page fell silent.
TEST(SealedCallTest, APagesCallBeatsInRecordsAndStrangersFramesKeepNoCallAlive) {
  for (bool pageGoesOnBeating : {true, false}) {
    SCOPED_TRACE(pageGoesOnBeating ? "the page beats" : "only empty messages come");
    Driver modem;
    modem.transport.expectCallCode(kCode);
    SealedCaller page(modem, modem.port, true, "127.0.0.1", "riverlink-sealed");
    ASSERT_EQ(page.exchange(kCode.letters()), seal::CallerExchange::State::through);
    ASSERT_TRUE(modem.pollUntil([&] { return modem.hasEvent(Kind::callerArrived); }));
    modem.transport.answer(modem.events.back().caller);
    auto verdict = page.record(true);
    ASSERT_TRUE(verdict);
    EXPECT_EQ(verdict->type, seal::RecordType::accepted);
    auto beat = page.record(true);
    ASSERT_TRUE(beat) << "no heartbeat from the modem at the start of the call";
    EXPECT_EQ(beat->type, seal::RecordType::heartbeat);
    page.sendRecord(seal::RecordType::heartbeat);
    for (int i = 0; i < 10; ++i) modem.pollOnce();

    for (int step = 0; step < 4; ++step) {
      modem.now += CallTimes{}.beatSilence / 3;
      if (pageGoesOnBeating) {
        page.sendRecord(seal::RecordType::heartbeat);
      } else {
        sendAll(page.fd(), clientFrame(kBinary, ""));
      }
      for (int i = 0; i < 10; ++i) modem.pollOnce();
    }
    EXPECT_EQ(modem.hasEvent(Kind::callEnded), !pageGoesOnBeating);
    EXPECT_EQ(modem.received, "") << "a heartbeat is no line byte";
  }
}

// The boards' digests ride in the heartbeats both ways: the modem's beat carries its count of
// data records heard and its board's digest, and the page's last digest heard is the far
// side's (a beat without one: none).
TEST(SealedCallTest, HeartbeatsCarryTheCountAndTheBoardsDigestsBothWays) {
  Driver modem;
  modem.transport.expectCallCode(kCode);
  modem.transport.setBoardDigest(0x1122334455667788u);
  SealedCaller page(modem, modem.port, true, "127.0.0.1", "riverlink-sealed");
  ASSERT_EQ(page.exchange(kCode.letters()), seal::CallerExchange::State::through);
  ASSERT_TRUE(modem.pollUntil([&] { return modem.hasEvent(Kind::callerArrived); }));
  modem.transport.answer(modem.events.back().caller);
  ASSERT_TRUE(page.record(true));  // accepted
  page.sendRecord(seal::RecordType::data, "move");
  page.sendRecord(seal::RecordType::heartbeat, seal::writeHeartbeat({0, 0xfeedfacecafebeefu}));
  ASSERT_TRUE(modem.pollUntil([&] { return modem.transport.farBoardDigest().has_value(); }));
  EXPECT_EQ(modem.transport.farBoardDigest(), 0xfeedfacecafebeefu);
  // The modem's beats: the first at once, then one that counts the page's data record.
  std::optional<seal::Heartbeat> counted;
  for (int i = 0; i < 4 && !(counted && counted->received == 1u); ++i) {
    modem.now += CallTimes{}.beatInterval;
    modem.pollOnce();
    auto beat = page.record(true);
    ASSERT_TRUE(beat && beat->type == seal::RecordType::heartbeat);
    counted = seal::readHeartbeat(beat->payload);
  }
  ASSERT_TRUE(counted);
  EXPECT_EQ(counted->received, 1u);
  EXPECT_EQ(counted->digest, 0x1122334455667788u);
  page.sendRecord(seal::RecordType::heartbeat, seal::writeHeartbeat({1, std::nullopt}));
  EXPECT_TRUE(modem.pollUntil([&] { return !modem.transport.farBoardDigest(); }));
}

}  // namespace
}  // namespace riverlink
