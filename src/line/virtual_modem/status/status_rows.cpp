/*
 * Turns a snapshot of the modem's state into short English rows for the player. The call's
 * activity picks the wording; while the modem listens, the port mapping, the IPv6 firewall and the
 * call code together decide which address to offer and what to say of its chances. Candidate texts
 * are tried from the fullest to the shortest against the row width, and a last pass cuts what is
 * still too long. The digits-only row is worked out separately from the same snapshot, with its
 * own choice of address. Nothing is kept between calls, so equal snapshots give equal rows.
 */
#include "line/virtual_modem/status/status_rows.h"

#include <initializer_list>

#include "hayes/dial_failure_rows.h"
#include "hayes/dropped_call_rows.h"
#include "line/virtual_modem/call/invitation.h"

namespace riverlink::line::virtual_modem::status {

namespace {

using Activity = CallStatus::Activity;
using State = router::MappingStatus::State;

// Counts bytes, as std::string does, and cuts without a mark: a row of 85 loses its last 5.
std::string fit(std::string row) {
  if (row.size() > kStatusRowWidth) row.resize(kStatusRowWidth);
  return row;
}

// The first text that fits a row; the last is cut to fit if none does.
std::string firstFitting(std::initializer_list<std::string> texts) {
  // The order of the list is the order of preference, so callers put the fullest text first. The
  // list must not be empty, because the fallback below reads its last element.
  for (const auto& text : texts) {
    if (text.size() <= kStatusRowWidth) return text;
  }
  return fit(*(texts.end() - 1));
}

// `row` with `more` after it while that fits.
std::string whileFits(std::string row, const std::string& more) {
  // The addition goes in whole or not at all: after a row of 70, one of 10 characters is added and
  // one of 11 is left out.
  return row.size() + more.size() <= kStatusRowWidth ? row + more : row;
}

// "On this network: A:P/CODE or B:P/CODE", with the browser link too while it fits.
std::string localRow(const router::MappingStatus& mapping,
                     const std::optional<hayes::CallCode>& code) {
  const int port = mapping.localPort;
  if (mapping.localAddresses.empty()) {
    // With no address on any network, the loopback address is the one left to offer, and it works
    // from this machine alone.
    return "No network address: only this computer can call, at " +
           call::dialAddressText("127.0.0.1", port, code);
  }
  std::string row =
      "On this network: " + call::dialAddressText(mapping.localAddresses.front(), port, code);
  // Adds further addresses while the whole row still fits. The first that does not fit ends the
  // loop, even if a later one is shorter. The first address is in the row whatever its length, and
  // the last pass in statusRows() cuts it if need be.
  for (std::size_t i = 1; i < mapping.localAddresses.size(); ++i) {
    std::string more = row + " or " + call::dialAddressText(mapping.localAddresses[i], port, code);
    if (more.size() > kStatusRowWidth) break;
    row = std::move(more);
  }
  // The link uses the first address only, and comes last so that it never takes the room of a
  // dialling address.
  return whileFits(row, " or " + call::pageLinkText(mapping.localAddresses.front(), port, code));
}

// This computer's global IPv6 address, and what the router's firewall said of it.
struct Ipv6Call {
  std::string address;   // what to dial
  std::string page;      // the page's link
  bool opened = false;   // the router's firewall let it in
  std::string firewall;  // a sentence on the router's firewall
  std::string brief;     // the same in a few words
};

// Gives nothing when the firewall state is off or there is no global address, so callers can test
// the result to know whether IPv6 can be offered at all. An address is offered even when the
// firewall has not been opened; the texts then say so.
std::optional<Ipv6Call> ipv6Call(const router::MappingStatus& firewall, int port,
                                 const std::optional<hayes::CallCode>& code) {
  if (firewall.state == State::off || firewall.localAddresses.empty()) return std::nullopt;
  Ipv6Call call;
  call.address = call::dialAddressText(firewall.localAddresses.front(), port, code);
  call.page = call::pageLinkText(firewall.localAddresses.front(), port, code);
  switch (firewall.state) {
    // For the firewall, mapped means that the router agreed to let calls in. Only this state sets
    // `opened`, which waitingRows() needs before it puts IPv6 first when there is no IPv4 mapping.
    case State::mapped:
      call.opened = true;
      call.firewall = "The router's firewall let it in (" + firewall.method + ")";
      call.brief = "firewall opened";
      break;
    case State::asking:
      call.firewall = "Asking the router's firewall to let it in";
      call.brief = "asking the firewall";
      break;
    // No router, or mapping turned off: nobody has confirmed that the firewall is open, so the
    // wording stays doubtful. The off state has already returned above.
    default:
      call.firewall = "The router's firewall may block it";
      call.brief = "firewall may block it";
      break;
  }
  return call;
}

// IPv6 in the place of an IPv4 address that does not work from outside: `why` says why not. The
// firewall's answer goes with the address where it fits, and on the row below where it does not.
std::vector<std::string> ipv6Rows(const Ipv6Call& v6, const std::string& why) {
  const std::string give = "Give your friend " + v6.address;
  const std::string withBrief = give + " over IPv6 (" + v6.brief + ")";
  const std::string browser = "or open " + v6.page + " in a browser";
  // With the firewall's answer already in the first row, the second is free for the browser link,
  // and for the reason if both fit. Otherwise the second row has to carry the firewall's sentence,
  // and the link is left out.
  if (withBrief.size() <= kStatusRowWidth) {
    return {withBrief, firstFitting({browser + "; " + why, browser, v6.firewall + ": " + why})};
  }
  return {firstFitting({give + " over IPv6", give}),
          firstFitting({v6.firewall + ": " + why, v6.firewall + "."})};
}

// Two rows for a waiting modem, or none when the mapping is off. The first mostly holds what to do
// or to give the friend, the second an alternative or the reason.
std::vector<std::string> waitingRows(const router::MappingStatus& mapping,
                                     const router::MappingStatus& firewall,
                                     const std::optional<hayes::CallCode>& code) {
  const std::string port = std::to_string(mapping.localPort);
  // IPv6 goes with the local port, not the router's outside port: the address is this computer's
  // own, so no port is translated on the way.
  const auto v6 = ipv6Call(firewall, mapping.localPort, code);
  switch (mapping.state) {
    case State::off:
      return {};
    case State::asking:
      return {"Asking the router to open TCP port " + port + " for the call ...",
              localRow(mapping, code)};
    case State::mapped: {
      const std::string how = "by " + mapping.method;
      if (!mapping.outsideAddress) {
        // Without an outside address there is no dialling text to carry the code, so it is spelled
        // out separately.
        std::string withCode = code ? " and code " + code->letters() : std::string();
        return {"The router opened port " + std::to_string(mapping.outsidePort) + " (" +
                    mapping.method + ") but did not say its outside address:",
                "give your friend that address with port " + std::to_string(mapping.outsidePort) +
                    withCode + " (see the README)."};
      }
      const std::string outside = router::formatAddress(*mapping.outsideAddress);
      // The mapping worked, but the router itself sits behind another NAT, so its address is of no
      // use to a friend outside. Here any IPv6 address is preferred, even one whose firewall is
      // not known to be open, as IPv4 cannot work.
      if (router::isPrivateOrShared(*mapping.outsideAddress)) {
        if (v6) return ipv6Rows(*v6, "the provider's NAT blocks IPv4");
        return {"The router's outside address " + outside + " is private: the provider's NAT",
                "is in the way; calls from the internet cannot reach port " +
                    std::to_string(mapping.outsidePort) + " (README)."};
      }
      const std::string page = call::pageLinkText(outside, mapping.outsidePort, code);
      std::string second = "or open " + page + " in a browser";
      if (v6) {
        const std::string also = "or " + v6->address;
        // The browser link is kept if it fits beside the IPv6 address. Failing that, the
        // firewall's short answer takes its place, and last the address stands alone.
        second = firstFitting({also + " (IPv6), " + page + " in a browser",
                               also + " over IPv6 (" + v6->brief + ")", also + " over IPv6"});
      }
      // The friend's address comes first; how the port was opened is a note that is dropped if the
      // row would grow too long.
      return {
          whileFits("Give your friend " + call::dialAddressText(outside, mapping.outsidePort, code),
                    " (the router opened it " + how + ")"),
          second};
    }
    case State::noRouter:
    case State::disabled: {
      // The refusal is looked at only when mapping is on, so a disabled mapping is named as such
      // whatever `routerRefused` says.
      std::string why = mapping.state == State::disabled ? "Port mapping is off"
                        : mapping.routerRefused          ? "The router would not open it"
                                                         : "No router answered";
      // Only an opened firewall lets IPv6 replace both rows. Otherwise the local address stays
      // first and IPv6 is just a suggestion in the second row.
      if (v6 && v6->opened) return ipv6Rows(*v6, "IPv4 needs port " + port + " forwarded");
      std::string second =
          why + ": a friend outside needs port " + port + " forwarded (see the README).";
      if (v6) {
        // Each text gives up some advice to keep the IPv6 address whole. The last has 18
        // characters before the address, which leaves it 62 of the 80.
        second = firstFitting({why + ": forward port " + port + " or try IPv6 " + v6->address,
                               "From outside: forward port " + port + " or try IPv6 " + v6->address,
                               "Outside: try IPv6 " + v6->address + " (README)",
                               "Outside: try IPv6 " + v6->address});
      }
      return {localRow(mapping, code), second};
    }
  }
  return {};
}

}  // namespace

// Each case fills at most the rows for its own activity and reads only the fields that go with it.
// Idle leaves the list empty, as does a connected call that is local.
std::vector<std::string> statusRows(const ModemStatus& status) {
  std::vector<std::string> rows;
  switch (status.call.activity) {
    case Activity::idle:
      break;
    case Activity::connected:
      // A call that crosses the network says whether strangers on the way can read it.
      if (status.call.privacy == CallStatus::Privacy::sealed) {
        rows = {"In a sealed call: the code never crossed the network; every byte is encrypted."};
      } else if (status.call.privacy == CallStatus::Privacy::plain) {
        rows = {"In a plain call, not encrypted: a terminal's call, or one without a call code."};
      }
      break;
    case Activity::listening:
      rows = waitingRows(status.mapping, status.firewall, status.call.callCode);
      // The friend may have the old code already: the new one comes first, the row that says
      // where to call with it below.
      if (status.call.codeReplaced && status.call.callCode && !rows.empty()) {
        // The second waiting row gives way, so that the total stays at two. The list copies the
        // front row before the assignment replaces the old rows, so reading it here is sound.
        rows = {"Someone is guessing the call code: give your friend the new one, " +
                    status.call.callCode->letters() + ":",
                rows.front()};
      }
      break;
    case Activity::listenFailed: {
      std::string reason = status.call.listenFailure;
      // Makes the reason start like a sentence: 'p' less 32 is 'P'. Only a to z are changed, so a
      // digit or a capital stays as it is, and an empty reason is not indexed.
      if (!reason.empty() && reason[0] >= 'a' && reason[0] <= 'z') reason[0] -= 'a' - 'A';
      rows = {reason, "Another program has that port: give the modem another one (README)."};
      break;
    }
    case Activity::dialling:
      rows = {"Calling " + status.call.dialTarget + " ..."};
      break;
    case Activity::callDropped:
      rows = hayes::droppedCallRows(status.call.redialAttempt);
      break;
    case Activity::callEnded:
      rows = hayes::endedCallRows(status.call.end, status.call.dialled);
      break;
    case Activity::dialFailed: {
      // A local failure is the whole story, so the target and the network failure are not looked
      // at.
      if (!status.call.localCallFailure.empty()) {
        rows = {status.call.localCallFailure};
        break;
      }
      rows = hayes::dialFailedRows(status.call.dialTarget, status.call.failure,
                                   {.ipv4 = status.call.triedIpv4, .ipv6 = status.call.triedIpv6});
      break;
    }
  }
  // The last guard on the width, for texts built without a check, such as a long dial target or
  // reason.
  for (auto& row : rows) row = fit(std::move(row));
  return rows;
}

}  // namespace riverlink::line::virtual_modem::status

namespace riverlink::line::virtual_modem::status {

// Gives a row only while listening. It offers the router's outside address when that can be
// reached from the internet, and otherwise the first local address, unless the mapping is off.
std::optional<std::string> digitsRow(const ModemStatus& status) {
  if (status.call.activity != Activity::listening) return std::nullopt;
  const router::MappingStatus& mapping = status.mapping;
  std::optional<std::string> digits;
  // A mapping with no outside address, or with a private one, falls through to the local address
  // below; the state being mapped is not enough.
  if (mapping.state == State::mapped && mapping.outsideAddress &&
      !router::isPrivateOrShared(*mapping.outsideAddress)) {
    digits = call::dialDigitsText(router::formatAddress(*mapping.outsideAddress),
                                  mapping.outsidePort, status.call.callCode);
  } else if (mapping.state != State::off && !mapping.localAddresses.empty()) {
    digits = call::dialDigitsText(mapping.localAddresses.front(), mapping.localPort,
                                  status.call.callCode);
  }
  // Still empty when neither address qualified or the chosen one has no form in digits.
  if (!digits) return std::nullopt;
  return fit("In digits alone: " + *digits);
}

}  // namespace riverlink::line::virtual_modem::status
