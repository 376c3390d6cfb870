#include "host/sdl/mouse_input.h"

namespace riverlink::host::sdl {

namespace {

// The warp's own motion event normally follows at once; should it never come, the user's
// mouse is not ignored for longer than this.
constexpr auto kWarpSettle = std::chrono::milliseconds(250);

}  // namespace

bool MouseInput::handle(const SDL_Event& event, device::Pointer& pointer) {
  switch (event.type) {
    case SDL_MOUSEMOTION:
      return moved(event.motion, pointer);
    case SDL_MOUSEBUTTONDOWN:
      return pressed(event.button, true, pointer);
    case SDL_MOUSEBUTTONUP:
      return pressed(event.button, false, pointer);
    default:
      return false;
  }
}

// Motion queued before a warp is older than the system's move and would undo it; the warp's
// own event says where the mouse is now, which the system already knows.
bool MouseInput::moved(const SDL_MouseMotionEvent& motion, device::Pointer& pointer) {
  const std::pair at{motion.x, motion.y};
  lastSeen_ = at;
  if (warp_) {
    bool arrived = at == warp_->to;
    if (arrived || std::chrono::steady_clock::now() >= warp_->until) warp_.reset();
    if (arrived || warp_) return false;
  }
  auto pixel = display_.screenPixelAt(motion.x, motion.y);
  pointer.mouseMoved(pixel.x, pixel.y);
  return true;
}

bool MouseInput::pressed(const SDL_MouseButtonEvent& button, bool down, device::Pointer& pointer) {
  if (button.button == SDL_BUTTON_LEFT) {
    left_ = down;
  } else if (button.button == SDL_BUTTON_RIGHT) {
    right_ = down;
  } else {
    return false;
  }
  pointer.buttonsChanged(left_, right_);
  return true;
}

void MouseInput::followMoveRequest(device::Pointer& pointer) {
  auto request = pointer.takeMoveRequest();
  if (!request || !display_.hasUser()) return;
  auto to = display_.windowPointOf({request->first, request->second});
  if (lastSeen_ == to) return;  // already there: a warp would bring no event to wait for
  display_.warpMouse(to.first, to.second);
  lastSeen_ = to;
  warp_ = Warp{to, std::chrono::steady_clock::now() + kWarpSettle};
}

}  // namespace riverlink::host::sdl
