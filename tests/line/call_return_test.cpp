// Two built-in modems whose call breaks in the middle: a relay between them resets both
// connections, as a network that drops the call does, or changes a byte on the way. The calling
// modem dials again by itself, the waiting one takes only the same friend back (by the call's
// return secret, which no stranger has, code or not), and a hang-up still ends the call for good.
// The modems run with the tests' short call times.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include "line/call_relay.h"
#include "line/modem_line.h"
#include "line/modem_test_support.h"
#include "line/sealed_peer_process.h"
#include "os/unique_fd.h"
#include "support/loopback_listener.h"
#include "support/short_call_times.h"

namespace riverlink {
namespace {

using namespace std::chrono_literals;
using os::UniqueFd;
using testing::freeTcpPort;
using testing::modem;
using testing::rowsSay;
using testing::SerialSide;

constexpr std::string_view kConnect = "\r\nCONNECT 2400\r\n";
constexpr std::string_view kHangUpSequence = "\r~~~+++~~~ATH0\rATS0=0\r";

std::unique_ptr<line::ModemLine> modem(int answerPort, const hayes::CallTimes& times) {
  return std::make_unique<line::ModemLine>(
      line::ModemSettings{.answerPort = answerPort, .portMapping = false, .times = times});
}

// The short call times with a user's redial pauses: the first dial again comes a second after
// the drop, so the caller's rows tell of its second attempt that long, however busy the machine.
constexpr hayes::CallTimes kUsersRedials = [] {
  hayes::CallTimes times = testing::kShortCallTimes;
  const hayes::CallTimes user;
  times.firstRedialPause = user.firstRedialPause;
  times.longestRedialPause = user.longestRedialPause;
  times.redialLimit = user.redialLimit;
  return times;
}();

struct RelayedCall {
  explicit RelayedCall(const hayes::CallTimes& times = testing::kShortCallTimes)
      : answerer{modem(port, times)}, caller{modem(freeTcpPort(), times)} {}

  int port = freeTcpPort();
  SerialSide answerer;
  SerialSide caller;
  testing::CallRelay relay{port};
  std::string code;

  void connect() {
    answerer.send("ATS0=1\r");
    ASSERT_TRUE(answerer.waitFor("OK\r\n"));
    answerer.take();
    code = testing::callCodeOf(answerer);
    caller.send("ATDT127.0.0.1:" + std::to_string(relay.port) + "/" + code + "\r");
    ASSERT_TRUE(caller.waitFor(kConnect));
    caller.send("\r");
    ASSERT_TRUE(answerer.waitFor(std::string(kConnect) + "\r"));
    answerer.take();
    caller.take();
    ASSERT_TRUE(caller.calls().callResumable());
    ASSERT_TRUE(answerer.calls().callResumable());
  }
  void drop() {
    relay.cut();
    ASSERT_TRUE(caller.waitUntil([&] { return !caller.line().carrierDetect(); }));
    ASSERT_TRUE(answerer.waitUntil([&] { return !answerer.line().carrierDetect(); }));
  }
};

TEST(CallReturnTest, ADroppedCallIsDialledAgainAndTakenBackFromTheSameFriendOnly) {
  RelayedCall call(kUsersRedials);
  call.connect();
  call.relay.setOpen(false);  // the network stays down for a while
  call.drop();
  EXPECT_TRUE(rowsSay(call.answerer, "The call dropped: waiting for your friend to call again"));
  EXPECT_TRUE(rowsSay(call.caller, "The call dropped: calling your friend again (attempt 2)"));
  call.caller.send("lost while down");

  // Strangers at the waiting side's port, with a wrong code, with no code and with the right
  // one: while the call is down, only its return is taken, and every fresh call is busy.
  SerialSide stranger{modem(freeTcpPort(), kUsersRedials)};
  stranger.send("ATD127.0.0.1:" + std::to_string(call.port) + "/" +
                (call.code == "AAAAAA" ? "BBBBBB" : "AAAAAA") + "\r");
  EXPECT_TRUE(stranger.waitFor("\r\nBUSY\r\n"));
  stranger.take();
  stranger.send("ATD127.0.0.1:" + std::to_string(call.port) + "\r");
  EXPECT_TRUE(stranger.waitFor("\r\nBUSY\r\n"));
  stranger.take();
  stranger.send("ATD127.0.0.1:" + std::to_string(call.port) + "/" + call.code + "\r");
  EXPECT_TRUE(stranger.waitFor("\r\nBUSY\r\n"));
  EXPECT_EQ(call.answerer.calls().callReturns(), 0u);

  call.relay.setOpen(true);
  ASSERT_TRUE(call.caller.waitUntil([&] { return call.caller.calls().callReturns() == 1; }));
  ASSERT_TRUE(call.answerer.waitUntil([&] { return call.answerer.calls().callReturns() == 1; }));
  EXPECT_TRUE(call.caller.line().carrierDetect());
  EXPECT_TRUE(call.answerer.line().carrierDetect());
  EXPECT_EQ(call.answerer.take(), "");  // nothing sent while down came through, no ring

  // Each side's bytes after the return wait until the other side has taken it.
  call.caller.calls().takeReturn(1);
  call.caller.send("back");
  std::this_thread::sleep_for(testing::kQuietSpell);
  EXPECT_EQ(call.answerer.take(), "");
  call.answerer.calls().takeReturn(1);
  EXPECT_TRUE(call.answerer.waitFor("back"));
  call.answerer.send("both ways");
  EXPECT_TRUE(call.caller.waitFor("both ways"));
  // The rows no longer tell of a drop: they say the call is up, sealed.
  auto rows = call.caller.calls().statusRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NE(rows[0].find("In a sealed call"), std::string::npos) << rows[0];

  // A hang-up is no drop: nobody dials again.
  int taken = call.relay.connectionsTaken();
  call.caller.send(kHangUpSequence);
  EXPECT_TRUE(call.answerer.waitFor("\r\nNO CARRIER\r\n"));
  // A dial again would come after the first pause.
  std::this_thread::sleep_for(kUsersRedials.firstRedialPause + testing::kQuietSpell);
  EXPECT_EQ(call.relay.connectionsTaken(), taken);
  EXPECT_FALSE(call.caller.calls().callResumable());
}

// A record changed on the way, in either direction: the side that gets it hands on none of its
// bytes and drops the connection; the call comes back by itself, without a word to either
// game, and the record goes again as it was sent: its bytes arrive once, intact.
TEST(CallReturnTest, AChangedRecordDropsTheCallAndNoneOfItsBytesArrive) {
  RelayedCall call;
  call.connect();
  for (bool towardsAnswerer : {true, false}) {
    SCOPED_TRACE(towardsAnswerer ? "towards the waiting side" : "towards the caller");
    SerialSide& from = towardsAnswerer ? call.caller : call.answerer;
    SerialSide& to = towardsAnswerer ? call.answerer : call.caller;
    const int taken = call.relay.connectionsTaken();
    call.relay.flipNext(towardsAnswerer);
    from.send("meddled with");
    ASSERT_TRUE(to.waitFor("meddled with"));
    from.send(" intact");
    EXPECT_TRUE(to.waitFor(" intact"));
    EXPECT_EQ(to.take(), "meddled with intact")
        << "a changed byte, or bytes of the changed record, came through";
    EXPECT_GT(call.relay.connectionsTaken(), taken);  // it came back over a fresh connection
  }
  EXPECT_EQ(call.caller.calls().callReturns(), 0u);
  EXPECT_EQ(call.answerer.calls().callReturns(), 0u);
}

// Outages shorter than the silence limit, one after another, with line bytes sent both ways
// before and during each: the calling side comes back over a fresh connection as soon as the
// network is there, every byte arrives once and in order, and the game is told nothing.
TEST(CallReturnTest, OutagesShorterThanTheLimitLoseNothingAndTellTheGameNothing) {
  RelayedCall call;
  call.connect();
  std::string toAnswerer, toCaller;
  for (int outage = 1; outage <= 3; ++outage) {
    SCOPED_TRACE("outage " + std::to_string(outage));
    const std::string n = std::to_string(outage);
    call.relay.freeze(true);
    call.caller.send("c" + n + "a ");
    call.answerer.send("a" + n + "a ");
    // The calling side noticed, and dials again into the dead network.
    const int taken = call.relay.connectionsTaken();
    ASSERT_TRUE(call.caller.waitUntil([&] { return call.relay.connectionsTaken() > taken + 1; }));
    call.caller.send("c" + n + "b ");
    call.answerer.send("a" + n + "b ");
    EXPECT_TRUE(call.caller.line().carrierDetect());
    EXPECT_TRUE(call.answerer.line().carrierDetect());
    call.relay.cut();  // the old connections are gone with the network's outage
    call.relay.freeze(false);
    toAnswerer += "c" + n + "a c" + n + "b ";
    toCaller += "a" + n + "a a" + n + "b ";
    ASSERT_TRUE(call.answerer.waitFor(toAnswerer));
    ASSERT_TRUE(call.caller.waitFor(toCaller));
  }
  call.caller.send("after");
  call.answerer.send("after");
  EXPECT_TRUE(call.answerer.waitFor(toAnswerer + "after"));
  EXPECT_TRUE(call.caller.waitFor(toCaller + "after"));
  EXPECT_EQ(call.answerer.take(), toAnswerer + "after");
  EXPECT_EQ(call.caller.take(), toCaller + "after");
  EXPECT_EQ(call.caller.calls().callReturns(), 0u);
  EXPECT_EQ(call.answerer.calls().callReturns(), 0u);
  // The rows never told of a drop: they say the call is up, sealed.
  auto rows = call.caller.calls().statusRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NE(rows[0].find("In a sealed call"), std::string::npos) << rows[0];
}

// The waiting side's game reads nothing while a stream comes in, and the connection is lost:
// what its modem had opened and not yet handed on, what the network still held and what was
// never sent all arrive once and in order, after the call came back by itself.
TEST(CallReturnTest, LineBytesTheGameHasNotReadArriveOnceAcrossALostConnection) {
  RelayedCall call;
  call.connect();
  std::string stream;
  for (int i = 0; stream.size() < 48 * 1024; ++i) stream += std::to_string(i) + ' ';
  // A short record first, so the records after it no longer fit the room the waiting modem's
  // port has left: it holds the rest of one it opened. Cut once everything has crossed.
  const std::string first = "first ";
  const std::size_t before = call.relay.carriedToTarget();
  const auto crossed = [&](std::size_t bytes) {
    return call.caller.waitUntil([&] { return call.relay.carriedToTarget() >= before + bytes; });
  };
  call.caller.send(first);
  ASSERT_TRUE(crossed(first.size()));
  call.caller.send(stream);
  ASSERT_TRUE(crossed(first.size() + stream.size()));
  call.relay.cut();
  ASSERT_TRUE(call.answerer.waitFor(first + stream));
  EXPECT_EQ(call.answerer.take(), first + stream);
  EXPECT_EQ(call.caller.calls().callReturns(), 0u);
  EXPECT_EQ(call.answerer.calls().callReturns(), 0u);
}

// Each side's board digest reaches the other with the call's heartbeat, through a return too;
// a board with no game on it sends none.
TEST(CallReturnTest, EachSidesBoardDigestReachesTheOtherWithTheHeartbeat) {
  RelayedCall call;
  call.connect();
  EXPECT_EQ(call.answerer.calls().farBoardDigest(), std::nullopt);
  const auto hears = [](SerialSide& side, std::optional<std::uint64_t> digest) {
    return side.waitUntil([&] { return side.calls().farBoardDigest() == digest; });
  };
  call.caller.calls().setBoardDigest(0x0123456789abcdefu);
  call.answerer.calls().setBoardDigest(42);
  EXPECT_TRUE(hears(call.answerer, 0x0123456789abcdefu));
  EXPECT_TRUE(hears(call.caller, 42));
  call.relay.cut();
  call.caller.calls().setBoardDigest(std::nullopt);
  call.answerer.calls().setBoardDigest(0xfedcba9876543210u);
  EXPECT_TRUE(hears(call.answerer, std::nullopt));
  EXPECT_TRUE(hears(call.caller, 0xfedcba9876543210u));
  EXPECT_EQ(call.caller.calls().callReturns(), 0u);
}

// A stranger who has the code, and a capture of the whole call (whose exchange shows only the
// two sides' public messages), tries to take the dropped call's place with the independent
// peer: a fresh call with the code is busy, nothing tested, and a return with any secret but the
// call's is refused. The friend's modem still comes back.
TEST(CallReturnTest, AStrangerWithTheCodeCannotTakeTheCallsReturn) {
  RelayedCall call;
  call.connect();
  call.relay.setOpen(false);
  call.drop();
  const std::string waiting = "127.0.0.1:" + std::to_string(call.port);
  testing::SealedPeer fresh({"--dial", waiting, "--code", call.code, "--offer-return"});
  EXPECT_EQ(fresh.finish(), 1);
  EXPECT_TRUE(fresh.said("busy"));
  testing::SealedPeer comeBack({"--dial", waiting, "--return-secret", std::string(64, 'a')});
  EXPECT_EQ(comeBack.finish(), 1);
  EXPECT_TRUE(comeBack.said("refused"));
  EXPECT_EQ(call.answerer.calls().callReturns(), 0u);

  call.relay.setOpen(true);
  ASSERT_TRUE(call.caller.waitUntil([&] { return call.caller.calls().callReturns() == 1; }));
  ASSERT_TRUE(call.answerer.waitUntil([&] { return call.answerer.calls().callReturns() == 1; }));
}

// The hang-up sequence while the call is down ends it for good on that side: the calling modem
// dials no more; the waiting one takes nobody back, and tells the caller coming back that the
// call is over (proved with the return secret), so that the caller stops and says why. Its
// redials are no guesses at the next wait: the friend's first dial with the new code is taken.
TEST(CallReturnTest, HangingUpWhileTheCallIsDownStopsDiallingAndWaiting) {
  for (bool callerHangsUp : {true, false}) {
    RelayedCall call;
    call.connect();
    call.relay.setOpen(false);
    call.drop();
    SerialSide& side = callerHangsUp ? call.caller : call.answerer;
    ASSERT_TRUE(rowsSay(side, "The call dropped"));
    side.send(kHangUpSequence);
    ASSERT_TRUE(side.waitFor("ATS0=0\r\r\nOK\r\n")) << callerHangsUp;
    EXPECT_FALSE(side.calls().callResumable()) << callerHangsUp;
    auto rows = side.calls().statusRows();
    EXPECT_TRUE(rows.empty() || rows[0].find("dropped") == std::string::npos) << callerHangsUp;
    if (callerHangsUp) {
      int taken = call.relay.connectionsTaken();
      std::this_thread::sleep_for(testing::kQuietSpell);
      EXPECT_EQ(call.relay.connectionsTaken(), taken);
      continue;
    }
    call.relay.setOpen(true);
    EXPECT_TRUE(rowsSay(call.caller, "Your friend hung up while the call was down"));
    EXPECT_TRUE(call.caller.waitFor("\r\nNO CARRIER\r\n"));
    EXPECT_FALSE(call.caller.calls().callResumable());
    int taken = call.relay.connectionsTaken();
    std::this_thread::sleep_for(testing::kQuietSpell);
    EXPECT_EQ(call.relay.connectionsTaken(), taken);
    EXPECT_EQ(call.answerer.calls().callReturns(), 0u);
    EXPECT_FALSE(call.caller.line().carrierDetect());

    // A new wait: the friend's first dial with its code is the call.
    call.caller.take();
    call.connect();
  }
}

// The friend floods the call the moment it is back, before this side has taken the return: the
// modem holds back no more than its queue allows, so the flood waits in the network and the
// friend's modem stops taking bytes; once the return is taken, all of it arrives, in order.
TEST(CallReturnTest, AFloodBeforeTheReturnIsTakenWaitsInTheNetwork) {
  RelayedCall call;
  call.connect();
  call.relay.setOpen(false);  // down past the silence limit: a drop both games are told of
  call.drop();
  call.relay.setOpen(true);
  ASSERT_TRUE(call.caller.waitUntil([&] { return call.caller.calls().callReturns() == 1; }));
  ASSERT_TRUE(call.answerer.waitUntil([&] { return call.answerer.calls().callReturns() == 1; }));
  call.caller.calls().takeReturn(1);

  std::atomic<bool> stop{false};
  std::atomic<std::size_t> accepted{0};
  std::thread flood([&] {
    std::array<std::uint8_t, 4096> chunk{};
    while (!stop) {
      std::size_t at = accepted;
      for (std::size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = static_cast<std::uint8_t>((at + i) % 251);
      std::size_t n = call.caller.line().transmit(chunk);
      accepted += n;
      if (n == 0) std::this_thread::yield();
    }
  });
  // Once the network's buffers are full, the flood stands still: unheld, it would go on at the
  // speed of the call.
  std::this_thread::sleep_for(2 * testing::kQuietSpell);
  std::size_t filled = accepted;
  std::this_thread::sleep_for(testing::kQuietSpell);
  std::size_t more = accepted - filled;
  stop = true;
  flood.join();
  EXPECT_LT(more, std::size_t{256} << 10)
      << "the bytes after the return were held without a cap: " << filled << " and then " << more
      << " more";

  call.answerer.calls().takeReturn(1);
  std::size_t total = accepted;
  ASSERT_TRUE(call.answerer.waitUntil([&] { return call.answerer.received().size() >= total; }));
  const std::string& got = call.answerer.received();
  ASSERT_EQ(got.size(), total);
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (static_cast<std::uint8_t>(got[i]) != i % 251) {
      ADD_FAILURE() << "byte " << i << " of the flood came out of order";
      break;
    }
  }
}

// A call that stays down for the whole hold is over on both sides, and each says so: the
// waiting side stops waiting, the calling side stops dialling by itself.
TEST(CallReturnTest, ACallDownForTheWholeHoldEndsOnBothSides) {
  hayes::CallTimes times = testing::kShortCallTimes;
  times.takeBackFor = 3 * times.firstRedialPause + testing::kQuietSpell;
  RelayedCall call(times);
  call.connect();
  call.relay.setOpen(false);
  call.drop();
  EXPECT_TRUE(rowsSay(call.answerer, "Your friend did not call again in time"));
  EXPECT_TRUE(rowsSay(call.caller, "did not take the call back: this PC gave up"));
  for (SerialSide* side : {&call.answerer, &call.caller}) {
    EXPECT_TRUE(side->waitFor("\r\nNO CARRIER\r\n"));
    EXPECT_FALSE(side->calls().callResumable());
  }
  int taken = call.relay.connectionsTaken();
  // The pauses had grown no longer than the hold: a dial due would have come within this.
  std::this_thread::sleep_for(times.takeBackFor + testing::kQuietSpell);
  EXPECT_EQ(call.relay.connectionsTaken(), taken);
}

// The calling program killed and started again: its modem had told the program what to keep (the
// address with the call's return secret), and a fresh modem given that brings the call back,
// dialling as after any drop. Without the secret, or with another, no modem can: the address
// alone is what a stranger who has the code knows.
TEST(CallReturnTest, AModemStartedAgainWithTheKeptAddressBringsTheCallBack) {
  RelayedCall call;
  call.connect();
  const std::string kept = call.caller.calls().callAddress();
  const auto mark = kept.find('#');
  ASSERT_NE(mark, std::string::npos) << kept;
  EXPECT_EQ(kept.substr(0, mark), "127.0.0.1:" + std::to_string(call.relay.port) + "/" + call.code);
  EXPECT_EQ(call.answerer.calls().callAddress(), "");  // only the caller comes back
  call.relay.setOpen(false);
  call.drop();
  // The killed program's modem is gone: it dials no more, and says nothing to the far side.
  call.caller.send(kHangUpSequence);
  ASSERT_TRUE(call.caller.waitFor("ATS0=0\r\r\nOK\r\n"));

  std::string otherSecret = kept;
  otherSecret.back() = otherSecret.back() == '0' ? '1' : '0';
  SerialSide stranger{modem(freeTcpPort(), testing::kShortCallTimes)};
  EXPECT_FALSE(stranger.calls().comeBack(kept.substr(0, mark)));
  ASSERT_TRUE(stranger.calls().comeBack(otherSecret));
  call.relay.setOpen(true);
  ASSERT_TRUE(rowsSay(stranger, "(attempt 3)"));
  EXPECT_EQ(call.answerer.calls().callReturns(), 0u);
  stranger.send(kHangUpSequence);
  ASSERT_TRUE(stranger.waitFor("ATS0=0\r\r\nOK\r\n"));

  SerialSide again{modem(freeTcpPort(), testing::kShortCallTimes)};
  ASSERT_TRUE(again.calls().comeBack(kept));
  EXPECT_EQ(again.take(), "");  // no result text: the program is on its board already
  ASSERT_TRUE(again.waitUntil([&] { return again.calls().callReturns() == 1; }));
  ASSERT_TRUE(call.answerer.waitUntil([&] { return call.answerer.calls().callReturns() == 1; }));
  again.calls().takeReturn(1);
  call.answerer.calls().takeReturn(1);
  again.send("back");
  EXPECT_TRUE(call.answerer.waitFor("back"));
  EXPECT_EQ(again.calls().callAddress(), kept);  // the same call, kept as before
}

}  // namespace
}  // namespace riverlink
