// Frames drawn through an SDL renderer, for users who choose one: the frame goes up as a
// texture and the renderer scales it into the 4:3 area, sharp-stretched where the scale is not
// a whole number.
#include <SDL.h>

#include <vector>

#include "host/sdl/presenter.h"
#include "host/sdl/screen_area.h"
#include "host/sdl/sdl_handles.h"

namespace riverlink::host::sdl {

namespace {

// Both textures share the 32-bit ARGB layout, so the copy from one to the other converts nothing.
// An empty handle comes back when SDL refuses the texture, and callers test for that.
TextureHandle makeTexture(SDL_Renderer* renderer, int access, host::render::FrameSize size,
                          SDL_ScaleMode scaling) {
  TextureHandle texture(
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, access, size.width, size.height));
  if (texture) SDL_SetTextureScaleMode(texture.get(), scaling);
  return texture;
}

// Draws each frame in one or two steps: the pixels go into a texture of the frame's own size, and
// where the scale is uneven that texture is first enlarged into a second one, which is then
// smoothly fitted to the area. Both textures are kept between frames and remade only on a size
// change or after invalidate().
class RendererPresenter : public Presenter {
 public:
  explicit RendererPresenter(RendererHandle renderer) : renderer_(std::move(renderer)) {}

  bool show(const host::render::IndexedFrame& frame) override;
  std::pair<int, int> outputSize() const override {
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &width, &height);
    return {width, height};
  }
  void invalidate() override {
    // Emptying the handles is enough: the next show() finds them empty and makes new textures,
    // whatever sizes are remembered.
    frame_.reset();
    sharp_.reset();
  }

 private:
  SDL_Texture* frameTexture(host::render::FrameSize size);
  SDL_Texture* sharpTexture(host::render::FrameSize size);

  // Declared before the textures, so it is destroyed after them: a texture must not outlive the
  // renderer it belongs to.
  RendererHandle renderer_;
  TextureHandle frame_;
  host::render::FrameSize frameSize_;
  TextureHandle sharp_;
  host::render::FrameSize sharpSize_;
  std::vector<host::render::Pixel> pixels_;
};

SDL_Texture* RendererPresenter::frameTexture(host::render::FrameSize size) {
  // The handle is tested as well as the size, because the size is recorded even when creation
  // failed; the next frame then tries again.
  if (!frame_ || frameSize_ != size) {
    frame_ = makeTexture(renderer_.get(), SDL_TEXTUREACCESS_STREAMING, size, SDL_ScaleModeNearest);
    frameSize_ = size;
  }
  return frame_.get();
}

SDL_Texture* RendererPresenter::sharpTexture(host::render::FrameSize size) {
  // A null result here is no failure of the frame: show() then stretches the plain texture
  // instead.
  if (!SDL_RenderTargetSupported(renderer_.get())) return nullptr;
  if (!sharp_ || sharpSize_ != size) {
    sharp_ = makeTexture(renderer_.get(), SDL_TEXTUREACCESS_TARGET, size, SDL_ScaleModeLinear);
    sharpSize_ = size;
  }
  return sharp_.get();
}

bool RendererPresenter::show(const host::render::IndexedFrame& frame) {
  SDL_Renderer* renderer = renderer_.get();
  const auto [outputWidth, outputHeight] = outputSize();
  const Area area = screenArea(outputWidth, outputHeight);
  const SDL_Rect target{area.x, area.y, area.width, area.height};

  const host::render::FrameSize size = frame.size;
  SDL_Texture* texture = frameTexture(size);
  if (!texture) return false;
  pixels_.resize(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height));
  host::render::lookUpColours(frame, pixels_);
  SDL_UpdateTexture(texture, nullptr, pixels_.data(),
                    size.width * static_cast<int>(sizeof(host::render::Pixel)));

  SDL_Texture* shown = texture;
  // In a 1280 x 960 area a 640 x 480 frame fits exactly twice each way, but for 640 x 400 the
  // height leaves 960 % 400 = 160, so it takes the extra step.
  bool wholeScale = area.width % size.width == 0 && area.height % size.height == 0;
  if (!wholeScale) {
    if (SDL_Texture* sharp = sharpTexture(sharpSize(size, area))) {
      SDL_SetRenderTarget(renderer, sharp);
      SDL_RenderCopy(renderer, texture, nullptr, nullptr);
      // Back to the window before the clear and the present, which would otherwise draw into the
      // texture.
      SDL_SetRenderTarget(renderer, nullptr);
      shown = sharp;
    }
  }
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
  // Blackens the whole output, including the bars the 4:3 area leaves free.
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, shown, nullptr, &target);
  SDL_RenderPresent(renderer);
  return true;
}

}  // namespace

// No vsync: the host paces its frames itself and must never block in a present.
std::unique_ptr<Presenter> openRendererPresenter(SDL_Window* window, Uint32 flags) {
  RendererHandle renderer(SDL_CreateRenderer(window, -1, flags));
  if (!renderer) return nullptr;
  return std::make_unique<RendererPresenter>(std::move(renderer));
}

}  // namespace riverlink::host::sdl
