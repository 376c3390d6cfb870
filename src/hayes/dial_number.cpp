/*
 * Turns the text of a dialled number into host, port and call code, or into nothing when it cannot
 * be one. parseDialAddress drops blanks, splits off a code after a slash by calling itself on the
 * rest, then tries all digits, bracketed IPv6, a bare host, bare IPv6 and host with port, in that
 * order. Two separate helpers recognise the computer's local numbers and bring a number to the
 * form the phonebook compares.
 */
#include "hayes/dial_number.h"

#include <algorithm>
#include <charconv>

#include "hayes/call_code.h"

namespace riverlink::hayes {

namespace {

// Plain comparisons also take a negative char, for which std::isdigit would be undefined.
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool allDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), isDigit);
}

std::optional<int> parsePort(std::string_view text) {
  // Five digits at most fit an int, so from_chars cannot overflow and its result needs no check.
  // Leading zeros pass: 02400 is port 2400.
  if (!allDigits(text) || text.size() > 5) return std::nullopt;
  int port = 0;
  std::from_chars(text.data(), text.data() + text.size(), port);
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

// Letters, digits, '-', '.' and '_' for names and IPv4; hex digits, ':', '.' and a '%' zone for
// IPv6. Anything else never reaches the name look-up.
bool plausibleHost(std::string_view host, bool v6) {
  if (host.empty() || host.size() > 253) return false;
  return std::all_of(host.begin(), host.end(), [v6](char c) {
    bool alnum = isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (v6) return alnum || c == ':' || c == '.' || c == '%';
    return alnum || c == '-' || c == '.' || c == '_';
  });
}

std::optional<DialAddress> digitHostPort(std::string_view digits);

// Twelve digits are four groups of three, 192168001002 for 192.168.1.2; a port and a call
// code of nine digits may follow.
std::optional<DialAddress> digitAddress(std::string_view digits) {
  // 18 to 20 digits are too many for a port and too few for a code. With 25, the last nine are the
  // code, leaving twelve for the address and four for the port.
  if (digits.size() > 12 + 5 && digits.size() < 12 + kCallCodeDigits) return std::nullopt;
  std::string code;
  if (digits.size() >= 12 + kCallCodeDigits) {
    auto parsed = parseCallCode(digits.substr(digits.size() - kCallCodeDigits));
    if (!parsed) return std::nullopt;
    code = parsed->letters();
    digits.remove_suffix(kCallCodeDigits);
  }
  auto address = digitHostPort(digits);
  if (address) address->code = code;
  return address;
}

std::optional<DialAddress> digitHostPort(std::string_view digits) {
  std::string host;
  // The fixed offsets need twelve digits, which parseDialAddress checks and digitAddress keeps
  // when it cuts off a code. Going through an int drops leading zeros, so 010 becomes 10.
  for (std::size_t group = 0; group < 4; ++group) {
    int value = 0;
    std::from_chars(digits.data() + 3 * group, digits.data() + 3 * group + 3, value);
    if (value > 255) return std::nullopt;
    if (group) host += '.';
    host += std::to_string(value);
  }
  std::string_view rest = digits.substr(12);
  if (rest.empty()) return DialAddress{host, kDefaultDialPort, {}};
  auto port = parsePort(rest);
  if (!port) return std::nullopt;
  return DialAddress{host, *port, {}};
}

}  // namespace

std::optional<DialAddress> parseDialAddress(std::string_view number) {
  std::string text;
  for (char c : number) {
    if (c != ' ' && c != '\t') text += c;
  }
  if (auto slash = text.find('/'); slash != std::string::npos) {
    auto code = parseCallCode(std::string_view(text).substr(slash + 1));
    if (!code) return std::nullopt;
    // The split was at the first slash, so this goes only one level deep. Digits that already
    // carry their own code are refused below, since a number cannot have two.
    auto address = parseDialAddress(text.substr(0, slash));
    if (!address || !address->code.empty()) return std::nullopt;
    address->code = code->letters();
    return address;
  }
  std::string_view view = text;
  if (allDigits(view)) {
    // A short all-digit number is a telephone number, never a host: the name look-up would
    // read "5551234" as an IPv4 address.
    if (view.size() < 12) return std::nullopt;
    return digitAddress(view);
  }
  if (view.starts_with('[')) {
    auto close = view.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view host = view.substr(1, close - 1);
    std::string_view after = view.substr(close + 1);
    if (!plausibleHost(host, true)) return std::nullopt;
    if (after.empty()) return DialAddress{std::string(host), kDefaultDialPort, {}};
    if (!after.starts_with(':')) return std::nullopt;
    auto port = parsePort(after.substr(1));
    if (!port) return std::nullopt;
    return DialAddress{std::string(host), *port, {}};
  }
  // Splitting at the last colon leaves another in the host part only for IPv6: fe80::1 gives
  // "fe80:" and is taken whole, while pc:2401 gives pc and port 2401.
  auto colon = view.rfind(':');
  if (colon == std::string_view::npos) {
    if (!plausibleHost(view, false)) return std::nullopt;
    return DialAddress{text, kDefaultDialPort, {}};
  }
  std::string_view host = view.substr(0, colon);
  if (host.find(':') != std::string_view::npos) {
    // Several colons without brackets: a bare IPv6 address, dialled on the default port.
    if (!plausibleHost(view, true)) return std::nullopt;
    return DialAddress{text, kDefaultDialPort, {}};
  }
  auto port = parsePort(view.substr(colon + 1));
  // Digits alone are no host here either: 5551234:2400 is refused just as 5551234 is.
  if (!port || !plausibleHost(host, false) || allDigits(host)) return std::nullopt;
  return DialAddress{std::string(host), *port, {}};
}

std::optional<int> engineNumberLevel(std::string_view number) {
  constexpr std::string_view kWord = "ENGINE";
  // Only six or seven characters can match, so a seventh is the level digit: engine5 gives 5,
  // ENGINE9 nothing.
  if (number.size() < kWord.size() || number.size() > kWord.size() + 1) return std::nullopt;
  for (std::size_t i = 0; i < kWord.size(); ++i) {
    char c = number[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kWord[i]) return std::nullopt;
  }
  if (number.size() == kWord.size()) return kUsualComputerLevel;
  char digit = number.back();
  if (digit < '0' + kLowestComputerLevel || digit > '0' + kHighestComputerLevel) {
    return std::nullopt;
  }
  return digit - '0';
}

std::string phonebookKey(std::string_view number) {
  std::string key;
  for (char c : number) {
    if (c != ' ' && c != '\t') key += c;
  }
  bool telephone = std::all_of(key.begin(), key.end(), [](char c) {
    return isDigit(c) || c == '-' || c == '(' || c == ')' || c == '+';
  });
  // The key needs a digit and no letters or dots to lose its punctuation: (555) 12-34 becomes
  // 5551234, while my-pc keeps its dash. A plus sign stays.
  if (telephone && std::any_of(key.begin(), key.end(), isDigit)) {
    std::erase_if(key, [](char c) { return c == '-' || c == '(' || c == ')'; });
  }
  return key;
}

}  // namespace riverlink::hayes
