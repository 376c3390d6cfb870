// The mouse pointer of the PC: a position kept inside a range, a visibility level, a 16 x 16
// shape of a screen mask and a pointer mask with a hot spot, and the two buttons. The host
// draws it over the screen; it never changes the stored screen contents.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "device/host.h"

namespace riverlink::device {

struct PointerShape {
  int hotX = 0, hotY = 0;
  std::array<std::uint16_t, 16> screenMask{};  // one row a word, leftmost pixel in bit 15
  std::array<std::uint16_t, 16> pointerMask{};

  // What the pointer makes of a colour index under pixel (column, row) of the shape: bits
  // 1/0 leave it, 0/0 give 0, 0/1 give 15, 1/1 invert it.
  int apply(int colour, int column, int row) const {
    int bit = 0x8000 >> column;
    int keep = (screenMask[row] & bit) ? 15 : 0;
    int flip = (pointerMask[row] & bit) ? 15 : 0;
    return (colour & keep) ^ flip;
  }
};

class Pointer {
 public:
  static constexpr int kVisibleLevel = 0;

  explicit Pointer(Host& host);

  void pointerShow();
  void pointerHide();
  std::pair<int, int> pointerRead();
  void pointerMove(int x, int y);
  void pointerRange(int xmin, int ymin, int xmax, int ymax);
  // Left and right: -1 while held at this moment, 0 when not.
  std::pair<int, int> pointerButtons();
  void pointerSetShape(int hotX, int hotY, std::span<const std::uint16_t, 32> words);

  // A real mode switch hides the pointer: it is one show away from visible again.
  void modeSwitched();

  // Host side: where the mouse is in screen pixels (kept in the range here) and its buttons.
  void mouseMoved(int x, int y);
  void buttonsChanged(bool left, bool right);
  // The position pointerMove asked the mouse to go to, once.
  std::optional<std::pair<int, int>> takeMoveRequest() {
    auto request = moveRequest_;
    moveRequest_.reset();
    return request;
  }

  // Where the pointer stands, for the host to draw it; unlike pointerRead, not a poll.
  std::pair<int, int> position() const { return {x_, y_}; }
  bool visible() const { return level_ == kVisibleLevel; }
  int level() const { return level_; }
  const PointerShape& shape() const { return shape_; }
  // Advances whenever what the pointer shows changes.
  std::uint64_t version() const { return version_; }

 private:
  std::pair<int, int> clamp(int x, int y) const;
  void setPosition(int x, int y);

  Host& host_;
  int x_ = 320, y_ = 240;
  std::pair<int, int> lastRead_{-1, -1};
  std::pair<bool, bool> lastButtons_{false, false};
  int xmin_ = 0, ymin_ = 0, xmax_ = 639, ymax_ = 479;
  int level_ = kVisibleLevel - 1;
  bool left_ = false, right_ = false;
  PointerShape shape_;
  std::optional<std::pair<int, int>> moveRequest_;
  std::uint64_t version_ = 0;
};

}  // namespace riverlink::device
