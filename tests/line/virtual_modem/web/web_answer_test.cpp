// The answer port's HTTP side without sockets: which requests are turned away and how, which
// files go out with which type and coding, the fallback page, and the WebSocket handshake.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "line/virtual_modem/transport/caller_gate.h"
#include "line/virtual_modem/web/http_head.h"
#include "line/virtual_modem/web/web_answer.h"

namespace riverlink {
namespace {

using namespace line::virtual_modem;

// A page folder in memory.
web::PageFiles filesOf(std::map<std::string, std::string> files) {
  // The returned function owns the map by move, so it stays usable after the argument is gone. A
  // name that is not in the map gives nullopt, which stands for a file missing from the folder.
  return [files = std::move(files)](std::string_view name) -> std::optional<web::PageFile> {
    auto found = files.find(std::string(name));
    if (found == files.end()) return std::nullopt;
    // The version comes from the length alone: "js();" and "GZ-js" are both five bytes long, so
    // both get "v5".
    return web::PageFile{std::make_shared<const std::string>(found->second),
                         "v" + std::to_string(found->second.size())};
  };
}

// A packed file has the plain file's name plus ".gz". riverlink.wasm has no packed form, so a test
// can see it go out plain although gzip is accepted. Its content needs the explicit length,
// because a C string would end at the leading NUL.
const web::PageFiles kFullPage = filesOf({{"index.html", "<html>page</html>"},
                                          {"index.html.gz", "GZ-index"},
                                          {"riverlink.js", "js();"},
                                          {"riverlink.js.gz", "GZ-js"},
                                          {"riverlink.wasm", std::string("\0asm", 4)},
                                          {"riverlink.data", "data"},
                                          {"riverlink.data.gz", "GZ-data"}});

// Runs a head through the parser and then the answering code, and joins the body to the reply's
// bytes so that field() and body() can work on one string. The head must include its blank line,
// or the check on the reading's state fails.
web::WebAnswer answer(const std::string& head, const web::PageFiles& files = kFullPage,
                      web::CallPermit permit = web::CallPermit::noCodeAsked) {
  auto reading = web::readRequestHead(head);
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so do not
  // compile in a function that returns one.
  EXPECT_EQ(reading.state, web::HeadReading::State::complete) << head;
  auto answer = web::answerRequest(reading.request, files, permit);
  if (answer.body) answer.bytes += *answer.body;  // as the far side reads it
  return answer;
}

// The line end in front of the name keeps it from matching the tail of a longer field name. An
// absent field gives "", so expecting "" is how the tests check that a field was not sent. The
// name is matched with regard to case.
std::string field(const std::string& reply, const std::string& name) {
  auto at = reply.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "";
  // The four are the line end before the name and the ": " after it: for "Allow" the value starts
  // nine characters after the match.
  at += name.size() + 4;
  return reply.substr(at, reply.find("\r\n", at) - at);
}

// Everything after the first blank line. The reply must have one, since the result of the search
// is used unchecked.
std::string body(const std::string& reply) {
  return reply.substr(reply.find("\r\n\r\n") + 4);
}

// A valid handshake whose parts can be spoiled one at a time. The default origin matches the Host
// line, and an empty one leaves the field out altogether. extra must be whole field lines, each
// with its own line end, because it is put straight before the blank line; passing an Origin there
// gives the head two.
std::string call(std::string_view extra, std::string_view origin = "http://example.net:2400",
                 std::string_view method = "GET") {
  return std::string(method) +
         " /call HTTP/1.1\r\nHost: example.net:2400\r\nUpgrade: websocket\r\n"
         "Connection: keep-alive, Upgrade\r\nSec-WebSocket-Version: 13\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" +
         (origin.empty() ? "" : "Origin: " + std::string(origin) + "\r\n") + std::string(extra) +
         "\r\n";
}

TEST(WebAnswerTest, EverythingButThePagesFilesAndItsCallIsTurnedAwayShortly) {
  struct Case {
    std::string head;
    int status;
  };
  const std::vector<Case> cases = {
      {"GET /etc/passwd HTTP/1.1\r\nHost: h\r\n\r\n", 404},
      {"GET /../index.html HTTP/1.1\r\nHost: h\r\n\r\n", 404},
      {"GET /%69ndex.html HTTP/1.1\r\nHost: h\r\n\r\n", 404},
      {"GET /phonebook.txt HTTP/1.1\r\nHost: h\r\n\r\n", 404},
      {"GET /riverlink.js.gz HTTP/1.1\r\nHost: h\r\n\r\n", 404},
      {"POST /index.html HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\n\r\n", 405},
      {"DELETE / HTTP/1.1\r\nHost: h\r\n\r\n", 405},
      {"OPTIONS / HTTP/1.1\r\nHost: h\r\n\r\n", 405},
      {call("", "http://example.net:2400", "POST"), 405},
      {call("", "http://elsewhere.example"), 403},
      {call("", "http://example.net:2401"), 403},
      {call("", "https://example.net:2400"), 403},
      {call("", "null"), 403},
      {call("", ""), 403},  // no Origin: no browser sends that, so it is not the page
      {call("Origin: http://example.net:2400\r\n"), 403},  // two Origins
      {"GET /call HTTP/1.1\r\nHost: h\r\n\r\n", 426},
      {"GET /call HTTP/1.1\r\nHost: h\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
       "Sec-WebSocket-Version: 8\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
       426},
      {"GET /call HTTP/1.1\r\nHost: h\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
       "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: short\r\nOrigin: http://h\r\n\r\n",
       400},
      {"GET /call HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
       "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
       "Origin: http://\r\n\r\n",
       400},  // no Host
  };
  for (const auto& c : cases) {
    auto reply = answer(c.head);
    EXPECT_EQ(reply.status, c.status) << c.head;
    EXPECT_EQ(reply.kind, web::WebAnswer::Kind::reply) << c.head;
    EXPECT_TRUE(reply.bytes.starts_with("HTTP/1.1 " + std::to_string(c.status) + " ")) << c.head;
    EXPECT_EQ(field(reply.bytes, "Connection"), "close");
    // answer() has already joined the body, so this compares the announced length with the bytes
    // that really follow the head.
    EXPECT_EQ(field(reply.bytes, "Content-Length"), std::to_string(body(reply.bytes).size()));
  }
  // Index 5 is the POST to /index.html, a 405 row. Rows put in before it shift the index and must
  // change it here.
  EXPECT_EQ(field(answer(cases[5].head).bytes, "Allow"), "GET, HEAD");
}

TEST(WebAnswerTest, TheHandshakeOfTheCallPathAnswersTheKey) {
  auto reply = answer(call(""));
  ASSERT_EQ(reply.kind, web::WebAnswer::Kind::call);
  EXPECT_TRUE(reply.bytes.starts_with("HTTP/1.1 101 Switching Protocols\r\n"));
  // The key in call() and this value are the example pair of RFC 6455, so the expected result does
  // not come from the code under test.
  EXPECT_EQ(field(reply.bytes, "Sec-WebSocket-Accept"), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
  EXPECT_EQ(field(reply.bytes, "Upgrade"), "websocket");
  // Nothing may follow the blank line, since the next bytes on an upgraded connection are
  // WebSocket frames. A body would show here, because answer() appends it.
  EXPECT_TRUE(reply.bytes.ends_with("\r\n\r\n"));
  // The Origin compared without regard to case, as host names are; a query is allowed.
  EXPECT_EQ(answer(call("", "HTTP://Example.NET:2400")).kind, web::WebAnswer::Kind::call);
}

TEST(WebAnswerTest, ThePageOfAnotherRiverlinkCallsByNamingTheProtocol) {
  // Another waiting Riverlink's page, dialling this one: a foreign Origin, the call's protocol.
  auto reply = answer(call("Sec-WebSocket-Protocol: riverlink\r\n", "http://192.0.2.9:2400"));
  ASSERT_EQ(reply.kind, web::WebAnswer::Kind::call);
  EXPECT_EQ(field(reply.bytes, "Sec-WebSocket-Protocol"), "riverlink");
  // This port's own page names it too, and has it echoed as the browser requires.
  EXPECT_EQ(field(answer(call("Sec-WebSocket-Protocol: chat, riverlink\r\n")).bytes,
                  "Sec-WebSocket-Protocol"),
            "riverlink");
  // A foreign page that names another protocol, or none, is turned away; so is no Origin.
  for (std::string extra : {"Sec-WebSocket-Protocol: chat\r\n", ""}) {
    EXPECT_EQ(answer(call(extra, "http://192.0.2.9:2400")).status, 403) << extra;
  }
  // Naming the protocol makes up for a foreign Origin but not for a missing one.
  EXPECT_EQ(answer(call("Sec-WebSocket-Protocol: riverlink\r\n", "")).status, 403);
}

// With a code asked, only a page that calls sealed is upgraded, from any Origin or none: the
// exchange in its messages tests the code. Without one there is nothing to test it against.
TEST(WebAnswerTest, WithACodeAskedOnlyTheSealedCallIsUpgraded) {
  struct Case {
    std::string protocols, origin;
    web::CallPermit permit;
    int status;
  };
  // The third and the last row come from the port's own Origin and are still refused: with a code
  // asked the plain protocol is not enough, and without one the sealed protocol is not accepted.
  // The second row shows that a sealed call needs no Origin, unlike the plain call in the test
  // above.
  const Case cases[] = {
      {"riverlink-sealed, riverlink-resume", "http://192.0.2.9:2400", web::CallPermit::codeAsked,
       101},
      {"riverlink-sealed, riverlink-return", "", web::CallPermit::codeAsked, 101},
      {"riverlink", "http://example.net:2400", web::CallPermit::codeAsked, 403},
      {"riverlink, riverlink-resume", "http://192.0.2.9:2400", web::CallPermit::codeAsked, 403},
      {"", "http://example.net:2400", web::CallPermit::codeAsked, 403},
      {"riverlink-sealed", "http://example.net:2400", web::CallPermit::noCodeAsked, 403},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.protocols + " from " + c.origin);
    std::string extra =
        c.protocols.empty() ? "" : "Sec-WebSocket-Protocol: " + c.protocols + "\r\n";
    auto reply = answer(call(extra, c.origin), kFullPage, c.permit);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.sealed, c.status == 101);
    if (c.status == 101) {
      // The caller offered two protocols, but a WebSocket server may select just one, so the
      // resume or return name must not be echoed.
      EXPECT_EQ(field(reply.bytes, "Sec-WebSocket-Protocol"), "riverlink-sealed");
    }
  }
}

TEST(WebAnswerTest, ThePagesFilesGoOutWithTheirTypesAndTheirPackedFormWhereWanted) {
  struct Case {
    std::string target, acceptEncoding, type, encoding, body;
  };
  const std::string html = "text/html; charset=utf-8";
  // Gzip is chosen by what the field means, not by finding the word: "gzip;q=0" refuses it, "*"
  // includes it and "GZIP" is the same coding. The query is cut off before the file is looked up.
  // riverlink.wasm goes out plain because the folder has no packed form of it.
  const std::vector<Case> cases = {
      {"/", "gzip, deflate, br", html, "gzip", "GZ-index"},
      {"/index.html", "", html, "", "<html>page</html>"},  // none asked for: the plain file
      {"/index.html?reload=1", "br;q=1, gzip;q=0.5", html, "gzip", "GZ-index"},
      {"/riverlink.js", "gzip;q=0", "text/javascript", "", "js();"},
      {"/riverlink.js", "identity", "text/javascript", "", "js();"},
      {"/riverlink.js", "*", "text/javascript", "gzip", "GZ-js"},
      {"/riverlink.wasm", "gzip", "application/wasm", "", std::string("\0asm", 4)},
      {"/riverlink.data", "GZIP", "application/octet-stream", "gzip", "GZ-data"},
  };
  for (const auto& c : cases) {
    std::string head = "GET " + c.target + " HTTP/1.1\r\nHost: h\r\n";
    // An empty entry sends no Accept-Encoding at all, which is not the same as sending an empty
    // one.
    if (!c.acceptEncoding.empty()) head += "Accept-Encoding: " + c.acceptEncoding + "\r\n";
    auto reply = answer(head + "\r\n");
    ASSERT_EQ(reply.status, 200) << head;
    EXPECT_EQ(field(reply.bytes, "Content-Type"), c.type) << head;
    EXPECT_EQ(field(reply.bytes, "Content-Encoding"), c.encoding) << head;
    EXPECT_EQ(field(reply.bytes, "Cache-Control"), "no-cache");
    // Expected on plain replies too, since a cache that stored one without it could hand it to a
    // client that asks for another coding.
    EXPECT_EQ(field(reply.bytes, "Vary"), "Accept-Encoding");
    EXPECT_EQ(body(reply.bytes), c.body) << head;
    EXPECT_EQ(field(reply.bytes, "Content-Length"), std::to_string(c.body.size()));
  }
  EXPECT_EQ(answer("GET /favicon.png HTTP/1.1\r\nHost: h\r\n\r\n").status, 404);  // not there
}

TEST(WebAnswerTest, HeadHasNoBodyAndAKnownVersionIsNotSentAgain) {
  auto head = answer("HEAD /riverlink.js HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(head.status, 200);
  // The length of "js();", the body that a GET would have brought, although none is sent here.
  EXPECT_EQ(field(head.bytes, "Content-Length"), "5");
  EXPECT_EQ(body(head.bytes), "");

  auto first = answer("GET /riverlink.js HTTP/1.1\r\nHost: h\r\nAccept-Encoding: gzip\r\n\r\n");
  std::string tag = field(first.bytes, "ETag");
  // field() gives "" for a missing ETag, and the requests below would then carry an empty
  // If-None-Match and test nothing.
  ASSERT_FALSE(tag.empty());
  auto again = answer(
      "GET /riverlink.js HTTP/1.1\r\nHost: h\r\nAccept-Encoding: gzip\r\n"
      "If-None-Match: " +
      tag + "\r\n\r\n");
  EXPECT_EQ(again.status, 304);
  EXPECT_EQ(body(again.bytes), "");
  // The plain file is another version than the packed one.
  auto plain =
      answer("GET /riverlink.js HTTP/1.1\r\nHost: h\r\nIf-None-Match: " + tag + "\r\n\r\n");
  // Both forms have the version "v5" from filesOf(), so this holds only if the tag also depends on
  // the coding.
  EXPECT_EQ(plain.status, 200);
}

TEST(WebAnswerTest, OnlyAPackedFileIsRefusedToAClientThatRefusesGzip) {
  auto files = filesOf({{"riverlink.js.gz", "GZ-js"}});
  auto refused =
      answer("GET /riverlink.js HTTP/1.1\r\nHost: h\r\nAccept-Encoding: gzip;q=0\r\n\r\n", files);
  EXPECT_EQ(refused.status, 406);
  auto silent = answer("GET /riverlink.js HTTP/1.1\r\nHost: h\r\n\r\n", files);
  EXPECT_EQ(silent.status, 200);  // no Accept-Encoding at all allows any coding
  EXPECT_EQ(field(silent.bytes, "Content-Encoding"), "gzip");
}

TEST(WebAnswerTest, WithoutThePageABrowserIsToldHowToGetIt) {
  // The first has no look-up function at all, the second has one that finds nothing; both must
  // lead to the same answers.
  for (const web::PageFiles& none : {web::PageFiles{}, filesOf({})}) {
    auto page = answer("GET / HTTP/1.1\r\nHost: h\r\nAccept-Encoding: gzip\r\n\r\n", none);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(field(page.bytes, "Content-Type"), "text/html; charset=utf-8");
    // The text is found as it stands although the request accepts gzip, so the fallback page goes
    // out unpacked.
    EXPECT_NE(body(page.bytes).find("A friend without Riverlink"), std::string::npos);
    EXPECT_EQ(answer("GET /riverlink.js HTTP/1.1\r\nHost: h\r\n\r\n", none).status, 404);
    // A call does not depend on the page's files: it is upgraded even when there are none.
    EXPECT_EQ(answer(call(""), none).kind, web::WebAnswer::Kind::call);
  }
}

TEST(HttpHeadTest, AHeadSplitAnywhereIsReadWhenItsBlankLineComes) {
  const std::string head = call("");
  const std::string after = "\x81\x85more";
  // The longest piece tried lacks just the last line feed, and even that must not count as a
  // complete head.
  for (std::size_t cut = 0; cut < head.size(); ++cut) {
    EXPECT_EQ(web::readRequestHead(head.substr(0, cut)).state, web::HeadReading::State::incomplete)
        << cut;
  }
  auto reading = web::readRequestHead(head + after);
  ASSERT_EQ(reading.state, web::HeadReading::State::complete);
  // The bytes after the blank line are not counted, so the caller of the parser can tell where the
  // call's own data begins.
  EXPECT_EQ(reading.headSize, head.size());
  EXPECT_EQ(reading.request.method, "GET");
  EXPECT_EQ(reading.request.path, "/call");
  // Asked for in lower case though the head has "Upgrade": names are matched without regard to
  // case, while values keep theirs, as the next check shows.
  EXPECT_EQ(*reading.request.field("upgrade"), "websocket");
  EXPECT_EQ(*reading.request.field("connection"), "keep-alive, Upgrade");
}

TEST(HttpHeadTest, TooLargeAndBrokenHeadsAreToldApart) {
  // 35 bytes of head and then kMaxRequestHead of filler, with no blank line: the whole is over the
  // limit, while its first kMaxRequestHead - 1 bytes are merely unfinished.
  std::string large =
      "GET / HTTP/1.1\r\nHost: h\r\nX-Filler: " + std::string(web::kMaxRequestHead, 'a');
  EXPECT_EQ(web::readRequestHead(large.substr(0, web::kMaxRequestHead - 1)).state,
            web::HeadReading::State::incomplete);
  EXPECT_EQ(web::readRequestHead(large).state, web::HeadReading::State::tooLarge);
  // In turn: a field without a colon, a version that is not a number, an empty target and a NUL in
  // the target. The last needs its length given, or the string would end at the NUL.
  const std::vector<std::string> brokenHeads = {"GET / HTTP/1.1\r\nHost h\r\n\r\n",
                                                "GET / HTTP/x.1\r\n\r\n", "GET  HTTP/1.1\r\n\r\n",
                                                std::string("GET /\0 HTTP/1.1\r\n\r\n", 20)};
  for (const auto& broken : brokenHeads) {
    EXPECT_EQ(web::readRequestHead(broken).state, web::HeadReading::State::malformed)
        << broken.substr(0, 14);
  }
}

// A caller that sends its head a byte at a time, or cut anywhere in two, is read as one that
// sends it whole: the same request, the same end of the head, the same verdict on a bad one.
TEST(HttpHeadTest, AHeadGivenInPiecesReadsAsTheWholeHeadDoes) {
  // One head for each way a reading can end: complete with bytes behind it, complete with a
  // repeated field, too large, and malformed.
  const std::vector<std::string> heads = {
      call("") + "\x81\x85more",
      "GET /index.html?x=1 HTTP/1.1\r\nHost: h\r\nAccept: a\r\nAccept: b\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: h\r\nX-Filler: " + std::string(web::kMaxRequestHead, 'a'),
      "GET / HTTP/x.1\r\n\r\n",
  };
  for (const auto& bytes : heads) {
    const web::HeadReading whole = web::readRequestHead(bytes);
    auto same = [&](const web::HeadReading& reading, const std::string& how) {
      EXPECT_EQ(reading.state, whole.state) << how;
      EXPECT_EQ(reading.headSize, whole.headSize) << how;
      EXPECT_EQ(reading.request.target, whole.request.target) << how;
      EXPECT_EQ(reading.request.fields, whole.request.fields) << how;
    };
    web::HeadReader byBytes;
    // Feeding goes on after the reader has decided, as with the bytes behind the first head, so a
    // verdict and its headSize must not change when more arrives.
    for (char byte : bytes) byBytes.feed(std::string_view(&byte, 1));
    same(byBytes.reading(), "byte by byte: " + bytes.substr(0, 20));
    // Starting at 1 and stopping short of the size keeps both pieces non-empty. The cap of 200
    // matters for the oversized head, which would otherwise be read again for each of its bytes.
    for (std::size_t cut = 1; cut < std::min<std::size_t>(bytes.size(), 200); ++cut) {
      web::HeadReader twoPieces;
      twoPieces.feed(std::string_view(bytes).substr(0, cut));
      same(twoPieces.feed(std::string_view(bytes).substr(cut)), "cut at " + std::to_string(cut));
    }
  }
}

TEST(CallerGateTest, TheFirstBytesTellAPeerFromABrowser) {
  struct Case {
    std::string bytes;
    transport::CallerKind kind;
  };
  // A run of capitals stays undecided until a space makes it a method or another byte rules that
  // out: "GET" waits, "GET " is http and "AT\r" is raw. The hyphen of M-SEARCH is allowed, lower
  // case is not. Sixteen letters may still become a method, seventeen may not, even with a space
  // after them. The NUL row uses the count constructor because the literal "\0" would give an
  // empty string.
  const std::vector<Case> cases = {
      {"", transport::CallerKind::undecided},
      {"\r", transport::CallerKind::raw},  // a Riverlink peer's first line end
      {"hello\r", transport::CallerKind::raw},
      {"AT\r", transport::CallerKind::raw},
      {std::string(1, '\0'), transport::CallerKind::raw},
      {"\xff", transport::CallerKind::raw},
      {"G", transport::CallerKind::undecided},
      {"GET", transport::CallerKind::undecided},
      {"GET ", transport::CallerKind::http},
      {"HEAD /", transport::CallerKind::http},
      {"M-SEARCH * HTTP/1.1", transport::CallerKind::http},
      {"get / HTTP/1.1", transport::CallerKind::raw},
      {" GET", transport::CallerKind::raw},
      {std::string(16, 'A'), transport::CallerKind::undecided},
      {std::string(17, 'A'), transport::CallerKind::raw},
      {std::string(17, 'A') + " ", transport::CallerKind::raw},
  };
  for (const auto& c : cases) EXPECT_EQ(transport::classifyFirstBytes(c.bytes), c.kind) << c.bytes;
}

}  // namespace
}  // namespace riverlink
