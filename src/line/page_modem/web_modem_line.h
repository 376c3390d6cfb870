// The built-in modem in the browser: the same Hayes interpreter as on the desktop, with the
// page's WebSocket as its network, all on the game's thread. Every look the game takes at the
// line runs the modem: the host's waits let the socket's events in, and wake the game for them.
#pragma once

#include <memory>
#include <string>

#include "device/serial_line.h"
#include "hayes/hayes_interpreter.h"
#include "line/page_modem/websocket_transport.h"

namespace riverlink::line::page_modem {

class WebModemLine : public device::SerialLine, public device::CallLine {
 public:
  static constexpr std::size_t kQueueLimit = 4096;

  WebModemLine();

  std::optional<std::string> open() override;
  void close() override;
  std::size_t receive(std::span<std::uint8_t> buffer) override;
  std::size_t transmit(std::span<const std::uint8_t> bytes) override;
  bool transmitDone() override { return true; }
  bool clearToSend() override;
  bool carrierDetect() override;
  device::LineFault takeFault() override { return device::LineFault::none; }
  // The browser wakes the host itself when a socket has news.
  void setWakeup(std::function<void()>) override {}
  device::CallLine* callLine() override { return this; }
  std::vector<std::string> statusRows() override;
  // A call that comes back after a drop, as on the desktop's modem; and the call of a page
  // reloaded in it, dialled again at once.
  bool callResumable() override { return interpreter_.callResumable(); }
  std::uint32_t callReturns() override { return interpreter_.callReturns(); }
  void takeReturn(std::uint32_t returns) override;
  void setBoardDigest(std::optional<std::uint64_t> digest) override {
    transport_.setBoardDigest(digest);
  }
  std::optional<std::uint64_t> farBoardDigest() override { return transport_.farBoardDigest(); }
  std::string callAddress() override;
  bool comeBack(const std::string& address) override;

 private:
  void service();

  std::string pageHost_;
  std::string pageCode_;  // the call code of the wait that served the page, from its link
  line::page_modem::WebSocketTransport transport_;
  hayes::HayesInterpreter interpreter_;
  std::string toPort_;
  bool open_ = false;
};

}  // namespace riverlink::line::page_modem
