// The speaker on the desktop's sound output. The audio thread and the game thread share only the
// tone synthesiser's few numbers, under SDL's device lock.
#pragma once

#include <memory>

#include "device/host.h"
#include "host/sdl/sdl_handles.h"
#include "host/sdl/tone_synth.h"

namespace riverlink::host::sdl {

class AudioOutput {
 public:
  // Throws std::runtime_error with SDL's reason when no output device opens.
  AudioOutput();
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  void startTone(int hz, device::Nanoseconds length);
  void stopTone();

 private:
  static void SDLCALL fill(void* self, Uint8* stream, int bytes);

  SdlSubsystem audio_{SDL_INIT_AUDIO};
  SDL_AudioDeviceID device_ = 0;
  ToneSynth synth_;
};

// An AudioOutput, with the sound libraries kept from printing while they look for a device.
std::unique_ptr<AudioOutput> openAudioOutput();

}  // namespace riverlink::host::sdl
