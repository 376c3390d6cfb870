// The dialling side of the modem's network: a number's address looked up (in the poll loop, so
// nothing waits for a name server) and each of its addresses tried in turn until one connects.
// Its outcome is a connected socket or why there is none; what the connection then becomes is
// the transport's business.
#pragma once

#include <poll.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hayes/hayes_interpreter.h"
#include "line/virtual_modem/transport/name_lookup.h"
#include "os/unique_fd.h"

namespace riverlink::line::virtual_modem::transport {

// Sets up a socket for a call: moves go at once, a far side that vanished is noticed.
void configureCall(int fd);
// Keeps what the network holds for the game small (the line is slow).
void limitReceiveBuffer(int fd);

class TcpDialler {
 public:
  TcpDialler(std::string nameServers, std::function<void(const std::string&)> log)
      : nameServers_(std::move(nameServers)), log_(std::move(log)) {}

  void dial(const std::string& host, int port);
  // Abandons the dial at once, look-up and connect alike.
  void cancel();

  struct Outcome {
    os::UniqueFd socket;  // connected; none on failure
    hayes::DialFailure failure = hayes::DialFailure::noAnswer;
    bool triedIpv4 = false, triedIpv6 = false;  // the address families tried
  };
  // How the dial ended, once it has.
  std::optional<Outcome> takeOutcome() { return std::exchange(outcome_, std::nullopt); }

  void preparePoll(std::vector<pollfd>& fds);
  // Handles what poll() reported for the entries preparePoll added.
  void servicePoll(std::span<const pollfd> fds);
  std::optional<std::chrono::milliseconds> timeLeft() const;

 private:
  void lookedUp();
  void startConnect();
  void finishConnect();

  std::string nameServers_;
  std::function<void(const std::string&)> log_;
  std::unique_ptr<NameLookup> lookup_;
  SocketAddresses addresses_;
  std::size_t nextAddress_ = 0;
  int lastConnectError_ = 0;  // why the last address tried did not connect
  bool triedIpv4_ = false, triedIpv6_ = false;
  os::UniqueFd connecting_;
  std::optional<Outcome> outcome_;
  // Where this dial's entries begin in the poll list, and how many there are.
  std::size_t firstFd_ = 0, fdCount_ = 0;
  bool watchingConnect_ = false;
};

}  // namespace riverlink::line::virtual_modem::transport
