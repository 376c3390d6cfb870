/*
 * Decides what to answer to a parsed request: a page file, a WebSocket handshake or an error.
 * answerRequest splits by path; a call goes to answerCall, which checks the handshake, then the
 * protocols and the permit, while other paths are looked up in a fixed table and go to serveFile.
 * Either way the result is a WebAnswer holding the reply's text, its status and, for a file, the
 * body apart from the head. Nothing is remembered between requests here, so the outcome rests on
 * the arguments and on what the PageFiles function returns.
 */
#include "line/virtual_modem/web/web_answer.h"

#include <nettle/base64.h>
#include <nettle/sha1.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

#include "hayes/call_code.h"
#include "text/ascii_case.h"

namespace riverlink::line::virtual_modem::web {

namespace {

using text::equalsIgnoringCase;

// One row of the table below: the path must match exactly, and file is the name asked of
// PageFiles. Two paths may share a file.
struct Served {
  std::string_view path, file, type;
};
// Everything the port serves: the page's own files, and nothing else.
constexpr std::array<Served, 9> kServed{{
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/index.html", "index.html", "text/html; charset=utf-8"},
    {"/riverlink.js", "riverlink.js", "text/javascript"},
    {"/riverlink.wasm", "riverlink.wasm", "application/wasm"},
    {"/riverlink.data", "riverlink.data", "application/octet-stream"},
    {"/favicon.png", "favicon.png", "image/png"},
    {"/icon-192.png", "icon-192.png", "image/png"},
    {"/icon-512.png", "icon-512.png", "image/png"},
    {"/manifest.webmanifest", "manifest.webmanifest", "application/manifest+json"},
}};

// What a browser caller gets where the page's files were not installed.
constexpr std::string_view kNoPage =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Riverlink</title></head>\n"
    "<body><h1>Riverlink is waiting for your call</h1>\n"
    "<p>The program waiting here does not have its web page installed, so it cannot be played "
    "in a browser from here.</p>\n"
    "<p>The person waiting can get the page by installing the riverlink package, or by "
    "building the web page from the source (see the README, section \"A friend without "
    "Riverlink\"). Or install Riverlink yourself and DIAL this address.</p>\n"
    "</body></html>\n";

// Fixed by the WebSocket standard: a client computes the same digest with it and drops the
// connection if the answers differ.
constexpr std::string_view kWebSocketGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

std::string_view reasonPhrase(int status) {
  switch (status) {
    case 101:
      return "Switching Protocols";
    case 200:
      return "OK";
    case 304:
      return "Not Modified";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 408:
      return "Request Timeout";
    case 426:
      return "Upgrade Required";
    case 431:
      return "Request Header Fields Too Large";
    case 503:
      return "Service Unavailable";
    default:
      return "Error";
  }
}

std::string statusLine(int status) {
  return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reasonPhrase(status)) + "\r\n";
}

// Every reply ends the connection: a browser opens another for its next file.
constexpr std::string_view kCommonFields =
    "X-Content-Type-Options: nosniff\r\n"
    "Connection: close\r\n";

// Builds a whole reply, body included. Each line in extraFields must bring its own "\r\n", as more
// fields follow it directly. For 404 the body is "404 Not Found" and a newline, so Content-Length
// is 14.
std::string errorWith(int status, std::string_view extraFields) {
  std::string body = std::to_string(status) + " " + std::string(reasonPhrase(status)) + "\n";
  return statusLine(status) + "Content-Type: text/plain; charset=utf-8\r\n" +
         "Content-Length: " + std::to_string(body.size()) + "\r\n" + "Cache-Control: no-store\r\n" +
         std::string(extraFields) + std::string(kCommonFields) + "\r\n" + body;
}

WebAnswer error(int status, std::string_view extraFields = {}) {
  return {WebAnswer::Kind::reply, errorWith(status, extraFields), status, {}};
}

// How far a request's Accept-Encoding takes gzip: asked for (listed, or "*", with a weight
// above 0), allowed (not refused; no field at all allows any coding), or refused.
enum class Gzip { wanted, allowed, refused };

// Reads the list item by item and keeps the verdicts on gzip and on "*" apart until the end, so
// that their order does not matter: "gzip;q=0, *" and "*, gzip;q=0" are both refused.
Gzip gzipFor(const HttpRequest& request) {
  const std::string* field = request.field("accept-encoding");
  if (!field) return Gzip::allowed;
  std::optional<bool> gzip, star;
  std::string_view rest = *field;
  while (!rest.empty()) {
    auto comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    auto semicolon = item.find(';');
    std::string_view coding = item.substr(0, semicolon);
    while (!coding.empty() && (coding.front() == ' ' || coding.front() == '\t')) {
      coding.remove_prefix(1);
    }
    while (!coding.empty() && (coding.back() == ' ' || coding.back() == '\t')) {
      coding.remove_suffix(1);
    }
    bool positive = true;
    if (semicolon != std::string_view::npos) {
      // A weight of 0 refuses the coding; any other accepts it.
      std::string_view parameter = item.substr(semicolon + 1);
      auto equals = parameter.find('=');
      if (equals != std::string_view::npos) {
        std::string_view weight = parameter.substr(equals + 1);
        while (!weight.empty() && weight.front() == ' ') weight.remove_prefix(1);
        // Stays 1 when the weight cannot be read as a number, and such an item counts as accepted.
        // "q=0.5" accepts too, "q=0" and "q=0.0" refuse.
        double q = 1;
        auto [end, failure] = std::from_chars(weight.data(), weight.data() + weight.size(), q);
        positive = failure != std::errc{} || q > 0;
      }
    }
    if (equalsIgnoringCase(coding, "gzip") || equalsIgnoringCase(coding, "x-gzip")) {
      gzip = positive;
    } else if (coding == "*") {
      star = positive;
    }
  }
  // A verdict on gzip by name outranks the one on "*".
  if (gzip) return *gzip ? Gzip::wanted : Gzip::refused;
  if (star) return *star ? Gzip::wanted : Gzip::refused;
  return Gzip::allowed;  // "identity" and others: gzip is not asked for, nor refused
}

// Picks between the file and its ".gz" twin. With both there, the packed one goes only to a
// request that asks for gzip. With the packed one alone, a request that merely allows gzip gets it
// as well, and one that refuses it gets 406.
WebAnswer serveFile(const HttpRequest& request, const Served& served, const PageFiles& files) {
  std::string name(served.file);
  std::optional<PageFile> plain = files ? files(name) : std::nullopt;
  std::optional<PageFile> packed = files ? files(name + ".gz") : std::nullopt;
  Gzip gzip = gzipFor(request);
  bool sendPacked = packed && (gzip == Gzip::wanted || (!plain && gzip == Gzip::allowed));
  if (!plain && !packed) {
    if (served.file != "index.html") return error(404);
    PageFile fallback{std::make_shared<const std::string>(kNoPage), "none"};
    plain = std::move(fallback);
  }
  if (!plain && !sendPacked) return error(406);
  const PageFile& file = sendPacked ? *packed : *plain;
  // The suffix keeps the two forms apart even if their versions were equal, so a browser holding
  // the plain file is not told that the packed one is unchanged.
  std::string tag = "\"" + file.version + (sendPacked ? "-gz" : "") + "\"";
  std::string fields = "Content-Type: " + std::string(served.type) + "\r\n" +
                       (sendPacked ? "Content-Encoding: gzip\r\n" : "") +
                       "Vary: Accept-Encoding\r\n"
                       "Cache-Control: no-cache\r\n"
                       "ETag: " +
                       tag + "\r\n" + std::string(kCommonFields);
  const std::string* known = request.field("if-none-match");
  if (known && (listsToken(*known, tag) || *known == "*")) {
    // The same fields as the full reply, but neither a length nor a body.
    return {WebAnswer::Kind::reply, statusLine(304) + fields + "\r\n", 304, {}};
  }
  std::string head = statusLine(200) + fields +
                     "Content-Length: " + std::to_string(file.bytes->size()) + "\r\n\r\n";
  WebAnswer answer{WebAnswer::Kind::reply, std::move(head), 200, {}};
  // HEAD gets the head a GET would get, Content-Length included, without the bytes.
  if (request.method != "HEAD") answer.body = file.bytes;
  return answer;
}

// Checks that a handshake key is base64 for exactly 16 bytes. The length alone does not settle it:
// 24 characters without padding decode to 18 bytes, with one "=" to 17, and only "==" leaves 16.
std::optional<std::string> decodedKey(std::string_view key) {
  if (key.size() != 24) return std::nullopt;  // 16 bytes in base64
  base64_decode_ctx context;
  base64_decode_init(&context);
  std::array<std::uint8_t, BASE64_DECODE_LENGTH(24)> bytes{};
  std::size_t length = bytes.size();
  if (!base64_decode_update(&context, &length, bytes.data(), key.size(), key.data()) ||
      !base64_decode_final(&context) || length != 16) {
    return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(bytes.data()), length);
}

// The order of the checks decides which error a caller sees: method, upgrade fields, version, key
// and host come first, so a broken handshake gets 405, 426 or 400 whatever the permit says. Only a
// well-formed one is then judged by protocol and permit.
WebAnswer answerCall(const HttpRequest& request, CallPermit permit, bool offerReturns) {
  if (request.method != "GET") return error(405, "Allow: GET\r\n");
  const std::string* upgrade = request.field("upgrade");
  const std::string* connection = request.field("connection");
  if (!upgrade || !listsToken(*upgrade, "websocket") || !connection ||
      !listsToken(*connection, "upgrade")) {
    return error(426, "Upgrade: websocket\r\n");
  }
  const std::string* version = request.field("sec-websocket-version");
  // The error names the version spoken here, so that a client knowing several can try again with
  // it.
  if (!version || *version != "13") return error(426, "Sec-WebSocket-Version: 13\r\n");
  const std::string* key = request.field("sec-websocket-key");
  const std::string* host = request.field("host");
  if (!key || !decodedKey(*key) || !host || host->empty()) return error(400);
  const std::string* origin = request.field("origin");
  const std::string* protocols = request.field("sec-websocket-protocol");
  bool returning = protocols && listsToken(*protocols, kReturnProtocol);
  // A caller's wish to resume is dropped silently when returns are not offered; the call goes on
  // as an ordinary one. A return proper is refused further down instead.
  bool resumable = protocols && listsToken(*protocols, kResumeProtocol) && offerReturns;
  bool namesCall = protocols && (listsToken(*protocols, kCallProtocol) || returning);
  // Stands before the permit check below, which would turn away a caller whose code is still to be
  // tested. The sealed protocol also wins over any others listed, and the answer is then neither
  // resumable nor returning.
  if (protocols && listsToken(*protocols, kSealedProtocol)) {
    // A sealed call tests the code in its exchange; without a code asked there is none to test.
    if (permit == CallPermit::noCodeAsked) return error(403);
    std::string reply = statusLine(101) +
                        "Upgrade: websocket\r\n"
                        "Connection: Upgrade\r\n"
                        "Sec-WebSocket-Protocol: " +
                        std::string(kSealedProtocol) +
                        "\r\n"
                        "Sec-WebSocket-Accept: " +
                        webSocketAccept(*key) + "\r\n\r\n";
    WebAnswer answer{WebAnswer::Kind::call, std::move(reply), 101, {}};
    answer.sealed = true;
    return answer;
  }
  if (permit == CallPermit::noRightCode || permit == CallPermit::codeAsked) return error(403);
  // A return to a side that brings no call back: it is busy, as for a dial that came too soon.
  if (returning && !offerReturns) return error(503);
  if (permit == CallPermit::noCodeAsked) {
    // Without a call code, the page this port served may call, and so may the page of another
    // waiting Riverlink, which names the call's protocol. Any other page, a script in a
    // browser of someone on this network that happens on the port, is turned away. Browsers
    // always send the Origin; a request without one is no page. With the code, the code alone
    // tells the invited friend, from whatever page it calls.
    bool ownPage = origin && equalsIgnoringCase(*origin, "http://" + *host);
    if (!origin || (!ownPage && !namesCall)) return error(403);
  }
  // A handshake may settle on one protocol at most, and it must be one the caller listed. Each
  // choice here was found in the caller's list; if there was none, the field is left out.
  std::string_view named = returning   ? kReturnProtocol
                           : resumable ? kResumeProtocol
                           : namesCall ? kCallProtocol
                                       : std::string_view();
  std::string reply =
      statusLine(101) +
      "Upgrade: websocket\r\n"
      "Connection: Upgrade\r\n" +
      (named.empty() ? std::string() : "Sec-WebSocket-Protocol: " + std::string(named) + "\r\n") +
      "Sec-WebSocket-Accept: " + webSocketAccept(*key) + "\r\n\r\n";
  WebAnswer answer{WebAnswer::Kind::call, std::move(reply), 101, {}};
  // A returning call can be resumed again if it drops. offerReturns needs no second look, since a
  // return without it was refused above.
  answer.resumable = resumable || returning;
  answer.returning = returning;
  return answer;
}

}  // namespace

// Gives what follows kCallPath and a slash, as a view into path that lives no longer than path
// does. It is empty for kCallPath alone, with a bare slash, or run on into a longer word. The size
// is tested before the slash is read, which keeps the index in range.
std::string_view callCodeInPath(std::string_view path) {
  if (!path.starts_with(kCallPath) || path.size() <= kCallPath.size() + 1 ||
      path[kCallPath.size()] != '/') {
    return {};
  }
  return path.substr(kCallPath.size() + 1);
}

WebAnswer answerRequest(const HttpRequest& request, const PageFiles& files, CallPermit permit,
                        bool offerReturns) {
  // The code in the path only marks the request as a call here; whether it is right is told by
  // permit.
  if (request.path == kCallPath || !callCodeInPath(request.path).empty()) {
    return answerCall(request, permit, offerReturns);
  }
  // The invitation's link: the page, at the code's own path, so that the page can read it.
  std::string_view path = request.path;
  // The size test leaves "/" itself as it is, so parseCallCode never gets an empty text from here.
  if (path.size() > 1 && hayes::parseCallCode(path.substr(1))) path = "/";
  // The path only selects a row. The name passed to PageFiles comes from the table, never from the
  // request.
  auto served = std::find_if(kServed.begin(), kServed.end(),
                             [&](const Served& entry) { return entry.path == path; });
  // Comes before the method check, so an unknown path is 404 for any method.
  if (served == kServed.end()) return error(404);
  if (request.method != "GET" && request.method != "HEAD") {
    return error(405, "Allow: GET, HEAD\r\n");
  }
  return serveFile(request, *served, files);
}

// Needs no request, so it can also answer when no head could be read, as with 408 or 431.
std::string errorReply(int status) {
  return errorWith(status, {});
}

// Hashes the key as the text that was sent, not its decoded bytes, followed by the GUID. The 20
// bytes of SHA-1 become 28 characters of base64, and the string is sized for just these, because
// the raw encoder adds no terminator.
std::string webSocketAccept(std::string_view key) {
  std::string text = std::string(key) + std::string(kWebSocketGuid);
  sha1_ctx context;
  sha1_init(&context);
  sha1_update(&context, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
  std::array<std::uint8_t, SHA1_DIGEST_SIZE> digest{};
  sha1_digest(&context, digest.size(), digest.data());
  std::string encoded(BASE64_ENCODE_RAW_LENGTH(SHA1_DIGEST_SIZE), '\0');
  base64_encode_raw(encoded.data(), digest.size(), digest.data());
  return encoded;
}

}  // namespace riverlink::line::virtual_modem::web
