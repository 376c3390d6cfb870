#include "host/sdl/display.h"

#include <chrono>

namespace riverlink::sdl {

namespace {

constexpr int kDefaultRefreshHz = 60;

[[noreturn]] void cannotOpen() {
  throw std::runtime_error(std::string("cannot open a window: ") + SDL_GetError());
}

TextureHandle makeTexture(SDL_Renderer* renderer, int access, render::FrameSize size,
                          SDL_ScaleMode scaling) {
  TextureHandle texture(
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, access, size.width, size.height));
  if (texture) SDL_SetTextureScaleMode(texture.get(), scaling);
  return texture;
}

SDL_Rect rectOf(const Area& area) {
  return {area.x, area.y, area.width, area.height};
}

}  // namespace

Display::Display(int scale, bool fullscreen) {
  Uint32 flags = SDL_WINDOW_SHOWN | (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  window_.reset(SDL_CreateWindow("Riverlink", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 render::kMaxFrameWidth * scale, render::kMaxFrameHeight * scale,
                                 flags));
  if (!window_) cannotOpen();
  // No vsync: the host paces its frames itself and must never block in a present.
  renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
  if (!renderer_) cannotOpen();
}

device::Nanoseconds Display::refreshInterval() const {
  SDL_DisplayMode mode{};
  int display = SDL_GetWindowDisplayIndex(window_.get());
  int hz = display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0
               ? mode.refresh_rate
               : kDefaultRefreshHz;
  return std::chrono::nanoseconds(std::chrono::seconds(1)) / hz;
}

void Display::toggleFullscreen() {
  bool full = SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void Display::forgetTextures() {
  frame_.reset();
  sharp_.reset();
}

SDL_Texture* Display::frameTexture(render::FrameSize size) {
  if (!frame_ || frameSize_ != size) {
    frame_ = makeTexture(renderer_.get(), SDL_TEXTUREACCESS_STREAMING, size, SDL_ScaleModeNearest);
    frameSize_ = size;
  }
  return frame_.get();
}

SDL_Texture* Display::sharpTexture(render::FrameSize size) {
  if (!SDL_RenderTargetSupported(renderer_.get())) return nullptr;
  if (!sharp_ || sharpSize_ != size) {
    sharp_ = makeTexture(renderer_.get(), SDL_TEXTUREACCESS_TARGET, size, SDL_ScaleModeLinear);
    sharpSize_ = size;
  }
  return sharp_.get();
}

void Display::show(std::span<const render::Pixel> pixels, render::FrameSize size) {
  SDL_Renderer* renderer = renderer_.get();
  int outputWidth = 0, outputHeight = 0;
  SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight);
  const Area area = screenArea(outputWidth, outputHeight);
  const SDL_Rect target = rectOf(area);

  SDL_Texture* frame = frameTexture(size);
  if (!frame) return;  // nothing to show it with; the next frame tries again
  SDL_UpdateTexture(frame, nullptr, pixels.data(),
                    size.width * static_cast<int>(sizeof(render::Pixel)));

  SDL_Texture* shown = frame;
  bool wholeScale = area.width % size.width == 0 && area.height % size.height == 0;
  if (!wholeScale) {
    if (SDL_Texture* sharp = sharpTexture(sharpSize(size, area))) {
      SDL_SetRenderTarget(renderer, sharp);
      SDL_RenderCopy(renderer, frame, nullptr, nullptr);
      SDL_SetRenderTarget(renderer, nullptr);
      shown = sharp;
    }
  }
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, shown, nullptr, &target);
  SDL_RenderPresent(renderer);
}

}  // namespace riverlink::sdl
