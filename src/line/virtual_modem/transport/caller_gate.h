// Callers on the answer port before anybody hears of them. An open port is found by strangers:
// port scanners that connect and leave, or connect and say nothing. A caller is only worth a
// ring once it has spoken, so each one waits at the gate, on its own deadline, until its first
// bytes tell who it is: a Riverlink peer or a terminal program (raw bytes), or a browser
// (HTTP), which gets one of the page's files, a short error, or its WebSocket taken as a call.
// Silent callers cannot hold up one that speaks, and callers from one network cannot keep out
// those of another: each address, /56 and /48 has a share of the places, a caller keeps its
// place for a few seconds after it connects, and a full gate refuses the newcomer from the
// busiest network rather than pushing out a caller. While a call code is asked for, only a
// caller that shows it holds it becomes a call: the built-in modem or the page by the sealed
// exchange (the code never crosses the network), a terminal by its first line; every other is
// let go, guesses are slowed down by network, and a wait takes a budget of wrong codes in all,
// after which it needs a fresh code.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hayes/call_code.h"
#include "hayes/hayes_interpreter.h"
#include "line/virtual_modem/call/peer_address.h"
#include "line/virtual_modem/call/wrong_code_brake.h"
#include "line/virtual_modem/transport/connection_table.h"
#include "line/virtual_modem/web/web_answer.h"
#include "os/unique_fd.h"

namespace riverlink::line::virtual_modem::transport {

// Who a caller is, from the bytes it has sent so far.
enum class CallerKind {
  undecided,  // nothing yet, or not enough to tell
  raw,        // a peer or a terminal program: its bytes are the call's first data bytes
  http,       // a request line's method has come
};

// Pure: looks only at the bytes. HTTP begins with a method, capital letters and a space;
// anything else is raw, a Riverlink peer's first line end included.
CallerKind classifyFirstBytes(std::string_view bytes);

// What became of a caller once it was known.
struct HeardCaller {
  enum class Kind {
    rawCall,  // to be offered as a call; `firstBytes` are its first data bytes
    webCall,  // a WebSocket to be offered as a call; `reply` is the handshake to send if it
              // is answered, `firstBytes` what came after the request
    reply,    // to be sent `reply` (and `body`), then let go
  } kind;
  std::string firstBytes;
  std::string reply;
  std::shared_ptr<const std::string> body;  // a page file's bytes, after `reply`
  bool greeted = false;     // rawCall: a built-in modem's greeting, owed a reply before any byte
  bool returnable = false;  // greeted, webCall: it offers a call that comes back after a drop
  bool returning = false;   // webCall, sealed: a call that dropped, coming back
  bool sealed = false;      // rawCall: the exchange is through; `firstBytes` are records
};

class CallerGate {
 public:
  // Callers waiting at once from one address (IPv4) or /64, from one /56 and from one /48. A
  // newcomer beyond pushes out the oldest of them the brake does not hold, or is refused.
  static constexpr std::size_t kWaitingPerAddress = 8;
  static constexpr std::size_t kWaitingPer56 = 32;
  static constexpr std::size_t kWaitingPer48 = 64;
  // Callers waiting at once in all. A newcomer beyond pushes out the oldest caller the brake
  // does not hold of the busiest network (IPv4 address or /48), unless its own is as busy; if
  // the brake holds all of that network's, the one whose turn comes last.
  static constexpr std::size_t kMaxWaiting = 256;
  // How long a caller alone in its network keeps its place after it connects, whoever comes
  // after it; one alone whose code waits for the brake keeps it until its code is looked at.
  static constexpr hayes::Millis kKeepPlace{3000};
  // Wrong codes a wait takes from all callers together; the one that spends it makes the
  // network ask for a fresh code, and until one comes no code is right. A stranger's odds in
  // one wait are thus below kWrongCodeBudget / CallCode::kCount, however many addresses it has.
  static constexpr std::size_t kWrongCodeBudget = 200;

  explicit CallerGate(web::PageFiles files = {}, const hayes::CallTimes& times = {})
      : files_(std::move(files)), brake_(times), patience_(times.gatePatience) {}

  struct Admission {
    bool admitted = true;                 // false: the newcomer is to be let go at once
    std::vector<ConnectionId> pushedOut;  // callers to be let go at once to make room for it
  };
  // The caller `id` from `from` comes to the gate at `now`; `callers` says which are held.
  Admission admit(ConnectionId id, const call::PeerAddress& from, hayes::Millis now,
                  const ConnectionTable& callers);
  // The caller `id` waits no more: it was heard, left, or its time ran out.
  void leave(ConnectionId id);
  // The code every caller is to give from now on; none: any caller may call. A code other than
  // the last one gets a whole budget of wrong codes.
  void expectCode(std::optional<hayes::CallCode> code);
  // Whether the budget of wrong codes was spent since the last ask; asked once, it says no.
  bool takeCodeSpent() { return std::exchange(spentNews_, false); }
  std::size_t wrongCodes() const { return wrongCodes_; }
  // Whether pages are told that a call can come back after a drop.
  void offerReturns(bool offer) { offerReturns_ = offer; }
  // Whether a fresh call may ring now; a sealed caller is told busy at once otherwise, before
  // any code is tested.
  void answerWhile(std::function<bool()> takingCallers) {
    takingCallers_ = std::move(takingCallers);
  }
  // While a sealed call is down: its return secret, which the caller coming back proves it holds.
  void expectReturn(std::optional<seal::Secret> secret) { returnSecret_ = secret; }
  // For the rest of the hold of a call this side hung up while it was down: its return secret,
  // with which a caller coming back is told that the call is over.
  void expectEndedReturn(std::optional<seal::Secret> secret) { endedSecret_ = secret; }
  // What the caller's bytes so far (`caller.heard`) make of it, once they are enough to tell.
  // A code it gave while its network is braked is looked at later: `caller.heldUntil` says
  // when, and the caller is judged again then; its patience runs until after that.
  std::optional<HeardCaller> judge(Connection& caller, hayes::Millis now);
  // What a caller whose time ran out is owed, in its own protocol: a reply if it began a
  // request, a busy reply if it is another modem whose greeting came whole.
  std::optional<HeardCaller> timedOut(const Connection& caller) const;

  std::size_t waiting() const { return waiters_.size(); }
  std::size_t waitingFrom(const call::PeerAddress& from) const;

 private:
  struct Waiter {
    call::PeerAddress from;
    hayes::Millis since;
  };
  std::optional<ConnectionId> oldestPushable(const call::PeerNetwork& network, hayes::Millis now,
                                             const ConnectionTable& callers, bool spareYoung,
                                             bool takeHeld) const;
  // The caller whose network the brake holds longest, if any is held at all.
  std::optional<ConnectionId> mostBraked(hayes::Millis now) const;
  // `id` from `from` comes into (`in`) or leaves the lists of its networks.
  void count(ConnectionId id, const call::PeerAddress& from, bool in);
  std::size_t countOf(const call::PeerNetwork& network) const;

  enum class Verdict { held, right, wrong };
  // A code given is looked at in its turn, and then counts: the brake and the budget.
  Verdict checkCode(Connection& caller, const std::optional<hayes::CallCode>& given,
                    hayes::Millis now);
  // The two halves, for a code that is proved rather than given: held (or wrong, the code being
  // spent) until the caller's turn, none once it may be looked at; and what it came to.
  std::optional<Verdict> awaitTurn(Connection& caller, hayes::Millis now);
  Verdict judged(Connection& caller, bool right, hayes::Millis now);
  // A sealed caller's exchange, counted as a wrong code when it was answered, came right.
  void proved(Connection& caller, hayes::Millis now);
  std::optional<HeardCaller> judgeGreeting(Connection& caller);
  std::optional<HeardCaller> judgeSealed(Connection& caller, hayes::Millis now);
  std::optional<HeardCaller> judgeSealedPage(Connection& caller, hayes::Millis now,
                                             std::string upgrade, std::size_t headSize);
  std::optional<HeardCaller> judgePage(Connection& caller, hayes::Millis now);
  bool takingCallers() const { return !takingCallers_ || takingCallers_(); }
  std::optional<HeardCaller> judgeCodeLine(Connection& caller, hayes::Millis now);
  std::optional<HeardCaller> judgeRequest(Connection& caller, hayes::Millis now);

  web::PageFiles files_;
  std::optional<hayes::CallCode> code_;
  bool offerReturns_ = false;
  std::function<bool()> takingCallers_;
  std::optional<seal::Secret> returnSecret_;
  std::optional<seal::Secret> endedSecret_;
  call::WrongCodeBrake brake_;
  hayes::Millis patience_;
  std::size_t wrongCodes_ = 0;
  bool spent_ = false, spentNews_ = false;
  std::map<ConnectionId, Waiter> waiters_;  // oldest first
  // The callers waiting in each network, oldest first.
  std::map<call::PeerNetwork, std::vector<ConnectionId>> networks_;
};

}  // namespace riverlink::line::virtual_modem::transport
