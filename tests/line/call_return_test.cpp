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

#include <atomic>
#include <thread>
#include <vector>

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

// Carries one connection at a time from its own port to `target`; cut() resets both ends.
class Relay {
 public:
  explicit Relay(int target) : target_(target) {
    port = listener_.port();
    thread_ = std::thread([this] { run(); });
  }
  ~Relay() {
    stop_ = true;
    thread_.join();
  }
  void cut() { cutRequested_ = true; }
  // The next bytes carried towards the waiting side (or back to the caller) have one bit of their
  // last byte changed, as a meddler on the path would.
  void flipNext(bool towardsTarget) { (towardsTarget ? flipToTarget_ : flipToCaller_) = true; }
  // While closed, a caller's connection is reset at once, as if nobody were there.
  void setOpen(bool open) { open_ = open; }
  int connectionsTaken() const { return taken_; }

  int port = 0;

 private:
  static void reset(UniqueFd& fd) {
    linger cut{1, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_LINGER, &cut, sizeof cut);
    fd.reset();
  }
  void run() {
    UniqueFd a, b;
    char chunk[4096];
    while (!stop_) {
      if (cutRequested_.exchange(false)) {
        reset(a);
        reset(b);
      }
      std::vector<pollfd> fds{{listener_.fd(), POLLIN, 0}};
      if (a) fds.push_back({a.get(), POLLIN, 0});
      if (b) fds.push_back({b.get(), POLLIN, 0});
      ::poll(fds.data(), fds.size(), 20);
      if (fds[0].revents & POLLIN) {
        UniqueFd caller = listener_.accept(0ms);
        ++taken_;
        if (!open_ || a) {
          reset(caller);
        } else {
          UniqueFd far(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
          if (testing::connectToLoopback(far.get(), target_) == 0) {
            a = std::move(caller);
            b = std::move(far);
          } else {
            reset(caller);
          }
        }
      }
      for (std::size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        UniqueFd& from = fds[i].fd == a.get() ? a : b;
        UniqueFd& to = fds[i].fd == a.get() ? b : a;
        ssize_t n = ::recv(from.get(), chunk, sizeof chunk, 0);
        if (n > 0 && (fds[i].fd == a.get() ? flipToTarget_ : flipToCaller_).exchange(false)) {
          chunk[n - 1] = static_cast<char>(chunk[n - 1] ^ 0x04);
        }
        if (n > 0 && to) {
          [[maybe_unused]] auto sent =
              ::send(to.get(), chunk, static_cast<std::size_t>(n), MSG_NOSIGNAL);
        } else if (n <= 0) {
          // An orderly end goes on as one: the far side of the relay gets it too.
          if (to) ::shutdown(to.get(), SHUT_WR);
          from.reset();
          break;
        }
      }
    }
  }

  int target_;
  testing::LoopbackListener listener_;
  std::atomic<bool> stop_{false}, cutRequested_{false}, open_{true};
  std::atomic<bool> flipToTarget_{false}, flipToCaller_{false};
  std::atomic<int> taken_{0};
  std::thread thread_;
};

struct RelayedCall {
  explicit RelayedCall(const hayes::CallTimes& times = testing::kShortCallTimes)
      : answerer{modem(port, times)}, caller{modem(freeTcpPort(), times)} {}

  int port = freeTcpPort();
  SerialSide answerer;
  SerialSide caller;
  Relay relay{port};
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
  EXPECT_TRUE(call.caller.calls().statusRows().empty());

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
// bytes and drops the call, which comes back by itself; the bytes sent after it arrive intact.
TEST(CallReturnTest, AChangedRecordDropsTheCallAndNoneOfItsBytesArrive) {
  RelayedCall call;
  call.connect();
  std::uint32_t returns = 0;
  for (bool towardsAnswerer : {true, false}) {
    SCOPED_TRACE(towardsAnswerer ? "towards the waiting side" : "towards the caller");
    SerialSide& from = towardsAnswerer ? call.caller : call.answerer;
    SerialSide& to = towardsAnswerer ? call.answerer : call.caller;
    call.relay.flipNext(towardsAnswerer);
    from.send("meddled with");
    ++returns;
    ASSERT_TRUE(
        call.caller.waitUntil([&] { return call.caller.calls().callReturns() == returns; }));
    ASSERT_TRUE(
        call.answerer.waitUntil([&] { return call.answerer.calls().callReturns() == returns; }));
    call.caller.calls().takeReturn(returns);
    call.answerer.calls().takeReturn(returns);
    from.send("intact");
    EXPECT_TRUE(to.waitFor("intact"));
    EXPECT_EQ(to.take(), "intact")
        << "a changed byte, or bytes of the changed record, came through";
  }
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
