// The built-in modem's telephone network: TCP on non-blocking sockets. It dials, listens, keeps
// callers at the gate until they speak, holds those that did until the interpreter answers or
// refuses them, and carries the call's bytes: raw, or framed as a WebSocket for a call from the
// web page, whose files the answer port also serves. Every connection it holds is in one table;
// every queue a far side can fill has a cap, per connection and in all. Driven by poll().
//
// Its jobs are in four files: the poll loop and the table here, the answer port's callers in
// tcp_answering.cpp, the call and the connections that end in tcp_call.cpp, and a dialled
// call's greeting with the call code in tcp_greeting.cpp. A call with a code is sealed (see
// docs/sealed_calls.md): after the exchange, every byte both ways is a record.
#pragma once

#include <poll.h>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hayes/hayes_interpreter.h"
#include "line/virtual_modem/call/call_heartbeat.h"
#include "line/virtual_modem/transport/answer_port.h"
#include "line/virtual_modem/transport/caller_gate.h"
#include "line/virtual_modem/transport/connection_table.h"
#include "line/virtual_modem/transport/resend_log.h"
#include "line/virtual_modem/transport/tcp_dialler.h"
#include "line/virtual_modem/web/web_answer.h"
#include "os/unique_fd.h"

namespace riverlink::line::virtual_modem::transport {

class TcpTransport : public hayes::TransportRequests {
 public:
  // Bytes queued for the network beyond what the socket took; more is not accepted from the port.
  static constexpr std::size_t kSendQueueLimit = 4096;
  // While the call's queue holds this much (a far side that sends pings and reads no pongs),
  // nothing more is read from it, so its queue grows no further than one read beyond.
  static constexpr std::size_t kCallQueueLimit = 16 * 1024;
  // Answers to browsers on their way at once, from one address and in all; beyond that the
  // oldest is cut. A page file in them is the one copy the modem holds, shared.
  static constexpr std::size_t kRepliesPerAddress = 8;
  static constexpr std::size_t kMaxReplies = 32;

  // `log` tells the user what the modem's result codes cannot: why a port could not be had.
  // `nameServers` ("address:port,...") are asked for names instead of the system's. `pages`
  // are the web page's files that the answer port serves to browsers. `times`: how long it
  // waits on the network in a call.
  explicit TcpTransport(std::function<void(const std::string&)> log = {},
                        std::string nameServers = {}, web::PageFiles pages = {},
                        const hayes::CallTimes& times = {});
  ~TcpTransport() override;

  void dial(const std::string& host, int port) override;
  void cancelDial() override;
  std::optional<std::string> listen(int port) override;
  void stopListening() override;
  void answer(int caller) override;
  void refuse(int caller) override;
  void hangUp() override;
  void send(std::string_view bytes) override;
  // A dial with a code is sealed: the exchange on it instead of a greeting in the clear.
  void greetWith(std::optional<std::string> code) override { greeting_ = std::move(code); }
  void expectCallCode(std::optional<hayes::CallCode> code) override { gate_.expectCode(code); }

  // Whether the calls this modem makes and answers may come back after a drop: a call both
  // modems offered that breaks without an orderly end is dialled again by the side that dialled
  // it, with growing pauses, and taken back by the side that answered, from the caller that
  // proves it holds the call's return secret only (a page of a call with no code: its return)
  // (for the call times' takeBackFor; a page that left, for their pageAwayFor: after that its
  // call is over, as after a hang-up).
  void offerReturns(bool offer) {
    offerReturns_ = offer;
    gate_.offerReturns(offer);
  }

  // A dialled call that can come back, while it is up or down: what a program started again in
  // it needs to bring it back ("host:port/CODE#" and the return secret in hex); else empty.
  std::string comeBackAddress() const;
  // Such an address: the call, dialled by an earlier run of this program, is taken as dropped
  // and dialled again as any dropped call is. False (nothing done) for anything else.
  bool comeBack(std::string_view address, hayes::Millis now);

  // How long a dialled Riverlink may take to reply to the greeting: it replies when it answers,
  // which a serial program may leave to the ninth ring.
  static constexpr hayes::Millis kReplyPatience{30'000};

  // What is wanted of the call: its bytes now (data state with room at the port); nothing, so
  // they stay in the socket and hold the far side back; or only news of it hanging up (the call
  // held in command state).
  enum class CallInterest { read, hold, watch };
  // Adds what to wait for to `fds`.
  void preparePoll(std::vector<pollfd>& fds, CallInterest interest);
  // Handles what poll() reported for the entries preparePoll added, appending
  // up to `room` received call bytes to `received`.
  void servicePoll(std::span<const pollfd> fds, hayes::Millis now, std::size_t room,
                   std::string& received);
  std::optional<hayes::Millis> nextDeadline() const;
  std::vector<hayes::TransportEvent> takeEvents();

  bool sendQueueFull() const;

  // This side's board digest, sent with the call's heartbeat (none: no game on the board), and
  // the far side's last heard (none: none heard in this call).
  // A changed digest goes at once, in a heartbeat of its own.
  void setBoardDigest(std::optional<std::uint64_t> digest);
  std::optional<std::uint64_t> farBoardDigest() const { return farDigest_; }
  std::optional<int> listeningPort() const { return port_.port(); }

  // What the connections make the modem hold now, for its own accounting and for tests.
  struct Holding {
    std::size_t connections = 0;  // in the table
    std::size_t waiting = 0;      // at the gate
    std::size_t replies = 0;      // answers to browsers on their way
    std::size_t bytes = 0;        // queued and heard bytes held, page files not counted
  };
  Holding holding() const;

 protected:
  // For a call answered on this machine: `socket` becomes the dialled call, connected now.
  void connectLocal(os::UniqueFd socket) { dialledThrough(std::move(socket), false); }
  void failDial() { events_.push_back({hayes::TransportEvent::Kind::dialFailed}); }

 private:
  // The dialler.
  void dialProgress();
  // The dialled connection is through: it becomes the call, plain. `overNetwork`: it goes to
  // another machine, not to this one's computer.
  void dialledThrough(os::UniqueFd socket, bool overNetwork);

  // The greeting of a dialled call (tcp_greeting.cpp): the sealed exchange on the code (or the
  // return's proofs), then the far side's first record; the call is through only once the far
  // side accepted.
  void greet(os::UniqueFd socket);
  void hearGreetingReply(ConnectionId id);
  // What the dialled connection's bytes (`bytes`, read just now) make of it; false once it is
  // decided.
  bool hearSealedReply(ConnectionId id, std::string_view bytes);
  void greetingRefused(ConnectionId id, hayes::DialFailure failure);
  void expireGreeting(hayes::Millis now);

  // The answer port (tcp_answering.cpp).
  void acceptCallers();
  void hearCaller(ConnectionId id);
  // The gate's verdict on a caller that has said enough: offered, answered or turned away.
  void callerKnown(ConnectionId id, HeardCaller heard);
  void expireCallers(hayes::Millis now);
  void noteSpentCode();
  void replyTo(ConnectionId id, std::string reply, std::shared_ptr<const std::string> body = {});
  void cutOff(ConnectionId id);
  void callFromPortEnded();
  void closePortIfUnused();

  // The call (tcp_call.cpp).
  Connection* call();
  void makeCall(ConnectionId id);
  void flushCall();
  void readCall(std::size_t room, std::string& received);
  // A sealed call's records: those in are opened, their line bytes handed on (to `room`, the
  // rest kept in `heard`); false when the call ended or dropped meanwhile.
  bool openRecords(std::size_t& room, std::string& received);
  void readSealedCall(std::size_t room, std::string& received);
  // A sealed call held in command state whose far side ended the connection: a hang-up if its
  // last record says so, else a drop.
  void hearSealedEnd();
  // `orderly`: the far side ended the connection (a hang-up), rather than it breaking.
  void callBroken(bool orderly = false);
  void webCallClosed();
  // The answered caller's WebSocket begins: the handshake, then frames both ways.
  void startWebCall(Connection& caller);
  void startSealedCall(Connection& caller);
  void keepCallAlive(hayes::Millis now);
  // A heartbeat record with this side's count of records heard and its board's digest.
  void beat(Connection& line);
  // What a heartbeat record heard says; false when it is broken.
  bool hearBeat(Connection& line, std::string_view payload);
  // A sealed call between two modems that may come back: its records start afresh, or end.
  void startRecords(bool resends);
  // The call is down and its far side silent past the limit: the players are told now.
  void tellDrop(hayes::Millis now);
  // A return's connection: the first record is this side's count; the far side's says what
  // goes again.
  void resumeRecords(Connection& line);
  void closeCall();
  void serviceClosing(ConnectionId id, short revents, hayes::Millis now);
  void endCallsInOrder();

  // A call that comes back (tcp_return.cpp).
  // `takeBackFor`: how long the answering side takes the caller back (none: the call times').
  void callDropped(std::optional<hayes::Millis> takeBackFor = std::nullopt);
  void redialStep(hayes::Millis now);
  // `pause`: the dial was turned away, so the next waits its turn.
  void redialFailed(bool pause = true);
  void redialThrough(ConnectionId id);
  // The answering side: a caller with the call's code offering a return is the call again.
  bool takeBack(ConnectionId id, const HeardCaller& heard);
  void expireTakeBack(hayes::Millis now);
  // A call that is down ends for good, as `end` says.
  void callOver(hayes::CallEnd end);
  void endReturns();
  std::optional<hayes::Millis> returnDeadline() const;

  std::function<void(const std::string&)> log_;
  const hayes::CallTimes times_;
  std::vector<hayes::TransportEvent> events_;
  ConnectionTable table_;
  hayes::Millis lastNow_{0};

  TcpDialler dialler_;
  std::optional<std::string> greeting_;       // what the next dial greets with
  std::optional<ConnectionId> greetingDial_;  // the dialled connection awaiting the reply

  AnswerPort port_;
  // The answer port stays open while a caller it took rings or talks, and for a while after:
  // the page's files are served all that time (a page reloaded in the call gets them), and
  // callers that speak meanwhile are turned away, with 503 if they are browsers.
  bool takingCallers_ = false;
  bool callFromPort_ = false;
  std::optional<hayes::Millis> closePortAt_;
  CallerGate gate_;

  std::optional<ConnectionId> call_;
  bool deliverAtOnce_ = false;

  // A sealed call between two modems that comes back loses nothing: what it sent stays until
  // acknowledged and goes again after a return; a drop shorter than the silence limit is
  // never told to the game.
  bool resends_ = false;
  ResendLog unacked_;
  std::uint64_t dataHeard_ = 0;                   // data records heard in the whole call
  std::size_t heardSinceAck_ = 0;                 // line bytes heard since the last count sent
  std::optional<hayes::Millis> waitingAckSince_;  // what was sent waits for the far side's count
  hayes::Millis lastHeard_{0};                    // a record opened, of the call
  bool dropTold_ = false;                         // the call is down and the game knows
  std::optional<std::uint64_t> boardDigest_, farDigest_;
  // Line bytes opened on a connection that was lost before the port took them: the first of
  // the call brought back.
  std::string heardAcrossReturn_;

  bool offerReturns_ = false;
  bool callReturnable_ = false;               // the call, up or down, comes back after a drop
  std::optional<seal::Secret> returnSecret_;  // a sealed call's, while callReturnable_
  std::string dialledHost_;                   // the number last dialled, dialled again after a drop
  int dialledPort_ = 0;
  std::optional<int> answeredOn_;  // the answer port of the call this modem answered
  struct Redial {
    int attempt = 1;
    hayes::Millis pause{0};
    hayes::Millis at{0};                    // when the next dial starts
    std::optional<hayes::Millis> giveUpAt;  // while a dial is on its way
    hayes::Millis until{0};                 // the end of the far side's hold
  };
  std::optional<Redial> redial_;                // the dialling side of a call that is down
  std::optional<hayes::Millis> takeBackUntil_;  // the answering side of a call that is down
  // The answering side of a call its player hung up while it was down, until its hold is over.
  struct EndedCall {
    seal::Secret secret;
    hayes::Millis until;
  };
  std::optional<EndedCall> endedCall_;

  // What each entry from preparePoll's start stands for.
  enum class Role { listener, connection };
  struct Watched {
    Role role;
    ConnectionId id;
  };
  std::vector<Watched> watched_;
  std::size_t firstFd_ = 0;
};

}  // namespace riverlink::line::virtual_modem::transport
