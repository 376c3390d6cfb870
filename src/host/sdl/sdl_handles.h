// Owners for the SDL objects the host holds, so each is released exactly once, in reverse order.
#pragma once

#include <SDL.h>

#include <memory>
#include <stdexcept>

namespace riverlink::host::sdl {

struct SdlDeleter {
  void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
  void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
  void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};

using WindowHandle = std::unique_ptr<SDL_Window, SdlDeleter>;
using RendererHandle = std::unique_ptr<SDL_Renderer, SdlDeleter>;
using TextureHandle = std::unique_ptr<SDL_Texture, SdlDeleter>;

// One initialised SDL subsystem; SDL counts them, so video and audio come and go independently.
class SdlSubsystem {
 public:
  // Throws std::runtime_error with SDL's reason.
  explicit SdlSubsystem(Uint32 flags) : flags_(flags) {
    if (SDL_InitSubSystem(flags) != 0) throw std::runtime_error(SDL_GetError());
  }
  ~SdlSubsystem() { SDL_QuitSubSystem(flags_); }
  SdlSubsystem(const SdlSubsystem&) = delete;
  SdlSubsystem& operator=(const SdlSubsystem&) = delete;

 private:
  Uint32 flags_;
};

// The library as a whole: SDL_Quit undoes what the subsystems leave behind (hints, threads).
class SdlLibrary {
 public:
  SdlLibrary() = default;
  ~SdlLibrary() { SDL_Quit(); }
  SdlLibrary(const SdlLibrary&) = delete;
  SdlLibrary& operator=(const SdlLibrary&) = delete;
};

}  // namespace riverlink::host::sdl
