// Any bytes from the port and any order of network events, at any times: the modem's
// interpreter answers them without crashing, reading out of bounds or growing without end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "hayes/hayes_interpreter.h"

using namespace riverlink;

namespace {

class NullNetwork : public hayes::TransportRequests {
 public:
  void dial(const std::string&, int port) override {
    if (port < 1 || port > 65535) std::abort();
  }
  void cancelDial() override {}
  std::optional<std::string> listen(int port) override {
    if (port % 2) return "in use";  // both outcomes get their turn
    return std::nullopt;
  }
  void stopListening() override {}
  void answer(int) override {}
  void refuse(int) override {}
  void hangUp() override {}
  void send(std::string_view) override {}
};

}  // namespace

// Input: a series of records, each a control byte and what follows it. The control byte's low
// three bits choose port bytes (the next byte gives their count) or one of the events; the rest
// move the clock on.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  NullNetwork network;
  hayes::ModemConfig config;
  config.answerPort = 2400 + static_cast<int>(size % 2);
  config.phonebook = [](std::string_view number) -> std::optional<std::string> {
    if (number.size() == 1) return std::string(number) + ":2400";
    return std::nullopt;
  };
  config.makeCallCode = [next = std::uint32_t{0}]() mutable { return hayes::CallCode(next++); };
  hayes::HayesInterpreter modem(network, config);
  hayes::Millis now{0};
  std::size_t i = 0;
  while (i < size) {
    std::uint8_t control = data[i++];
    now += hayes::Millis((control >> 3) * 37);
    using Kind = hayes::TransportEvent::Kind;
    int caller = static_cast<int>(control >> 6);
    switch (control & 7) {
      case 0:
      case 1:
      case 2: {
        std::size_t count = i < size ? data[i++] : 0;
        count = std::min(count, size - i);
        modem.portBytes(std::string_view(reinterpret_cast<const char*>(data + i), count), now);
        i += count;
        break;
      }
      case 3:
        modem.transportEvent({Kind::dialConnected}, now);
        break;
      case 4:
        modem.transportEvent({Kind::dialFailed}, now);
        break;
      case 5:
        modem.transportEvent({Kind::callerArrived, caller}, now);
        break;
      case 6:
        modem.transportEvent({Kind::callerLeft, caller}, now);
        break;
      case 7:
        if (control & 8) {
          modem.transportEvent({Kind::callEnded}, now);
        } else if (control & 16) {
          modem.transportEvent({Kind::callCodeSpent}, now);
        } else {
          modem.tick(now);
        }
        break;
    }
    if (auto next = modem.nextDeadline(); next && *next < now - hayes::Millis(1)) {
      // A timer in the past must be run by the next tick, never left behind.
      modem.tick(now);
      if (auto again = modem.nextDeadline(); again && *again < now - hayes::Millis(1)) std::abort();
    }
    if (modem.dataState() && !modem.carrier()) std::abort();
    if (modem.takePortOutput().size() > 64 * 1024) std::abort();
  }
  return 0;
}
