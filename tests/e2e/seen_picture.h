// What a window test saw when it failed: the picture kept as a PNG file in the test's working
// folder, and told in a line, so that one failed run shows what was on the screen.
#pragma once

#include <string>

#include "x_screen.h"

namespace riverlink::e2e {

// "a 640 x 480 picture kept as PATH; its commonest colours ..." (or that there was none).
std::string keepSeen(const Capture& seen, const std::string& what);

}  // namespace riverlink::e2e
