// Starts a program and watches the X server for its window: how soon after the start the window
// is mapped, how soon it first shows a frame, and the program's peak resident memory a moment
// later, just before it is killed.
//
// The first frame, not the mapping, is what counts as visible: a mapped window that has not
// been drawn into shows nothing of the program yet. It is the first damage the X Damage
// extension reports on the mapped window, which comes from the program's own drawing.
//
//   window_start_probe TITLE SETTLE_MS PROGRAM [ARGUMENTS...]
// prints one line: milliseconds to mapped, milliseconds to the first frame, VmHWM in kB.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kGiveUp = 20s;

// A window that goes away before it is looked at is no error here.
int ignoreErrors(Display*, XErrorEvent*) {
  return 0;
}

bool hasTitle(Display* display, Window window, const std::string& title) {
  char* name = nullptr;
  if (!XFetchName(display, window, &name) || !name) return false;
  const bool same = title == name;
  XFree(name);
  return same;
}

long peakResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

double millisecondsSince(Clock::time_point start, Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(t - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: window_start_probe TITLE SETTLE_MS PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  const std::string title = argv[1];
  const auto settle = std::chrono::milliseconds(std::atoi(argv[2]));
  Display* display = XOpenDisplay(nullptr);
  int damageEvent = 0, damageError = 0;
  if (!display || !XDamageQueryExtension(display, &damageEvent, &damageError)) {
    std::fprintf(stderr, "window_start_probe: no X display with the Damage extension\n");
    return 1;
  }
  XSetErrorHandler(ignoreErrors);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);

  const Clock::time_point start = Clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[3], nullptr, nullptr, argv + 3, environ) != 0) {
    std::fprintf(stderr, "window_start_probe: cannot start %s\n", argv[3]);
    return 1;
  }
  std::set<Window> mapped;
  std::optional<Clock::time_point> mappedAt, frameAt;
  while (!frameAt && Clock::now() - start < kGiveUp && waitpid(pid, nullptr, WNOHANG) == 0) {
    if (!XPending(display)) {
      pollfd connection{ConnectionNumber(display), POLLIN, 0};
      poll(&connection, 1, 1);
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    const auto now = Clock::now();
    if (event.type == CreateNotify) {
      XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
    } else if (event.type == MapNotify && hasTitle(display, event.xmap.window, title)) {
      mapped.insert(event.xmap.window);
      if (!mappedAt) mappedAt = now;
    } else if (event.type == damageEvent + XDamageNotify) {
      const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
      XDamageSubtract(display, damage.damage, None, None);
      if (mapped.count(damage.drawable)) frameAt = now;
    }
  }
  if (!frameAt) {
    std::fprintf(stderr, "window_start_probe: no frame of a window \"%s\" came\n", title.c_str());
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return 1;
  }
  std::this_thread::sleep_for(settle);
  const long peak = peakResidentKb(pid);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  std::printf("%.1f %.1f %ld\n", millisecondsSince(start, *mappedAt),
              millisecondsSince(start, *frameAt), peak);
  XCloseDisplay(display);
  return 0;
}
