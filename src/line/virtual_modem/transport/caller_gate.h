// Callers on the answer port before anybody hears of them. An open port is found by strangers:
// port scanners that connect and leave, or connect and say nothing. A caller is only worth a
// ring once it has spoken, so each one waits at the gate, on its own deadline, until its first
// bytes tell who it is: a Riverlink peer or a terminal program (raw bytes), or a browser
// (HTTP), which gets one of the page's files, a short error, or its WebSocket taken as a call.
// Silent callers cannot hold up one that speaks, and callers from one address cannot keep out
// those of another: each address has a few places of its own, and a flood from one address
// only pushes out its own callers. While a call code is asked for, only a caller that shows it
// holds it becomes a call: the built-in modem or the page by the sealed exchange (the code never
// crosses the network), a terminal by its first line; every other is let go, and guesses are
// slowed down by address.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
  // Callers waiting at once from one address; a new one pushes out that address's oldest.
  static constexpr std::size_t kWaitingPerAddress = 8;
  // Callers waiting at once in all; a new one beyond pushes out the oldest of the address
  // that has the most waiting (of those, the one whose caller has waited longest).
  static constexpr std::size_t kMaxWaiting = 256;

  explicit CallerGate(web::PageFiles files = {}, const hayes::CallTimes& times = {})
      : files_(std::move(files)), brake_(times) {}

  // The caller `id` from `from` begins to wait. Returns the callers pushed out to make room for
  // it, to be let go at once.
  std::vector<ConnectionId> admit(ConnectionId id, const call::PeerAddress& from);
  // The caller `id` waits no more: it was heard, left, or its time ran out.
  void leave(ConnectionId id, const call::PeerAddress& from);
  // The code every caller is to give from now on; none: any caller may call.
  void expectCode(std::optional<hayes::CallCode> code) { code_ = code; }
  // Whether pages are told that a call can come back after a drop.
  void offerReturns(bool offer) { offerReturns_ = offer; }
  // Whether a fresh call may ring now; a sealed caller is told busy at once otherwise, before
  // any code is tested.
  void answerWhile(std::function<bool()> takingCallers) {
    takingCallers_ = std::move(takingCallers);
  }
  // While a sealed call is down: its return secret, which the caller coming back proves it holds.
  void expectReturn(std::optional<seal::Secret> secret) { returnSecret_ = secret; }
  // What the caller's bytes so far (`caller.heard`) make of it, once they are enough to tell.
  // A code it gave while its address is braked is looked at later: `caller.heldUntil` says
  // when, and the caller is judged again then.
  std::optional<HeardCaller> judge(Connection& caller, hayes::Millis now);
  // What a caller whose time ran out is owed: a reply if it began a request.
  std::optional<HeardCaller> timedOut(const Connection& caller) const;

  std::size_t waiting() const { return waiting_; }
  std::size_t waitingFrom(const call::PeerAddress& from) const;

 private:
  // What the gate keeps of one caller address while it has callers waiting.
  struct AddressRecord {
    std::deque<ConnectionId> waiting;  // oldest first
  };

  enum class Verdict { held, right, wrong };
  Verdict checkCode(Connection& caller, const std::optional<hayes::CallCode>& given,
                    hayes::Millis now);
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
  call::WrongCodeBrake brake_;
  std::map<call::PeerAddress, AddressRecord> addresses_;
  std::size_t waiting_ = 0;
};

}  // namespace riverlink::line::virtual_modem::transport
