// The modem's network with many callers on real loopback sockets, each opened, written, read in
// part, shut, closed or reset in any order and at any time, while the answer port serves the
// page's files, a call is answered or dialled, and answers to browsers are on their way. The
// transport must not crash, touch memory out of bounds, or hold more than its caps allow.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "line/virtual_modem/seal/sealed_handshake.h"
#include "line/virtual_modem/transport/tcp_transport.h"
#include "line/virtual_modem/web/page_folder.h"

using namespace riverlink::line;
using namespace riverlink;
using namespace riverlink::line::virtual_modem;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// The page's folder for the whole run, with a file large enough to stay on its way.
const std::filesystem::path& pageFolderPath() {
  static const std::filesystem::path folder = [] {
    auto path = std::filesystem::temp_directory_path() /
                ("riverlink-transport-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    std::ofstream(path / "index.html") << "<html>page</html>";
    std::ofstream(path / "riverlink.wasm", std::ios::binary) << std::string(256 * 1024, 'w');
    return path;
  }();
  return folder;
}

const hayes::CallCode kCode(4'242'424);

// A client frame with the zero mask, so its payload is as written.
std::string clientFrame(std::uint8_t opcode, const std::string& payload) {
  std::string frame{static_cast<char>(0x80 | opcode),
                    static_cast<char>(0x80 | std::min<std::size_t>(payload.size(), 125))};
  frame.append(4, '\0');
  return frame + payload.substr(0, 125);
}

// What a caller may send, besides bytes of the input's own: the beginnings of every kind of
// caller, so the input reaches every state of the gate and the call.
std::vector<std::string> pieces(int port) {
  std::string host = "127.0.0.1:" + std::to_string(port);
  return {
      "\r",
      "GET /riverlink.wasm HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET /call HTTP/1.1\r\nHost: " + host +
          "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
          "Origin: http://" +
          host + "\r\n\r\n",
      clientFrame(0x9, std::string(125, 'p')),
      clientFrame(0x2, "move"),
      clientFrame(0x8, "\x03\xe8"),
      "GET / HT",
      // The sealed callers: a modem's greeting, a return's, and the page's sealed request.
      seal::CallerExchange(kCode.letters(), true).greeting(),
      "\x1FRLT" + std::string(32, 'c'),
      "GET /call HTTP/1.1\r\nHost: " + host +
          "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
          "Sec-WebSocket-Protocol: riverlink-sealed, riverlink-resume\r\n\r\n",
      clientFrame(0x2, seal::CallerExchange(kCode.letters(), false).greeting()),
  };
}

os::UniqueFd connectFrom(int port, int source) {
  os::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  int small = 4096;  // a slow reader: what the modem sends waits on its side
  ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(INADDR_LOOPBACK + static_cast<std::uint32_t>(source));
  ::bind(socket.get(), reinterpret_cast<sockaddr*>(&from), sizeof from);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  ::connect(socket.get(), reinterpret_cast<sockaddr*>(&to), sizeof to);
  return socket;
}

struct Run {
  transport::TcpTransport transport{{}, {}, web::pageFolder(pageFolderPath())};
  hayes::Millis now{0};
  std::string received;
  std::vector<int> offered;
  std::size_t room = 1 << 12;
  transport::TcpTransport::CallInterest interest = transport::TcpTransport::CallInterest::read;

  void pollOnce() {
    std::vector<pollfd> fds;
    transport.preparePoll(fds, interest);
    ::poll(fds.data(), fds.size(), 0);  // loopback delivers at once
    transport.servicePoll(fds, now, room, received);
    received.clear();
    for (const auto& event : transport.takeEvents()) {
      if (event.kind == hayes::TransportEvent::Kind::callerArrived) offered.push_back(event.caller);
    }
    auto holding = transport.holding();
    check(holding.waiting <= transport::CallerGate::kMaxWaiting);
    check(holding.replies <= transport::TcpTransport::kMaxReplies);
    // The callers at the gate, the call's queue and what each answer owns, never more.
    check(holding.bytes <= transport::CallerGate::kMaxWaiting * 4 * web::kMaxRequestHead +
                               4 * (transport::TcpTransport::kCallQueueLimit +
                                    transport::TcpTransport::kSendQueueLimit) +
                               transport::TcpTransport::kMaxReplies * 1024);
  }
};

}  // namespace

// Input: records of a control byte and what follows. The low four bits choose the action, the
// high ones the caller slot it acts on.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Run run;
  if (run.transport.listen(0)) return 0;
  // Half the inputs wait with a code, whose callers are sealed.
  if (size > 0 && data[0] & 1) run.transport.expectCallCode(kCode);
  const int port = *run.transport.listeningPort();
  const auto canned = pieces(port);
  std::array<os::UniqueFd, 16> callers;
  std::size_t at = 0;
  auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
  while (at < size) {
    std::uint8_t control = next();
    os::UniqueFd& caller = callers[control >> 4];
    switch (control & 0x0f) {
      case 0:
        caller = connectFrom(port, 1 + next() % 4);
        break;
      case 1:
        if (caller) {
          const auto& piece = canned[next() % canned.size()];
          ::send(caller.get(), piece.data(), piece.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        }
        break;
      case 2: {
        std::size_t length = std::min<std::size_t>(next(), size - at);
        if (caller) {
          ::send(caller.get(), data + at, length, MSG_DONTWAIT | MSG_NOSIGNAL);
        }
        at += length;
        break;
      }
      case 3:
        if (caller) {
          char chunk[2048];
          ::recv(caller.get(), chunk, 1 + next() % sizeof chunk, MSG_DONTWAIT);
        }
        break;
      case 4:
        if (caller) {
          linger cut{1, 0};
          ::setsockopt(caller.get(), SOL_SOCKET, SO_LINGER, &cut, sizeof cut);
        }
        caller.reset();
        break;
      case 5:
        caller.reset();
        break;
      case 6:
        if (caller) ::shutdown(caller.get(), SHUT_WR);
        break;
      case 7:
        if (!run.offered.empty()) {
          run.transport.answer(run.offered.front());
          run.offered.erase(run.offered.begin());
        }
        break;
      case 8:
        if (!run.offered.empty()) {
          run.transport.refuse(run.offered.back());
          run.offered.pop_back();
        }
        break;
      case 9:
        run.transport.hangUp();
        break;
      case 10: {
        std::string bytes(next(), 'b');
        if (!run.transport.sendQueueFull()) run.transport.send(bytes);
        break;
      }
      case 11:
        run.transport.stopListening();
        break;
      case 12:
        run.transport.listen(port);
        break;
      case 13:
        if (next() % 2) {
          run.transport.dial("127.0.0.1", port);
        } else {
          run.transport.cancelDial();
        }
        break;
      case 14:
        run.interest = static_cast<transport::TcpTransport::CallInterest>(next() % 3);
        run.room = next() % 2 ? 0 : 1 << 12;
        break;
      case 15:
        run.now += hayes::Millis(next() * 100);
        break;
    }
    run.pollOnce();
  }
  for (auto& caller : callers) caller.reset();
  run.now += hayes::Millis(120'000);
  for (int i = 0; i < 4; ++i) run.pollOnce();
  return 0;
}
