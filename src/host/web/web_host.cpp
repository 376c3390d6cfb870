// The browser host: turns the emulated screen into canvas frames, the browser's keys, mouse and
// touches into the PC's input, and decides when the program may sleep and for how long.
#include "host/web/web_host.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "device/pc.h"
#include "host/render/render_frame.h"
#include "host/web/browser.h"
#include "host/web/finger_aim.h"
#include "host/web/finger_carry.h"
#include "host/web/key_map.h"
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

// The canvas wants bytes red, green, blue, alpha in memory: on wasm's little-endian words that
// is 0xAABBGGRR.
std::uint32_t canvasWord(device::Rgb6 c) {
  auto pixel = host::render::pixelOf(c);
  return 0xFF000000u | std::uint32_t{host::render::blue(pixel)} << 16 |
         std::uint32_t{host::render::green(pixel)} << 8 | host::render::red(pixel);
}

}  // namespace

struct WebHost::Impl {
  Impl();
  ~Impl();

  void poll(bool idle);
  void waitUntil(std::optional<Nanoseconds> deadline);
  // Lets the browser run for up to `timeout` (0: only its pending events); true when input or
  // a wake came.
  bool sleep(Nanoseconds timeout);
  Nanoseconds nextTimer(Nanoseconds now) const;
  void presentIfDue(Nanoseconds now);
  void present(const host::render::IndexedFrame& frame);
  void takeScreenshot();
  void deliver(const std::string& keyText);
  device::Pointer* pointer() { return pc ? &pc->pointer : nullptr; }
  void moveTo(double cssX, double cssY);
  // A touch screen offers the digits while a menu (the text screens) or a prompt waits.
  void showDigits(bool shown) {
    if (shown == digitsShown) return;
    digitsShown = shown;
    rl_key_wait(shown);
  }
  // Where the system waits for a key with no pointer to work (the opening pictures, the
  // title), a tap of the finger is that key; in a line being typed it would be a character.
  void tapAsKey() {
    if (digitsShown && !lineReading && pc && !pc->pointer.visible()) deliver(" ");
  }
  // A press on the game board lands on the piece nearest the finger, if one is that close.
  void aimFinger() {
    if (!pc || !pc->pointer.visible()) return;
    auto [x, y] = pc->pointer.position();
    if (auto aim = aimAtPiece(pc->screen, x, y)) pc->pointer.mouseMoved(aim->first, aim->second);
  }

  // What the finger's press found: the pointer's shape then, and where it pressed.
  void fingerPressed() {
    pressShape = pc->pointer.shape();
    pressAt = pc->pointer.position();
    carried.reset();
  }
  void showCarry();
  void hideCarry() {
    carried.reset();
    if (!carryShown) return;
    carryShown = false;
    rl_carry_hide();
  }

  static EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* event, void* self);
  static EM_BOOL onMouse(int type, const EmscriptenMouseEvent* event, void* self);
  static EM_BOOL onTouch(int type, const EmscriptenTouchEvent* event, void* self);

  device::Pc* pc = nullptr;
  const Nanoseconds start = browserNow();
  host::window::FramePacer frames{kRefreshInterval};
  std::vector<std::uint8_t> shownIndices = std::vector<std::uint8_t>(host::render::kMaxFramePixels);
  std::vector<std::uint32_t> rgba = std::vector<std::uint32_t>(host::render::kMaxFramePixels);
  host::render::FrameSize shownSize;
  std::array<std::uint32_t, 256> shownTable{};
  bool cursorShown = true;
  bool digitsShown = false;
  bool lineReading = false;

  bool input = false;  // an event reached the PC since the last look
  Nanoseconds lastYield = start;
  host::window::IdlePolicy idlePolicy{true, kBusyYield};
  std::uint64_t versionAtPoll = 0;

  bool left = false, right = false;
  std::optional<long> touch;                       // the finger that works the mouse
  std::deque<bool> fingerButtons;                  // its presses and lifts, still to reach the PC
  std::optional<device::PointerShape> pressShape;  // the pointer's shape at the finger's press
  std::pair<int, int> pressAt;
  std::optional<CarriedPiece> carried;  // the piece the finger carries, once the game took it
  bool carryShown = false;
  std::pair<int, int> carryShownAt{-1, -1};
  std::uint64_t carryShownVersion = 0;
  std::vector<std::uint32_t> loupeRgba = std::vector<std::uint32_t>(kLoupeSpan * kLoupeSpan);
};

WebHost::Impl::Impl() {
  const char* canvas = "#canvas";
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, onKey);
  emscripten_set_mousedown_callback(canvas, this, true, onMouse);
  emscripten_set_mousemove_callback(canvas, this, true, onMouse);
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, onMouse);
  emscripten_set_touchstart_callback(canvas, this, true, onTouch);
  emscripten_set_touchmove_callback(canvas, this, true, onTouch);
  emscripten_set_touchend_callback(canvas, this, true, onTouch);
  emscripten_set_touchcancel_callback(canvas, this, true, onTouch);
}

WebHost::Impl::~Impl() {
  emscripten_html5_remove_all_event_listeners();
}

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
  // A finger's press or lift reaches the PC one program turn after the one before it, so the
  // program sees the pointer arrive before the press, as a mouse brings it there first.
  if (!fingerButtons.empty() && pc) {
    left = fingerButtons.front();
    fingerButtons.pop_front();
    if (left) fingerPressed();
    pc->pointer.buttonsChanged(left, right);
    input = false;
    lastYield = browserNow() - start;
    return true;
  }
  int woken =
      rl_wait(static_cast<int>(host::window::sleepMilliseconds(timeout, kPageLongestSleep)));
  lastYield = browserNow() - start;
  bool came = input || woken;
  input = false;
  return came;
}

void WebHost::Impl::poll(bool idle) {
  const Nanoseconds t = browserNow() - start;
  showDigits(pc && pc->screen.mode() == device::ScreenMode::text80x25);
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
  showDigits(!deadline || (pc && pc->screen.mode() == device::ScreenMode::text80x25));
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
  frames.presentIfDue(*pc, now, [this](const host::render::IndexedFrame& frame) {
    bool cursor = host::window::systemCursorWanted(pc->screen);
    if (cursor != cursorShown) {
      rl_show_cursor(cursor);
      cursorShown = cursor;
    }
    present(frame);
    showCarry();
    return true;
  });
}

// The game shows it took the finger's piece by changing its pointer's shape; from then until the
// finger lifts, each frame that moves the pointer or changes the board moves the loupe too.
void WebHost::Impl::showCarry() {
  const auto& pointer = pc->pointer;
  const bool carrying = touch && pressShape && pointer.visible() &&
                        pc->screen.mode() == device::ScreenMode::colour640x480 &&
                        !sameShape(pointer.shape(), *pressShape);
  if (!carrying) return hideCarry();
  if (!carried) carried.emplace(pc->screen, pressAt.first, pressAt.second);
  auto at = pointer.position();
  if (carryShown && at == carryShownAt && pc->screen.version() == carryShownVersion) return;
  Loupe loupe = carried->loupeAt(pc->screen, at.first, at.second);
  auto palette = pc->screen.palette();
  for (std::size_t i = 0; i < loupe.pixels.size(); ++i) {
    auto index = loupe.pixels[i];
    loupeRgba[i] = canvasWord(index < palette.size() ? palette[index] : device::Rgb6{});
  }
  rl_carry_show(reinterpret_cast<const std::uint8_t*>(loupeRgba.data()), kLoupeSpan, loupe.left,
                loupe.top, loupe.landing.first, loupe.landing.second, at.first, at.second);
  carryShown = true;
  carryShownAt = at;
  carryShownVersion = pc->screen.version();
}

// Only the rows that differ from what the canvas shows are converted and put.
void WebHost::Impl::present(const host::render::IndexedFrame& frame) {
  const int width = frame.size.width, height = frame.size.height;
  if (width <= 0 || height <= 0 || height > host::render::kMaxFrameHeight) return;
  std::array<std::uint32_t, 256> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = canvasWord(frame.colours[i]);
  const bool whole = frame.size != shownSize || table != shownTable;
  const auto rowBytes = static_cast<std::size_t>(width);
  int first = height, last = -1;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = frame.rows[static_cast<std::size_t>(y)];
    std::uint8_t* old = &shownIndices[static_cast<std::size_t>(y) * rowBytes];
    if (!whole && std::memcmp(row, old, rowBytes) == 0) continue;
    std::memcpy(old, row, rowBytes);
    std::uint32_t* out = &rgba[static_cast<std::size_t>(y) * rowBytes];
    for (std::size_t x = 0; x < rowBytes; ++x) out[x] = table[row[x]];
    first = std::min(first, y);
    last = y;
  }
  shownSize = frame.size;
  shownTable = table;
  if (last < first) return;
  rl_present(reinterpret_cast<const std::uint8_t*>(rgba.data()), width, height, first,
             last - first + 1);
}

void WebHost::Impl::takeScreenshot() {
  if (!pc) return;
  std::vector<host::render::Pixel> pixels(host::render::kMaxFramePixels);
  auto frame = host::render::renderFrame(pc->screen, pixels, true);
  std::vector<std::uint32_t> out(pixels.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto p = pixels[i];
    out[i] = 0xFF000000u | std::uint32_t{host::render::blue(p)} << 16 |
             std::uint32_t{host::render::green(p)} << 8 | host::render::red(p);
  }
  rl_download_png(reinterpret_cast<const std::uint8_t*>(out.data()), frame.size.width,
                  frame.size.height);
}

void WebHost::Impl::deliver(const std::string& keyText) {
  if (!pc) return;
  pc->keyboard.pushKey(keyText);
  input = true;
  rl_wake();
}

// A point on the canvas in CSS pixels, as a pixel of the 640 x 480 screen, whatever mode it
// shows: the mouse speaks in those pixels.
void WebHost::Impl::moveTo(double cssX, double cssY) {
  if (!pc) return;
  double width = 0, height = 0;
  rl_canvas_size(&width, &height);
  if (width <= 0 || height <= 0) return;
  int x = static_cast<int>(std::floor((cssX + 0.5) * host::render::kMaxFrameWidth / width));
  int y = static_cast<int>(std::floor((cssY + 0.5) * host::render::kMaxFrameHeight / height));
  pc->pointer.mouseMoved(x, y);
  input = true;
  rl_wake();
}

// Alt+Enter and F12 belong to the page, not to the program.
EM_BOOL WebHost::Impl::onKey(int, const EmscriptenKeyboardEvent* event, void* self) {
  auto& host = *static_cast<Impl*>(self);
  std::string_view key = event->key;
  if (key == "Enter" && event->altKey) {
    if (!event->repeat) rl_toggle_fullscreen();
    return EM_TRUE;
  }
  if (key == "F12") {
    if (!event->repeat) host.takeScreenshot();
    return EM_TRUE;
  }
  auto keyText = keyTextOfBrowserKey(
      key, {.ctrl = event->ctrlKey != 0, .alt = event->altKey != 0, .meta = event->metaKey != 0});
  if (!keyText) return EM_FALSE;
  host.deliver(*keyText);
  return EM_TRUE;
}

EM_BOOL WebHost::Impl::onMouse(int type, const EmscriptenMouseEvent* event, void* self) {
  auto& host = *static_cast<Impl*>(self);
  if (!host.pc) return EM_FALSE;
  if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
    host.moveTo(static_cast<double>(event->targetX), static_cast<double>(event->targetY));
    return EM_TRUE;
  }
  const bool down = type == EMSCRIPTEN_EVENT_MOUSEDOWN;
  if (down) host.moveTo(static_cast<double>(event->targetX), static_cast<double>(event->targetY));
  if (event->button == 0) {
    host.left = down;
  } else if (event->button == 2) {
    host.right = down;
  } else {
    return EM_FALSE;
  }
  host.pc->pointer.buttonsChanged(host.left, host.right);
  host.input = true;
  rl_wake();
  return down ? EM_TRUE : EM_FALSE;  // a release elsewhere on the page stays the page's
}

// One finger works the mouse: where it touches the pointer goes, pressed, and where it lifts
// the button comes up; a tap is a click.
EM_BOOL WebHost::Impl::onTouch(int type, const EmscriptenTouchEvent* event, void* self) {
  auto& host = *static_cast<Impl*>(self);
  if (!host.pc) return EM_FALSE;
  const int count = std::clamp(event->numTouches, 0, 32);
  for (int i = 0; i < count; ++i) {
    const EmscriptenTouchPoint& point = event->touches[i];
    if (!point.isChanged) continue;
    const auto x = static_cast<double>(point.targetX), y = static_cast<double>(point.targetY);
    if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
      if (host.touch) continue;
      host.touch = point.identifier;
      host.pressShape.reset();  // until its press reaches the program
      host.moveTo(x, y);
      host.aimFinger();
      host.fingerButtons.push_back(true);
    } else if (host.touch != point.identifier) {
      continue;
    } else if (type == EMSCRIPTEN_EVENT_TOUCHMOVE) {
      host.moveTo(x, y);
    } else {
      host.touch.reset();
      host.hideCarry();  // at once: the lift may reach the program only a turn later
      host.fingerButtons.push_back(false);
      if (type == EMSCRIPTEN_EVENT_TOUCHEND) host.tapAsKey();
      rl_wake();
    }
  }
  return EM_TRUE;
}

WebHost::WebHost() : impl_(std::make_unique<Impl>()) {}

WebHost::~WebHost() = default;

void WebHost::attach(device::Pc& pc) {
  impl_->pc = &pc;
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

// A touch screen shows a text field for its on-screen keyboard while a line is typed.
void WebHost::lineInput(bool reading) {
  impl_->lineReading = reading;
  rl_line_input(reading);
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
