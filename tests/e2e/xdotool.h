// xdotool, which gives the virtual X server's keyboard and mouse real input through XTEST.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>

namespace riverlink::e2e {

// Runs xdotool with these arguments (commands may be chained); its exit status.
inline int xdotool(const std::string& arguments) {
  int status = std::system(("xdotool " + arguments).c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace riverlink::e2e
