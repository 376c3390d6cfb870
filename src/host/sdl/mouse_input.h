// The desktop's mouse as the PC's: its motion in screen pixels, its two buttons, and the moves
// the system asks for carried out on the real mouse, but only while the user is in our window.
// The mouse is never grabbed or pulled back.
#pragma once

#include <SDL.h>

#include <chrono>
#include <optional>
#include <utility>

#include "device/pointer.h"
#include "host/sdl/display.h"

namespace riverlink::host::sdl {

class MouseInput {
 public:
  explicit MouseInput(Display& display) : display_(display) {}

  // True when the event was the mouse's and the PC saw it.
  bool handle(const SDL_Event& event, device::Pointer& pointer);
  // After a batch of events, so the system's move comes after what the user did before it.
  void followMoveRequest(device::Pointer& pointer);

 private:
  struct Warp {
    std::pair<int, int> to;  // window coordinates
    std::chrono::steady_clock::time_point until;
  };

  bool moved(const SDL_MouseMotionEvent& motion, device::Pointer& pointer);
  bool pressed(const SDL_MouseButtonEvent& button, bool down, device::Pointer& pointer);

  Display& display_;
  bool left_ = false, right_ = false;
  std::optional<std::pair<int, int>> lastSeen_;  // window coordinates
  std::optional<Warp> warp_;
};

}  // namespace riverlink::host::sdl
