// A call that comes back: when a call both modems offered breaks without an orderly end, the
// side that dialled dials the same number again, pausing 1, 2, 4 ... up to 30 seconds after
// each dial that was turned away (one the network swallowed is made again at once), and proves
// that it holds the call's return secret; the side that answered waits on its port for that
// caller alone, and takes back only one whose proof is right. Once the two are through again,
// the call goes on as before, in records under fresh keys.
#include <sys/socket.h>

#include "hayes/call_code.h"
#include "hayes/dial_number.h"
#include "line/virtual_modem/call/invitation.h"

#include "line/virtual_modem/transport/tcp_transport.h"

namespace riverlink::line::virtual_modem::transport {

void TcpTransport::callDropped(std::optional<hayes::Millis> takeBackFor) {
  if (Connection* line = call(); line && resends_) heardAcrossReturn_ += line->heard;
  if (call_) table_.remove(*std::exchange(call_, std::nullopt));
  hayes::TransportEvent dropped{hayes::TransportEvent::Kind::callDropped};
  if (std::exchange(callFromPort_, false)) {
    takeBackUntil_ = lastNow_ + takeBackFor.value_or(times_.takeBackFor);
    closePortAt_.reset();
    // The port is open still (it serves the page for a while after a call) or opens again.
    if (!answeredOn_ || listen(*answeredOn_)) {
      takeBackUntil_.reset();
      callReturnable_ = false;
      returnSecret_.reset();
      events_.push_back({hayes::TransportEvent::Kind::callEnded});
      return;
    }
    gate_.expectReturn(returnSecret_);
  } else {
    redial_ = Redial{};
    // The far side holds the call this long: dials after it would find nothing to come back to.
    redial_->until = lastNow_ + times_.takeBackFor;
    redial_->pause = times_.firstRedialPause;
    // A call between two modems that dropped just now is dialled again at once.
    redial_->at = lastNow_ + (resends_ ? hayes::Millis{0} : redial_->pause);
    dropped.attempt = redial_->attempt;
  }
  // Such a call's drop is told only once its far side is silent past the limit (tellDrop).
  if (resends_) {
    dropTold_ = false;
    return;
  }
  events_.push_back(dropped);
}

void TcpTransport::redialStep(hayes::Millis now) {
  if (!redial_) return;
  if (now >= redial_->until && (!resends_ || dropTold_)) return callOver(hayes::CallEnd::notBack);
  if (redial_->giveUpAt && now >= *redial_->giveUpAt) {
    dialler_.cancel();
    if (greetingDial_) table_.remove(*std::exchange(greetingDial_, std::nullopt));
    // A dial that got no answer at all has waited its pause already, and the network may be
    // back by now: the next goes out at once, so the call is back within a few seconds of it.
    return redialFailed(false);
  }
  if (redial_->giveUpAt || now < redial_->at) return;
  // Until the drop is told, a dial that is not through at once is made afresh soon: the
  // network's return is met within a fraction of a second, not after TCP's back-off.
  redial_->giveUpAt = now + (resends_ && !dropTold_ ? times_.quietAfter / 4 : times_.redialLimit);
  dialler_.dial(dialledHost_, dialledPort_);
  dialProgress();
}

void TcpTransport::redialFailed(bool pause) {
  if (!redial_) return;
  ++redial_->attempt;
  redial_->giveUpAt.reset();
  redial_->at = lastNow_;
  if (resends_ && !dropTold_) {
    if (pause) redial_->at += times_.quietAfter / 4;
    return;
  }
  if (pause) {
    redial_->at += redial_->pause;
    redial_->pause = std::min(redial_->pause * 2, times_.longestRedialPause);
  }
  hayes::TransportEvent dropped{hayes::TransportEvent::Kind::callDropped};
  dropped.attempt = redial_->attempt;
  events_.push_back(dropped);
}

void TcpTransport::redialThrough(ConnectionId id) {
  redial_.reset();
  makeCall(id);
  Connection& line = *table_.find(id);
  if (line.sealed) resumeRecords(line);
  if (resends_ && !std::exchange(dropTold_, false)) return;  // the game never knew
  events_.push_back({hayes::TransportEvent::Kind::callReturned});
}

bool TcpTransport::takeBack(ConnectionId id, const HeardCaller& heard) {
  Connection& caller = *table_.find(id);
  // The gate has checked the proof already: a sealed caller returning is the friend.
  if (heard.kind == HeardCaller::Kind::rawCall && heard.sealed && heard.returning) {
    takeBackUntil_.reset();
    // A call that loses nothing takes its caller back again later, and while it is up too.
    if (!resends_) gate_.expectReturn(std::nullopt);
    takingCallers_ = false;
    caller.heard = heard.firstBytes;
    caller.returnable = true;
    makeCall(id);
    callFromPort_ = true;
    startSealedCall(caller);
    resumeRecords(caller);
    flushCall();
    if (!resends_ || std::exchange(dropTold_, false)) {
      events_.push_back({hayes::TransportEvent::Kind::callReturned});
    }
    if (Connection* line = call(); line && line->web && line->web->ended()) webCallClosed();
    return true;
  }
  // A page of a call with no code: the page that comes back is the friend.
  if (heard.kind == HeardCaller::Kind::webCall && heard.returning) {
    takeBackUntil_.reset();
    takingCallers_ = false;
    caller.heard = heard.firstBytes;
    caller.handshake = heard.reply;
    makeCall(id);
    callFromPort_ = true;
    startWebCall(caller);
    flushCall();
    events_.push_back({hayes::TransportEvent::Kind::callReturned});
    if (Connection* line = call(); line && line->web && line->web->ended()) webCallClosed();
    return true;
  }
  return false;
}

void TcpTransport::expireTakeBack(hayes::Millis now) {
  if (endedCall_ && now >= endedCall_->until) {
    endedCall_.reset();
    gate_.expectEndedReturn(std::nullopt);
  }
  if (!takeBackUntil_ || now < *takeBackUntil_) return;
  // A silence the game was not told of is no drop yet: the hold counts from the drop told.
  if (resends_ && !dropTold_) return;
  callOver(hayes::CallEnd::notBack);
}

void TcpTransport::callOver(hayes::CallEnd end) {
  endReturns();
  hayes::TransportEvent ended{hayes::TransportEvent::Kind::callEnded};
  ended.end = end;
  events_.push_back(ended);
}

void TcpTransport::endReturns() {
  startRecords(false);
  callReturnable_ = false;
  returnSecret_.reset();
  gate_.expectReturn(std::nullopt);
  if (std::exchange(redial_, std::nullopt)) {
    dialler_.cancel();
    if (greetingDial_) table_.remove(*std::exchange(greetingDial_, std::nullopt));
  }
  if (std::exchange(takeBackUntil_, std::nullopt)) {
    takingCallers_ = false;
    closePortIfUnused();
  }
}

namespace {

constexpr std::string_view kHex = "0123456789abcdef";
constexpr char kSecretMark = '#';

}  // namespace

std::string TcpTransport::comeBackAddress() const {
  if (!callReturnable_ || !returnSecret_ || callFromPort_ || takeBackUntil_ || !greeting_) {
    return {};
  }
  auto code = hayes::parseCallCode(*greeting_);
  if (!code) return {};
  std::string address = call::dialAddressText(dialledHost_, dialledPort_, code);
  address += kSecretMark;
  for (std::uint8_t byte : *returnSecret_) {
    address += kHex[byte >> 4];
    address += kHex[byte & 15];
  }
  return address;
}

bool TcpTransport::comeBack(std::string_view address, hayes::Millis now) {
  auto mark = address.rfind(kSecretMark);
  if (mark == std::string_view::npos || call_ || redial_ || takeBackUntil_) return false;
  std::string_view hex = address.substr(mark + 1);
  seal::Secret secret{};
  if (hex.size() != 2 * secret.size()) return false;
  for (std::size_t i = 0; i < secret.size(); ++i) {
    auto high = kHex.find(hex[2 * i]), low = kHex.find(hex[2 * i + 1]);
    if (high == std::string_view::npos || low == std::string_view::npos) return false;
    secret[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  auto dial = hayes::parseDialAddress(address.substr(0, mark));
  if (!dial || dial->code.empty()) return false;
  lastNow_ = std::max(lastNow_, now);
  cancelDial();
  dialledHost_ = dial->host;
  dialledPort_ = dial->port;
  greeting_ = dial->code;
  callReturnable_ = true;
  returnSecret_ = secret;
  callFromPort_ = false;
  // At once: the network was there a moment ago, when the earlier run ended.
  callDropped();
  redial_->at = lastNow_;
  return true;
}

std::optional<hayes::Millis> TcpTransport::returnDeadline() const {
  // A hold counts only from the drop told (nextDeadline looks out for that moment).
  const bool holding = !resends_ || dropTold_;
  std::optional<hayes::Millis> due = holding ? takeBackUntil_ : std::nullopt;
  if (redial_) {
    due = redial_->giveUpAt ? *redial_->giveUpAt : redial_->at;
    if (holding) due = std::min(*due, redial_->until);
  }
  if (endedCall_) due = due ? std::min(*due, endedCall_->until) : endedCall_->until;
  return due;
}

}  // namespace riverlink::line::virtual_modem::transport
