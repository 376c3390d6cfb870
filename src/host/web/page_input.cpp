// The page's key, mouse and touch events, turned into the PC's keys and pointer moves and
// buttons; each wakes the sleeping program.
#include "host/web/page_input.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "host/render/render_frame.h"
#include "host/web/browser.h"
#include "host/web/canvas_frames.h"
#include "host/web/finger_aim.h"
#include "host/web/key_map.h"

namespace riverlink::host::web {

PageInput::PageInput() {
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

PageInput::~PageInput() {
  emscripten_html5_remove_all_event_listeners();
}

bool PageInput::takeInput() {
  bool came = input_;
  input_ = false;
  return came;
}

bool PageInput::deliverFingerButton() {
  if (fingerButtons_.empty() || !pc_) return false;
  left_ = fingerButtons_.front();
  fingerButtons_.pop_front();
  if (left_) loupe_.pressed(pc_->pointer);
  pc_->pointer.buttonsChanged(left_, right_);
  input_ = false;
  return true;
}

void PageInput::showDigits(bool shown) {
  if (shown == digitsShown_) return;
  digitsShown_ = shown;
  rl_key_wait(shown);
}

void PageInput::lineInput(bool reading) {
  lineReading_ = reading;
  rl_line_input(reading);
}

void PageInput::framePresented() {
  if (pc_) loupe_.update(*pc_, touch_.has_value());
}

void PageInput::deliver(const std::string& keyText) {
  if (!pc_) return;
  pc_->keyboard.pushKey(keyText);
  input_ = true;
  rl_wake();
}

// A point on the canvas in CSS pixels, as a pixel of the 640 x 480 screen, whatever mode it
// shows: the mouse speaks in those pixels.
void PageInput::moveTo(double cssX, double cssY) {
  if (!pc_) return;
  double width = 0, height = 0;
  rl_canvas_size(&width, &height);
  if (width <= 0 || height <= 0) return;
  int x = static_cast<int>(std::floor((cssX + 0.5) * render::kMaxFrameWidth / width));
  int y = static_cast<int>(std::floor((cssY + 0.5) * render::kMaxFrameHeight / height));
  pc_->pointer.mouseMoved(x, y);
  input_ = true;
  rl_wake();
}

// Where the system waits for a key with no pointer to work (the opening pictures, the title), a
// tap of the finger is that key; in a line being typed it would be a character.
void PageInput::tapAsKey() {
  if (digitsShown_ && !lineReading_ && pc_ && !pc_->pointer.visible()) deliver(" ");
}

// A press on the game board lands on the piece nearest the finger, if one is that close.
void PageInput::aimFinger() {
  if (!pc_ || !pc_->pointer.visible()) return;
  auto [x, y] = pc_->pointer.position();
  if (auto aim = aimAtPiece(pc_->screen, x, y)) pc_->pointer.mouseMoved(aim->first, aim->second);
}

// Alt+Enter and F12 belong to the page, not to the program.
EM_BOOL PageInput::onKey(int, const EmscriptenKeyboardEvent* event, void* self) {
  auto& input = *static_cast<PageInput*>(self);
  std::string_view key = event->key;
  if (key == "Enter" && event->altKey) {
    if (!event->repeat) rl_toggle_fullscreen();
    return EM_TRUE;
  }
  if (key == "F12") {
    if (!event->repeat && input.pc_) downloadScreenshot(input.pc_->screen);
    return EM_TRUE;
  }
  auto keyText = keyTextOfBrowserKey(
      key, {.ctrl = event->ctrlKey != 0, .alt = event->altKey != 0, .meta = event->metaKey != 0});
  if (!keyText) return EM_FALSE;
  input.deliver(*keyText);
  return EM_TRUE;
}

EM_BOOL PageInput::onMouse(int type, const EmscriptenMouseEvent* event, void* self) {
  auto& input = *static_cast<PageInput*>(self);
  if (!input.pc_) return EM_FALSE;
  if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
    input.moveTo(static_cast<double>(event->targetX), static_cast<double>(event->targetY));
    return EM_TRUE;
  }
  const bool down = type == EMSCRIPTEN_EVENT_MOUSEDOWN;
  if (down) input.moveTo(static_cast<double>(event->targetX), static_cast<double>(event->targetY));
  if (event->button == 0) {
    input.left_ = down;
  } else if (event->button == 2) {
    input.right_ = down;
  } else {
    return EM_FALSE;
  }
  input.pc_->pointer.buttonsChanged(input.left_, input.right_);
  input.input_ = true;
  rl_wake();
  return down ? EM_TRUE : EM_FALSE;  // a release elsewhere on the page stays the page's
}

// One finger works the mouse: where it touches the pointer goes, pressed, and where it lifts
// the button comes up; a tap is a click.
EM_BOOL PageInput::onTouch(int type, const EmscriptenTouchEvent* event, void* self) {
  auto& input = *static_cast<PageInput*>(self);
  if (!input.pc_) return EM_FALSE;
  const int count = std::clamp(event->numTouches, 0, 32);
  for (int i = 0; i < count; ++i) {
    const EmscriptenTouchPoint& point = event->touches[i];
    if (!point.isChanged) continue;
    const auto x = static_cast<double>(point.targetX), y = static_cast<double>(point.targetY);
    if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
      if (input.touch_) continue;
      input.touch_ = point.identifier;
      input.loupe_.touched();  // until its press reaches the program
      input.moveTo(x, y);
      input.aimFinger();
      input.fingerButtons_.push_back(true);
    } else if (input.touch_ != point.identifier) {
      continue;
    } else if (type == EMSCRIPTEN_EVENT_TOUCHMOVE) {
      input.moveTo(x, y);
    } else {
      input.touch_.reset();
      input.loupe_.hide();  // at once: the lift may reach the program only a turn later
      input.fingerButtons_.push_back(false);
      if (type == EMSCRIPTEN_EVENT_TOUCHEND) input.tapAsKey();
      rl_wake();
    }
  }
  return EM_TRUE;
}

}  // namespace riverlink::host::web
