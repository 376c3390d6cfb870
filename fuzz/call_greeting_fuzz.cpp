// Any first bytes of a caller or of a dialled Riverlink's reply: the greeting, the reply and a
// terminal's code line are read without reading out of bounds, what they say holds together
// (a greeting read back writes the same bytes), and a call code read from them is one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "hayes/call_code.h"
#include "line/virtual_modem/call_greeting.h"

using namespace riverlink::line::virtual_modem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (mayBeGreeting(bytes)) {
    auto greeting = readGreeting(bytes);
    if (greeting.state == GreetingReading::State::complete) {
      if (greeting.size > bytes.size()) std::abort();
      if (writeGreeting(greeting.code, greeting.returnable) != bytes.substr(0, greeting.size)) {
        std::abort();
      }
    }
  }
  auto reply = readCallReply(bytes);
  if (reply.state == CallReplyReading::State::complete &&
      (reply.size > bytes.size() ||
       writeCallReply(reply.reply, reply.returnable) != bytes.substr(0, reply.size))) {
    std::abort();
  }
  auto line = readCodeLine(bytes);
  if (line.state == CodeLineReading::State::complete) {
    if (line.size > bytes.size() || line.text.size() >= kMaxCodeLine) std::abort();
    if (auto code = parseCallCode(line.text)) {
      if (code->value() >= CallCode::kCount || parseCallCode(code->letters()) != code ||
          parseCallCode(code->digits()) != code) {
        std::abort();
      }
    }
  }
  return 0;
}
