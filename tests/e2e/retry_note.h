// Window tests give some inputs again: a key a screen throws away while it redraws, a press a
// slow machine never delivered. Each such retry could also hide an input the program really
// lost, so each is logged where it happens, and a test that needed any says so as it ends.
#pragma once

#include <string>

namespace riverlink::e2e {

// Logs that `what` is being given again, and counts it against the test that runs.
void noteRetry(const std::string& what);

}  // namespace riverlink::e2e
