// The real host: an SDL2 window showing the emulated screen, SDL audio for the speaker, and the
// keyboard and mouse of the desktop.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "device/host.h"

namespace riverlink::host::sdl {

struct SdlHostOptions {
  std::optional<int>
      scale;  // window scale of the 640 x 480 screen; unset: the largest that fits, at most 3
  bool fullscreen = false;
  bool mute = false;
  std::filesystem::path screenshotFolder;  // where F12 saves PNG screenshots
  // What a call that can come back keeps for a restart (see kept_call_file.h); empty: nothing.
  std::filesystem::path keptCallFile = {};
  // Off, a program that polls with nothing happening spins instead of sleeping: only for
  // measuring what the sleep saves.
  bool idleSleep = true;
  // Called after each frame reaches the window: for measuring how soon input shows.
  std::function<void()> onPresent = {};
};

class SdlHost : public device::Host {
 public:
  // Throws std::runtime_error with a message for the user when no window can be opened.
  explicit SdlHost(const SdlHostOptions& options);
  ~SdlHost() override;

  void attach(device::Pc& pc) override;
  device::Nanoseconds now() override;
  void poll(bool idle) override;
  void waitUntil(std::optional<device::Nanoseconds> deadline) override;
  void wake() override;
  void startTone(int hz, device::Nanoseconds length) override;
  void stopTone() override;
  void keepCall(const std::string& note) override;
  std::string keptCall() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace riverlink::host::sdl
