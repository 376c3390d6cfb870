// How long the built-in modem waits on the network in a call: the limits a user never sets. Each
// is one field here; tests run the modem with all of them divided by the same number, so they
// keep their order (a beat comes well within the silence limit, a pause within the longest).
#pragma once

#include <chrono>
#include <initializer_list>

namespace riverlink::hayes {

struct CallTimes {
  using Millis = std::chrono::milliseconds;

  // A call's heartbeat (a sealed call's, or a WebSocket's): one this often; a far side that
  // beats, and is then silent for the silence limit, is gone: the one limit of every call,
  // long enough for a router's restart or a train's tunnel to hold the moves up only. A
  // sealed call between two modems whose far side is quiet for `quietAfter` past a beat, or
  // leaves what was sent unacknowledged that long, is brought back by its dialling side over a
  // fresh connection, without a word to the game.
  Millis beatInterval{5000};
  Millis beatSilence{45'000};
  Millis quietAfter{2000};
  // A raw call's connection that gets nothing through is given up after this: keepalive probes
  // start after a third of it, and data not acknowledged for all of it ends the connection.
  Millis networkSilence{30'000};
  // How long a caller at the answer port may stay silent, or take over its request head.
  Millis gatePatience{10'000};
  // The answering side of a dropped call takes its caller back this long; a page that said it
  // was leaving (reloaded, or closed for good: a page cannot tell which), this long.
  Millis takeBackFor{10 * 60'000};
  Millis pageAwayFor{60'000};
  // The dialling side dials a dropped call again, pausing after each dial turned away: the
  // first pause, doubled each time up to the longest. One dial, reply included, may take the
  // redial limit; a network that swallows packets says no more.
  Millis firstRedialPause{1000};
  Millis longestRedialPause{30'000};
  Millis redialLimit{5000};
  // After a wrong call code from an address, its next code is looked at only after a pause: the
  // first, doubled with each wrong one up to the longest. An address quiet for the forget time
  // starts afresh.
  Millis firstBrakePause{1000};
  Millis longestBrakePause{60'000};
  Millis brakeForgetAfter{10 * 60'000};

  // All of them `divisor` times shorter (tests only).
  constexpr CallTimes dividedBy(int divisor) const {
    CallTimes shorter = *this;
    for (Millis* time :
         {&shorter.beatInterval, &shorter.beatSilence, &shorter.quietAfter, &shorter.networkSilence,
          &shorter.gatePatience, &shorter.takeBackFor, &shorter.pageAwayFor,
          &shorter.firstRedialPause, &shorter.longestRedialPause, &shorter.redialLimit,
          &shorter.firstBrakePause, &shorter.longestBrakePause, &shorter.brakeForgetAfter}) {
      *time /= divisor;
    }
    return shorter;
  }
  friend constexpr bool operator==(const CallTimes&, const CallTimes&) = default;
};

}  // namespace riverlink::hayes
