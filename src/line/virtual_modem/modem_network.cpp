/*
 * Sends a dialled number either to TCP or to a computer call on this machine. A local call waits
 * in dialling_, moves to call_ once its line is ready, and passes to ending_ when hung up, where
 * it stays until it reports itself finished. preparePoll and servicePoll work as a pair on the
 * same descriptor list, because the first stores the index the second reads.
 */
#include "line/virtual_modem/modem_network.h"

#include "hayes/dial_number.h"

namespace riverlink::line::virtual_modem {

// The base class is built first, so it gets a copy of log, and only log_ may move from it.
ModemNetwork::ModemNetwork(std::shared_ptr<const hayes::LocalAnswerer> computer,
                           ModemNotice& notice, std::function<void(const std::string&)> log,
                           web::PageFiles pages)
    : transport::TcpTransport(log, {}, std::move(pages)),
      computer_(std::move(computer)),
      notice_(notice),
      log_(std::move(log)) {}

ModemNetwork::~ModemNetwork() = default;

void ModemNetwork::dial(const std::string& host, int port) {
  cancelDial();
  notice_.set({});  // what the last call to the computer came to is old news now
  std::erase_if(ending_, [](const auto& call) { return call->finished(); });
  auto level = hayes::engineNumberLevel(host);
  // A local number counts as one only on the default port; with another port the same host goes to
  // TCP.
  if (!level || port != hayes::kDefaultDialPort) return transport::TcpTransport::dial(host, port);
  dialling_ = std::make_unique<EngineCall>(computer_, *level);
}

void ModemNetwork::cancelDial() {
  if (dialling_) {
    dialling_->hangUp();
    ending_.push_back(std::move(dialling_));
  }
  transport::TcpTransport::cancelDial();
}

void ModemNetwork::hangUp() {
  transport::TcpTransport::hangUp();
  endLocalCall();
}

void ModemNetwork::endLocalCall() {
  if (!call_) return;
  call_->hangUp();
  ending_.push_back(std::move(call_));
}

void ModemNetwork::preparePoll(std::vector<pollfd>& fds, CallInterest interest) {
  transport::TcpTransport::preparePoll(fds, interest);
  // Taken after TCP has added its own descriptors, so this is the index the local one gets.
  localFd_ = fds.size();
  watchingLocal_ = dialling_ != nullptr;
  if (watchingLocal_) fds.push_back({dialling_->readyFd(), POLLIN, 0});
}

void ModemNetwork::servicePoll(std::span<const pollfd> fds, hayes::Millis now, std::size_t room,
                               std::string& received) {
  transport::TcpTransport::servicePoll(fds, now, room, received);
  // A call broken at the far side (the adapter ended) is ended here too.
  if (call_ && call_->finished()) endLocalCall();
  std::erase_if(ending_, [](const auto& call) { return call->finished(); });
  // The index holds only if preparePoll added a descriptor this round, and the dial may have been
  // cancelled since.
  if (!watchingLocal_ || !dialling_ || localFd_ >= fds.size() ||
      !(fds[localFd_].revents & POLLIN)) {
    return;
  }
  auto line = dialling_->takeLine();
  if (!line) {
    std::string reason = dialling_->failure();
    if (reason.empty()) return;  // woken before the adapter was done
    std::string text = computer_ ? computer_->missingNotice(reason) : reason;
    notice_.set(text);
    if (log_) log_(text);
    cancelDial();
    failDial();
    return;
  }
  call_ = std::move(dialling_);
  connectLocal(std::move(*line));
}

}  // namespace riverlink::line::virtual_modem
