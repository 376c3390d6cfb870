// The head of an HTTP request from a caller on the answer port, read with http-parser. Pure:
// bytes in, the request out, nothing else touched.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct http_parser;

namespace riverlink::line::virtual_modem::web {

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

// Reads a request head as its bytes arrive, each byte parsed once however finely the caller
// cuts them.
class HeadReader {
 public:
  HeadReader();
  ~HeadReader();
  HeadReader(HeadReader&&) noexcept;
  HeadReader& operator=(HeadReader&&) noexcept;
  // Parses `more`, the bytes that came after all those given before. Once the head is complete
  // (or broken, or too long) the rest is not looked at: what follows the head is not its.
  const HeadReading& feed(std::string_view more);
  const HeadReading& reading() const { return reading_; }
  // How many bytes it has been given, so the next piece starts after them.
  std::size_t taken() const { return parsed_; }

 private:
  struct Gathering {
    HttpRequest request;
    std::string field, value;
    bool inValue = false;
    bool complete = false;
    void endField();
  };
  static int onUrl(http_parser* parser, const char* at, std::size_t length);
  static int onField(http_parser* parser, const char* at, std::size_t length);
  static int onValue(http_parser* parser, const char* at, std::size_t length);
  static int onHeadersComplete(http_parser* parser);

  std::unique_ptr<http_parser> parser_;
  Gathering gathering_;
  std::size_t parsed_ = 0;
  HeadReading reading_{HeadReading::State::incomplete, {}, 0};
};

// Reads the head at the start of `bytes`, all that has arrived so far.
HeadReading readRequestHead(std::string_view bytes);

// True when a comma-separated header value lists `token` (case does not matter).
bool listsToken(std::string_view value, std::string_view token);

}  // namespace riverlink::line::virtual_modem::web
