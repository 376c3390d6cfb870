#include "line/virtual_modem/transport/name_lookup.h"

#include <ares.h>
#include <sys/time.h>

namespace riverlink::line::virtual_modem::transport {

namespace {

// Once for the process, before the first channel; the library is never cleaned up, so a
// look-up may start on any modem at any time.
int initialiseLibrary() {
  static const int status = ::ares_library_init(ARES_LIB_INIT_ALL);
  return status;
}

}  // namespace

NameLookup::NameLookup(const std::string& host, int port, const std::string& nameServers) {
  int status = initialiseLibrary();
  if (status == ARES_SUCCESS) status = ::ares_init(&channel_);
  if (status == ARES_SUCCESS && !nameServers.empty()) {
    status = ::ares_set_servers_ports_csv(channel_, nameServers.c_str());
  }
  if (status != ARES_SUCCESS) {
    failure_ = std::string("cannot look up names: ") + ::ares_strerror(status);
    done_ = true;
    return;
  }
  ares_addrinfo_hints hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = ARES_AI_NUMERICSERV;
  // A name in the hosts file is found at once, within this call.
  ::ares_getaddrinfo(channel_, host.c_str(), std::to_string(port).c_str(), &hints, &found, this);
}

// The channel's end calls `found` for what is still open, with ARES_EDESTRUCTION.
NameLookup::~NameLookup() {
  if (channel_) ::ares_destroy(channel_);
}

void NameLookup::found(void* self, int status, int, ares_addrinfo* result) {
  auto& lookup = *static_cast<NameLookup*>(self);
  if (status == ARES_SUCCESS && result) {
    for (auto* node = result->nodes; node; node = node->ai_next) {
      auto* bytes = reinterpret_cast<const char*>(node->ai_addr);
      lookup.addresses_.emplace_back(std::vector<char>(bytes, bytes + node->ai_addrlen),
                                     node->ai_family);
    }
  }
  if (result) ::ares_freeaddrinfo(result);
  lookup.done_ = true;
}

void NameLookup::preparePoll(std::vector<pollfd>& fds) const {
  if (!channel_ || done_) return;
  ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
  int bits = ::ares_getsock(channel_, sockets, ARES_GETSOCK_MAXNUM);
  for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
    short events = 0;
    if (ARES_GETSOCK_READABLE(bits, i)) events |= POLLIN;
    if (ARES_GETSOCK_WRITABLE(bits, i)) events |= POLLOUT;
    if (events) fds.push_back({sockets[i], events, 0});
  }
}

void NameLookup::service(const pollfd& fd) {
  if (!channel_ || done_) return;
  bool readable = fd.revents & (POLLIN | POLLERR | POLLHUP);
  bool writable = fd.revents & (POLLOUT | POLLERR | POLLHUP);
  ::ares_process_fd(channel_, readable ? fd.fd : ARES_SOCKET_BAD,
                    writable ? fd.fd : ARES_SOCKET_BAD);
}

void NameLookup::serviceTimeouts() {
  if (channel_ && !done_) ::ares_process_fd(channel_, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
}

std::optional<std::chrono::milliseconds> NameLookup::timeLeft() const {
  if (!channel_ || done_) return std::nullopt;
  timeval left{};
  if (!::ares_timeout(channel_, nullptr, &left)) return std::nullopt;
  // Rounded up, so the time has surely run out when the poll loop comes back.
  return std::chrono::milliseconds(left.tv_sec * 1000 + (left.tv_usec + 999) / 1000);
}

}  // namespace riverlink::line::virtual_modem::transport
