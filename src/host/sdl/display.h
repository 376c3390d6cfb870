// The window and what it shows: a frame of the emulated screen in the 4:3 area, the 640 x 480
// mode pixel-exact at a whole-number scale, the other modes sharp-stretched into the same area
// (their seams blended). How the frame gets there is the presenter's business.
#pragma once

#include <memory>
#include <utility>

#include "device/host.h"
#include "host/render/render_frame.h"
#include "host/sdl/presenter.h"
#include "host/sdl/screen_area.h"
#include "host/sdl/sdl_handles.h"

namespace riverlink::host::sdl {

class Display {
 public:
  // Throws std::runtime_error("cannot open a window: ...").
  Display(int scale, bool fullscreen);

  // False when the frame could not reach the window; the next one should try again.
  bool show(const host::render::IndexedFrame& frame) { return presenter_->show(frame); }
  void toggleFullscreen();
  // The window lost what it showed (exposed, resized) or the renderer its textures: the next
  // frame is drawn whole.
  void invalidate() { presenter_->invalidate(); }
  device::Nanoseconds refreshInterval() const;
  Uint32 windowId() const { return SDL_GetWindowID(window_.get()); }

  // The mouse in window coordinates against the pixels of the 640 x 480 screen, both ways, at
  // whatever size and density the window has now.
  ScreenPixel screenPixelAt(int windowX, int windowY) const;
  std::pair<int, int> windowPointOf(ScreenPixel pixel) const;
  // The mouse is over the window and the window has the keyboard: the user is working with us.
  bool hasUser() const;
  void warpMouse(int windowX, int windowY);
  // The desktop's own cursor over the window, hidden where the emulated pointer is drawn.
  void showSystemCursor(bool shown);

 private:
  Area area() const;
  // Output pixels per window coordinate, across and down.
  std::pair<double, double> density() const;

  WindowHandle window_;
  std::unique_ptr<Presenter> presenter_;
  bool systemCursorShown_ = true;
};

}  // namespace riverlink::host::sdl
