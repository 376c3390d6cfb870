// A host name looked up with no thread and no waiting: c-ares, driven from the poll loop of the
// modem's network. Destroying the look-up abandons it at once, so a cancelled dial and the end
// of the program never wait for a name server, and nothing of it outlives its modem.
#pragma once

#include <poll.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct ares_channeldata;
struct ares_addrinfo;

namespace riverlink::line::virtual_modem::transport {

// Each address as its sockaddr bytes and its family.
using SocketAddresses = std::vector<std::pair<std::vector<char>, int>>;

class NameLookup {
 public:
  // `nameServers` ("address:port,...") are asked instead of the system's; empty for those.
  NameLookup(const std::string& host, int port, const std::string& nameServers);
  ~NameLookup();
  NameLookup(const NameLookup&) = delete;
  NameLookup& operator=(const NameLookup&) = delete;

  bool done() const { return done_; }
  // Why the look-up could not even start, for the user; empty otherwise.
  const std::string& failure() const { return failure_; }
  // What was found once done: empty for a name that does not exist or could not be looked up.
  SocketAddresses takeAddresses() { return std::exchange(addresses_, {}); }

  // Adds the sockets the look-up waits on to `fds`.
  void preparePoll(std::vector<pollfd>& fds) const;
  // Handles what poll() reported for one entry that preparePoll added.
  void service(const pollfd& fd);
  // Handles queries whose time ran out; called after every poll.
  void serviceTimeouts();
  // How long until serviceTimeouts has something to do.
  std::optional<std::chrono::milliseconds> timeLeft() const;

 private:
  static void found(void* self, int status, int timeouts, ares_addrinfo* result);

  ares_channeldata* channel_ = nullptr;
  bool done_ = false;
  std::string failure_;
  SocketAddresses addresses_;
};

}  // namespace riverlink::line::virtual_modem::transport
