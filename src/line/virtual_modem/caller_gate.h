// Callers on the answer port before anybody hears of them. An open port is found by strangers:
// port scanners that connect and leave, or connect and say nothing. A caller is only worth a
// ring once it has spoken, so each one waits here, on its own deadline, until its first bytes
// tell who it is: a Riverlink peer or a terminal program (raw bytes), or a browser (HTTP),
// which gets one of the page's files, a short error, or its WebSocket taken as a call. Silent
// callers cannot hold up one that speaks.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hayes/hayes_interpreter.h"
#include "line/virtual_modem/web_answer.h"
#include "os/unique_fd.h"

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
};

class CallerGate {
 public:
  // How long a caller may stay silent, or take over its request head, before it is let go.
  static constexpr Millis kPatience{10'000};
  // Callers held at once; a new one pushes out the one that has waited longest.
  static constexpr std::size_t kMaxPending = 32;

  explicit CallerGate(PageFiles files = {}) : files_(std::move(files)) {}

  void admit(UniqueFd socket, Millis now);
  // The pending callers' sockets with their ids, to be watched for input.
  std::vector<std::pair<int, int>> sockets() const;
  // Reads what the caller `id` sent; returns what it turned out to be once that is known. One
  // that left before that is let go.
  std::optional<HeardCaller> hear(int id);
  // Lets go of the callers whose time is up; the replies owed to those that began a request.
  std::vector<HeardCaller> expire(Millis now);
  std::optional<Millis> nextDeadline() const;
  std::size_t size() const { return pending_.size(); }

 private:
  struct Pending {
    UniqueFd socket;
    std::string bytes;
    Millis deadline;
  };
  // What the bytes so far make of the caller, if they are enough to tell.
  std::optional<HeardCaller> judge(Pending& caller);

  PageFiles files_;
  std::map<int, Pending> pending_;  // by id, which grows with the time of arrival
  int nextId_ = 1;
};

}  // namespace riverlink::line::virtual_modem
