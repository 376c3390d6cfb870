// The two sides of a sealed call's first bytes: the key exchange that turns the call code into
// the session's keys, and the return of a dropped call by the pair that made it. Pure state
// machines: bytes in, bytes out; they own no socket and no clock.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "line/virtual_modem/seal/sealed_records.h"
#include "line/virtual_modem/seal/spake2.h"

namespace riverlink::line::virtual_modem::seal {

inline constexpr std::string_view kSealedGreetingMark = "\x1FRLS";
inline constexpr std::string_view kReturnGreetingMark = "\x1FRLT";
inline constexpr std::string_view kBusyReply = "\x1FRLB";
// The answerer's reply to a return after its own player hung up: the call is over.
inline constexpr std::string_view kCallOverReply = "\x1FRLO";
inline constexpr std::size_t kSealedGreetingSize = 4 + 1 + 33;
inline constexpr std::size_t kReturnGreetingSize = 4 + 32;
// The answerer's reply to each: its message and confirmation, or its challenge and proof.
inline constexpr std::size_t kSealedReplySize = 4 + 33 + 32;
inline constexpr std::size_t kReturnReplySize = 4 + 32 + 32;
inline constexpr std::size_t kConfirmationSize = 32;
inline constexpr std::string_view kCallerIdentity = "riverlink caller";
inline constexpr std::string_view kAnswererIdentity = "riverlink answerer";

using Secret = std::array<std::uint8_t, 32>;

// What a finished exchange gives each side: its two record streams and the return secret.
struct Session {
  RecordSealer send;
  RecordOpener receive;
  Secret returnSecret{};
};

// The dialler of a fresh call.
class CallerExchange {
 public:
  // `code`: the call code's six letters in capitals.
  CallerExchange(std::string_view code, bool offersReturn);
  // The greeting: sent first.
  std::string greeting() const;
  enum class State { incomplete, busy, wrongCode, malformed, through };
  // The answerer's bytes so far (from the start of its reply). Once through: `confirmation()`
  // goes out, `session()` is the call's, and `used()` is how many of the bytes the reply took.
  State hear(std::string_view replyBytes);
  std::string confirmation() const;
  Session session();
  std::size_t used() const;

 private:
  std::unique_ptr<Spake2> spake_;
  std::uint8_t flags_;
  std::string confirmation_;
  std::optional<Session> session_;
  std::size_t used_ = 0;
  State state_ = State::incomplete;
};

// The waiting side of a fresh call.
class AnswererExchange {
 public:
  // Whether `bytes` may still be, or are, the start of a sealed greeting or a return's.
  static bool mayBeSealed(std::string_view bytes);
  enum class Greeting { incomplete, fresh, returning, malformed };
  // What the caller's first bytes are.
  static Greeting readGreeting(std::string_view bytes);
  // Whether the caller offers a call that comes back (of a complete fresh greeting).
  static bool offersReturn(std::string_view greeting);

  // `greeting`: the caller's complete fresh greeting; `code`: the code this wait asks for.
  AnswererExchange(std::string_view greeting, std::string_view code);
  // B's message and confirmation: to send. Empty when the caller's message is no point of the
  // group (no code was tested).
  std::string reply() const;
  enum class State { incomplete, wrongCode, through };
  // The caller's bytes after its greeting. Once through, `session()` and `used()`.
  State hear(std::string_view bytes);
  Session session();
  std::size_t used() const;

 private:
  std::string reply_;
  std::string expected_;  // the caller's confirmation
  std::optional<Session> session_;
  State state_ = State::incomplete;
};

// A dialled call coming back: the caller's side.
class CallerReturn {
 public:
  explicit CallerReturn(const Secret& returnSecret);
  std::string greeting() const;
  // `over`: the answerer proved that its player hung up; the call will not come back.
  enum class State { incomplete, busy, refused, over, through };
  State hear(std::string_view replyBytes);
  std::string proof() const;
  Session session();
  std::size_t used() const;

 private:
  Secret secret_;
  std::string challenge_;
  std::string proof_;
  std::optional<Session> session_;
  State state_ = State::incomplete;
};

// The waiting side's answer to a return whose call its own player ended: the call is over,
// proved with the return secret so that nobody on the path can stop the caller with it.
std::string callOverReply(std::string_view greeting, const Secret& returnSecret);

// ... and the waiting side's.
class AnswererReturn {
 public:
  AnswererReturn(std::string_view greeting, const Secret& returnSecret);
  std::string reply() const;
  enum class State { incomplete, refused, through };
  State hear(std::string_view bytes);
  Session session();
  std::size_t used() const;

 private:
  std::string reply_;
  std::string expected_;  // the caller's proof
  std::optional<Session> session_;
  State state_ = State::incomplete;
};

}  // namespace riverlink::line::virtual_modem::seal
