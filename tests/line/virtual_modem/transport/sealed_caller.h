// A sealed caller on a test's socket: another built-in modem, or the page (its WebSocket named
// for the sealed call), running the exchange or the return and then speaking in records, while
// the Driver polls the modem under test (or, without one, while the modem runs on its own
// thread).
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "line/virtual_modem/seal/heartbeat_payload.h"
#include "line/virtual_modem/seal/sealed_handshake.h"
#include "line/virtual_modem/transport/answer_port_driver.h"

namespace riverlink::testing {

namespace seal = line::virtual_modem::seal;

class SealedCaller {
 public:
  // `page`: the caller is a page, which asks for its WebSocket first (and hears the answer's
  // status line in `upgradeStatus`).
  SealedCaller(Driver& modem, int port, bool page = false, const char* from = "127.0.0.1",
               std::string_view protocols = "riverlink-sealed, riverlink-resume")
      : modem_(&modem), socket_(connectTo(port, from)), page_(page) {
    if (page_) upgrade(port, protocols);
  }
  // A caller of a modem that runs on its own.
  SealedCaller(int port, bool page,
               std::string_view protocols = "riverlink-sealed, riverlink-resume")
      : modem_(nullptr), socket_(connectTo(port)), page_(page) {
    if (page_) upgrade(port, protocols);
  }

  void upgrade(int port, std::string_view protocols) {
    sendAll(socket_.get(), upgradeRequest(port, "", "/call", protocols));
    waitUntil([&] {
      pull();
      return raw_.find("\r\n\r\n") != std::string::npos || ended_;
    });
    upgradeStatus = raw_.substr(0, raw_.find("\r\n"));
    raw_.erase(0, std::min(raw_.size(), raw_.find("\r\n\r\n") + 4));
    pull();
  }

  int fd() const { return socket_.get(); }
  // Closes with a reset, as a network that drops the call makes it look.
  void cut() {
    linger reset{1, 0};
    ::setsockopt(socket_.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    socket_.reset();
  }
  // A page's WebSocket close with `code`.
  void close(std::uint16_t code) { sendAll(socket_.get(), clientClose(code)); }
  std::string upgradeStatus;

  // Stream bytes to the modem: in a binary message for a page.
  void send(std::string_view bytes) {
    sendAll(socket_.get(), page_ ? clientFrame(kBinary, bytes) : std::string(bytes));
  }
  // Polls until `n` stream bytes are heard, or the modem ends the connection.
  bool hear(std::size_t n) {
    waitUntil([&] {
      pull();
      return stream.size() >= n || ended_;
    });
    return stream.size() >= n;
  }
  // The stream heard so far, without waiting for more.
  const std::string& heardSoFar() {
    pull();
    return stream;
  }
  // Polls until the modem has ended the connection.
  bool ended() {
    waitUntil([&] {
      pull();
      return ended_;
    });
    return ended_;
  }

  // The exchange on `code`: greets, hears the answer and, if through, confirms.
  seal::CallerExchange::State exchange(std::string_view code, bool offersReturn = false) {
    seal::CallerExchange exchange(code, offersReturn);
    send(exchange.greeting());
    auto state = seal::CallerExchange::State::incomplete;
    waitUntil([&] {
      pull();
      state = exchange.hear(stream);
      return state != seal::CallerExchange::State::incomplete || ended_;
    });
    if (state != seal::CallerExchange::State::through) return state;
    stream.erase(0, exchange.used());
    send(exchange.confirmation());
    session.emplace(exchange.session());
    return state;
  }
  // The return with `secret`, as exchange() does it.
  seal::CallerReturn::State comeBack(const seal::Secret& secret) {
    seal::CallerReturn comeBack(secret);
    send(comeBack.greeting());
    auto state = seal::CallerReturn::State::incomplete;
    waitUntil([&] {
      pull();
      state = comeBack.hear(stream);
      return state != seal::CallerReturn::State::incomplete || ended_;
    });
    if (state != seal::CallerReturn::State::through) return state;
    stream.erase(0, seal::kReturnReplySize);
    send(comeBack.proof());
    session.emplace(comeBack.session());
    // A modem's first record after a return is its count of the call's data records heard.
    if (!page_)
      sendRecord(seal::RecordType::heartbeat, seal::writeHeartbeat({dataHeard, std::nullopt}));
    return state;
  }

  void sendRecord(seal::RecordType type, std::string_view payload = {}) {
    send(session->send.seal(type, payload));
  }
  // The next record other than a heartbeat (unless `beats`); none if the call broke or ended
  // first.
  std::optional<seal::RecordOpener::Record> record(bool beats = false) {
    seal::RecordOpener::Record record;
    for (int i = 0; i < 500; ++i) {
      pull();
      session->receive.feed(std::exchange(stream, {}));
      auto state = session->receive.next(record);
      if (state == seal::RecordOpener::State::broken) return std::nullopt;
      if (state == seal::RecordOpener::State::record) {
        if (record.type == seal::RecordType::heartbeat && !beats) continue;
        return record;
      }
      if (ended_) return std::nullopt;
      if (modem_) {
        modem_->pollOnce();
      } else {
        pollfd watched{socket_.get(), POLLIN, 0};
        ::poll(&watched, 1, 20);
      }
    }
    return std::nullopt;
  }
  // Line bytes in data records until `n` came.
  std::string lineBytes(std::size_t n) {
    std::string bytes;
    while (bytes.size() < n) {
      auto next = record();
      if (!next || next->type != seal::RecordType::data) break;
      ++dataHeard;
      bytes += next->payload;
    }
    return bytes;
  }

  std::string stream;           // heard and not yet taken
  std::uint64_t dataHeard = 0;  // data records taken by lineBytes, for a return's count
  std::optional<seal::Session> session;
  std::optional<std::uint16_t> closeHeard;  // a page: the modem's close, if it came

 private:
  // Polls the modem, or waits on the socket, until `done` (for at most a few seconds).
  bool waitUntil(const std::function<bool()>& done) {
    if (modem_) return modem_->pollUntil(done);
    for (int i = 0; i < 500 && !done(); ++i) {
      pollfd watched{socket_.get(), POLLIN, 0};
      ::poll(&watched, 1, 20);
    }
    return done();
  }
  void pull() {
    char chunk[4096];
    for (;;) {
      ssize_t n = ::recv(socket_.get(), chunk, sizeof chunk, MSG_DONTWAIT);
      if (n == 0) ended_ = true;
      if (n <= 0) break;
      raw_.append(chunk, static_cast<std::size_t>(n));
    }
    if (!page_) {
      stream += std::exchange(raw_, {});
      return;
    }
    if (upgradeStatus.empty()) return;
    while (auto frame = takeFrame(raw_)) {
      if (frame->opcode == kClose) closeHeard = closeCode(*frame);
      if (frame->opcode == kBinary || frame->opcode == kContinuation) stream += frame->payload;
    }
  }

  Driver* modem_;
  os::UniqueFd socket_;
  bool page_;
  std::string raw_;
  bool ended_ = false;
};

}  // namespace riverlink::testing
