// The answer port on loopback, driven as the modem's worker drives it, with a page folder of
// its own, and callers that connect from any of loopback's addresses.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "line/modem_test_support.h"
#include "line/virtual_modem/transport/tcp_transport.h"
#include "line/virtual_modem/web/page_folder.h"
#include "line/virtual_modem/web/websocket_frames.h"
#include "support/loopback_listener.h"

namespace riverlink::testing {

// A page folder of the test's own, removed with it.
struct PageFolder {
  std::filesystem::path path;
  PageFolder() {
    char name[] = "/tmp/riverlink-page-XXXXXX";
    path = ::mkdtemp(name);
    write("index.html", "<html>the page</html>");
    write("index.html.gz", "packed page");
    write("riverlink.js", "run();");
  }
  ~PageFolder() { std::filesystem::remove_all(path); }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(path / name, std::ios::binary) << bytes;
  }
};

// A connection to the answer port from `from`, one of loopback's many addresses, so that
// callers from different addresses can be told apart.
inline os::UniqueFd connectTo(int port, const char* from = "127.0.0.1") {
  os::UniqueFd socket = patientSocket();
  sockaddr_in source{};
  source.sin_family = AF_INET;
  ::inet_pton(AF_INET, from, &source.sin_addr);
  if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
    ADD_FAILURE() << "cannot bind to " << from;
  }
  if (connectToLoopback(socket.get(), port) != 0) ADD_FAILURE() << "cannot connect";
  return socket;
}

inline void sendAll(int fd, std::string_view bytes) {
  ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(bytes.size()));
}

// The transport's poll loop on a thread of its own, as the modem's worker runs it.
struct Driver {
  PageFolder page;
  line::virtual_modem::transport::TcpTransport transport{
      {}, {}, line::virtual_modem::web::pageFolder(page.path)};
  int port = 0;
  std::string received;
  hayes::Millis now{0};

  Driver() {
    EXPECT_EQ(transport.listen(0), std::nullopt);  // a port the system chooses
    port = transport.listeningPort().value_or(0);
  }
  line::virtual_modem::transport::TcpTransport::CallInterest interest =
      line::virtual_modem::transport::TcpTransport::CallInterest::read;
  void pollOnce() {
    std::vector<pollfd> fds;
    transport.preparePoll(fds, interest);
    ::poll(fds.data(), fds.size(), 20);
    transport.servicePoll(fds, now, 1 << 16, received);
  }
  // Polls until `done`, for at most a few seconds.
  bool pollUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 250 && !done(); ++i) pollOnce();
    return done();
  }
  std::vector<hayes::TransportEvent> events;
  bool hasEvent(hayes::TransportEvent::Kind kind) {
    auto more = transport.takeEvents();
    events.insert(events.end(), more.begin(), more.end());
    return std::any_of(events.begin(), events.end(),
                       [&](const hayes::TransportEvent& e) { return e.kind == kind; });
  }
  // Polls while the far side reads what comes until its end.
  std::string readToEnd(int fd) {
    std::string bytes;
    char chunk[4096];
    for (int i = 0; i < 500; ++i) {
      pollOnce();
      ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n == 0) return bytes;
      if (n > 0) bytes.append(chunk, n);
    }
    ADD_FAILURE() << "the connection did not end";
    return bytes;
  }
  // Answers the first caller, a page, and reads the handshake's answer off its connection; the
  // bytes after it are left in `pending`. The status line of the answer is returned.
  std::string answerPage(int pageSocket, std::string& pending) {
    using Kind = hayes::TransportEvent::Kind;
    if (!pollUntil([&] { return hasEvent(Kind::callerArrived); })) return "no caller";
    transport.answer(events.front().caller);
    pollUntil([&] {
      char chunk[4096];
      ssize_t n = ::recv(pageSocket, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n > 0) pending.append(chunk, n);
      return pending.find("\r\n\r\n") != std::string::npos;
    });
    std::string status = pending.substr(0, pending.find("\r\n"));
    pending.erase(0, pending.find("\r\n\r\n") + 4);
    return status;
  }
  // Polls until the far side has a whole WebSocket frame; the call's heartbeats (empty binary
  // messages) are passed over unless `beats`.
  std::optional<Frame> nextFrame(int fd, std::string& pending, bool beats = false) {
    char chunk[4096];
    for (int i = 0; i < 500; ++i) {
      while (auto frame = takeFrame(pending)) {
        if (beats || frame->opcode != kBinary || !frame->payload.empty()) return frame;
      }
      pollOnce();
      ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n > 0) pending.append(chunk, n);
      if (n == 0) break;
    }
    return takeFrame(pending);
  }
};

}  // namespace riverlink::testing
