// The carried piece's loupe put on the page, in the canvas's colours.
#include "host/web/carry_loupe.h"

#include "host/web/browser.h"
#include "host/web/canvas_frames.h"

namespace riverlink::host::web {

void CarryLoupe::pressed(const device::Pointer& pointer) {
  pressShape_ = pointer.shape();
  pressAt_ = pointer.position();
  carried_.reset();
}

void CarryLoupe::update(const device::Pc& pc, bool touching) {
  const auto& pointer = pc.pointer;
  // The shape kept at the press is the reference: a different one now means the piece was taken.
  // After touched() there is none, so a new finger cannot count as carrying before its press is
  // delivered.
  const bool carrying = touching && pressShape_ && pointer.visible() &&
                        pc.screen.mode() == device::ScreenMode::colour640x480 &&
                        !sameShape(pointer.shape(), *pressShape_);
  if (!carrying) return hide();
  // Cut out once per carry, around the press and not the present position, since the pointer may
  // have moved on before the shape changed.
  if (!carried_) carried_.emplace(pc.screen, pressAt_.first, pressAt_.second);
  auto at = pointer.position();
  if (shown_ && at == shownAt_ && pc.screen.version() == shownVersion_) return;
  Loupe loupe = carried_->loupeAt(pc.screen, at.first, at.second);
  auto palette = pc.screen.palette();
  for (std::size_t i = 0; i < loupe.pixels.size(); ++i) {
    auto index = loupe.pixels[i];
    // An index past the palette's end becomes the default colour instead of a read out of bounds.
    rgba_[i] = canvasWord(index < palette.size() ? palette[index] : device::Rgb6{});
  }
  rl_carry_show(reinterpret_cast<const std::uint8_t*>(rgba_.data()), kLoupeSpan, loupe.left,
                loupe.top, loupe.landing.first, loupe.landing.second, at.first, at.second);
  shown_ = true;
  shownAt_ = at;
  shownVersion_ = pc.screen.version();
}

void CarryLoupe::hide() {
  // Dropped even when no loupe is up, so the next carry cuts its own picture.
  carried_.reset();
  if (!shown_) return;
  shown_ = false;
  rl_carry_hide();
}

}  // namespace riverlink::host::web
