/*
 * Holds the mouse pointer's state between the host, which reports moves and buttons, and the
 * system, which reads, moves, limits, shows and hides it. Each position change goes through
 * setPosition, which clamps it to the range and advances the version only when the result differs.
 */
#include "device/pointer.h"

#include <algorithm>

namespace riverlink::device {

namespace {

// The arrow the pointer shows until the system installs a shape of its own.
constexpr std::array<std::uint16_t, 32> kArrow = {
    0x3FFF, 0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF, 0x00FF, 0x007F, 0x003F, 0x001F, 0x01FF,
    0x10FF, 0x30FF, 0xF87F, 0xF87F, 0xFC3F, 0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00,
    0x7E00, 0x7F00, 0x7F80, 0x7C00, 0x6C00, 0x4600, 0x0600, 0x0300, 0x0300, 0x0000,
};

}  // namespace

Pointer::Pointer(Host& host) : host_(host) {
  pointerSetShape(0, 0, kArrow);
}

// Both reads are polls: reading what has not changed since the last read is idle.
std::pair<int, int> Pointer::pointerRead() {
  host_.poll(lastRead_ == std::pair{x_, y_});
  // Taken after the poll, so a move the host reports during it is already in the result.
  lastRead_ = {x_, y_};
  return lastRead_;
}

std::pair<int, int> Pointer::pointerButtons() {
  host_.poll(lastButtons_ == std::pair{left_, right_});
  lastButtons_ = {left_, right_};
  return {left_ ? -1 : 0, right_ ? -1 : 0};
}

void Pointer::pointerShow() {
  // Hides count but shows do not pile up: after two hides it takes two shows to reach level 0, and
  // a further show changes nothing.
  if (level_ < kVisibleLevel) {
    ++level_;
    ++version_;
  }
}

void Pointer::pointerHide() {
  --level_;
  ++version_;
}

void Pointer::modeSwitched() {
  // Earlier hides are forgotten here, however many there were.
  level_ = kVisibleLevel - 1;
  ++version_;
}

std::pair<int, int> Pointer::clamp(int x, int y) const {
  return {std::clamp(x, xmin_, std::max(xmin_, xmax_)),
          std::clamp(y, ymin_, std::max(ymin_, ymax_))};
}

void Pointer::setPosition(int x, int y) {
  auto [cx, cy] = clamp(x, y);
  if (cx != x_ || cy != y_) {
    x_ = cx;
    y_ = cy;
    ++version_;
  }
}

void Pointer::pointerMove(int x, int y) {
  setPosition(x, y);
  // The request holds the clamped position, is set even when the pointer already stood there, and
  // replaces one not yet taken.
  moveRequest_ = std::pair{x_, y_};
}

void Pointer::pointerRange(int xmin, int ymin, int xmax, int ymax) {
  xmin_ = std::min(xmin, xmax), xmax_ = std::max(xmin, xmax);
  ymin_ = std::min(ymin, ymax), ymax_ = std::max(ymin, ymax);
  // Pulls the pointer into the new range: from x = 320, a range of 0 to 100 puts it at 100.
  setPosition(x_, y_);
}

void Pointer::pointerSetShape(int hotX, int hotY, std::span<const std::uint16_t, 32> words) {
  PointerShape shape;
  shape.hotX = hotX;
  shape.hotY = hotY;
  std::copy_n(words.begin(), 16, shape.screenMask.begin());
  std::copy_n(words.begin() + 16, 16, shape.pointerMask.begin());
  shape_ = shape;
  ++version_;
}

void Pointer::mouseMoved(int x, int y) {
  setPosition(x, y);
}

void Pointer::buttonsChanged(bool left, bool right) {
  left_ = left;
  right_ = right;
}

}  // namespace riverlink::device
