/*
 * Turns the first bytes of a connection into a request head by running http-parser over them from
 * the start at each call. The parser's callbacks fill a `Gathering` on the stack, reached through
 * `parser->data`, so no state is kept between calls. The headers-complete callback pauses the
 * parser, which keeps it out of the bytes behind the head.
 */
#include "line/virtual_modem/http_head.h"

#include <http_parser.h>

#include <algorithm>
#include <cctype>

namespace riverlink::line::virtual_modem {

namespace {

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  // `std::tolower` is undefined for negative values, hence the unsigned char.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// What the parser's callbacks gather. A field or value may come in several pieces.
struct Gathering {
  HttpRequest request;
  std::string field, value;
  bool inValue = false;
  bool complete = false;

  // Stores the finished field. It runs at every piece of a name, and `inValue` makes it do nothing
  // while that name is still arriving. "Accept: a" followed by "accept: b" ends up as "a, b" under
  // "accept".
  void endField() {
    if (!inValue) return;
    auto name = lowerCase(field);
    auto text = std::string(trimmed(value));
    auto [entry, added] = request.fields.emplace(name, text);
    if (!added) entry->second += ", " + text;
    field.clear();
    value.clear();
    inValue = false;
  }
};

Gathering& gathering(http_parser* parser) {
  return *static_cast<Gathering*>(parser->data);
}

int onUrl(http_parser* parser, const char* at, std::size_t length) {
  gathering(parser).request.target.append(at, length);
  return 0;
}

int onField(http_parser* parser, const char* at, std::size_t length) {
  auto& g = gathering(parser);
  g.endField();
  g.field.append(at, length);
  return 0;
}

int onValue(http_parser* parser, const char* at, std::size_t length) {
  auto& g = gathering(parser);
  g.inValue = true;
  g.value.append(at, length);
  return 0;
}

int onHeadersComplete(http_parser* parser) {
  auto& g = gathering(parser);
  // No further name follows the last field, so it has to be stored here.
  g.endField();
  g.complete = true;
  http_parser_pause(parser, 1);  // the head is all we read
  return 0;
}

// "/a?b=1" gives "/a", and a full URL without a path gives "/". A target that does not parse gives
// an empty path.
std::string pathOf(const std::string& target) {
  http_parser_url url;
  http_parser_url_init(&url);
  if (http_parser_parse_url(target.data(), target.size(), 0, &url) != 0) return {};
  if (!(url.field_set & (1 << UF_PATH))) return "/";
  return target.substr(url.field_data[UF_PATH].off, url.field_data[UF_PATH].len);
}

}  // namespace

// `name` must be in lower case, as the keys are. The pointer is valid only as long as the
// request's fields are.
const std::string* HttpRequest::field(std::string_view name) const {
  auto found = fields.find(std::string(name));
  return found == fields.end() ? nullptr : &found->second;
}

HeadReading readRequestHead(std::string_view bytes) {
  // Read afresh each time more has come: a head is at most a few kilobytes.
  std::string_view head = bytes.substr(0, std::min(bytes.size(), kMaxRequestHead));
  http_parser parser;
  http_parser_init(&parser, HTTP_REQUEST);
  Gathering g;
  parser.data = &g;
  http_parser_settings settings;
  http_parser_settings_init(&settings);
  settings.on_url = onUrl;
  settings.on_header_field = onField;
  settings.on_header_value = onValue;
  settings.on_headers_complete = onHeadersComplete;
  std::size_t parsed = http_parser_execute(&parser, &settings, head.data(), head.size());
  auto error = HTTP_PARSER_ERRNO(&parser);
  // Checked before the error, because the pause itself leaves the parser with an error code set.
  if (g.complete) {
    g.request.method = http_method_str(static_cast<http_method>(parser.method));
    g.request.path = pathOf(g.request.target);
    g.request.upgrade = parser.upgrade;
    // The parser stops on the blank line's last byte, before counting it.
    if (parsed < head.size() && head[parsed] == '\n') ++parsed;
    return {HeadReading::State::complete, std::move(g.request), parsed};
  }
  if (error != HPE_OK) return {HeadReading::State::malformed, {}, 0};
  // Reached only when the head has not ended: 8192 bytes are too many, while fewer may still be
  // completed.
  if (bytes.size() >= kMaxRequestHead) return {HeadReading::State::tooLarge, {}, 0};
  return {HeadReading::State::incomplete, {}, 0};
}

// Compares whole items: "keep-alive, Upgrade" lists "upgrade", but "upgrades" does not.
bool listsToken(std::string_view value, std::string_view token) {
  auto wanted = lowerCase(token);
  while (!value.empty()) {
    auto comma = value.find(',');
    auto item = trimmed(value.substr(0, comma));
    if (lowerCase(item) == wanted) return true;
    // `npos + 1` wraps to 0, so without this stop the last item would be looked at forever.
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace riverlink::line::virtual_modem
