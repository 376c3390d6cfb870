// A sealed call on one connection: the exchange or the return under way before the call, then
// its two record streams. Every byte both ways after the exchange is in a record.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "line/virtual_modem/seal/sealed_handshake.h"

namespace riverlink::line::virtual_modem::transport {

struct SealedLine {
  // Before the call, one of these is under way: the dialler's or the answer port's.
  std::unique_ptr<seal::CallerExchange> callerExchange;
  std::unique_ptr<seal::CallerReturn> callerReturn;
  std::unique_ptr<seal::AnswererExchange> answererExchange;
  std::unique_ptr<seal::AnswererReturn> answererReturn;
  std::size_t greetingSize = 0;  // at the gate: the caller's greeting, at the start of `heard`
  bool returnable = false;       // the caller offers a call that comes back after a drop
  bool returning = false;        // the caller proved it is a call that dropped coming back
  // Once through: the records both ways.
  std::optional<seal::Session> session;
  std::size_t recordsHeard = 0;  // records opened so far, of any type
  bool heartbeatHeard = false;
  // A return's connection: no line bytes go on it until the far side's first heartbeat said
  // how many it received, then what it lacks goes again first.
  bool awaitingCount = false;
};

}  // namespace riverlink::line::virtual_modem::transport
