#include "host/sdl/display.h"

#include <chrono>
#include <cmath>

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

Area Display::area() const {
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_.get(), &width, &height);
  return screenArea(width, height);
}

std::pair<double, double> Display::density() const {
  int windowWidth = 0, windowHeight = 0, outputWidth = 0, outputHeight = 0;
  SDL_GetWindowSize(window_.get(), &windowWidth, &windowHeight);
  SDL_GetRendererOutputSize(renderer_.get(), &outputWidth, &outputHeight);
  if (windowWidth <= 0 || windowHeight <= 0 || outputWidth <= 0 || outputHeight <= 0) {
    return {1.0, 1.0};
  }
  return {static_cast<double>(outputWidth) / windowWidth,
          static_cast<double>(outputHeight) / windowHeight};
}

// A window coordinate names a whole window pixel; its centre decides which screen pixel it is.
ScreenPixel Display::screenPixelAt(int windowX, int windowY) const {
  auto [across, down] = density();
  return sdl::screenPixelAt(area(), {(windowX + 0.5) * across, (windowY + 0.5) * down});
}

std::pair<int, int> Display::windowPointOf(ScreenPixel pixel) const {
  auto [across, down] = density();
  OutputPoint point = outputPointOf(area(), pixel);
  return {static_cast<int>(std::floor(point.x / across)),
          static_cast<int>(std::floor(point.y / down))};
}

bool Display::hasUser() const {
  const Uint32 both = SDL_WINDOW_MOUSE_FOCUS | SDL_WINDOW_INPUT_FOCUS;
  return (SDL_GetWindowFlags(window_.get()) & both) == both;
}

void Display::warpMouse(int windowX, int windowY) {
  SDL_WarpMouseInWindow(window_.get(), windowX, windowY);
}

void Display::showSystemCursor(bool shown) {
  if (shown == systemCursorShown_) return;
  SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
  systemCursorShown_ = shown;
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
