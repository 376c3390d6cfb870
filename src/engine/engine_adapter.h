// The computer answering a call: the engine started and spoken to over UCI, the adapter's game
// fed from one end of the call's socket pair, until either side hangs up.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "os/unique_fd.h"

namespace riverlink::engine {

struct AdapterSettings {
  std::string enginePath;
  int level = 0;
};

// Runs one call on `line` until the program hangs up, the line ends or `stopFd` (an eventfd)
// is signalled. `ready` is told once whether the engine came: nothing, or why not; the call is
// answered only once it has.
void runEngineCall(os::UniqueFd line, int stopFd, const AdapterSettings& settings,
                   const std::function<void(std::optional<std::string>)>& ready);

}  // namespace riverlink::engine
