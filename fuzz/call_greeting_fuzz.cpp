// Any first bytes of a caller or of a dialled Riverlink's reply: the greeting, the reply and a
// terminal's code line are read without reading out of bounds, what they say holds together
// (a greeting read back writes the same bytes), and a call code read from them is one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "hayes/call_code.h"
#include "line/virtual_modem/call/call_greeting.h"

using namespace riverlink;
using namespace riverlink::line::virtual_modem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (call::mayBeGreeting(bytes)) {
    auto greeting = call::readGreeting(bytes);
    if (greeting.state == call::GreetingReading::State::complete) {
      if (greeting.size > bytes.size()) std::abort();
      if (call::writeGreeting(greeting.code, greeting.returnable) !=
          bytes.substr(0, greeting.size)) {
        std::abort();
      }
    }
  }
  auto reply = call::readCallReply(bytes);
  if (reply.state == call::CallReplyReading::State::complete &&
      (reply.size > bytes.size() ||
       call::writeCallReply(reply.reply, reply.returnable) != bytes.substr(0, reply.size))) {
    std::abort();
  }
  auto line = call::readCodeLine(bytes);
  if (line.state == call::CodeLineReading::State::complete) {
    if (line.size > bytes.size() || line.text.size() >= call::kMaxCodeLine) std::abort();
    if (auto code = hayes::parseCallCode(line.text)) {
      if (code->value() >= hayes::CallCode::kCount ||
          hayes::parseCallCode(code->letters()) != code ||
          hayes::parseCallCode(code->digits()) != code) {
        std::abort();
      }
    }
  }
  return 0;
}
