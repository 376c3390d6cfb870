#include "line/virtual_modem/web/websocket_call.h"

#include <wslay/wslay.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace riverlink::line::virtual_modem::web {

namespace {

WebSocketCall& self(void* user) {
  return *static_cast<WebSocketCall*>(user);
}

bool isDataOpcode(std::uint8_t opcode) {
  return opcode == WSLAY_TEXT_FRAME || opcode == WSLAY_BINARY_FRAME;
}

// Where the last of the server frames in `bytes` (which begin at a frame's start) begins;
// npos if they do not end on a frame's end.
std::size_t lastFrameStart(std::string_view bytes) {
  std::size_t at = 0, last = std::string_view::npos;
  while (at + 2 <= bytes.size()) {
    std::size_t length = static_cast<std::uint8_t>(bytes[at + 1]) & 0x7f;
    std::size_t header = 2;
    if (length >= 126) {
      std::size_t extra = length == 126 ? 2 : 8;
      if (at + 2 + extra > bytes.size()) return std::string_view::npos;
      length = 0;
      for (std::size_t i = 0; i < extra; ++i) {
        length = (length << 8) | static_cast<std::uint8_t>(bytes[at + 2 + i]);
      }
      header += extra;
    }
    if (length > bytes.size() - at - header) return std::string_view::npos;
    last = at;
    at += header + length;
  }
  return at == bytes.size() ? last : std::string_view::npos;
}

}  // namespace

// wslay reads from the bytes being received and writes into the output; it never waits.
ssize_t WebSocketCall::onReceive(wslay_event_context* context, unsigned char* buffer,
                                 std::size_t length, int, void* user) {
  auto& call = self(user);
  if (call.input_.empty()) {
    wslay_event_set_error(context, WSLAY_ERR_WOULDBLOCK);
    return -1;
  }
  std::size_t n = std::min(length, call.input_.size());
  std::memcpy(buffer, call.input_.data(), n);
  call.input_.remove_prefix(n);
  return static_cast<ssize_t>(n);
}

ssize_t WebSocketCall::onSend(wslay_event_context*, const unsigned char* data, std::size_t length,
                              int, void* user) {
  self(user).output_.append(reinterpret_cast<const char*>(data), length);
  return static_cast<ssize_t>(length);
}

WebSocketCall::WebSocketCall() {
  wslay_event_callbacks callbacks{};
  callbacks.recv_callback = &WebSocketCall::onReceive;
  callbacks.send_callback = &WebSocketCall::onSend;
  // A frame's opcode says whether its payload is line bytes: data frames (and the
  // continuations of a data message) are, control frames are not.
  callbacks.on_frame_recv_start_callback =
      [](wslay_event_context*, const wslay_event_on_frame_recv_start_arg* arg, void* user) {
        auto& call = self(user);
        ++call.framesHeard_;
        if (isDataOpcode(arg->opcode) && arg->fin && arg->payload_length == 0) {
          call.heartbeatHeard_ = true;
        }
        // A close's body is a 2-byte code and a reason, or nothing; one byte is neither.
        if (arg->opcode == WSLAY_CONNECTION_CLOSE && arg->payload_length == 1) {
          call.brokenClose_ = true;
        }
        if (isDataOpcode(arg->opcode)) {
          call.frameIsData_ = true;
        } else if (arg->opcode != WSLAY_CONTINUATION_FRAME) {
          call.frameIsData_ = false;
        } else {
          call.frameIsData_ = true;  // wslay refuses a continuation with no message before it
        }
      };
  callbacks.on_frame_recv_chunk_callback =
      [](wslay_event_context*, const wslay_event_on_frame_recv_chunk_arg* arg, void* user) {
        auto& call = self(user);
        if (call.frameIsData_ && call.line_) {
          call.line_->append(reinterpret_cast<const char*>(arg->data), arg->data_length);
        }
      };
  if (wslay_event_context_server_init(&context_, &callbacks, this) != 0) {
    throw std::bad_alloc();
  }
  // Line bytes go on as their pieces come, not when a whole message is in.
  wslay_event_config_set_no_buffering(context_, 1);
  wslay_event_config_set_max_recv_msg_length(context_, kMaxFrame);
}

WebSocketCall::~WebSocketCall() {
  wslay_event_context_free(context_);
}

void WebSocketCall::receive(std::string_view bytes, std::string& line) {
  if (failed_ || !wslay_event_get_read_enabled(context_)) return;
  input_ = bytes;
  line_ = &line;
  int status = wslay_event_recv(context_);
  line_ = nullptr;
  input_ = {};
  if (status != 0 && !wslay_event_get_close_sent(context_)) {
    // A frame broken past reading: the far side is told so before the end.
    wslay_event_shutdown_read(context_);
    wslay_event_queue_close(context_, WSLAY_CODE_PROTOCOL_ERROR, nullptr, 0);
  }
  std::size_t before = output_.size();
  flush();  // pongs, and the answer to a close
  if (status != 0) failed_ = true;
  if (status != 0 || brokenClose_) giveCloseAReason(before);
}

// For some broken frames (a fragmented control frame, one over 125 bytes, a close with a
// one-byte body) wslay closes with no status code; the far side is told it broke the protocol, as
// for every other broken frame.
void WebSocketCall::giveCloseAReason(std::size_t framesStart) {
  std::string_view written = std::string_view(output_).substr(framesStart);
  std::size_t last = lastFrameStart(written);
  if (last == std::string_view::npos) return;
  const std::string_view bare("\x88\x00", 2);
  if (written.substr(last) != bare) return;
  output_.resize(framesStart + last);
  const char withCode[] = {'\x88', 2, static_cast<char>(WSLAY_CODE_PROTOCOL_ERROR >> 8),
                           static_cast<char>(WSLAY_CODE_PROTOCOL_ERROR & 0xff)};
  output_.append(withCode, sizeof withCode);
}

void WebSocketCall::send(std::string_view line) {
  if (line.empty() || failed_) return;
  wslay_event_msg message{WSLAY_BINARY_FRAME, reinterpret_cast<const std::uint8_t*>(line.data()),
                          line.size()};
  if (wslay_event_queue_msg(context_, &message) != 0) return;  // closing: nobody listens
  flush();
}

void WebSocketCall::sendHeartbeat() {
  if (failed_) return;
  wslay_event_msg message{WSLAY_BINARY_FRAME, nullptr, 0};
  if (wslay_event_queue_msg(context_, &message) != 0) return;
  flush();
}

void WebSocketCall::close() {
  if (failed_) return;
  wslay_event_queue_close(context_, WSLAY_CODE_NORMAL_CLOSURE, nullptr, 0);
  flush();
}

void WebSocketCall::flush() {
  if (!failed_ && wslay_event_send(context_) != 0) failed_ = true;
}

std::string WebSocketCall::takeOutput() {
  return std::exchange(output_, {});
}

bool WebSocketCall::ended() const {
  return failed_ || !wslay_event_get_read_enabled(context_) || wslay_event_get_close_sent(context_);
}

int WebSocketCall::closeCodeHeard() const {
  if (!wslay_event_get_close_received(context_)) return 0;
  int code = wslay_event_get_status_code_received(context_);
  return code == WSLAY_CODE_NO_STATUS_RCVD ? 0 : code;
}

}  // namespace riverlink::line::virtual_modem::web
