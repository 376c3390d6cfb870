// SDL wakes a thread that waits for window events by sending an event to the window through a
// second connection to the X server. When another thread pushes an event just as the window goes
// (the program ending), the server may take the window away before it delivers that wakeup, and
// answer it with BadWindow; Xlib's default error handler then ends the whole program with status
// 1 when SDL closes that connection. This guard lets that one harmless error pass and leaves
// every other X error to the handler before it.
#pragma once

namespace riverlink::host::sdl {

// Installs the guard once, before SDL opens the display; a no-op without an X display.
void guardAgainstLostWakeups();

}  // namespace riverlink::host::sdl
