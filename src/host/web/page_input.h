// The browser's keys, mouse and touches as the PC's keyboard and pointer. One finger works the
// mouse: its presses reach the program a turn apart, and a piece it carries shows in a loupe.
#pragma once

#include <emscripten/html5.h>

#include <deque>
#include <optional>
#include <string>

#include "device/pc.h"
#include "host/web/carry_loupe.h"

namespace riverlink::host::web {

class PageInput {
 public:
  // Listens to the page's events from now until the end.
  PageInput();
  ~PageInput();
  PageInput(const PageInput&) = delete;
  PageInput& operator=(const PageInput&) = delete;

  void attach(device::Pc& pc) { pc_ = &pc; }
  // Whether an event reached the PC since the last look.
  bool takeInput();
  // A finger's press or lift reaches the PC one program turn after the one before it, so the
  // program sees the pointer arrive before the press, as a mouse brings it there first. Hands
  // the PC the next one; false when none waits.
  bool deliverFingerButton();
  // A touch screen offers the digits while a menu (the text screens) or a prompt waits.
  void showDigits(bool shown);
  // A touch screen shows a text field for its on-screen keyboard while a line is typed.
  void lineInput(bool reading);
  // After each frame on the canvas: the loupe follows the piece a finger carries.
  void framePresented();

 private:
  void deliver(const std::string& keyText);
  void moveTo(double cssX, double cssY);
  void tapAsKey();
  void aimFinger();

  static EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* event, void* self);
  static EM_BOOL onMouse(int type, const EmscriptenMouseEvent* event, void* self);
  static EM_BOOL onTouch(int type, const EmscriptenTouchEvent* event, void* self);

  device::Pc* pc_ = nullptr;
  bool input_ = false;  // an event reached the PC since the last look
  bool digitsShown_ = false;
  bool lineReading_ = false;
  bool left_ = false, right_ = false;
  std::optional<long> touch_;       // the finger that works the mouse
  std::deque<bool> fingerButtons_;  // its presses and lifts, still to reach the PC
  CarryLoupe loupe_;
};

}  // namespace riverlink::host::web
