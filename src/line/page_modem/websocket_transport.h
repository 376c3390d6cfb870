// The page's network for the built-in modem: it dials a waiting Riverlink over a WebSocket on
// the port that serves the page. A browser cannot listen, so a wait ends at once. Runs on the
// game's thread: the host's waits let the browser's socket events in, and every look at the
// line collects what they brought. A call the far side said can come back, and that ends
// without its hang-up (a normal close), is dialled again, as the desktop modem does it: the
// same address and code, pausing 1, 2, 4 ... up to 30 seconds between dials.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hayes/hayes_interpreter.h"

namespace riverlink::line::page_modem {

class WebSocketTransport : public hayes::TransportRequests {
 public:
  // Bytes the page's modem holds for the network beyond what the browser has taken.
  static constexpr std::size_t kSendLimit = 4096;
  // The desktop modem's pauses for a user. One dial again may take the redial limit; a network
  // that swallows it says no more, and the next goes at once.
  static constexpr hayes::Millis kFirstRedialPause = hayes::CallTimes{}.firstRedialPause;
  static constexpr hayes::Millis kLongestRedialPause = hayes::CallTimes{}.longestRedialPause;
  static constexpr hayes::Millis kRedialLimit = hayes::CallTimes{}.redialLimit;

  WebSocketTransport() = default;
  ~WebSocketTransport() override;
  WebSocketTransport(const WebSocketTransport&) = delete;
  WebSocketTransport& operator=(const WebSocketTransport&) = delete;

  void dial(const std::string& host, int port) override;
  void cancelDial() override;
  void dialTimedOut() override { failure_ = hayes::DialFailure::timedOut; }
  std::optional<std::string> listen(int port) override;
  void stopListening() override {}
  void answer(int) override {}
  void refuse(int) override {}
  void hangUp() override;
  void send(std::string_view bytes) override;
  // The code seals the call (browser_socket.js runs the exchange); it is never sent.
  void greetWith(std::optional<std::string> code) override { code_ = code.value_or(""); }

  // What the socket did since the last look, as events for the interpreter; the redials due.
  std::vector<hayes::TransportEvent> takeEvents(hayes::Millis now);
  // The call of a page reloaded in it: the next dial finds it connected and dropped at once,
  // and dials it again as a return.
  void comeBackOnNextDial(bool comeBack = true) { comeBack_ = comeBack; }
  // Whether the call is one that can come back, up or down.
  bool callResumable() const { return resumable_; }
  // The redial being made while the call is down (0: none), for the prompt rows.
  int redialAttempt() const { return redial_ ? redial_->attempt : 0; }
  // What to dial to bring the call back ("host:port/CODE"), while it can come back.
  std::string callAddress() const;
  // Up to `room` bytes received on the call.
  std::string receive(std::size_t room);
  bool sendQueueFull() const;
  // The boards' digests, carried with the call's heartbeat: this side's to send (kept for the
  // calls that follow), the far side's last heard (none: none heard in this call).
  void setBoardDigest(std::optional<std::uint64_t> digest);
  std::optional<std::uint64_t> farBoardDigest() const;
  // Whether a wait was asked for and refused: the prompt rows explain it.
  bool listenRefused() const { return listenRefused_; }
  const std::string& dialled() const { return dialled_; }
  // Why the last dial got no call, until the next dial.
  std::optional<hayes::DialFailure> dialFailure() const { return failure_; }
  // How the last call that could come back ended, once it is over; none before.
  std::optional<hayes::CallEnd> callEnd() const { return end_; }

 private:
  enum class State { none, dialling, connected };
  void close();
  void openSocket(bool returning);
  void dropped(hayes::Millis now);
  void redialStep(hayes::Millis now);
  void redialFailed(bool pause, hayes::Millis now);

  int socket_ = 0;
  State state_ = State::none;
  bool listenRefused_ = false;
  std::string dialled_;
  std::optional<hayes::DialFailure> failure_;
  std::optional<hayes::CallEnd> end_;
  std::string code_;
  std::string host_;
  int port_ = 0;
  std::vector<hayes::TransportEvent> events_;
  bool resumable_ = false;  // the call can come back after a drop
  std::optional<std::uint64_t> boardDigest_;
  bool comeBack_ = false;
  struct Redial {
    int attempt = 1;
    hayes::Millis pause = kFirstRedialPause;
    std::optional<hayes::Millis> at;        // when the next dial starts (none: at the next look)
    std::optional<hayes::Millis> giveUpAt;  // while a dial is on its way
  };
  std::optional<Redial> redial_;
};

}  // namespace riverlink::line::page_modem
