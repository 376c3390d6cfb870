// The listening socket of the answer port: one IPv6 socket that takes IPv4 callers too (IPv4
// alone where the host has no IPv6), and the callers it has accepted, with their addresses.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "hayes/hayes_interpreter.h"
#include "line/virtual_modem/call/peer_address.h"
#include "os/unique_fd.h"

namespace riverlink::line::virtual_modem::transport {

class AnswerPort {
 public:
  // `callSilence`: how soon a caller's connection that gets nothing through is given up.
  explicit AnswerPort(hayes::Millis callSilence) : callSilence_(callSilence) {}

  // Opens the port; why not, for the user, when it cannot be had.
  std::optional<std::string> open(int port);
  void close() { socket_.reset(); }
  bool isOpen() const { return static_cast<bool>(socket_); }
  int fd() const { return socket_.get(); }
  std::optional<int> port() const;

  struct Accepted {
    os::UniqueFd socket;
    call::PeerAddress from;
  };
  // Up to `most` of the callers waiting in the backlog. When the system has no descriptor or
  // memory for another, the rest stay in the backlog and the port rests until `now` +
  // kRestAfterExhaustion: it stays readable all the while, and polling it would return at once.
  std::vector<Accepted> accept(std::size_t most, hayes::Millis now);
  // Sets up a caller taken from the port as a call's connection: done only for those the gate
  // lets in, since most callers of a flood are let go at once.
  void configure(int caller) const;
  static constexpr hayes::Millis kRestAfterExhaustion{100};
  // Whether to poll the port for callers at `now`: it is open and not resting.
  bool wantsPoll(hayes::Millis now) const { return isOpen() && !resting(now); }
  // When the rest ends, while the port rests at `now`.
  std::optional<hayes::Millis> restUntil(hayes::Millis now) const {
    return isOpen() && resting(now) ? restUntil_ : std::nullopt;
  }

 private:
  bool resting(hayes::Millis now) const { return restUntil_ && now < *restUntil_; }

  hayes::Millis callSilence_;
  os::UniqueFd socket_;
  std::optional<hayes::Millis> restUntil_;
};

}  // namespace riverlink::line::virtual_modem::transport
