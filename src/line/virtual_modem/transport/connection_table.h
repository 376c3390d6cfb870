// Every connection the modem's network holds once it is connected: the answer port's callers,
// the call, and the connections handing over their last bytes. One table, keyed by an id no
// other connection ever gets. Entries leave it only between poll passes: a pass looks each
// connection up by the id preparePoll listed, so one ended in the pass is simply not found, and
// nothing a pass walks is moved or erased under it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "hayes/hayes_interpreter.h"
#include "line/virtual_modem/call/call_heartbeat.h"
#include "line/virtual_modem/call/peer_address.h"
#include "line/virtual_modem/transport/sealed_line.h"
#include "line/virtual_modem/transport/send_queue.h"
#include "line/virtual_modem/web/http_head.h"
#include "line/virtual_modem/web/websocket_call.h"
#include "os/unique_fd.h"

namespace riverlink::line::virtual_modem::transport {

using ConnectionId = std::uint64_t;

struct Connection {
  enum class Stage {
    atGate,    // on the answer port, not yet known: silent, or not said enough
    greeting,  // dialled: the call code's greeting sent, the far side's reply awaited
    offered,   // spoke: rings until answered or refused
    call,      // the call, dialled or answered
    closing,   // hands over its last bytes, then goes
  };
  Stage stage = Stage::atGate;
  os::UniqueFd socket;
  call::PeerAddress from;
  hayes::Millis deadline{0};  // at the gate: its patience; closing: when it is cut
  // At the gate, what it has said; offered and in the call, the call's first bytes not yet
  // handed on.
  std::string heard;
  web::HeadReader head;                          // at the gate: its request head, for a browser
  std::string handshake;                         // offered WebSocket: sent when it is answered
  std::unique_ptr<web::WebSocketCall> web;       // the call's framing, for a call from the web page
  std::optional<call::CallHeartbeat> heartbeat;  // with `web`
  SendQueue out;
  bool reply = false;       // closing: an answer to a browser, not a call that ended
  bool shutDown = false;    // closing: its end sent
  std::size_t drained = 0;  // closing: bytes read from it and dropped
  bool leaving = false;     // gone; the entry itself leaves between passes
  // At the gate: its call code waits for the brake on guesses from its address until then.
  std::optional<hayes::Millis> heldUntil;
  bool greeted = false;     // offered: another built-in modem, owed the greeting's reply
  bool returnable = false;  // offered: that modem offers a call that comes back after a drop
  // A sealed call: from its greeting on (at the gate, a page's `heard` is then the bytes its
  // messages carried, and in the call, line bytes opened and not yet handed on).
  std::unique_ptr<SealedLine> sealed;

  // The bytes this connection makes the modem hold.
  std::size_t heldBytes() const { return heard.capacity() + handshake.capacity() + out.ownBytes(); }
};

// Bytes of the sealed stream (or of a plain call) to the far side: in a WebSocket message for a
// page's connection.
inline void sendStream(Connection& connection, std::string_view bytes) {
  if (bytes.empty()) return;
  if (connection.web) {
    connection.web->send(bytes);
    connection.out.append(connection.web->takeOutput());
  } else {
    connection.out.append(bytes);
  }
}

// One record (or as many as data takes) to the far side of a sealed call that is through.
inline void sendRecord(Connection& connection, seal::RecordType type,
                       std::string_view payload = {}) {
  sendStream(connection, connection.sealed->session->send.seal(type, payload));
}

// A sealed call's records that are in and not yet opened: the call has something to hand on
// (or is broken) without another byte from the network.
inline bool recordWaiting(const Connection& connection) {
  return connection.sealed && connection.sealed->session &&
         connection.sealed->session->receive.wanted() == 0;
}

class ConnectionTable {
 public:
  using Entries = std::map<ConnectionId, Connection>;

  ConnectionId add(Connection connection) {
    ConnectionId id = nextId_++;
    entries_.emplace(id, std::move(connection));
    return id;
  }
  // The connection `id`; nullptr once it is gone.
  Connection* find(ConnectionId id) {
    auto found = entries_.find(id);
    return found == entries_.end() || found->second.leaving ? nullptr : &found->second;
  }
  const Connection* find(ConnectionId id) const {
    auto found = entries_.find(id);
    return found == entries_.end() || found->second.leaving ? nullptr : &found->second;
  }
  // Ends the connection now (its socket is closed); its entry leaves at the next sweep.
  void remove(ConnectionId id) {
    if (auto* connection = find(id)) {
      connection->leaving = true;
      connection->socket.reset();
      connection->web.reset();
      connection->out.release();
    }
  }
  // Between passes: the entries of ended connections go.
  void sweep() {
    std::erase_if(entries_, [](const auto& entry) { return entry.second.leaving; });
  }
  // To walk, not to add or erase: use add and remove for that.
  Entries& entries() { return entries_; }
  const Entries& entries() const { return entries_; }

 private:
  Entries entries_;
  ConnectionId nextId_ = 1;
};

}  // namespace riverlink::line::virtual_modem::transport
