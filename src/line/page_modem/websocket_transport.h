// The page's network for the built-in modem: it dials a waiting Riverlink over a WebSocket on
// the port that serves the page. A browser cannot listen, so a wait ends at once. Runs on the
// game's thread: the host's waits let the browser's socket events in, and every look at the
// line collects what they brought.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hayes/hayes_interpreter.h"

namespace riverlink::line::virtual_modem {

class WebSocketTransport : public TransportRequests {
 public:
  // Bytes the page's modem holds for the network beyond what the browser has taken.
  static constexpr std::size_t kSendLimit = 4096;

  WebSocketTransport() = default;
  ~WebSocketTransport() override;
  WebSocketTransport(const WebSocketTransport&) = delete;
  WebSocketTransport& operator=(const WebSocketTransport&) = delete;

  void dial(const std::string& host, int port) override;
  void cancelDial() override;
  void dialTimedOut() override { failure_ = DialFailure::timedOut; }
  std::optional<std::string> listen(int port) override;
  void stopListening() override {}
  void answer(int) override {}
  void refuse(int) override {}
  void hangUp() override;
  void send(std::string_view bytes) override;
  // The code goes in the call's path; a page's call has no greeting of its own.
  void greetWith(std::optional<std::string> code) override { code_ = code.value_or(""); }

  // What the socket did since the last look, as events for the interpreter.
  std::vector<TransportEvent> takeEvents();
  // Up to `room` bytes received on the call.
  std::string receive(std::size_t room);
  bool sendQueueFull() const;
  // Whether a wait was asked for and refused: the prompt rows explain it.
  bool listenRefused() const { return listenRefused_; }
  const std::string& dialled() const { return dialled_; }
  // Why the last dial got no call, until the next dial.
  std::optional<DialFailure> dialFailure() const { return failure_; }

 private:
  enum class State { none, dialling, connected };
  void close();

  int socket_ = 0;
  State state_ = State::none;
  bool listenRefused_ = false;
  std::string dialled_;
  std::optional<DialFailure> failure_;
  std::string code_;
  std::vector<TransportEvent> events_;
};

}  // namespace riverlink::line::virtual_modem
