/*
 * Passes the modem's orders on to network_ while keeping a status record of the current call for
 * the player. Orders set the state directly, and observe moves it on from the network's events,
 * mostly only when the present state fits, so a late event cannot overwrite a newer one. mutex_
 * guards the record and is released before the calls to network_. Listening also opens the port
 * mapping and, if there is one, the firewall.
 */
#include "line/virtual_modem/reporting_transport.h"

#include "hayes/dial_number.h"
#include "line/virtual_modem/call/invitation.h"

namespace riverlink::line::virtual_modem {

using Activity = status::CallStatus::Activity;
using Privacy = status::CallStatus::Privacy;

namespace {

// The network check comes first, so a call within this machine counts as local whatever its sealed
// flag says.
Privacy privacyOf(const hayes::TransportEvent& event) {
  if (!event.overNetwork) return Privacy::local;
  return event.sealed ? Privacy::sealed : Privacy::plain;
}

}  // namespace

void ReportingTransport::set(Activity activity) {
  std::lock_guard lock(mutex_);
  call_.activity = activity;
}

void ReportingTransport::dial(const std::string& host, int port) {
  {
    // The block frees the mutex before network_.dial, since observe takes the same mutex.
    std::lock_guard lock(mutex_);
    bool v6 = host.find(':') != std::string::npos;
    call_ = {};
    call_.activity = Activity::dialling;
    call_.dialled = true;
    call_.dialTarget = call::dialAddressText(host, port, std::nullopt);
    // What a numeric address is tried over; a name tells once it is looked up.
    call_.triedIpv6 = v6;
    call_.triedIpv4 =
        !v6 && !host.empty() && host.find_first_not_of("0123456789.") == std::string::npos;
    if (auto level = hayes::engineNumberLevel(host); level && port == hayes::kDefaultDialPort) {
      call_.dialTarget = std::string(status::kComputerDialTarget) + std::to_string(*level);
    }
  }
  network_.dial(host, port);
}

void ReportingTransport::cancelDial() {
  {
    std::lock_guard lock(mutex_);
    // A failure already recorded stays visible. A timeout must therefore be reported through
    // dialTimedOut before cancelDial, or the state is idle by then and the timeout is ignored.
    if (call_.activity == Activity::dialling) call_.activity = Activity::idle;
  }
  network_.cancelDial();
}

void ReportingTransport::dialTimedOut() {
  std::lock_guard lock(mutex_);
  if (call_.activity != Activity::dialling) return;
  call_.activity = Activity::dialFailed;
  call_.failure = hayes::DialFailure::timedOut;
}

void ReportingTransport::numberNotDialled() {
  std::lock_guard lock(mutex_);
  // Nothing reaches network_ here; the last call's details are cleared so they don't mix with this
  // failure.
  call_ = {};
  call_.activity = Activity::dialFailed;
  call_.failure = hayes::DialFailure::unknownHost;
}

void ReportingTransport::expectCallCode(std::optional<hayes::CallCode> code) {
  {
    std::lock_guard lock(mutex_);
    // Kept apart from call_, which listen resets, so a code set before listening begins still
    // shows.
    waitCode_ = code;
    // A wait whose code was spent goes on with the fresh one.
    if (call_.activity == Activity::listening) call_.callCode = code;
  }
  network_.expectCallCode(code);
}

std::optional<std::string> ReportingTransport::listen(int port) {
  auto failure = network_.listen(port);
  {
    std::lock_guard lock(mutex_);
    call_ = {};
    call_.activity = failure ? Activity::listenFailed : Activity::listening;
    if (failure) call_.listenFailure = *failure;
    if (!failure) call_.callCode = waitCode_;
  }
  if (!failure) {
    // stopListening leaves this port set, so a later drop can map it again.
    listenPort_ = port;
    mapping_.open(port);
    if (firewall_) firewall_->open(port);
  }
  return failure;
}

void ReportingTransport::stopListening() {
  network_.stopListening();
  mapping_.close();
  if (firewall_) firewall_->close();
  std::lock_guard lock(mutex_);
  // An answered call stays connected when listening stops.
  if (call_.activity == Activity::listening || call_.activity == Activity::listenFailed) {
    call_.activity = Activity::idle;
  }
}

void ReportingTransport::answer(int caller) {
  network_.answer(caller);
  std::lock_guard lock(mutex_);
  call_.activity = Activity::connected;
  // The privacy was noted when the caller arrived, as answering itself brings no event here.
  call_.privacy = ringingPrivacy_;
}

void ReportingTransport::comingBack() {
  std::lock_guard lock(mutex_);
  call_ = {};
  // Starting as connected lets the callDropped event that follows pass its state check in observe.
  call_.activity = Activity::connected;
  call_.dialled = true;
}

void ReportingTransport::hangUp() {
  network_.hangUp();
  set(Activity::idle);
  // Closes only a mapping opened for a dropped call's return; the exchange clears the flag so it
  // happens once.
  if (std::exchange(mappedForReturn_, false)) mapping_.close();
}

void ReportingTransport::observe(const hayes::TransportEvent& event) {
  using Kind = hayes::TransportEvent::Kind;
  // The friend of a call that dropped calls back on the same port, from outside as before.
  if (event.kind == Kind::callDropped && event.attempt == 0 && listenPort_ && !mappedForReturn_) {
    // The flag marks the mapping as opened for the return, so a further drop event doesn't open it
    // twice.
    mappedForReturn_ = true;
    mapping_.open(*listenPort_);
  }
  if ((event.kind == Kind::callReturned || event.kind == Kind::callEnded) &&
      std::exchange(mappedForReturn_, false)) {
    mapping_.close();
  }
  std::lock_guard lock(mutex_);
  switch (event.kind) {
    case hayes::TransportEvent::Kind::dialConnected:
      if (call_.activity == Activity::dialling) {
        call_.activity = Activity::connected;
        call_.privacy = privacyOf(event);
      }
      break;
    case hayes::TransportEvent::Kind::dialFailed:
      if (call_.activity != Activity::dialling) break;
      call_.activity = Activity::dialFailed;
      call_.failure = event.failure;
      // Merged, so the family noted from a numeric address at dialling is not lost.
      call_.triedIpv4 = call_.triedIpv4 || event.triedIpv4;
      call_.triedIpv6 = call_.triedIpv6 || event.triedIpv6;
      break;
    case hayes::TransportEvent::Kind::callEnded:
      // After a local hang-up the state is already idle, so this event doesn't turn it into
      // callEnded.
      if (call_.activity == Activity::connected || call_.activity == Activity::callDropped) {
        call_.activity = Activity::callEnded;
        call_.end = event.end;
      }
      break;
    case hayes::TransportEvent::Kind::callDropped:
      // A call already dropped is let through too, so each new attempt updates the number shown.
      if (call_.activity != Activity::connected && call_.activity != Activity::callDropped) break;
      call_.activity = Activity::callDropped;
      call_.redialAttempt = event.attempt;
      break;
    case hayes::TransportEvent::Kind::callReturned:
      if (call_.activity == Activity::callDropped) call_.activity = Activity::connected;
      break;
    case hayes::TransportEvent::Kind::listenEnded:
      if (call_.activity == Activity::listening) call_.activity = Activity::idle;
      break;
    case hayes::TransportEvent::Kind::callCodeSpent:
      // Only marks the replacement; the fresh code itself comes through expectCallCode.
      if (call_.activity == Activity::listening) call_.codeReplaced = true;
      break;
    case hayes::TransportEvent::Kind::callerArrived:
      ringingPrivacy_ = privacyOf(event);
      break;
    case hayes::TransportEvent::Kind::callerLeft:
      break;
  }
}

status::ModemStatus ReportingTransport::status() const {
  status::ModemStatus status;
  {
    std::lock_guard lock(mutex_);
    // The record is copied under the lock, while mapping and firewall are asked after it is
    // released.
    status.call = call_;
  }
  status.mapping = mapping_.status();
  if (firewall_) status.firewall = firewall_->status();
  return status;
}

}  // namespace riverlink::line::virtual_modem
