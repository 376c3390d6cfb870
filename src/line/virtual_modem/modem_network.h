// The built-in modem's network: TCP for every number but the computer's local ones (ENGINE,
// ENGINE1 to ENGINE8), which the local answerer the program plugged in answers on this machine.
// Once answered, a local call is carried exactly like a TCP call.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "line/virtual_modem/engine_call.h"
#include "line/virtual_modem/transport/tcp_transport.h"

namespace riverlink::line::virtual_modem {

// What the modem can tell the player about its last local call, for the menu's prompt rows.
class ModemNotice {
 public:
  void set(std::string text) {
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
  }
  std::string get() const {
    std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

class ModemNetwork : public transport::TcpTransport {
 public:
  // `computer` answers the local numbers; none: they find no computer.
  ModemNetwork(std::shared_ptr<const hayes::LocalAnswerer> computer, ModemNotice& notice,
               std::function<void(const std::string&)> log = {}, web::PageFiles pages = {});
  ~ModemNetwork() override;

  void dial(const std::string& host, int port) override;
  void cancelDial() override;
  void hangUp() override;

  // TCP's descriptors and the local call's, in that order.
  void preparePoll(std::vector<pollfd>& fds, CallInterest interest);
  void servicePoll(std::span<const pollfd> fds, hayes::Millis now, std::size_t room,
                   std::string& received);

 private:
  void endLocalCall();

  std::shared_ptr<const hayes::LocalAnswerer> computer_;
  ModemNotice& notice_;
  std::function<void(const std::string&)> log_;
  std::unique_ptr<EngineCall> dialling_;             // started, not yet answered
  std::unique_ptr<EngineCall> call_;                 // answered
  std::vector<std::unique_ptr<EngineCall>> ending_;  // hung up, their adapters still stopping
  std::size_t localFd_ = 0;
  bool watchingLocal_ = false;
};

}  // namespace riverlink::line::virtual_modem
