// The window and what it shows: a frame of the emulated screen in the 4:3 area, the 640 x 480
// mode pixel-exact at a whole-number scale, the other modes sharp-stretched into the same area.
#pragma once

#include <span>

#include "device/host.h"
#include "host/render/render_frame.h"
#include "host/sdl/screen_area.h"
#include "host/sdl/sdl_handles.h"

namespace riverlink::sdl {

class Display {
 public:
  // Throws std::runtime_error("cannot open a window: ...").
  Display(int scale, bool fullscreen);

  void show(std::span<const render::Pixel> pixels, render::FrameSize size);
  void toggleFullscreen();
  // After the renderer lost its textures; they are made again on the next frame.
  void forgetTextures();
  device::Nanoseconds refreshInterval() const;
  Uint32 windowId() const { return SDL_GetWindowID(window_.get()); }

 private:
  SDL_Texture* frameTexture(render::FrameSize size);
  SDL_Texture* sharpTexture(render::FrameSize size);

  WindowHandle window_;
  RendererHandle renderer_;
  TextureHandle frame_;
  render::FrameSize frameSize_;
  TextureHandle sharp_;
  render::FrameSize sharpSize_;
};

}  // namespace riverlink::sdl
