// What the page's script offers the web host (the browser_*.js libraries beside it).
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
// Sleeps up to `ms` (0: lets the browser handle its events; -1: no limit); 1 when woken.
int rl_wait(int ms);
void rl_wake();
void rl_present(const std::uint8_t* rgba, int width, int height, int firstRow, int rows);
void rl_show_cursor(int shown);
void rl_canvas_size(double* width, double* height);
void rl_toggle_fullscreen();
void rl_key_wait(int waiting);
void rl_line_input(int reading);
void rl_tone(int hz, int ms);
void rl_tone_stop();
void rl_download_png(const std::uint8_t* rgba, int width, int height);
void rl_ended();
// The note of a call that can come back, kept in this tab's storage (empty: forgotten), and
// read back into `out` of `size` bytes (empty when there is none).
void rl_keep_call(const char* note);
void rl_kept_call(char* out, std::size_t size);
// The loupe beside a finger that carries a piece: `span` x `span` RGBA pixels whose top-left is
// screen pixel (left, top), the landing point and the fingertip in screen pixels; and its end.
void rl_carry_show(const std::uint8_t* rgba, int span, int left, int top, int landX, int landY,
                   int fingerX, int fingerY);
void rl_carry_hide();
}
