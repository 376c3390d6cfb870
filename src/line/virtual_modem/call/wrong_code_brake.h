// Slows down guessing of the call code: after a wrong code from an address, the next code from
// it is looked at only after a pause that doubles with every wrong one, so callers from one
// address get a handful of guesses a minute however many connections they open. Pure: the
// addresses and the time come in.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "hayes/hayes_interpreter.h"

namespace riverlink::line::virtual_modem::call {

class WrongCodeBrake {
 public:
  static constexpr hayes::Millis kFirstPause{1000};
  static constexpr hayes::Millis kLongestPause{60'000};
  // An address that has guessed nothing for this long starts afresh.
  static constexpr hayes::Millis kForgetAfter{600'000};
  // Addresses remembered at once; past that the one quiet longest is forgotten.
  static constexpr std::size_t kMaxAddresses = 4096;

  // The earliest time a code from `address` may be looked at (`now` or earlier: at once).
  hayes::Millis nextLook(const std::string& address, hayes::Millis now) const;
  // A code from `address` was looked at, and was right or wrong.
  void looked(const std::string& address, bool right, hayes::Millis now);
  std::size_t size() const { return addresses_.size(); }

 private:
  struct Record {
    int wrong = 0;
    hayes::Millis lastWrong{0};
    hayes::Millis next{0};
  };
  std::map<std::string, Record> addresses_;
};

}  // namespace riverlink::line::virtual_modem::call
