/*
 * Turns the bytes of a request head into an HttpRequest by driving http-parser's callbacks.
 * HeadReader::feed hands each piece to the parser, the callbacks gather the target and fields in
 * Gathering, and the headers-complete callback pauses the parser. feed then moves what was
 * gathered into its HeadReading, or marks it malformed or too large; after that the reading no
 * longer changes. readRequestHead does the same in one call.
 */
#include "line/virtual_modem/web/http_head.h"

#include <http_parser.h>

#include <algorithm>
#include <cctype>

namespace riverlink::line::virtual_modem::web {

namespace {

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Gives "/a" for "/a?b=1", "/" for a target with a host but no path, and an empty string for one
// that does not parse.
std::string pathOf(const std::string& target) {
  http_parser_url url;
  http_parser_url_init(&url);
  if (http_parser_parse_url(target.data(), target.size(), 0, &url) != 0) return {};
  if (!(url.field_set & (1 << UF_PATH))) return "/";
  return target.substr(url.field_data[UF_PATH].off, url.field_data[UF_PATH].len);
}

}  // namespace

const std::string* HttpRequest::field(std::string_view name) const {
  auto found = fields.find(std::string(name));
  return found == fields.end() ? nullptr : &found->second;
}

void HeadReader::Gathering::endField() {
  // The parser signals no end of a field, so the next name ends the last one. While a name still
  // arrives in pieces inValue is false, and this return lets them add up.
  if (!inValue) return;
  auto name = lowerCase(field);
  auto text = std::string(trimmed(value));
  auto [entry, added] = request.fields.emplace(name, text);
  if (!added) entry->second += ", " + text;
  field.clear();
  value.clear();
  inValue = false;
}

// A field or value may come in several pieces, split where the bytes arrived.
int HeadReader::onUrl(http_parser* parser, const char* at, std::size_t length) {
  static_cast<Gathering*>(parser->data)->request.target.append(at, length);
  return 0;
}

int HeadReader::onField(http_parser* parser, const char* at, std::size_t length) {
  auto& g = *static_cast<Gathering*>(parser->data);
  g.endField();
  g.field.append(at, length);
  return 0;
}

int HeadReader::onValue(http_parser* parser, const char* at, std::size_t length) {
  auto& g = *static_cast<Gathering*>(parser->data);
  g.inValue = true;
  g.value.append(at, length);
  return 0;
}

int HeadReader::onHeadersComplete(http_parser* parser) {
  auto& g = *static_cast<Gathering*>(parser->data);
  // No further name follows the last field, so it is stored here.
  g.endField();
  g.complete = true;
  http_parser_pause(parser, 1);  // the head is all we read
  return 0;
}

HeadReader::HeadReader() : parser_(std::make_unique<http_parser>()) {
  http_parser_init(parser_.get(), HTTP_REQUEST);
}

// Defaulted here rather than in the header, where http_parser is only declared and unique_ptr
// could not delete it.
HeadReader::~HeadReader() = default;
HeadReader::HeadReader(HeadReader&&) noexcept = default;
HeadReader& HeadReader::operator=(HeadReader&&) noexcept = default;

const HeadReading& HeadReader::feed(std::string_view more) {
  using State = HeadReading::State;
  if (reading_.state != State::incomplete || more.empty()) return reading_;
  // Cannot wrap below zero: once parsed_ reaches the limit the state is no longer incomplete. With
  // 8000 bytes taken and 500 given, only 192 are parsed.
  std::string_view piece = more.substr(0, kMaxRequestHead - parsed_);
  http_parser_settings settings;
  http_parser_settings_init(&settings);
  settings.on_url = onUrl;
  settings.on_header_field = onField;
  settings.on_header_value = onValue;
  settings.on_headers_complete = onHeadersComplete;
  parser_->data = &gathering_;  // the reader may have moved since the last piece
  std::size_t parsed = http_parser_execute(parser_.get(), &settings, piece.data(), piece.size());
  auto error = HTTP_PARSER_ERRNO(parser_.get());
  // Tested before the error, because the pause that ends a complete head is itself reported as
  // one.
  if (gathering_.complete) {
    // The parser stops on the blank line's last byte, before counting it.
    if (parsed < piece.size() && piece[parsed] == '\n') ++parsed;
    HttpRequest request = std::move(gathering_.request);
    request.method = http_method_str(static_cast<http_method>(parser_->method));
    request.path = pathOf(request.target);
    request.upgrade = parser_->upgrade;
    // With 100 bytes from earlier pieces and the head ending 40 into this one, headSize is 140.
    reading_ = {State::complete, std::move(request), parsed_ + parsed};
  } else if (error != HPE_OK) {
    reading_.state = State::malformed;
  } else if (parsed_ + piece.size() >= kMaxRequestHead) {
    reading_.state = State::tooLarge;
  }
  // Counts the whole piece, even past the head's end, so taken() can exceed headSize.
  parsed_ += piece.size();
  return reading_;
}

HeadReading readRequestHead(std::string_view bytes) {
  HeadReader reader;
  return reader.feed(bytes);
}

bool listsToken(std::string_view value, std::string_view token) {
  auto wanted = lowerCase(token);
  while (!value.empty()) {
    auto comma = value.find(',');
    auto item = trimmed(value.substr(0, comma));
    if (lowerCase(item) == wanted) return true;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace riverlink::line::virtual_modem::web
