// Slows down guessing of the call code: after a wrong code from a network, the next code from
// it is looked at only after a pause that doubles with every wrong one, so callers from one
// network get a handful of guesses a minute however many connections they open. A caller is
// braked by each network it lies in (an IPv4 address; an IPv6 /64, /56 and /48), so one who has
// a whole /48 gets no more guesses than one who has a single address. Pure: the addresses and
// the time come in.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <utility>

#include "hayes/hayes_interpreter.h"
#include "line/virtual_modem/call/peer_address.h"

namespace riverlink::line::virtual_modem::call {

class WrongCodeBrake {
 public:
  // Networks remembered at once. A network still braked is never forgotten to make room: while
  // every place is taken by one, newcomers share a single record, and so a single brake.
  static constexpr std::size_t kMaxNetworks = 16384;

  // The pauses, and how long a network that has guessed nothing is remembered, are the call
  // times' brake times.
  explicit WrongCodeBrake(const hayes::CallTimes& times = {})
      : firstPause_(times.firstBrakePause),
        longestPause_(times.longestBrakePause),
        forgetAfter_(times.brakeForgetAfter) {}

  // The earliest time a code from `from` may be looked at (`now` or earlier: at once).
  hayes::Millis nextLook(const PeerAddress& from, hayes::Millis now) const;
  // Whether a network of `from` gave a wrong code that is still remembered.
  bool suspects(const PeerAddress& from, hayes::Millis now) const;
  // A code from `from` was looked at, and was right or wrong.
  void looked(const PeerAddress& from, bool right, hayes::Millis now);
  std::size_t size() const { return networks_.size(); }

 private:
  struct Record {
    int wrong = 0;
    hayes::Millis lastWrong{0};
    hayes::Millis next{0};
  };
  bool remembered(const Record& record, hayes::Millis now) const {
    return record.wrong > 0 && now - record.lastWrong < forgetAfter_;
  }
  // Whether a network not remembered would get a record of its own at `now`.
  bool roomAt(hayes::Millis now) const;
  void brake(Record& record, hayes::Millis now) const;

  hayes::Millis firstPause_, longestPause_, forgetAfter_;
  std::map<PeerNetwork, Record> networks_;
  // The same records by the end of their pause (and then forgetting), for making room.
  std::set<std::pair<hayes::Millis, PeerNetwork>> byRelease_;
  Record newcomers_;  // all networks met while the table is full of braked ones
};

}  // namespace riverlink::line::virtual_modem::call
