#include "host/sdl/display.h"

#include <chrono>
#include <cmath>
#include <string_view>

namespace riverlink::host::sdl {

namespace {

constexpr int kDefaultRefreshHz = 60;

[[noreturn]] void cannotOpen() {
  throw std::runtime_error(std::string("cannot open a window: ") + SDL_GetError());
}

// The renderer the user names in SDL's own variable, if any.
std::string_view chosenRenderer() {
  const char* driver = SDL_getenv("SDL_RENDER_DRIVER");
  return driver ? driver : "";
}

// A renderer only when the user names one: the default path needs no GL library at all. A
// desktop without a 32-bit window surface still gets SDL's software renderer, which converts.
std::unique_ptr<Presenter> openPresenter(SDL_Window* window) {
  if (chosenRenderer().empty()) {
    if (auto surface = openSurfacePresenter(window)) return surface;
    if (auto software = openRendererPresenter(window, SDL_RENDERER_SOFTWARE)) return software;
  }
  return openRendererPresenter(window, 0);
}

}  // namespace

Display::Display(int scale, bool fullscreen) {
  Uint32 flags = SDL_WINDOW_SHOWN | (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  // A GL renderer needs a GL window; made as one at once, SDL need not make it again.
  if (chosenRenderer().starts_with("opengl")) flags |= SDL_WINDOW_OPENGL;
  window_.reset(SDL_CreateWindow("Riverlink", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 host::render::kMaxFrameWidth * scale,
                                 host::render::kMaxFrameHeight * scale, flags));
  if (!window_) cannotOpen();
  presenter_ = openPresenter(window_.get());
  if (!presenter_) cannotOpen();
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

Area Display::area() const {
  auto [width, height] = presenter_->outputSize();
  return screenArea(width, height);
}

std::pair<double, double> Display::density() const {
  int windowWidth = 0, windowHeight = 0;
  SDL_GetWindowSize(window_.get(), &windowWidth, &windowHeight);
  auto [outputWidth, outputHeight] = presenter_->outputSize();
  if (windowWidth <= 0 || windowHeight <= 0 || outputWidth <= 0 || outputHeight <= 0) {
    return {1.0, 1.0};
  }
  return {static_cast<double>(outputWidth) / windowWidth,
          static_cast<double>(outputHeight) / windowHeight};
}

// A window coordinate names a whole window pixel; its centre decides which screen pixel it is.
ScreenPixel Display::screenPixelAt(int windowX, int windowY) const {
  auto [across, down] = density();
  return host::sdl::screenPixelAt(area(), {(windowX + 0.5) * across, (windowY + 0.5) * down});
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

}  // namespace riverlink::host::sdl
