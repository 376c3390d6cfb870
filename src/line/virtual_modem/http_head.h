// The head of an HTTP request from a caller on the answer port, read with http-parser. Pure:
// bytes in, the request out, nothing else touched.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace riverlink::line::virtual_modem {

struct HttpRequest {
  std::string method;  // "GET", "HEAD", ...
  std::string target;  // as sent
  std::string path;    // the target's path, without its query
  // Header fields by lower-case name; repeated fields joined with ", ".
  std::map<std::string, std::string> fields;
  bool upgrade = false;  // the parser saw a protocol upgrade asked for
  const std::string* field(std::string_view name) const;
};

// A request head may be at most this long, its blank line included.
constexpr std::size_t kMaxRequestHead = 8192;

struct HeadReading {
  enum class State { incomplete, complete, malformed, tooLarge } state;
  HttpRequest request;       // when complete
  std::size_t headSize = 0;  // bytes of the head, when complete; what follows is not its
};

// Reads the head at the start of `bytes`, all that has arrived so far.
HeadReading readRequestHead(std::string_view bytes);

// True when a comma-separated header value lists `token` (case does not matter).
bool listsToken(std::string_view value, std::string_view token);

}  // namespace riverlink::line::virtual_modem
