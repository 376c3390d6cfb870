// The real host: ties the window, the sound and the desktop's keyboard to the emulated PC, and
// decides when to look for events, when to show a frame and when the program may sleep.
#include "host/sdl/sdl_host.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <iostream>
#include <string_view>
#include <vector>

#include "device/error_stop.h"
#include "device/pc.h"
#include "host/render/render_frame.h"
#include "host/sdl/audio_output.h"
#include "host/sdl/display.h"
#include "host/sdl/kept_call_file.h"
#include "host/sdl/key_map.h"
#include "host/sdl/mouse_input.h"
#include "host/sdl/screenshot.h"
#include "host/sdl/sdl_handles.h"
#include "host/sdl/x_error_guard.h"
#include "host/window/frame_pacer.h"
#include "host/window/idle_policy.h"

namespace riverlink::host::sdl {

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;
using device::Nanoseconds;
using host::window::IdlePolicy;

// With no desktop to show on, SDL falls back to drivers that draw nowhere; the program would run
// unseen. Those are for whoever asks for them by name.
void checkVisible() {
  // SDL gives null while no video driver is open, and a string_view must not be built from null.
  std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  bool invisible = driver == "offscreen" || driver == "dummy";
  if (invisible && !(asked && driver == asked)) {
    throw std::runtime_error(
        "cannot open a window: no display to show it on (is DISPLAY or WAYLAND_DISPLAY set?)");
  }
}

// The hints come before the subsystem starts because SDL reads some of them while it opens the
// video driver.
SdlSubsystem openVideo() {
  SDL_SetHint(SDL_HINT_APP_NAME, "Riverlink");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  // The window surface stays in memory the program draws into: SDL would otherwise put it on a
  // GPU texture, which loads GL (software GL, with a compiler inside, on a machine without a GPU
  // driver). A user's SDL_FRAMEBUFFER_ACCELERATION still wins over this.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // A drag that leaves the window must not take the desktop's mouse with it.
  SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
  guardAgainstLostWakeups();
  try {
    // The object is built directly in the caller's place, which is why a type that cannot be
    // copied can be returned.
    return SdlSubsystem(SDL_INIT_VIDEO);
  } catch (const std::runtime_error& failure) {
    throw std::runtime_error(std::string("cannot open a window: ") + failure.what());
  }
}

int windowScale(const SdlHostOptions& options) {
  // A scale the user gives is raised to at least 1 but has no upper limit here, unlike the default
  // one.
  if (options.scale) return std::max(1, *options.scale);
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
  return defaultScale(usable.w, usable.h);
}

Display openDisplay(const SdlHostOptions& options) {
  // The driver is known only once video is initialised; Impl declares video before display, so
  // that has happened by now.
  checkVisible();
  return Display(windowScale(options), options.fullscreen);
}

// Sound is optional: a null result means silence, and startTone() and stopTone() test for it.
std::unique_ptr<AudioOutput> openAudio(bool mute) {
  if (mute) return nullptr;
  try {
    return openAudioOutput();
  } catch (const std::runtime_error& failure) {
    std::cerr << "riverlink: no audio device (" << failure.what() << "); running silent\n";
    return nullptr;
  }
}

Uint32 registerWakeEvent() {
  Uint32 type = SDL_RegisterEvents(1);
  // SDL answers with -1 when it has no event numbers left; the first user event then serves
  // instead.
  return type == static_cast<Uint32>(-1) ? Uint32{SDL_USEREVENT} : type;
}

}  // namespace

struct SdlHost::Impl {
  explicit Impl(const SdlHostOptions& options)
      : video(openVideo()),
        display(openDisplay(options)),
        audio(openAudio(options.mute)),
        mouse(display),
        screenshotFolder(options.screenshotFolder),
        keptCallFile(options.keptCallFile),
        idlePolicy(options.idleSleep),
        onPresent(options.onPresent),
        wakeEvent(registerWakeEvent()),
        frames(display.refreshInterval()) {
    SDL_StartTextInput();
  }

  // What a batch of events brought.
  struct Pumped {
    bool input = false;  // something was delivered to the PC
    bool woken = false;
  };

  Nanoseconds sinceStart(SteadyClock::time_point t) const { return t - start; }

  void poll(bool idle);
  void waitUntil(std::optional<Nanoseconds> deadline);
  Pumped pump();
  Pumped sleep(Nanoseconds timeout);
  Nanoseconds nextTimer(Nanoseconds now) const;
  void presentIfDue(Nanoseconds now);
  void handle(const SDL_Event& event, Pumped& pumped);
  void handleWindow(const SDL_WindowEvent& event);
  bool handleKey(const SDL_KeyboardEvent& event);
  bool deliver(const std::string& keyText);
  void takeScreenshot();

  SdlLibrary library;
  SdlSubsystem video;
  Display display;
  std::unique_ptr<AudioOutput> audio;
  MouseInput mouse;
  std::filesystem::path screenshotFolder;
  std::filesystem::path keptCallFile;
  IdlePolicy idlePolicy;
  const std::function<void()> onPresent;
  const Uint32 wakeEvent;
  // True while a wake event is queued: wake() sets it and handle() clears it. Atomic so that
  // wake() may run on another thread than the event loop.
  std::atomic<bool> wakePending{false};
  // The zero point of the host's clock; the Nanoseconds values here count from it.
  const SteadyClock::time_point start = SteadyClock::now();

  device::Pc* pc = nullptr;
  bool closed = false;
  host::window::FramePacer frames;
  std::uint64_t versionAtPump = 0;
};

// Called by a running program, so it must usually return quickly. The idle policy first decides
// whether to look at events at all; after that a due frame is shown, and a sleep follows only if
// nothing arrived and the policy agrees.
void SdlHost::Impl::poll(bool idle) {
  const Nanoseconds now = sinceStart(SteadyClock::now());
  if (!idlePolicy.poll(now, idle)) return;
  Pumped pumped = pump();
  // A program that draws is busy, even when the calls it polls with find nothing new.
  if (pc && pc->screen.version() != versionAtPump) {
    versionAtPump = pc->screen.version();
    idlePolicy.activity();
  }
  presentIfDue(now);
  if (pumped.input || pumped.woken) return idlePolicy.activity();
  if (!idlePolicy.shouldSleep(now)) return;

  // The clock is read again because pumping and presenting took time, and a stale value would make
  // the sleep too long.
  pumped = sleep(nextTimer(sinceStart(SteadyClock::now())));
  const Nanoseconds after = sinceStart(SteadyClock::now());
  presentIfDue(after);
  idlePolicy.slept(after, pumped.input || pumped.woken);
}

// Blocks until input or a wake event arrives or the deadline passes; without a deadline only the
// first two end it, apart from the exception for a closed window.
void SdlHost::Impl::waitUntil(std::optional<Nanoseconds> deadline) {
  idlePolicy.activity();
  for (;;) {
    Pumped pumped = pump();
    if (pumped.input || pumped.woken) return;
    Nanoseconds now = sinceStart(SteadyClock::now());
    presentIfDue(now);
    if (deadline && now >= *deadline) return;
    Nanoseconds timeout = nextTimer(now);
    // With the deadline 30 ms away and a frame timer due in 16 ms, the sleep lasts about 16 ms;
    // the loop then shows the frame and sleeps again.
    if (deadline) timeout = std::min(timeout, *deadline - now);
    pumped = sleep(timeout);
    if (pumped.input || pumped.woken) {
      presentIfDue(sinceStart(SteadyClock::now()));
      return;
    }
  }
}

Nanoseconds SdlHost::Impl::nextTimer(Nanoseconds now) const {
  return host::window::sleepLength(now, frames.nextTimer(pc, now));
}

// Empties the queue without waiting. SDL_PeepEvents does not collect new events from the desktop
// itself, so SDL_PumpEvents has to run first.
SdlHost::Impl::Pumped SdlHost::Impl::pump() {
  Pumped pumped;
  SDL_PumpEvents();
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    handle(event, pumped);
  }
  // Thrown after the queue is empty, so events queued along with the close are still handled; the
  // exception leaves through poll() or waitUntil().
  if (closed) throw device::WindowClosed();
  if (pc) mouse.followMoveRequest(pc->pointer);
  return pumped;
}

SdlHost::Impl::Pumped SdlHost::Impl::sleep(Nanoseconds timeout) {
  SDL_Event event;
  if (SDL_WaitEventTimeout(&event, static_cast<int>(host::window::sleepMilliseconds(timeout))) ==
      0) {
    return pump();
  }
  Pumped pumped;
  handle(event, pumped);
  Pumped rest = pump();
  return {pumped.input || rest.input, pumped.woken || rest.woken};
}

void SdlHost::Impl::presentIfDue(Nanoseconds now) {
  if (!pc) return;
  const bool presented =
      frames.presentIfDue(*pc, now, [this](const host::render::IndexedFrame& frame) {
        display.showSystemCursor(host::window::systemCursorWanted(pc->screen));
        return display.show(frame);
      });
  if (presented && onPresent) onPresent();
}

void SdlHost::Impl::handle(const SDL_Event& event, Pumped& pumped) {
  switch (event.type) {
    case SDL_QUIT:
      closed = true;
      break;
    case SDL_WINDOWEVENT:
      handleWindow(event.window);
      break;
    case SDL_KEYDOWN:
      pumped.input |= handleKey(event.key);
      break;
    case SDL_TEXTINPUT:
      // One text event can carry several characters, and each becomes its own key.
      for (const auto& keyText : keyTextsOfTyped(event.text.text)) pumped.input |= deliver(keyText);
      break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (pc) pumped.input |= mouse.handle(event, pc->pointer);
      break;
    case SDL_RENDER_DEVICE_RESET:
    case SDL_RENDER_TARGETS_RESET:
      display.invalidate();
      frames.invalidate();
      break;
    default:
      // The number is assigned at run time, so it cannot be a case label.
      if (event.type == wakeEvent) {
        // Cleared as the event is taken, so a wake() from here on queues a new one instead of
        // being swallowed.
        wakePending = false;
        pumped.woken = true;
      }
      break;
  }
}

void SdlHost::Impl::handleWindow(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
      closed = true;
      break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
      // The window may have moved to a monitor with another refresh rate, and frames are paced by
      // it.
      frames.setRefreshInterval(display.refreshInterval());
      display.invalidate();
      frames.invalidate();
      break;
    // The window surface is made again at its new size on the next frame.
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESTORED:
      display.invalidate();
      frames.invalidate();
      break;
    default:
      break;
  }
}

// Alt+Enter and F12 belong to the window, not to the program.
bool SdlHost::Impl::handleKey(const SDL_KeyboardEvent& event) {
  const SDL_Keysym& key = event.keysym;
  bool enter = key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER;
  if (enter && (key.mod & KMOD_ALT)) {
    // Keyboard repeat is ignored, or holding the keys would flip the window back and forth; for
    // F12 below it would write file after file.
    if (!event.repeat) display.toggleFullscreen();
    return false;
  }
  if (key.sym == SDLK_F12) {
    if (!event.repeat) takeScreenshot();
    return false;
  }
  // Empty for ordinary characters, which arrive as text events instead; delivering them here too
  // would type them twice.
  auto keyText = keyTextOf(key.sym, key.mod);
  return keyText && deliver(*keyText);
}

bool SdlHost::Impl::deliver(const std::string& keyText) {
  if (!pc) return false;
  pc->keyboard.pushKey(keyText);
  return true;
}

void SdlHost::Impl::takeScreenshot() {
  if (!pc) return;
  std::vector<host::render::Pixel> pixels(host::render::kMaxFramePixels);
  auto frame = host::render::renderFrame(pc->screen, pixels, true);
  auto shot = saveScreenshot(screenshotFolder, pixels, frame.size, std::time(nullptr));
  if (shot.error.empty()) {
    std::cerr << "riverlink: screenshot " << shot.path.string() << "\n";
  } else {
    std::cerr << "riverlink: no screenshot: " << shot.error << "\n";
  }
}

SdlHost::SdlHost(const SdlHostOptions& options) : impl_(std::make_unique<Impl>(options)) {}

// A program that ends in order ends its modem's call with it, hung up: a note kept for a
// restart would bring back a call that is over. Only a program killed or crashed leaves it.
SdlHost::~SdlHost() {
  writeKeptCallFile(impl_->keptCallFile, {});
}

// Keeps just the address, so the PC must outlive the host's use of it.
void SdlHost::attach(device::Pc& pc) {
  impl_->pc = &pc;
  impl_->frames.invalidate();
}

// The same clock that poll() and waitUntil() read, so a deadline is this value plus a duration.
device::Nanoseconds SdlHost::now() {
  return impl_->sinceStart(SteadyClock::now());
}

void SdlHost::poll(bool idle) {
  impl_->poll(idle);
}

void SdlHost::waitUntil(std::optional<device::Nanoseconds> deadline) {
  impl_->waitUntil(deadline);
}

void SdlHost::wake() {
  // One wake event in the queue is enough, however many lines call.
  if (impl_->wakePending.exchange(true)) return;
  SDL_Event event{};
  event.type = impl_->wakeEvent;
  // If the event did not get into the queue, the flag must be taken back; left set, it would make
  // all later calls return early and a sleeping host would not be woken.
  if (SDL_PushEvent(&event) <= 0) impl_->wakePending = false;
}

void SdlHost::startTone(int hz, device::Nanoseconds length) {
  if (impl_->audio) impl_->audio->startTone(hz, length);
}

void SdlHost::stopTone() {
  if (impl_->audio) impl_->audio->stopTone();
}

void SdlHost::keepCall(const std::string& note) {
  writeKeptCallFile(impl_->keptCallFile, note);
}

std::string SdlHost::keptCall() {
  return readKeptCallFile(impl_->keptCallFile);
}

}  // namespace riverlink::host::sdl
