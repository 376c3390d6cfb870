// Any bytes from a caller on the answer port: read as the head of an HTTP request and answered,
// and read as the WebSocket frames of a call, fed in pieces whose sizes the input chooses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "line/virtual_modem/transport/caller_gate.h"
#include "line/virtual_modem/web/http_head.h"
#include "line/virtual_modem/web/web_answer.h"
#include "line/virtual_modem/web/websocket_call.h"

using namespace riverlink;
using namespace riverlink::line::virtual_modem;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void answerAsHttp(std::string_view bytes) {
  transport::classifyFirstBytes(bytes);
  auto head = web::readRequestHead(bytes);
  if (head.state != web::HeadReading::State::complete) return;
  check(head.headSize <= bytes.size() && head.headSize <= web::kMaxRequestHead);
  web::PageFiles files = [](std::string_view name) -> std::optional<web::PageFile> {
    if (name.ends_with(".wasm")) return std::nullopt;
    return web::PageFile{std::make_shared<const std::string>(name), "1"};
  };
  for (auto permit :
       {web::CallPermit::noCodeAsked, web::CallPermit::rightCode, web::CallPermit::noRightCode}) {
    auto answer = web::answerRequest(head.request, files, permit);
    check(answer.bytes.starts_with("HTTP/1.1 "));
    check(answer.kind == web::WebAnswer::Kind::reply || answer.status == 101);
    // Without the right code no request becomes a call, whatever it says.
    check(permit != web::CallPermit::noRightCode || answer.kind == web::WebAnswer::Kind::reply);
  }
}

void receiveAsWebSocket(std::string_view bytes) {
  if (bytes.empty()) return;
  // The first byte chooses the pieces' size, so frames are cut at every kind of place.
  std::size_t piece = 1 + static_cast<std::uint8_t>(bytes[0]) % 64;
  bytes.remove_prefix(1);
  web::WebSocketCall call;
  std::string line;
  std::size_t fed = 0;
  while (!bytes.empty()) {
    std::size_t n = std::min(piece, bytes.size());
    bool endedBefore = call.ended();
    std::size_t lineBefore = line.size();
    call.receive(bytes.substr(0, n), line);
    if (endedBefore) check(line.size() == lineBefore);  // nothing after the end
    bytes.remove_prefix(n);
    fed += n;
    check(line.size() <= fed);  // a frame carries no more line bytes than its own size
    call.send(std::string_view(line).substr(lineBefore));  // an echo, as a peer might
    call.takeOutput();
  }
  call.close();
  call.takeOutput();
  check(call.ended());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  answerAsHttp(bytes);
  receiveAsWebSocket(bytes);
  return 0;
}
