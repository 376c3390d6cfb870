// What a dialled number means on the network: `host`, `host:port`, `[v6address]:port`, each
// optionally followed by `/CODE`, the call code of the friend's wait; or a number of digits: 12
// read as a dotted address, then up to 5 of the port, then, when there are 21 or more, the
// last 9 as the call code.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace riverlink::hayes {

constexpr int kDefaultDialPort = 2400;

struct DialAddress {
  std::string host;
  int port = kDefaultDialPort;
  std::string code;  // the call code in its letters form, or empty
  friend bool operator==(const DialAddress&, const DialAddress&) = default;
};

// Empty when the text cannot be an address (no host, a bad port, characters no host name has).
std::optional<DialAddress> parseDialAddress(std::string_view number);

// The computer's strengths that its local numbers dial: ENGINE for the usual one, ENGINE1 to
// ENGINE8 their own.
inline constexpr int kLowestComputerLevel = 1, kHighestComputerLevel = 8;
inline constexpr int kUsualComputerLevel = 3;

// The level a dialled number asks for: "ENGINE" (any case) gives the usual level, "ENGINE1" to
// "ENGINE8" their own; any other number is none of the computer's.
std::optional<int> engineNumberLevel(std::string_view number);

// The number as the phonebook compares it: without spaces, and a telephone number also without
// the dashes and brackets people write in it.
std::string phonebookKey(std::string_view number);

}  // namespace riverlink::hayes
