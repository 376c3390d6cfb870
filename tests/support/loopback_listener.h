// The far side of a call that a test stands in for: a TCP listener on loopback at a port the
// system chooses (so no other program can hold it), and loopback's address for a socket.
#pragma once

#include <netinet/in.h>

#include <chrono>

#include "os/unique_fd.h"

namespace riverlink::testing {

// 127.0.0.1 at `port` (0: one the system chooses when bound).
sockaddr_in loopbackAddress(int port);

// A TCP socket whose reads give up after ten seconds, so that no test hangs for ever on a peer
// that fell silent.
os::UniqueFd patientSocket();

// Connects `socket` to 127.0.0.1 at `port`: 0 when connected, else the error.
int connectToLoopback(int socket, int port);

class LoopbackListener {
 public:
  // Throws std::runtime_error when it cannot listen.
  LoopbackListener();

  int port() const { return port_; }
  int fd() const { return socket_.get(); }
  // The next caller, waited for at most `limit`; empty when none came. Reads on the connection
  // give up after ten seconds, as a patient socket's do.
  os::UniqueFd accept(std::chrono::milliseconds limit = std::chrono::seconds(10));

 private:
  os::UniqueFd socket_;
  int port_ = 0;
};

}  // namespace riverlink::testing
