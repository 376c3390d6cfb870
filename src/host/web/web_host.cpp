// The browser host: when the program sleeps and for how long, and when the canvas gets a
// frame. The drawing (canvas_frames.h) and the input (page_input.h) have files of their own.
#include "host/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <array>

#include "device/pc.h"
#include "host/web/browser.h"
#include "host/web/canvas_frames.h"
#include "host/web/page_input.h"
#include "host/window/frame_pacer.h"
#include "host/window/idle_policy.h"

namespace riverlink::host::web {

namespace {

using namespace std::chrono_literals;
using device::Nanoseconds;

// A program that keeps busy still lets the browser run its events and show frames this often.
constexpr Nanoseconds kBusyYield = 8ms;
// A wake costs the page's whole stack brought back by Asyncify and a turn of the game's loop, so
// a program at rest looks again only once a second (a quarter of a second cost the tab as much
// as the rest of the browser at rest); input and sockets wake it at once.
constexpr Nanoseconds kPageLongestSleep = 1000ms;
// A browser shows a frame at most once per display refresh, whatever its rate.
constexpr Nanoseconds kRefreshInterval = 16'666'667ns;

Nanoseconds browserNow() {
  return Nanoseconds(static_cast<long long>(emscripten_get_now() * 1e6));
}

}  // namespace

struct WebHost::Impl {
  void poll(bool idle);
  void waitUntil(std::optional<Nanoseconds> deadline);
  // Lets the browser run for up to `timeout` (0: only its pending events); true when input or
  // a wake came.
  bool sleep(Nanoseconds timeout);
  Nanoseconds nextTimer(Nanoseconds now) const;
  void presentIfDue(Nanoseconds now);

  device::Pc* pc = nullptr;
  const Nanoseconds start = browserNow();
  window::FramePacer frames{kRefreshInterval};
  CanvasFrames canvas;
  PageInput input;

  Nanoseconds lastYield = start;
  window::IdlePolicy idlePolicy{true, kBusyYield};
  std::uint64_t versionAtPoll = 0;
};

// A wait knows its own deadline, so only the frames need timers: a held-back frame, the
// next blink turn. A loop that polls with nothing happening (the game screen, the menu) is
// woken by input and sockets, and otherwise looks again only now and then: the system watches
// the clock only through its waits, so waking it at every tick would cost the tab's CPU and
// change nothing that shows.
Nanoseconds WebHost::Impl::nextTimer(Nanoseconds now) const {
  Nanoseconds timeout = kPageLongestSleep;
  if (auto frame = frames.nextTimer(pc, now)) timeout = std::min(timeout, *frame);
  return timeout;
}

bool WebHost::Impl::sleep(Nanoseconds timeout) {
  if (input.deliverFingerButton()) {
    lastYield = browserNow() - start;
    return true;
  }
  int woken = rl_wait(static_cast<int>(window::sleepMilliseconds(timeout, kPageLongestSleep)));
  lastYield = browserNow() - start;
  return input.takeInput() || woken;
}

void WebHost::Impl::poll(bool idle) {
  const Nanoseconds t = browserNow() - start;
  input.showDigits(pc && pc->screen.mode() == device::ScreenMode::text80x25);
  // A program that draws is busy, even when the calls it polls with find nothing new.
  if (pc && pc->screen.version() != versionAtPoll) {
    versionAtPoll = pc->screen.version();
    idle = false;
  }
  if (!idlePolicy.poll(t, idle)) return;
  presentIfDue(t);
  // A busy program only lets the browser run its pending events.
  bool came = sleep(idlePolicy.shouldSleep(t) ? nextTimer(t) : 0ns);
  presentIfDue(lastYield);
  idlePolicy.slept(lastYield, came);
}

void WebHost::Impl::waitUntil(std::optional<Nanoseconds> deadline) {
  idlePolicy.activity();
  input.showDigits(!deadline || (pc && pc->screen.mode() == device::ScreenMode::text80x25));
  for (;;) {
    Nanoseconds now = browserNow() - start;
    presentIfDue(now);
    if (deadline && now >= *deadline) return;
    Nanoseconds timeout = nextTimer(now);
    if (deadline) timeout = std::min(timeout, *deadline - now);
    if (sleep(timeout)) {
      presentIfDue(lastYield);
      return;
    }
  }
}

void WebHost::Impl::presentIfDue(Nanoseconds now) {
  if (!pc) return;
  frames.presentIfDue(*pc, now, [this](const render::IndexedFrame& frame) {
    canvas.showCursor(window::systemCursorWanted(pc->screen));
    canvas.present(frame);
    input.framePresented();
    return true;
  });
}

WebHost::WebHost() : impl_(std::make_unique<Impl>()) {}

WebHost::~WebHost() = default;

void WebHost::attach(device::Pc& pc) {
  impl_->pc = &pc;
  impl_->input.attach(pc);
  impl_->frames.invalidate();
}

device::Nanoseconds WebHost::now() {
  return browserNow() - impl_->start;
}

void WebHost::poll(bool idle) {
  impl_->poll(idle);
}

void WebHost::waitUntil(std::optional<device::Nanoseconds> deadline) {
  impl_->waitUntil(deadline);
}

void WebHost::wake() {
  rl_wake();
}

void WebHost::startTone(int hz, device::Nanoseconds length) {
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(length).count();
  rl_tone(hz, static_cast<int>(std::clamp<long long>(ms, 1, 60'000)));
}

void WebHost::stopTone() {
  rl_tone_stop();
}

void WebHost::lineInput(bool reading) {
  impl_->input.lineInput(reading);
}

void WebHost::keepCall(const std::string& note) {
  rl_keep_call(note.c_str());
}

std::string WebHost::keptCall() {
  std::array<char, 1024> note{};  // the longest note kept; anything longer is none
  rl_kept_call(note.data(), note.size());
  return note.data();
}

}  // namespace riverlink::host::web
