// The waiting side of a call that dropped, on the test's own clock (the transport's time is what
// its driver says it is): for ten minutes it takes back the caller with the call's code alone,
// and when they have passed the call ends for good and the port closes. A page that left (a
// reload, or a tab closed for good: it cannot tell which) is waited for one minute.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "hayes/call_code.h"
#include "line/virtual_modem/call/call_greeting.h"
#include "line/virtual_modem/transport/answer_port_driver.h"

namespace riverlink {
namespace {

using hayes::CallCode;
using hayes::Millis;
using line::virtual_modem::call::CallReply;
using line::virtual_modem::call::writeCallReply;
using line::virtual_modem::call::writeGreeting;
using line::virtual_modem::transport::TcpTransport;
using os::UniqueFd;
using Kind = hayes::TransportEvent::Kind;
using namespace riverlink::testing;
using riverlink::testing::clientClose;

// Closes with a reset, as a network that drops the call makes it look.
void reset(UniqueFd& socket) {
  linger cut{1, 0};
  ::setsockopt(socket.get(), SOL_SOCKET, SO_LINGER, &cut, sizeof cut);
  socket.reset();
}

struct DroppedCall {
  Driver modem;
  CallCode code{4'242'424};
  const std::string accepted = writeCallReply(CallReply::accepted, true);

  DroppedCall() {
    modem.now = Millis{5000};
    modem.transport.offerReturns(true);
    modem.transport.expectCallCode(code);
  }

  // A modem calling from `from` that offers a call that comes back, greeting with `letters`.
  UniqueFd greet(const std::string& letters, const char* from = "127.0.0.1") {
    UniqueFd socket = connectTo(modem.port, from);
    sendAll(socket.get(), writeGreeting(letters, true));
    return socket;
  }
  // What the waiting side replies on `socket`, once there are `size` bytes of it.
  std::string replyOn(const UniqueFd& socket, std::size_t size) {
    std::string reply;
    modem.pollUntil([&] {
      char chunk[64];
      ssize_t n = ::recv(socket.get(), chunk, sizeof chunk, MSG_DONTWAIT);
      if (n > 0) reply.append(chunk, static_cast<std::size_t>(n));
      return reply.size() >= size;
    });
    return reply;
  }
  int count(Kind kind) {
    modem.hasEvent(kind);  // takes the events so far
    return static_cast<int>(std::count_if(modem.events.begin(), modem.events.end(),
                                          [&](const auto& event) { return event.kind == kind; }));
  }
  // The call up, then broken: the time it dropped.
  Millis upThenDropped() {
    UniqueFd friendSocket = greet(code.letters());
    EXPECT_TRUE(modem.pollUntil([&] { return modem.hasEvent(Kind::callerArrived); }));
    modem.transport.answer(modem.events.back().caller);
    EXPECT_EQ(replyOn(friendSocket, accepted.size()), accepted);
    return drop(friendSocket);
  }
  Millis drop(UniqueFd& friendSocket) {
    const int before = count(Kind::callDropped);
    reset(friendSocket);
    EXPECT_TRUE(modem.pollUntil([&] { return count(Kind::callDropped) > before; }));
    return modem.now;
  }
};

TEST(TakeBackWindowTest, OnlyTheSameCodeIsTakenBackForTenMinutesThenTheCallEndsForGood) {
  DroppedCall call;
  Millis droppedAt = call.upThenDropped();
  EXPECT_EQ(call.modem.transport.nextDeadline(), droppedAt + TcpTransport::kTakeBackFor);

  // The last moment of the window: a wrong code is told so, and the friend's code is the call.
  call.modem.now = droppedAt + TcpTransport::kTakeBackFor - Millis{1};
  const std::string wrong = writeCallReply(CallReply::wrongCode);
  UniqueFd stranger = call.greet(CallCode(call.code.value() + 1).letters(), "127.0.0.2");
  EXPECT_EQ(call.replyOn(stranger, wrong.size()), wrong);
  EXPECT_EQ(call.count(Kind::callReturned), 0);

  UniqueFd friendSocket = call.greet(call.code.letters());
  EXPECT_EQ(call.replyOn(friendSocket, call.accepted.size()), call.accepted);
  ASSERT_TRUE(call.modem.pollUntil([&] { return call.count(Kind::callReturned) == 1; }));

  // Dropped again: a window of its own, which the clock now runs out.
  droppedAt = call.drop(friendSocket);
  call.modem.now = droppedAt + TcpTransport::kTakeBackFor - Millis{1};
  call.modem.pollOnce();
  EXPECT_EQ(call.count(Kind::callEnded), 0);
  EXPECT_TRUE(call.modem.transport.listeningPort()) << "the port closed within the window";
  call.modem.now = droppedAt + TcpTransport::kTakeBackFor;
  ASSERT_TRUE(call.modem.pollUntil([&] { return call.count(Kind::callEnded) == 1; }));
  // Nobody is waited for any more: the port is closed and no deadline is left.
  EXPECT_EQ(call.modem.transport.listeningPort(), std::nullopt);
  EXPECT_EQ(call.modem.transport.nextDeadline(), std::nullopt);
  EXPECT_EQ(call.count(Kind::callReturned), 1);
}

// A page's WebSocket call that can come back: the page leaves with its "leaving" close, and
// returns naming the return in its protocols.
struct PageCall {
  DroppedCall call;
  UniqueFd page;
  std::string pending;

  std::string upgrade(std::string_view protocols) {
    page = connectTo(call.modem.port);
    sendAll(page.get(),
            upgradeRequest(call.modem.port, "", "/call/" + call.code.letters(), protocols));
    pending.clear();
    call.modem.pollUntil([&] {
      char chunk[4096];
      ssize_t n = ::recv(page.get(), chunk, sizeof chunk, MSG_DONTWAIT);
      if (n > 0) pending.append(chunk, static_cast<std::size_t>(n));
      return pending.find("\r\n\r\n") != std::string::npos;
    });
    return pending.substr(0, pending.find("\r\n"));
  }
  Millis leave() {
    const int before = call.count(Kind::callDropped);
    sendAll(page.get(), clientClose(4000));
    EXPECT_TRUE(call.modem.pollUntil([&] { return call.count(Kind::callDropped) > before; }));
    page.reset();
    return call.modem.now;
  }
};

TEST(TakeBackWindowTest, APageThatLeftIsTakenBackForAMinuteThenTheCallEndsForGood) {
  PageCall page;
  page.page = connectTo(page.call.modem.port);
  sendAll(page.page.get(),
          upgradeRequest(page.call.modem.port, "", "/call/" + page.call.code.letters(),
                         "riverlink, riverlink-resume"));
  EXPECT_EQ(page.call.modem.answerPage(page.page.get(), page.pending),
            "HTTP/1.1 101 Switching Protocols");
  Millis leftAt = page.leave();
  EXPECT_EQ(page.call.modem.transport.nextDeadline(), leftAt + TcpTransport::kPageAwayFor);

  // The reload's page comes back in the last moment of the minute.
  page.call.modem.now = leftAt + TcpTransport::kPageAwayFor - Millis{1};
  EXPECT_TRUE(page.upgrade("riverlink-return").starts_with("HTTP/1.1 101"));
  ASSERT_TRUE(page.call.modem.pollUntil([&] { return page.call.count(Kind::callReturned) == 1; }));

  // It leaves again, and this time the minute runs out: the call ends for good.
  leftAt = page.leave();
  page.call.modem.now = leftAt + TcpTransport::kPageAwayFor - Millis{1};
  page.call.modem.pollOnce();
  EXPECT_EQ(page.call.count(Kind::callEnded), 0);
  page.call.modem.now = leftAt + TcpTransport::kPageAwayFor;
  ASSERT_TRUE(page.call.modem.pollUntil([&] { return page.call.count(Kind::callEnded) == 1; }));
  EXPECT_EQ(page.call.modem.transport.listeningPort(), std::nullopt);
  EXPECT_EQ(page.call.count(Kind::callReturned), 1);
}

}  // namespace
}  // namespace riverlink
