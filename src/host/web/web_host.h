// The browser host: the emulated screen in the page's canvas, WebAudio for the speaker, and the
// keyboard, mouse and touch screen of the browser. The program sleeps through Asyncify until an
// input event, a socket's news or the next timer; the browser runs its events meanwhile.
#pragma once

#include <memory>

#include "device/host.h"

namespace riverlink::host::web {

class WebHost : public device::Host {
 public:
  WebHost();
  ~WebHost() override;

  void attach(device::Pc& pc) override;
  device::Nanoseconds now() override;
  void poll(bool idle) override;
  void waitUntil(std::optional<device::Nanoseconds> deadline) override;
  void wake() override;
  void startTone(int hz, device::Nanoseconds length) override;
  void stopTone() override;
  void lineInput(bool reading) override;
  // In the tab's session storage: a reload of the tab finds it, another tab does not.
  void keepCall(const std::string& note) override;
  std::string keptCall() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace riverlink::host::web
