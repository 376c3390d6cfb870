// The exchange of a fresh sealed call (SPAKE2 on the call code, then a confirmation from each
// side over what both sent) and the return of a dropped call (fresh challenges from both
// sides, each answered with a proof under the return secret).
#include "line/virtual_modem/seal/sealed_handshake.h"

#include <algorithm>

#include "line/virtual_modem/seal/key_derivation.h"

namespace riverlink::line::virtual_modem::seal {

namespace {

// These labels go into the key derivation, so both sides must hold the same bytes; each differs
// from the others so that one key yields unrelated keys for each use.
constexpr std::string_view kConfirmCaller = "riverlink confirm caller";
constexpr std::string_view kConfirmAnswerer = "riverlink confirm answerer";
constexpr std::string_view kCallerToAnswerer = "riverlink caller to answerer";
constexpr std::string_view kAnswererToCaller = "riverlink answerer to caller";
constexpr std::string_view kReturnInfo = "riverlink return";
constexpr std::size_t kMarkSize = 4;
constexpr std::size_t kChallengeSize = 32;

template <std::size_t N>
std::string_view textOf(const std::array<std::uint8_t, N>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), N};
}

// Whether `bytes` begin with `mark`, or are a start of it.
bool startsAs(std::string_view bytes, std::string_view mark) {
  // Only the length both have is compared, so three bytes "\x1FRL" fit every mark, and empty bytes
  // fit too.
  std::size_t n = std::min(bytes.size(), mark.size());
  return bytes.substr(0, n) == mark.substr(0, n);
}

// Both sides' record streams: `caller` tells which side this is.
Session sessionOf(std::string_view keyMaterial, std::string_view salt, bool caller,
                  const Secret& returnSecret) {
  // The keys are named by direction, not by side: what one side seals with is what the other opens
  // with, and the two directions never share a key.
  const RecordKey callerToAnswerer = hkdfSha256(keyMaterial, salt, kCallerToAnswerer);
  const RecordKey answererToCaller = hkdfSha256(keyMaterial, salt, kAnswererToCaller);
  return Session{RecordSealer(caller ? callerToAnswerer : answererToCaller),
                 RecordOpener(caller ? answererToCaller : callerToAnswerer), returnSecret};
}

// Both confirmations of a fresh call, from SPAKE2's key and the transcript.
struct FreshKeys {
  // Both sides compute both values: each sends its own and compares the other with what it hears.
  std::string callerConfirmation, answererConfirmation;
};

FreshKeys freshKeys(const std::array<std::uint8_t, 32>& key, std::uint8_t flags,
                    std::string_view messageA, std::string_view messageB) {
  // The flags byte and both messages are covered, so a greeting or reply changed on the way gives
  // the two sides different transcripts and the confirmations no longer match.
  std::string transcript(1, static_cast<char>(flags));
  transcript.append(messageA);
  transcript.append(messageB);
  FreshKeys keys;
  // Each confirmation has a key of its own. Over the same transcript the two therefore differ, and
  // a side's own confirmation sent back to it does not pass for the other's.
  const Digest confirmCaller = hkdfSha256(textOf(key), {}, kConfirmCaller);
  const Digest confirmAnswerer = hkdfSha256(textOf(key), {}, kConfirmAnswerer);
  keys.callerConfirmation = std::string(textOf(hmacSha256(textOf(confirmCaller), transcript)));
  keys.answererConfirmation = std::string(textOf(hmacSha256(textOf(confirmAnswerer), transcript)));
  return keys;
}

Session freshSession(const std::array<std::uint8_t, 32>& key, bool caller) {
  // The return secret depends on the key alone and not on `caller`, so both sides end up with the
  // same one.
  return sessionOf(textOf(key), {}, caller, hkdfSha256(textOf(key), {}, kReturnInfo));
}

// `side` keeps a proof made for one purpose ("caller", "answerer" or "over") from serving as
// another. The caller's challenge comes first whichever side computes it; swapping the two on one
// side would make every proof fail.
std::string returnProof(const Secret& secret, std::string_view side,
                        std::string_view callerChallenge, std::string_view answererChallenge) {
  std::string message(side);
  message.append(callerChallenge);
  message.append(answererChallenge);
  return std::string(textOf(hmacSha256(textOf(secret), message)));
}

std::string randomChallenge() {
  std::array<std::uint8_t, kChallengeSize> bytes{};
  randomBytes(bytes);
  return std::string(textOf(bytes));
}

}  // namespace

// The caller's exchange ---------------------------------------------------------------------

CallerExchange::CallerExchange(std::string_view code, bool offersReturn)
    : spake_(std::make_unique<Spake2>(Spake2::Side::a, code, kCallerIdentity, kAnswererIdentity)),
      flags_(offersReturn ? 1 : 0) {}

// Mark, flags and message come to 4 + 1 + 33 = 38 bytes, the kSealedGreetingSize that the answerer
// waits for.
std::string CallerExchange::greeting() const {
  std::string bytes(kSealedGreetingMark);
  bytes.push_back(static_cast<char>(flags_));
  bytes.append(textOf(spake_->message()));
  return bytes;
}

CallerExchange::State CallerExchange::hear(std::string_view replyBytes) {
  // An outcome is final: later calls repeat it without looking at the bytes. As every path past
  // finish() below settles the state, the exchange is finished at most once.
  if (state_ != State::incomplete) return state_;
  if (replyBytes.size() < kMarkSize) {
    // With "\x1FRL" both replies are still possible, so more bytes are awaited; "\x1FX" can become
    // neither and ends the exchange at once.
    bool mayBe = startsAs(replyBytes, kSealedGreetingMark) || startsAs(replyBytes, kBusyReply);
    return mayBe ? State::incomplete : (state_ = State::malformed);
  }
  if (replyBytes.substr(0, kMarkSize) == kBusyReply) {
    used_ = kMarkSize;
    return state_ = State::busy;
  }
  if (replyBytes.substr(0, kMarkSize) != kSealedGreetingMark) return state_ = State::malformed;
  // The reply is 4 + 33 + 32 = 69 bytes. Nothing is taken from a shorter one, since the caller
  // hands over the bytes from the start again next time.
  if (replyBytes.size() < kSealedReplySize) return State::incomplete;
  const std::string_view messageB = replyBytes.substr(kMarkSize, Spake2::kMessageSize);
  const std::string_view confirmation =
      replyBytes.substr(kMarkSize + Spake2::kMessageSize, kConfirmationSize);
  auto key = spake_->finish(messageB);
  if (!key) return state_ = State::malformed;
  // The order is the caller's message, then the answerer's, as on the other side; here the first
  // is this side's own.
  FreshKeys keys = freshKeys(*key, flags_, textOf(spake_->message()), messageB);
  // Whoever answered does not hold this code: it learns nothing more from this side.
  if (!sameBytes(confirmation, keys.answererConfirmation)) return state_ = State::wrongCode;
  // Set only after the answerer's confirmation has matched, so until then confirmation() is empty
  // and there is no session.
  confirmation_ = std::move(keys.callerConfirmation);
  session_.emplace(freshSession(*key, true));
  used_ = kSealedReplySize;
  return state_ = State::through;
}

std::string CallerExchange::confirmation() const {
  return confirmation_;
}

Session CallerExchange::session() {
  // To be called only after hear() has returned through; before that the optional is empty. The
  // result is a copy.
  return *session_;
}

std::size_t CallerExchange::used() const {
  // 69 once through, 4 for a busy reply, otherwise 0. Bytes past this count belong to whatever
  // follows the reply.
  return used_;
}

// The answerer's exchange -------------------------------------------------------------------

bool AnswererExchange::mayBeSealed(std::string_view bytes) {
  // The test for empty is needed because startsAs() accepts empty bytes as the start of any mark.
  return !bytes.empty() &&
         (startsAs(bytes, kSealedGreetingMark) || startsAs(bytes, kReturnGreetingMark));
}

AnswererExchange::Greeting AnswererExchange::readGreeting(std::string_view bytes) {
  if (!mayBeSealed(bytes)) return Greeting::malformed;
  // From four bytes on, mayBeSealed() has matched one whole mark, so whatever is not a return
  // below is a fresh greeting.
  if (bytes.size() < kMarkSize) return Greeting::incomplete;
  if (bytes.substr(0, kMarkSize) == kReturnGreetingMark) {
    return bytes.size() < kReturnGreetingSize ? Greeting::incomplete : Greeting::returning;
  }
  if (bytes.size() < kSealedGreetingSize) return Greeting::incomplete;
  // Flags this side does not know of: a caller of some other kind.
  if ((static_cast<std::uint8_t>(bytes[kMarkSize]) & ~1u) != 0) return Greeting::malformed;
  return Greeting::fresh;
}

bool AnswererExchange::offersReturn(std::string_view greeting) {
  // Bit 0 of the byte after the mark. In a return greeting that byte belongs to the challenge, so
  // readGreeting() must have said fresh first.
  return greeting.size() > kMarkSize && (static_cast<std::uint8_t>(greeting[kMarkSize]) & 1u);
}

AnswererExchange::AnswererExchange(std::string_view greeting, std::string_view code) {
  // Leaving early, here or on a message that finish() rejects, keeps `reply_` empty, which hear()
  // takes as the sign that the exchange failed.
  if (greeting.size() < kSealedGreetingSize) return;
  const auto flags = static_cast<std::uint8_t>(greeting[kMarkSize]);
  const std::string_view messageA = greeting.substr(kMarkSize + 1, Spake2::kMessageSize);
  Spake2 spake(Spake2::Side::b, code, kCallerIdentity, kAnswererIdentity);
  auto key = spake.finish(messageA);
  if (!key) return;
  // The flags are taken as they arrived. Had a 1 become a 0 on the way, the caller would compute
  // another transcript and find the confirmation wrong.
  FreshKeys keys = freshKeys(*key, flags, messageA, textOf(spake.message()));
  reply_ = std::string(kSealedGreetingMark);
  reply_.append(textOf(spake.message()));
  reply_.append(keys.answererConfirmation);
  expected_ = std::move(keys.callerConfirmation);
  // The session is made before the caller has confirmed anything, so it must not be used until
  // hear() returns through; a wrong confirmation discards it.
  session_.emplace(freshSession(*key, false));
}

std::string AnswererExchange::reply() const {
  return reply_;
}

AnswererExchange::State AnswererExchange::hear(std::string_view bytes) {
  if (state_ != State::incomplete) return state_;
  if (reply_.empty()) return state_ = State::wrongCode;
  // Bytes after the first 32 may already be here; they are not examined, and used() tells where
  // they begin.
  if (bytes.size() < kConfirmationSize) return State::incomplete;
  bool right = sameBytes(bytes.substr(0, kConfirmationSize), expected_);
  if (!right) session_.reset();
  return state_ = right ? State::through : State::wrongCode;
}

Session AnswererExchange::session() {
  return *session_;
}

std::size_t AnswererExchange::used() const {
  return state_ == State::through ? kConfirmationSize : 0;
}

// The caller's return -----------------------------------------------------------------------

CallerReturn::CallerReturn(const Secret& returnSecret)
    : secret_(returnSecret), challenge_(randomChallenge()) {}

// The challenge is drawn once in the constructor, so repeated calls give the same 36 bytes, and
// hear() checks the proof against that same challenge.
std::string CallerReturn::greeting() const {
  return std::string(kReturnGreetingMark) + challenge_;
}

CallerReturn::State CallerReturn::hear(std::string_view replyBytes) {
  if (state_ != State::incomplete) return state_;
  if (replyBytes.size() < kMarkSize) {
    // Three replies are possible here, and "\x1FRL" still fits them all; a start that fits none is
    // a refusal.
    bool mayBe = startsAs(replyBytes, kReturnGreetingMark) || startsAs(replyBytes, kBusyReply) ||
                 startsAs(replyBytes, kCallOverReply);
    return mayBe ? State::incomplete : (state_ = State::refused);
  }
  if (replyBytes.substr(0, kMarkSize) == kBusyReply) return state_ = State::busy;
  if (replyBytes.substr(0, kMarkSize) == kCallOverReply) {
    // The whole 68 bytes are awaited before the call is believed over: mark at 0, the answerer's
    // challenge at 4, its proof at 36.
    if (replyBytes.size() < kReturnReplySize) return State::incomplete;
    const std::string_view theirs = replyBytes.substr(kMarkSize, kChallengeSize);
    const std::string_view proof = replyBytes.substr(kMarkSize + kChallengeSize, 32);
    // Only the answerer of this call can say it is over; from anyone else it is a refusal.
    bool proved = sameBytes(proof, returnProof(secret_, "over", challenge_, theirs));
    return state_ = proved ? State::over : State::refused;
  }
  if (replyBytes.substr(0, kMarkSize) != kReturnGreetingMark) return state_ = State::refused;
  if (replyBytes.size() < kReturnReplySize) return State::incomplete;
  const std::string_view theirs = replyBytes.substr(kMarkSize, kChallengeSize);
  const std::string_view proof = replyBytes.substr(kMarkSize + kChallengeSize, 32);
  // Not the answerer of this call: it gets no proof of this side.
  if (!sameBytes(proof, returnProof(secret_, "answerer", challenge_, theirs))) {
    return state_ = State::refused;
  }
  // Made only once the answerer's proof has held, and bound to both challenges, so it is of no use
  // for another return.
  proof_ = returnProof(secret_, "caller", challenge_, theirs);
  // The salt is the caller's challenge followed by the answerer's, the order AnswererReturn uses
  // too. New challenges give each return new record keys, while the secret itself is passed on
  // unchanged for the next one.
  session_.emplace(sessionOf(textOf(secret_), challenge_ + std::string(theirs), true, secret_));
  return state_ = State::through;
}

std::string CallerReturn::proof() const {
  return proof_;
}

Session CallerReturn::session() {
  return *session_;
}

std::size_t CallerReturn::used() const {
  // An over reply counts as 0 although it was read in full, as does a refusal; only through (68)
  // and busy (4) report bytes taken.
  return state_ == State::through ? kReturnReplySize : state_ == State::busy ? kMarkSize : 0;
}

// The answerer's return ---------------------------------------------------------------------

std::string callOverReply(std::string_view greeting, const Secret& returnSecret) {
  // A greeting shorter than 36 bytes gives an empty reply. The mark is not checked here; that is
  // readGreeting()'s part.
  if (greeting.size() < kReturnGreetingSize) return {};
  const std::string theirs(greeting.substr(kMarkSize, kChallengeSize));
  const std::string ours = randomChallenge();
  // `theirs` is the caller's challenge, so it goes first in the proof, matching the order in which
  // CallerReturn::hear() recomputes it. No session is made.
  return std::string(kCallOverReply) + ours + returnProof(returnSecret, "over", theirs, ours);
}

AnswererReturn::AnswererReturn(std::string_view greeting, const Secret& returnSecret) {
  if (greeting.size() < kReturnGreetingSize) return;
  const std::string theirs(greeting.substr(kMarkSize, kChallengeSize));
  const std::string ours = randomChallenge();
  reply_ = std::string(kReturnGreetingMark) + ours;
  reply_.append(returnProof(returnSecret, "answerer", theirs, ours));
  // Computed now because the answerer's challenge is not kept as a member; hear() then needs
  // nothing but this string.
  expected_ = returnProof(returnSecret, "caller", theirs, ours);
  session_.emplace(sessionOf(textOf(returnSecret), theirs + ours, false, returnSecret));
}

std::string AnswererReturn::reply() const {
  return reply_;
}

AnswererReturn::State AnswererReturn::hear(std::string_view bytes) {
  if (state_ != State::incomplete) return state_;
  // An empty reply means that the greeting was too short, so the return is refused without waiting
  // for a proof.
  if (reply_.empty()) return state_ = State::refused;
  if (bytes.size() < kConfirmationSize) return State::incomplete;
  bool right = sameBytes(bytes.substr(0, kConfirmationSize), expected_);
  // The session was built before the caller proved it holds the secret, so a wrong proof drops it.
  if (!right) session_.reset();
  return state_ = right ? State::through : State::refused;
}

Session AnswererReturn::session() {
  // Valid only after hear() has returned through; after a refusal the optional is empty.
  return *session_;
}

std::size_t AnswererReturn::used() const {
  return state_ == State::through ? kConfirmationSize : 0;
}

}  // namespace riverlink::line::virtual_modem::seal
