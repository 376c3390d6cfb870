// What the answer port says to a caller that speaks HTTP: one of the web page's own files, a
// short error, or the WebSocket handshake that makes the caller a call. Pure: the request and
// the page's files in, the bytes of the answer out.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "line/virtual_modem/web/http_head.h"

namespace riverlink::line::virtual_modem::web {

// The one path on which the page's modem calls. An older page put the call code after it, a
// slash between; a sealed page's request carries no code.
inline constexpr std::string_view kCallPath = "/call";
// The WebSocket protocol a Riverlink page names when it calls: how one waiting Riverlink knows
// the page of another calling it.
inline constexpr std::string_view kCallProtocol = "riverlink";
// Named beside it by a page that can bring its call back after a drop; a Riverlink that can too
// names it in its answer, and the call comes back only then. A page that names neither protocol
// below, and a Riverlink that answers neither, speak as they always did.
inline constexpr std::string_view kResumeProtocol = "riverlink-resume";
// Named by a page whose call is sealed (beside the resume or the return protocol): the
// handshake is the whole of what it says in HTTP, and the binary messages' payloads are then
// the sealed call's byte stream, the call code tested by the exchange in it.
inline constexpr std::string_view kSealedProtocol = "riverlink-sealed";
// Named alone by a page dialling such a call again: it is the friend coming back, never a new
// call, so it is taken only while that call is down.
inline constexpr std::string_view kReturnProtocol = "riverlink-return";

// A file of the page as the folder holds it.
struct PageFile {
  // Shared: every reply that carries the file refers to this one copy.
  std::shared_ptr<const std::string> bytes;
  std::string version;  // changes whenever the file does (its size and time)
};
// Looks up a file of the page folder by its name ("index.html", "riverlink.js.gz"); only the
// names of the page's fixed list are ever asked for.
using PageFiles = std::function<std::optional<PageFile>(std::string_view name)>;

struct WebAnswer {
  // A reply that ends the connection, or the handshake after which the caller is a call.
  enum class Kind { reply, call } kind;
  std::string bytes;  // the whole reply, or for a page file its head
  int status = 0;
  std::shared_ptr<const std::string> body;  // a page file's bytes, sent after `bytes`
  bool resumable = false;                   // call: a call both sides can bring back after a drop
  bool returning = false;  // call: the page of a call that dropped, dialling it again
  bool sealed = false;     // call: the messages carry a sealed call
};

// What the caller's call code makes of a WebSocket call: none is asked for (the code is off;
// then only the page this port served, or another Riverlink's page, may call), the right one
// came, or it did not; or one is asked, and only a sealed call, which tests it, is upgraded.
enum class CallPermit { noCodeAsked, rightCode, noRightCode, codeAsked };

// The code in a request for `kCallPath` + "/CODE", as sent; empty for anything else.
std::string_view callCodeInPath(std::string_view path);

// The page is served at "/" and at "/" followed by a call code in either form, the address
// the waiting player gives.
// `offerReturns`: this side brings a call back after a drop, and says so to a page that can.
WebAnswer answerRequest(const HttpRequest& request, const PageFiles& files,
                        CallPermit permit = CallPermit::noCodeAsked, bool offerReturns = false);

// The short error for a caller turned away before or without a request: 408 (its head took
// too long), 431 (too large), 400 (not HTTP after all), 503 (a call is up already).
std::string errorReply(int status);

// The Sec-WebSocket-Accept value for a handshake's key.
std::string webSocketAccept(std::string_view key);

}  // namespace riverlink::line::virtual_modem::web
