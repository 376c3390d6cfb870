/*
 * Puts the modem's state into rows of text, picked by what the call is doing. A waiting modem is
 * described from its port mapping alone: the outside address when the router gave a usable one,
 * otherwise the local addresses and what stands in the way. A failed dial gets a short reason in
 * one row and advice in the next. Whatever the case produced, each row is cut to the row width at
 * the end, so the helpers need not all check it.
 */
#include "line/virtual_modem/status_rows.h"

namespace riverlink::line::virtual_modem {

namespace {

using Activity = CallStatus::Activity;
using State = MappingStatus::State;

std::string fit(std::string row) {
  if (row.size() > kStatusRowWidth) row.resize(kStatusRowWidth);
  return row;
}

std::string endpoint(const std::string& address, int port) {
  return address + ":" + std::to_string(port);
}

// The port is spelled out in the link because the page is reached on the call's own port.
std::string browserHint(const std::string& address, int port) {
  return "or open http://" + endpoint(address, port) + "/ in a browser";
}

// "Give a friend on this network A:P or B:P", with the browser address too while it fits.
std::string localRow(const MappingStatus& mapping) {
  const int port = mapping.localPort;
  if (mapping.localAddresses.empty()) {
    return "This computer has no network address: only a caller on it can get through.";
  }
  std::string row =
      "Give a friend on this network " + endpoint(mapping.localAddresses.front(), port);
  // Tries the row with one more address and keeps it only if it still fits; the first that does
  // not ends the loop. The first address is never dropped, only cut later if it is too long.
  for (std::size_t i = 1; i < mapping.localAddresses.size(); ++i) {
    std::string more = row + " or " + endpoint(mapping.localAddresses[i], port);
    if (more.size() > kStatusRowWidth) break;
    row = std::move(more);
  }
  // The link is added last and only whole, so that a half-cut one is never shown.
  std::string browser = row + " (http://" + endpoint(mapping.localAddresses.front(), port) + "/)";
  return browser.size() <= kStatusRowWidth ? browser : row;
}

// Gives no rows when the mapping is off; each other state gives two.
std::vector<std::string> waitingRows(const MappingStatus& mapping) {
  const std::string port = std::to_string(mapping.localPort);
  switch (mapping.state) {
    case State::off:
      return {};
    case State::asking:
      return {"Asking the router to open TCP port " + port + " for the call ...",
              localRow(mapping)};
    case State::mapped: {
      const std::string how = "by " + mapping.method;
      // The port is known but the address is not, so the friend needs both: the player finds the
      // address and adds this outside port, which may differ from the local one.
      if (!mapping.outsideAddress) {
        return {"The router opened port " + std::to_string(mapping.outsidePort) + " (" +
                    mapping.method + ") but did not say its outside address:",
                "give your friend that address with port " + std::to_string(mapping.outsidePort) +
                    " (see the README)."};
      }
      const std::string outside = formatAddress(*mapping.outsideAddress);
      // A private or shared address belongs to a network behind a further NAT. Offering it would
      // send the friend nowhere, so this check must come before the row that gives it out.
      if (isPrivateOrShared(*mapping.outsideAddress)) {
        return {"The router's outside address " + outside + " is private: the provider's NAT",
                "is in the way; calls from the internet cannot reach port " +
                    std::to_string(mapping.outsidePort) + " (README)."};
      }
      return {"Give your friend " + endpoint(outside, mapping.outsidePort) +
                  " (the router opened the port " + how + ")",
              browserHint(outside, mapping.outsidePort)};
    }
    case State::noRouter:
    case State::disabled: {
      // A disabled mapping is tested first, so a refusal is named only when the router was really
      // asked.
      std::string why = mapping.state == State::disabled ? "Port mapping is off"
                        : mapping.routerRefused          ? "The router would not open it"
                                                         : "No router answered";
      // The port to forward is the local one, since no outside port was agreed with a router.
      return {localRow(mapping),
              why + ": a friend outside needs port " + port + " forwarded (see the README)."};
    }
  }
  return {};
}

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
  }
  // The cases cover the named failures and there is no default, so a compiler can warn about a new
  // one. Any other value reads as no answer.
  return "no answer";
}

// Goes in the row below failureText(), so a new failure needs an entry in both.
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
  }
  return {};
}

}  // namespace

std::vector<std::string> statusRows(const ModemStatus& status) {
  std::vector<std::string> rows;
  switch (status.call.activity) {
    case Activity::idle:
    case Activity::connected:
      break;
    case Activity::listening:
      rows = waitingRows(status.mapping);
      break;
    case Activity::listenFailed: {
      std::string reason = status.call.listenFailure;
      // Raises a first letter from a to z by taking 32 off it; the test for empty must come first,
      // as it guards the index.
      if (!reason.empty() && reason[0] >= 'a' && reason[0] <= 'z') reason[0] -= 'a' - 'A';
      rows = {reason, "Another program has that port: give the modem another one (README)."};
      break;
    }
    case Activity::dialling:
      rows = {"Calling " + status.call.dialTarget + " ..."};
      break;
    case Activity::callDropped:
      // Attempt 0 means that this side waits for the friend to call; from 1 on it is dialling
      // again, and the number is shown. The hint on F9 changes to match.
      if (status.call.redialAttempt == 0) {
        rows = {"The call dropped: waiting for your friend to call again",
                "F9 hangs up and stops waiting; the game goes on on this PC meanwhile."};
      } else {
        rows = {"The call dropped: calling your friend again (attempt " +
                    std::to_string(status.call.redialAttempt) + ")",
                "F9 hangs up and stops calling; the game goes on on this PC meanwhile."};
      }
      break;
    case Activity::dialFailed: {
      // A reason from this machine replaces both rows, as advice on a friend's address would not
      // fit it.
      if (!status.call.localCallFailure.empty()) {
        rows = {status.call.localCallFailure};
        break;
      }
      // An empty target still makes a sentence: "The call to that number did not come: refused".
      std::string target =
          status.call.dialTarget.empty() ? std::string("that number") : status.call.dialTarget;
      rows = {"The call to " + target + " did not come: " + failureText(status.call.failure),
              failureHint(status.call.failure)};
      break;
    }
  }
  // Runs after the switch so that it covers each case, also rows holding a target or reason of
  // unknown length.
  for (auto& row : rows) row = fit(std::move(row));
  return rows;
}

}  // namespace riverlink::line::virtual_modem
