#include "host/sdl/x_error_guard.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <mutex>

namespace riverlink::host::sdl {

namespace {

XErrorHandler previousHandler = nullptr;

int passLostWakeups(Display* display, XErrorEvent* error) {
  // A SendEvent to a window that is gone: only SDL's wakeups are sent to our windows that way.
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  return previousHandler ? previousHandler(display, error) : 0;
}

}  // namespace

void guardAgainstLostWakeups() {
  static std::once_flag once;
  std::call_once(once, [] { previousHandler = XSetErrorHandler(passLostWakeups); });
}

}  // namespace riverlink::host::sdl
