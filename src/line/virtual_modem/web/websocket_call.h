// A call carried over a WebSocket (RFC 6455), the server's side, framed by wslay. Each data
// byte of a binary or text message is a line byte, handed on as soon as its frame's piece is
// in, however the far side splits its messages. Pure: network bytes in, line bytes and
// network bytes out; it owns no socket.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

struct wslay_event_context;

namespace riverlink::line::virtual_modem::web {

// Close codes of a page's call: a hang-up, and a page leaving that may come back (a reload).
inline constexpr int kNormalClose = 1000;
inline constexpr int kPageLeavingClose = 4000;

class WebSocketCall {
 public:
  // The longest frame taken; a line carries a few hundred bytes a second, so anything near
  // this is no peer of ours. A longer one ends the call (close code 1009).
  static constexpr std::size_t kMaxFrame = 1 << 16;

  WebSocketCall();
  ~WebSocketCall();
  WebSocketCall(const WebSocketCall&) = delete;
  WebSocketCall& operator=(const WebSocketCall&) = delete;

  // Bytes from the network; the line bytes they carry are appended to `line`.
  void receive(std::string_view bytes, std::string& line);
  // Line bytes for the far side, sent as one binary message.
  void send(std::string_view line);
  // An empty binary message: no line byte, but the far side hears that the call lives.
  void sendHeartbeat();
  // Frames of any kind received so far, and whether one of them was a heartbeat.
  std::size_t framesHeard() const { return framesHeard_; }
  bool heartbeatHeard() const { return heartbeatHeard_; }
  // Hangs up: the closing handshake from this side.
  void close();
  // Bytes for the network: frames, pongs, the close.
  std::string takeOutput();
  bool hasOutput() const { return !output_.empty(); }
  // The far side closed, broke the protocol or the call was closed here: no line bytes come
  // any more.
  bool ended() const;
  // The status code of the far side's close; 0 before one came, or one without a code.
  int closeCodeHeard() const;

 private:
  static ssize_t onReceive(wslay_event_context*, unsigned char*, std::size_t, int, void*);
  static ssize_t onSend(wslay_event_context*, const unsigned char*, std::size_t, int, void*);
  void flush();
  void giveCloseAReason(std::size_t framesStart);

  wslay_event_context* context_ = nullptr;
  std::string_view input_;
  std::string output_;
  std::string* line_ = nullptr;
  bool frameIsData_ = false;
  std::size_t framesHeard_ = 0;
  bool heartbeatHeard_ = false;
  bool failed_ = false;
  bool brokenClose_ = false;  // the far side's close had a body that is no close's
};

}  // namespace riverlink::line::virtual_modem::web
