// What the waiting player gives the friend: the address to dial with the call code in it, the
// browser link that carries the code in its fragment, and the same number in digits alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "hayes/call_code.h"

namespace riverlink::line::virtual_modem::call {

// "203.0.113.7:2400/K7P4QX", "[2001:db8::7]:2400/K7P4QX"; without the "/..." when there is no
// code. An IPv6 address is put in brackets.
std::string dialAddressText(std::string_view host, int port,
                            const std::optional<hayes::CallCode>& code);

// "http://203.0.113.7:2400/#K7P4QX", or ".../" without a code.
std::string pageLinkText(std::string_view host, int port,
                         const std::optional<hayes::CallCode>& code);

// The same as dialAddressText in digits alone, grouped by spaces (which dialling skips):
// "203000113007 2400 012345678". Only an IPv4 address has one.
std::optional<std::string> dialDigitsText(std::string_view host, int port,
                                          const std::optional<hayes::CallCode>& code);

}  // namespace riverlink::line::virtual_modem::call
