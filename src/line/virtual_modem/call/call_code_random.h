// Fresh call codes from the operating system's random source, never a seeded generator.
#pragma once

#include "hayes/call_code.h"

namespace riverlink::line::virtual_modem::call {

// Throws std::system_error when the source cannot be read: a guessable code would be worse than
// none.
hayes::CallCode makeCallCode();

}  // namespace riverlink::line::virtual_modem::call
