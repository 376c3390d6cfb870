// What the built-in modem is doing, beyond its result codes: for the player's screen, the
// standalone modem's terminal and its status query.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "hayes/hayes_interpreter.h"
#include "line/virtual_modem/router/port_mapping.h"

namespace riverlink::line::virtual_modem::status {

// How a dial to the computer is named in the rows: this, then its level.
inline constexpr std::string_view kComputerDialTarget = "the computer at level ";

struct CallStatus {
  enum class Activity {
    idle,
    listening,
    listenFailed,
    dialling,
    dialFailed,
    connected,
    callDropped,  // a call that can come back is down
    callEnded     // the call is over, as `end` says
  };
  Activity activity = Activity::idle;
  std::string dialTarget;  // dialling, dialFailed: host:port as dialled
  hayes::DialFailure failure = hayes::DialFailure::noAnswer;
  bool triedIpv4 = false, triedIpv6 = false;  // dialFailed: the address families tried
  std::string listenFailure;                  // listenFailed: why the port could not be had
  std::string localCallFailure;               // dialFailed: why the computer's number got no engine
  int redialAttempt = 0;                      // callDropped: the dial made again now; 0 waiting
  hayes::CallEnd end = hayes::CallEnd::broke;  // callEnded: how
  bool dialled = false;                        // the call, or the dial, is this side's
  std::optional<hayes::CallCode> callCode;     // listening: the code the friend is to give
  bool codeReplaced = false;  // listening: someone guessed, and the code is a fresh one
  // connected: how the call's bytes cross the network (none: they do not, a call to this
  // machine's computer).
  enum class Privacy { local, sealed, plain } privacy = Privacy::local;
  friend bool operator==(const CallStatus&, const CallStatus&) = default;
};

struct ModemStatus {
  CallStatus call;
  router::MappingStatus mapping;
  // The router's IPv6 firewall, opened for this computer's global IPv6 address (off: none).
  router::MappingStatus firewall;
  friend bool operator==(const ModemStatus&, const ModemStatus&) = default;
};

}  // namespace riverlink::line::virtual_modem::status
