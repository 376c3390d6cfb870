// Callers on the answer port before anybody hears of them. An open port is found by strangers:
// port scanners that connect and leave, or connect and say nothing. A caller is only worth a
// ring once it has spoken, so each one waits here, on its own deadline, until its first bytes
// tell who it is: a Riverlink peer or a terminal program (raw bytes), or a browser (HTTP),
// which gets one of the page's files, a short error, or its WebSocket taken as a call. Silent
// callers cannot hold up one that speaks. While a call code is asked for, only a caller that
// gives it becomes a call: the built-in modem's greeting, a terminal's first line, or the
// page's WebSocket path; every other is let go, and guesses are slowed down by address.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "line/unique_fd.h"
#include "line/virtual_modem/call_code.h"
#include "line/virtual_modem/hayes_interpreter.h"
#include "line/virtual_modem/web_answer.h"
#include "line/virtual_modem/wrong_code_brake.h"

namespace riverlink::line::virtual_modem {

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
    reply,    // to be sent `reply`, then let go
  } kind;
  UniqueFd socket;
  std::string firstBytes;
  std::string reply;
  bool greeted = false;  // rawCall: a built-in modem's greeting, owed a reply before any byte
};

class CallerGate {
 public:
  // How long a caller may stay silent, or take over its request head, before it is let go.
  static constexpr Millis kPatience{10'000};
  // Callers held at once; a new one pushes out the one that has waited longest.
  static constexpr std::size_t kMaxPending = 32;

  explicit CallerGate(PageFiles files = {}) : files_(std::move(files)) {}

  // The code every caller is to give from now on; none: any caller may call.
  void expectCode(std::optional<CallCode> code) { code_ = code; }
  void admit(UniqueFd socket, Millis now);
  // The pending callers' sockets with their ids, to be watched for input.
  std::vector<std::pair<int, int>> sockets() const;
  // Reads what the caller `id` sent; returns what it turned out to be once that is known. One
  // that left before that is let go.
  std::optional<HeardCaller> hear(int id, Millis now);
  // Looks at the callers whose code was held back by the brake and whose turn has come, and lets
  // go of those whose time is up; what became of them (replies owed, calls).
  std::vector<HeardCaller> expire(Millis now);
  std::optional<Millis> nextDeadline() const;
  std::size_t size() const { return pending_.size(); }

 private:
  struct Pending {
    UniqueFd socket;
    std::string bytes;
    Millis deadline;
    std::string address;              // the brake's key
    std::optional<Millis> heldUntil;  // its code waits for the brake
  };
  enum class Verdict { held, right, wrong };
  // What the bytes so far make of the caller, if they are enough to tell.
  std::optional<HeardCaller> judge(Pending& caller, Millis now);
  std::optional<HeardCaller> judgeGreeting(Pending& caller, Millis now);
  std::optional<HeardCaller> judgeCodeLine(Pending& caller, Millis now);
  std::optional<HeardCaller> judgeRequest(Pending& caller, Millis now);
  Verdict checkCode(Pending& caller, const std::optional<CallCode>& given, Millis now);

  PageFiles files_;
  std::optional<CallCode> code_;
  WrongCodeBrake brake_;
  std::map<int, Pending> pending_;  // by id, which grows with the time of arrival
  int nextId_ = 1;
};

}  // namespace riverlink::line::virtual_modem
