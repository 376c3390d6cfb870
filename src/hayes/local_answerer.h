// What answers the computer's local numbers (ENGINE, ENGINE1 to ENGINE8) on this machine. The
// programs plug it in (the engine adapter); the modem only carries its calls.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "os/unique_fd.h"

namespace riverlink::hayes {

class LocalAnswerer {
 public:
  virtual ~LocalAnswerer() = default;

  // Answers one call at strength `level` on `line`, on the calling thread (the call's own), until
  // the line ends or `stopFd` (an eventfd) is signalled. `ready` is told once whether the
  // computer came: nothing, or why not; the call is answered only once it has.
  virtual void answer(os::UniqueFd line, int stopFd, int level,
                      const std::function<void(std::optional<std::string>)>& ready) const = 0;
  // What the menu's prompt rows say when the computer did not come for `reason`, as `ready`
  // was told it: at most 80 characters.
  virtual std::string missingNotice(const std::string& reason) const = 0;
};

}  // namespace riverlink::hayes
