#include "host/sdl/audio_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <span>

namespace riverlink::host::sdl {

namespace {

constexpr int kSampleRate = 48000;

// The sound libraries behind SDL print their own complaints (a missing card, no sound server)
// straight to stderr; the host's one warning line says all the user needs.
class QuietStderr {
 public:
  QuietStderr() : saved_(dup(STDERR_FILENO)) {
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_;
};
constexpr Uint16 kBufferSamples = 512;  // about 11 ms: a tone starts without a noticeable lag

// Opens the default output for mono float samples; SDL converts if the device wants other ones.
SDL_AudioDeviceID openDevice(void* owner, SDL_AudioCallback callback) {
  SDL_AudioSpec wanted{};
  wanted.freq = kSampleRate;
  wanted.format = AUDIO_F32SYS;
  wanted.channels = 1;
  wanted.samples = kBufferSamples;
  wanted.callback = callback;
  wanted.userdata = owner;
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
  if (device == 0) throw std::runtime_error(SDL_GetError());
  return device;
}

}  // namespace

std::unique_ptr<AudioOutput> openAudioOutput() {
  QuietStderr quiet;
  return std::make_unique<AudioOutput>();
}

AudioOutput::AudioOutput() : device_(openDevice(this, &AudioOutput::fill)), synth_(kSampleRate) {
  SDL_PauseAudioDevice(device_, 0);
}

AudioOutput::~AudioOutput() {
  SDL_CloseAudioDevice(device_);
}

void SDLCALL AudioOutput::fill(void* self, Uint8* stream, int bytes) {
  // SDL holds the device lock while it asks for samples.
  auto* output = static_cast<AudioOutput*>(self);
  std::span samples(reinterpret_cast<float*>(stream),
                    static_cast<std::size_t>(bytes) / sizeof(float));
  output->synth_.render(samples);
}

void AudioOutput::startTone(int hz, device::Nanoseconds length) {
  SDL_LockAudioDevice(device_);
  synth_.start(hz, length);
  SDL_UnlockAudioDevice(device_);
}

void AudioOutput::stopTone() {
  SDL_LockAudioDevice(device_);
  synth_.stop();
  SDL_UnlockAudioDevice(device_);
}

}  // namespace riverlink::host::sdl
