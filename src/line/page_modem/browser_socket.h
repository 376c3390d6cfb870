// The browser's WebSockets as the page's script offers them (host/web/browser_socket.js).
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
// `code`: the call code's letters, over which the call is sealed; empty for a plain call.
// `returning`: the call dialled again after a drop, not a new one.
int rl_socket_open(const char* url, const char* code, int returning);
int rl_socket_state(int id);  // 1 connecting, 2 open, 3 closed or failed, 0 unknown
// Why a dial that never opened failed: 0 not known, 1 nothing answers, 2 refused, 3 a Riverlink
// took no call (busy), 4 a web server without Riverlink, 5 the far side has another call code.
int rl_socket_failure(int id);
std::size_t rl_socket_buffered(int id);
std::size_t rl_socket_send(int id, const std::uint8_t* bytes, std::size_t length);
std::size_t rl_socket_take(int id, std::uint8_t* out, std::size_t size);
std::size_t rl_socket_pending(int id);
// 1 when the far side said the open call can come back after a drop.
int rl_socket_resumable(int id);
// The code of the far side's close (1000: a hang-up), 0 when none came.
int rl_socket_close_code(int id);
void rl_socket_close(int id);
// This side's board digest for the call's heartbeat, in two halves (`has` 0: none); the far
// side's last heard, into `out` (high half first): 1, or 0 for none.
void rl_socket_set_digest(int id, int has, std::uint32_t high, std::uint32_t low);
int rl_socket_far_digest(int id, std::uint32_t* out);
void rl_socket_hang_up_bytes(int id, const std::uint8_t* bytes, std::size_t length);
void rl_page_host(char* out, std::size_t size);
// The call code the page's link carried in its fragment ("K7P4QX"), empty for none.
void rl_page_code(char* out, std::size_t size);
}
