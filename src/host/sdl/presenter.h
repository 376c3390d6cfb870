// How a frame reaches the window. By default straight into the window's own surface, which
// needs no GL at all; through an SDL renderer when the user names one with SDL_RENDER_DRIVER,
// or when the desktop offers no 32-bit window surface.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <span>
#include <utility>

#include "host/render/render_frame.h"

namespace riverlink::host::sdl {

class Presenter {
 public:
  virtual ~Presenter() = default;

  // Shows the frame in the window's 4:3 area; false when it could not reach the window.
  virtual bool show(const host::render::IndexedFrame& frame) = 0;
  // The window's size in output pixels (more than window coordinates on a dense display).
  virtual std::pair<int, int> outputSize() const = 0;
  // The window lost what it showed, or the renderer its textures: the next frame redoes all.
  virtual void invalidate() = 0;
};

// Nothing when the window has no surface of 32-bit pixels to draw into.
std::unique_ptr<Presenter> openSurfacePresenter(SDL_Window* window);
// Nothing when SDL cannot make such a renderer; `flags` as for SDL_CreateRenderer.
std::unique_ptr<Presenter> openRendererPresenter(SDL_Window* window, Uint32 flags);

}  // namespace riverlink::host::sdl
