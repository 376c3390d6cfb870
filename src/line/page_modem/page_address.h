// What the page's modem makes of a dialled number: nothing, or the page's own address, calls
// the program that served the page, with the call code the page's link carried; every call is
// a WebSocket on the fixed path /call, and a code never goes in its address.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace riverlink::line::page_modem {

// The address to call for `number` when it names the page's own program (`pageHost` is
// host:port as the page has it, `pageCode` the code its link carried, "K7P4QX"), else nothing
// and the number is dialled as it is.
std::optional<std::string> pageNumber(std::string_view number, std::string_view pageHost,
                                      std::string_view pageCode = {});

// ws://host:port/call, an IPv6 address in brackets.
std::string callUrl(std::string_view host, int port);

}  // namespace riverlink::line::page_modem
