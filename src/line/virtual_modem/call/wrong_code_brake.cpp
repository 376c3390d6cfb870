/*
 * Counts wrong codes per network and works out when the next code from each may be looked at.
 * `nextLook` and `suspects` only read the records; `looked` changes them once a code has been
 * judged. `networks_` and `byRelease_` hold the same records under different keys, so whenever a
 * record's `next` changes, its entry in the set is replaced too.
 */
#include "line/virtual_modem/call/wrong_code_brake.h"

#include <algorithm>

namespace riverlink::line::virtual_modem::call {

bool WrongCodeBrake::roomAt(hayes::Millis now) const {
  // Reading `begin()` is sound because the set is consulted only when the table is full, so it
  // cannot be empty.
  return networks_.size() < kMaxNetworks || byRelease_.begin()->first <= now;
}

hayes::Millis WrongCodeBrake::nextLook(const PeerAddress& from, hayes::Millis now) const {
  hayes::Millis turn = now;
  bool newcomer = false;
  for (const PeerNetwork& network : networksOf(from)) {
    auto found = networks_.find(network);
    if (found == networks_.end()) {
      newcomer = true;
    } else if (remembered(found->second, now)) {
      // The longest pause wins: with a /64 free at 5000 and its /48 at 9000, the caller waits
      // until 9000.
      turn = std::max(turn, found->second.next);
    }
  }
  if (newcomer && !roomAt(now) && remembered(newcomers_, now)) {
    turn = std::max(turn, newcomers_.next);
  }
  return turn;
}

bool WrongCodeBrake::suspects(const PeerAddress& from, hayes::Millis now) const {
  bool newcomer = false;
  for (const PeerNetwork& network : networksOf(from)) {
    auto found = networks_.find(network);
    if (found == networks_.end()) {
      newcomer = true;
    } else if (remembered(found->second, now)) {
      return true;
    }
  }
  return newcomer && !roomAt(now) && remembered(newcomers_, now);
}

void WrongCodeBrake::brake(Record& record, hayes::Millis now) const {
  if (!remembered(record, now)) record.wrong = 0;
  ++record.wrong;
  record.lastWrong = now;
  hayes::Millis pause = firstPause_;
  // With a first pause of 1000 and a longest of 5000, the third wrong code gives 4000 and the
  // fourth 8000, cut to 5000. Doubling stops at the limit, so a high count cannot overflow the
  // pause.
  for (int i = 1; i < record.wrong && pause < longestPause_; ++i) pause *= 2;
  record.next = now + std::min(pause, longestPause_);
}

void WrongCodeBrake::looked(const PeerAddress& from, bool right, hayes::Millis now) {
  const auto networks = networksOf(from);
  if (right) {
    // The caller's own network is spared from now on; the wider ones may hold others too.
    if (auto found = networks_.find(networks.front()); found != networks_.end()) {
      byRelease_.erase({found->second.next, found->first});
      networks_.erase(found);
    }
    return;
  }
  bool crowded = false;
  for (const PeerNetwork& network : networks) {
    auto found = networks_.find(network);
    if (found == networks_.end()) {
      if (networks_.size() >= kMaxNetworks) {
        // The record whose pause ended first makes room, if any has ended.
        auto released = byRelease_.begin();
        if (released->first > now) {
          crowded = true;
          continue;
        }
        // The map goes first, as its key is read from the set entry erased next.
        networks_.erase(released->second);
        byRelease_.erase(released);
      }
      found = networks_.emplace(network, Record{}).first;
    } else {
      // Must come before `brake`, which overwrites the `next` this entry is found by.
      byRelease_.erase({found->second.next, network});
    }
    brake(found->second, now);
    byRelease_.emplace(found->second.next, network);
  }
  // Once per wrong code, however many of the caller's networks found no place.
  if (crowded) brake(newcomers_, now);
}

}  // namespace riverlink::line::virtual_modem::call
