#include "hayes/dial_failure_rows.h"

namespace riverlink::hayes {

namespace {

// One row a failure kind: its reason in the first row, and what the player can do in the second.
struct FailureWords {
  DialFailure failure;
  const char* reason;
  const char* hint;
};

constexpr FailureWords failureWords[] = {
    {DialFailure::noAnswer, "no answer",
     "Nothing answers at that address: check it with your friend."},
    {DialFailure::refused, "refused",
     "Nobody waits there: your friend chooses WAIT first, then gives the address."},
    {DialFailure::unknownHost, "unknown host",
     "That is no address or known name: check it with your friend."},
    {DialFailure::timedOut, "timed out",
     "The address did not answer in time: check it with your friend."},
    {DialFailure::busy, "busy",
     "That Riverlink takes no call now: your friend chooses WAIT again."},
    {DialFailure::noSuchPage, "no such page",
     "A web server answers there, but no Riverlink: check it with your friend."},
    {DialFailure::wrongCode, "wrong call code",
     "It waits for another code: ask your friend for the address with its code."},
    {DialFailure::silent, "no Riverlink answered",
     "Something answered there, but not a waiting Riverlink: check the address."},
};

// A kind missing from the table reads as no answer, its first row.
const FailureWords& wordsFor(DialFailure failure) {
  for (const FailureWords& words : failureWords) {
    if (words.failure == failure) return words;
  }
  return failureWords[0];
}

// " over IPv6", " over IPv6 or IPv4": what the dial tried, where it got as far as an address.
std::string familiesText(FamiliesTried tried) {
  if (tried.ipv6 && tried.ipv4) return " over IPv6 or IPv4";
  if (tried.ipv6) return " over IPv6";
  if (tried.ipv4) return " over IPv4";
  return {};
}

std::string failureHint(DialFailure failure, FamiliesTried tried) {
  const bool onlyIpv6 = tried.ipv6 && !tried.ipv4;
  if (onlyIpv6 && (failure == DialFailure::noAnswer || failure == DialFailure::timedOut)) {
    return "Nothing answers over IPv6: a firewall, or a network with no IPv6, is in the way.";
  }
  return wordsFor(failure).hint;
}

}  // namespace

std::vector<std::string> dialFailedRows(const std::string& target, DialFailure failure,
                                        FamiliesTried tried) {
  std::string named = target.empty() ? std::string("that number") : target;
  return {"The call to " + named + " did not come" + familiesText(tried) + ": " +
              wordsFor(failure).reason,
          failureHint(failure, tried)};
}

}  // namespace riverlink::hayes
