/*
 * Turns the bytes that open a call into values and back, with no state or I/O of its own. A reader
 * looks at everything received so far from the first byte, so after an incomplete result it is
 * called again with the old and new bytes together. A complete result tells in size how many bytes
 * to consume; what follows them is left to the caller.
 */
#include "line/virtual_modem/call/call_greeting.h"

#include <algorithm>

namespace riverlink::line::virtual_modem::call {

namespace {

constexpr char kAccepted = 'A', kReturnable = 'R', kBusy = 'B', kWrong = 'W';

bool printable(char c) {
  return c >= 0x20 && c < 0x7F;
}

}  // namespace

bool mayBeGreeting(std::string_view bytes) {
  std::size_t n = std::min(bytes.size(), kGreetingMark.size());
  // Empty input is refused, since it would match any prefix. A lone 0x1F already passes, because
  // it can still grow into either mark.
  return n > 0 && (bytes.substr(0, n) == kGreetingMark.substr(0, n) ||
                   bytes.substr(0, n) == kReturnableGreetingMark.substr(0, n));
}

std::string writeGreeting(std::string_view code, bool returnable) {
  code = code.substr(0, std::min(code.size(), kMaxGreetingCode));
  std::string bytes(returnable ? kReturnableGreetingMark : kGreetingMark);
  bytes += static_cast<char>(code.size());
  bytes += code;
  return bytes;
}

GreetingReading readGreeting(std::string_view bytes) {
  using State = GreetingReading::State;
  if (!mayBeGreeting(bytes)) return {State::malformed, {}, 0};
  // Both marks are 4 bytes long, so one size serves for either, and the length byte stands at
  // index 4. A code of 6 characters makes a greeting of 4 + 1 + 6 = 11 bytes.
  if (bytes.size() <= kGreetingMark.size()) return {State::incomplete, {}, 0};
  auto length = static_cast<unsigned char>(bytes[kGreetingMark.size()]);
  if (length > kMaxGreetingCode) return {State::malformed, {}, 0};
  std::size_t size = kGreetingMark.size() + 1 + length;
  if (bytes.size() < size) return {State::incomplete, {}, 0};
  std::string_view code = bytes.substr(kGreetingMark.size() + 1, length);
  if (!std::all_of(code.begin(), code.end(), printable)) return {State::malformed, {}, 0};
  bool returnable = bytes.substr(0, kGreetingMark.size()) == kReturnableGreetingMark;
  return {State::complete, std::string(code), size, returnable};
}

std::string writeCallReply(CallReply reply, bool returnable) {
  std::string bytes(kReplyMark);
  bytes += reply == CallReply::accepted ? (returnable ? kReturnable : kAccepted)
           : reply == CallReply::busy   ? kBusy
                                        : kWrong;
  return bytes;
}

CallReplyReading readCallReply(std::string_view bytes) {
  using State = CallReplyReading::State;
  // Unlike in readGreeting, no bytes at all count as incomplete here: an empty prefix matches the
  // mark.
  std::size_t n = std::min(bytes.size(), kReplyMark.size());
  if (bytes.substr(0, n) != kReplyMark.substr(0, n))
    return {State::malformed, CallReply::wrongCode, 0};
  if (bytes.size() <= kReplyMark.size()) return {State::incomplete, CallReply::wrongCode, 0};
  const std::size_t size = kReplyMark.size() + 1;
  switch (bytes[kReplyMark.size()]) {
    case kAccepted:
      return {State::complete, CallReply::accepted, size};
    case kReturnable:
      return {State::complete, CallReply::accepted, size, true};
    case kBusy:
      return {State::complete, CallReply::busy, size};
    case kWrong:
      return {State::complete, CallReply::wrongCode, size};
    default:
      return {State::malformed, CallReply::wrongCode, 0};
  }
}

CodeLineReading readCodeLine(std::string_view bytes) {
  using State = CodeLineReading::State;
  std::size_t start = 0;
  while (start < bytes.size() && (bytes[start] == '\r' || bytes[start] == '\n')) ++start;
  for (std::size_t i = start; i < bytes.size(); ++i) {
    // The index counts from the first byte, so skipped empty lines use up the limit too: a line
    // end can stand at index 63 at the latest.
    if (i >= kMaxCodeLine) return {State::notText, {}, 0};
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      std::size_t size = i + 1;
      if (c == '\r' && size < bytes.size() && bytes[size] == '\n') ++size;
      return {State::complete, std::string(bytes.substr(start, i - start)), size};
    }
    if (!printable(c) && c != '\t') return {State::notText, {}, 0};
  }
  if (bytes.size() >= kMaxCodeLine) return {State::notText, {}, 0};
  return {State::incomplete, {}, 0};
}

}  // namespace riverlink::line::virtual_modem::call
