// The listening socket of the answer port: one IPv6 socket that takes IPv4 callers too (IPv4
// alone where the host has no IPv6), and the callers it has accepted, with their addresses.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "line/virtual_modem/peer_address.h"
#include "os/unique_fd.h"

namespace riverlink::line::virtual_modem {

class AnswerPort {
 public:
  // Opens the port; why not, for the user, when it cannot be had.
  std::optional<std::string> open(int port);
  void close() { socket_.reset(); }
  bool isOpen() const { return static_cast<bool>(socket_); }
  int fd() const { return socket_.get(); }
  std::optional<int> port() const;

  struct Accepted {
    UniqueFd socket;
    PeerAddress from;
  };
  // Up to `most` of the callers waiting in the backlog.
  std::vector<Accepted> accept(std::size_t most);

 private:
  UniqueFd socket_;
};

}  // namespace riverlink::line::virtual_modem
