// Callers on the answer port before anybody hears of them. An open port is found by strangers:
// port scanners that connect and leave, or connect and say nothing. A caller is only worth a
// ring once it has spoken, so each one waits here, on its own deadline, until its first bytes
// tell who it is. Silent callers cannot hold up one that speaks.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "line/unique_fd.h"
#include "line/virtual_modem/hayes_interpreter.h"

namespace riverlink::line::virtual_modem {

// Who a caller is, from the bytes it has sent so far.
enum class CallerKind {
  undecided,  // nothing yet, or not enough to tell
  raw,        // a peer or a terminal program: its bytes are the call's first data bytes
};

// Pure: looks only at the bytes.
CallerKind classifyFirstBytes(std::string_view bytes);

class CallerGate {
 public:
  // How long a caller may stay silent, or undecided, before it is dropped.
  static constexpr Millis kPatience{10'000};
  // Callers held at once; a new one pushes out the one that has waited longest.
  static constexpr std::size_t kMaxPending = 32;
  // What is read from a caller before it is known.
  static constexpr std::size_t kMaxFirstBytes = 8192;

  struct Spoken {
    UniqueFd socket;
    CallerKind kind;
    std::string firstBytes;
  };

  void admit(UniqueFd socket, Millis now);
  // The pending callers' sockets with their ids, to be watched for input.
  std::vector<std::pair<int, int>> sockets() const;
  // Reads what the caller `id` sent. Returns it once it is known; a caller that left, or sent
  // more than a first message may hold without being known, is dropped.
  std::optional<Spoken> hear(int id);
  // Drops the callers whose time is up.
  void expire(Millis now);
  std::optional<Millis> nextDeadline() const;
  std::size_t size() const { return pending_.size(); }
  void clear() { pending_.clear(); }

 private:
  struct Pending {
    UniqueFd socket;
    std::string bytes;
    Millis deadline;
  };
  std::map<int, Pending> pending_;  // by id, which grows with the time of arrival
  int nextId_ = 1;
};

}  // namespace riverlink::line::virtual_modem
