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
    case DialFailure::wrongCode:
      return "wrong call code";
    case DialFailure::silent:
      return "no Riverlink answered";
    case DialFailure::noSuchPage:
      return "no such page";
  }
  return "no answer";
}

std::string failureHint(DialFailure failure) {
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
      return "Your friend's Riverlink is in another call already: try again later.";
    case DialFailure::wrongCode:
      return "It waits for another code: ask your friend for the address with its code.";
    case DialFailure::silent:
      return "Something answered there, but not a waiting Riverlink: check the address.";
    case DialFailure::noSuchPage:
      return "A web server answers there, but no Riverlink: check it with your friend.";
  }
  return {};
}

}  // namespace

std::vector<std::string> dialFailedRows(const std::string& target, DialFailure failure) {
  std::string named = target.empty() ? std::string("that number") : target;
  return {"The call to " + named + " did not come: " + failureText(failure), failureHint(failure)};
}

}  // namespace riverlink::line::virtual_modem
