// Frames drawn straight into the window surface: the desktop gets the changed rows, and no
// renderer (and so no GL library) is ever loaded.
#include <SDL.h>

#include <vector>

#include "host/render/pixel.h"
#include "host/sdl/presenter.h"
#include "host/sdl/surface_conversion.h"

namespace riverlink::host::sdl {

namespace {

bool bytesAreChannels(const SDL_PixelFormat& format) {
  auto whole = [](Uint8 loss, Uint8 shift) { return loss == 0 && shift % 8 == 0; };
  return whole(format.Rloss, format.Rshift) && whole(format.Gloss, format.Gshift) &&
         whole(format.Bloss, format.Bshift);
}

class SurfacePresenter : public Presenter {
 public:
  explicit SurfacePresenter(SDL_Window* window) : window_(window) {}

  bool show(const host::render::IndexedFrame& frame) override;
  std::pair<int, int> outputSize() const override {
    int width = 0, height = 0;
    SDL_GetWindowSizeInPixels(window_, &width, &height);
    return {width, height};
  }
  void invalidate() override { conversion_.invalidate(); }

 private:
  SDL_Window* window_;
  SurfaceConversion conversion_;
  std::vector<SDL_Rect> rects_;
};

// SDL_GetWindowSurface hands back the same surface until the window's size changes; a new
// one shows nothing yet, which the conversion notices by its address and size.
bool SurfacePresenter::show(const host::render::IndexedFrame& frame) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface || surface->format->BytesPerPixel != 4) return false;
  SurfaceTable table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    const auto& c = frame.colours[i];
    table[i] = SDL_MapRGB(surface->format, host::render::eightBit(c.r), host::render::eightBit(c.g),
                          host::render::eightBit(c.b));
  }
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  const SurfaceTarget target{static_cast<std::uint32_t*>(surface->pixels),
                             surface->pitch / 4,
                             surface->w,
                             surface->h,
                             SDL_MapRGB(surface->format, 0, 0, 0),
                             bytesAreChannels(*surface->format)};
  const Converted converted = conversion_.convert(frame, table, target);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);

  int result = 0;
  if (converted.whole) {
    result = SDL_UpdateWindowSurface(window_);
  } else if (!converted.bands.empty()) {
    rects_.clear();
    for (const auto& band : converted.bands) {
      rects_.push_back({converted.area.x, band.y, converted.area.width, band.height});
    }
    result = SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
  }
  if (result == 0) return true;
  conversion_.invalidate();  // shown in part or not at all: all again next time
  return false;
}

}  // namespace

std::unique_ptr<Presenter> openSurfacePresenter(SDL_Window* window) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface || surface->format->BytesPerPixel != 4) return nullptr;
  return std::make_unique<SurfacePresenter>(window);
}

}  // namespace riverlink::host::sdl
