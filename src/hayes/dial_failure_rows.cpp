#include "hayes/dial_failure_rows.h"

namespace riverlink::line::virtual_modem {

namespace {

std::string failureText(DialFailure failure) {
  switch (failure) {
    case DialFailure::noAnswer:
      return "no answer";
    case DialFailure::refused:
      return "refused";
    case DialFailure::unknownHost:
      return "unknown host";
    case DialFailure::timedOut:
      return "timed out";
    case DialFailure::busy:
      return "busy";
    case DialFailure::noSuchPage:
      return "no such page";
    case DialFailure::wrongCode:
      return "wrong call code";
    case DialFailure::silent:
      return "no Riverlink answered";
  }
  return "no answer";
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
  switch (failure) {
    case DialFailure::noAnswer:
      return "Nothing answers at that address: check it with your friend.";
    case DialFailure::refused:
      return "Nobody waits there: your friend chooses WAIT first, then gives the address.";
    case DialFailure::unknownHost:
      return "That is no address or known name: check it with your friend.";
    case DialFailure::timedOut:
      return "The address did not answer in time: check it with your friend.";
    case DialFailure::busy:
      return "That Riverlink takes no call now: your friend chooses WAIT again.";
    case DialFailure::noSuchPage:
      return "A web server answers there, but no Riverlink: check it with your friend.";
    case DialFailure::wrongCode:
      return "It waits for another code: ask your friend for the address with its code.";
    case DialFailure::silent:
      return "Something answered there, but not a waiting Riverlink: check the address.";
  }
  return {};
}

}  // namespace

std::vector<std::string> dialFailedRows(const std::string& target, DialFailure failure,
                                        FamiliesTried tried) {
  std::string named = target.empty() ? std::string("that number") : target;
  return {
      "The call to " + named + " did not come" + familiesText(tried) + ": " + failureText(failure),
      failureHint(failure, tried)};
}

}  // namespace riverlink::line::virtual_modem
