// The built-in modem's telephone network: TCP on non-blocking sockets. It dials (a name is
// looked up in the same poll loop, so nothing waits for it), listens, keeps callers at the gate
// until they speak, holds those that did until the interpreter answers or refuses them, and
// carries the call's bytes: raw, or framed as a WebSocket for a call from the web page, whose
// files the answer port also serves. Driven by poll().
#pragma once

#include <poll.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hayes/hayes_interpreter.h"
#include "line/virtual_modem/call_heartbeat.h"
#include "line/virtual_modem/caller_gate.h"
#include "line/virtual_modem/name_lookup.h"
#include "line/virtual_modem/web_answer.h"
#include "line/virtual_modem/websocket_call.h"
#include "os/unique_fd.h"

namespace riverlink::line::virtual_modem {

class TcpTransport : public TransportRequests {
 public:
  // Bytes queued for the network beyond what the socket took; more is not accepted from the port.
  static constexpr std::size_t kSendQueueLimit = 4096;

  // `log` tells the user what the modem's result codes cannot: why a port could not be had.
  // `nameServers` ("address:port,...") are asked for names instead of the system's. `pages`
  // are the web page's files that the answer port serves to browsers.
  explicit TcpTransport(std::function<void(const std::string&)> log = {},
                        std::string nameServers = {}, PageFiles pages = {});
  ~TcpTransport() override;

  void dial(const std::string& host, int port) override;
  void cancelDial() override;
  std::optional<std::string> listen(int port) override;
  void stopListening() override;
  void answer(int caller) override;
  void refuse(int caller) override;
  void hangUp() override;
  void send(std::string_view bytes) override;

  // What is wanted of the call: its bytes now (data state with room at the port); nothing, so
  // they stay in the socket and hold the far side back; or only news of it hanging up (the call
  // held in command state).
  enum class CallInterest { read, hold, watch };
  // Adds what to wait for to `fds`.
  void preparePoll(std::vector<pollfd>& fds, CallInterest interest);
  // Handles what poll() reported for the entries preparePoll added, appending
  // up to `room` received call bytes to `received`.
  void servicePoll(std::span<const pollfd> fds, Millis now, std::size_t room,
                   std::string& received);
  std::optional<Millis> nextDeadline() const;
  std::vector<TransportEvent> takeEvents();

  bool sendQueueFull() const { return outgoing_.size() >= kSendQueueLimit; }
  std::optional<int> listeningPort() const;

 protected:
  // For a call answered on this machine: `socket` becomes the dialled call, connected now.
  void connectLocal(UniqueFd socket) { connectedSocket(std::move(socket)); }
  void failDial() { events_.push_back({TransportEvent::Kind::dialFailed}); }

 private:
  struct Closing {
    UniqueFd socket;
    std::string outgoing;
    Millis deadline;
    bool shutDown = false;
    bool reply = false;  // an answer to a browser, not a call that ended
  };
  enum class Role { listener, resolver, connecting, pending, caller, call, closing };
  struct Watched {
    Role role;
    int id;  // pending or caller id, or closing index
  };
  // A caller that has spoken, waiting for the answer; what it said is the call's first bytes.
  struct Caller {
    UniqueFd socket;
    std::string firstBytes;
    std::string handshake;  // for a WebSocket: what answering it sends first
  };

  void acceptCallers();
  void heardCaller(int pending);
  void lookedUp();
  void sendReply(UniqueFd socket, std::string reply);
  void webCallClosed();
  void keepWebCallAlive(Millis now);
  void closeCall();
  void callFromPortEnded();
  void closePortIfUnused();
  void startConnect();
  void finishConnect();
  void connectedSocket(UniqueFd socket);
  void flushOutgoing();
  void callBroken();
  void readCall(std::size_t room, std::string& received);
  void serviceClosing(std::size_t index, short revents, Millis now);

  std::function<void(const std::string&)> log_;
  std::vector<TransportEvent> events_;

  UniqueFd listener_;
  // The answer port stays open while a caller it took rings or talks, and for a while after:
  // the page's files are served all that time (a page reloaded in the call gets them), and
  // callers that speak meanwhile are turned away, with 503 if they are browsers.
  bool takingCallers_ = false;
  bool callFromPort_ = false;
  std::optional<Millis> closePortAt_;
  CallerGate gate_;
  std::map<int, Caller> callers_;
  int nextCaller_ = 1;

  std::string nameServers_;
  std::unique_ptr<NameLookup> lookup_;
  SocketAddresses addresses_;
  std::size_t nextAddress_ = 0;
  int lastConnectError_ = 0;  // why the last address tried did not connect
  UniqueFd connecting_;

  UniqueFd call_;
  std::unique_ptr<WebSocketCall> webCall_;  // the framing, for a call from the web page
  std::optional<CallHeartbeat> heartbeat_;  // with webCall_
  std::string callFirst_;  // what the caller said before the answer, not yet handed on
  bool deliverAtOnce_ = false;
  std::string outgoing_;
  std::vector<Closing> closing_;
  Millis lastNow_{0};

  std::vector<Watched> watched_;  // what each entry from preparePoll's start stands for
  std::size_t firstFd_ = 0;
};

}  // namespace riverlink::line::virtual_modem
