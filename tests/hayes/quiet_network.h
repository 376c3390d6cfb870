// The network side of a modem that tests drive by hand: it does nothing it is asked but count
// the dials and listens, and no event ever comes of it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "hayes/hayes_interpreter.h"

namespace riverlink::testing {

struct QuietNetwork : hayes::TransportRequests {
  void dial(const std::string&, int) override { ++dials; }
  void cancelDial() override {}
  std::optional<std::string> listen(int) override {
    ++listens;
    return listenFailure;
  }
  void stopListening() override {}
  void answer(int) override {}
  void refuse(int) override {}
  void hangUp() override {}
  void send(std::string_view) override {}

  int dials = 0, listens = 0;
  std::optional<std::string> listenFailure;  // the reason every listen gives, if any
};

}  // namespace riverlink::testing
