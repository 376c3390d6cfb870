// The plain greeting with the call code in the clear, of modems before the sealed call
// (seal/sealed_handshake.h), and the answerer's reply (accepted, busy, wrong code): a waiting
// modem that asks a code lets it go unread, and one that asks none rings for it. Also the
// first line a terminal program types instead: the code and Enter. Pure readers and writers.
//
// Greeting: 0x1F 'R' 'L' 'C', a length byte (at most kMaxGreetingCode), the code's characters;
//           'D' instead of 'C' offers a call that comes back after a drop.
// Reply:    0x1F 'R' 'L', then 'A' (accepted: the line bytes follow), 'R' (accepted, and the call
//           comes back after a drop: only to a 'D' greeting), 'B' (busy) or 'W' (wrong).
// 0x1F begins no probe or protocol a scanner sends, and no key a person types.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace riverlink::line::virtual_modem::call {

inline constexpr std::string_view kGreetingMark = "\x1FRLC";
inline constexpr std::string_view kReturnableGreetingMark = "\x1FRLD";
inline constexpr std::string_view kReplyMark = "\x1FRL";
inline constexpr std::size_t kMaxGreetingCode = 32;
// A terminal caller's first line, leading empty lines included, is no longer than this.
inline constexpr std::size_t kMaxCodeLine = 64;

// Whether the bytes so far may still be, or are, the start of a greeting.
bool mayBeGreeting(std::string_view bytes);

// The code is cut to kMaxGreetingCode characters.
std::string writeGreeting(std::string_view code, bool returnable = false);

struct GreetingReading {
  enum class State { incomplete, complete, malformed } state;
  std::string code;         // complete
  std::size_t size = 0;     // complete: the bytes the greeting took
  bool returnable = false;  // complete: the caller offers a call that comes back
};
// `bytes` begin with a greeting, or with part of one (mayBeGreeting).
GreetingReading readGreeting(std::string_view bytes);

enum class CallReply { accepted, busy, wrongCode };
// `returnable` (with accepted): the call comes back after a drop.
std::string writeCallReply(CallReply reply, bool returnable = false);

struct CallReplyReading {
  enum class State { incomplete, complete, malformed } state;
  CallReply reply = CallReply::wrongCode;
  std::size_t size = 0;     // complete: the bytes the reply took
  bool returnable = false;  // accepted: the call comes back after a drop
};
CallReplyReading readCallReply(std::string_view bytes);

// A terminal caller's first line: what it typed before Enter (CR or LF; a LF after a CR is part
// of the line end), with empty lines before it skipped.
struct CodeLineReading {
  enum class State {
    incomplete,
    complete,
    notText,  // a byte no person types, or too long a line: a probe, not a caller
  } state;
  std::string text;      // complete
  std::size_t size = 0;  // complete: the bytes up to and with the line end
};
CodeLineReading readCodeLine(std::string_view bytes);

}  // namespace riverlink::line::virtual_modem::call
