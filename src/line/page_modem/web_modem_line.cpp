/*
 * Runs the Hayes interpreter over a WebSocket transport without a thread of its own: asking the
 * line for bytes, carrier or clear-to-send drives one round of service. A round passes transport
 * events to the interpreter, moves the call's bytes and adds the interpreter's texts to the same
 * queue, which receive then empties. Status rows are worked out from the transport and interpreter
 * as the last round left them.
 */
#include "line/page_modem/web_modem_line.h"

#include <emscripten.h>

#include <algorithm>
#include <array>

#include "hayes/dial_failure_rows.h"
#include "hayes/dial_number.h"
#include "hayes/dropped_call_rows.h"
#include "line/page_modem/browser_socket.h"
#include "line/page_modem/page_address.h"

namespace riverlink::line::page_modem {

namespace {

hayes::Millis clockNow() {
  return hayes::Millis(static_cast<long long>(emscripten_get_now()));
}

std::string readPageHost() {
  std::array<char, 300> host{};
  rl_page_host(host.data(), host.size());
  return host.data();
}

std::string readPageCode() {
  std::array<char, 64> code{};
  rl_page_code(code.data(), code.size());
  return code.data();
}

}  // namespace

// The interpreter comes last because it is given the transport, and its phonebook reads the page's
// host and code. That function captures this object, so the line must stay where it was built.
WebModemLine::WebModemLine()
    : pageHost_(readPageHost()),
      pageCode_(readPageCode()),
      interpreter_(transport_, {.answerPort = hayes::kDefaultDialPort,
                                .phonebook = [this](std::string_view number) {
                                  return line::page_modem::pageNumber(number, pageHost_, pageCode_);
                                }}) {}

std::optional<std::string> WebModemLine::open() {
  open_ = true;
  return std::nullopt;
}

void WebModemLine::close() {
  open_ = false;
}

// Runs even while the port is closed, so a call's events are still heard then.
void WebModemLine::service() {
  const auto now = clockNow();
  auto runEvents = [&] {
    for (const auto& event : transport_.takeEvents(now)) interpreter_.transportEvent(event, now);
  };
  runEvents();
  // A call back but not yet taken by the game: its bytes wait in the socket.
  if (interpreter_.dataState() && !interpreter_.returnUntaken() && toPort_.size() < kQueueLimit) {
    // Asks only for the room left: with 4000 characters queued it takes at most 96, and the rest
    // stays in the socket.
    toPort_ += transport_.receive(kQueueLimit - toPort_.size());
  }
  // The transport reports a call's end only once its socket has no bytes pending, so the read
  // above may have just made that possible. Asking again lets this same round hear it.
  runEvents();
  interpreter_.tick(now);
  // Added after the call's bytes, so a result text about the call's end is read behind the last
  // data.
  toPort_ += interpreter_.takePortOutput();
}

std::size_t WebModemLine::receive(std::span<std::uint8_t> buffer) {
  service();
  if (!open_) return 0;
  auto n = std::min(buffer.size(), toPort_.size());
  std::copy_n(toPort_.begin(), n, buffer.begin());
  toPort_.erase(0, n);
  return n;
}

std::size_t WebModemLine::transmit(std::span<const std::uint8_t> bytes) {
  if (!open_) return 0;
  service();
  // Taking nothing leaves the bytes with the caller to offer again. Outside a call's data state
  // they are commands for the interpreter, and the socket's queue does not matter.
  if (interpreter_.dataState() && transport_.sendQueueFull()) return 0;
  interpreter_.portBytes({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, clockNow());
  toPort_ += interpreter_.takePortOutput();
  return bytes.size();
}

bool WebModemLine::clearToSend() {
  service();
  return open_ && !(interpreter_.dataState() && transport_.sendQueueFull());
}

bool WebModemLine::carrierDetect() {
  service();
  return interpreter_.carrier();
}

// The cases go from most to least specific: a refused wait, a call being redialled, a call that
// ended, a failed dial, then a dial under way. A live carrier or no dialled number gives no rows.
std::vector<std::string> WebModemLine::statusRows() {
  constexpr std::size_t kRowLength = 80;
  auto cut = [&](std::string row) { return row.substr(0, std::min(row.size(), kRowLength)); };
  if (transport_.listenRefused()) {
    return {"A browser cannot take calls: let the other player WAIT, then DIAL them here.",
            cut("DIAL with no number calls the Riverlink of this page, " +
                line::page_modem::pageNumber("", pageHost_, pageCode_).value_or(pageHost_))};
  }
  if (interpreter_.callResumable() && transport_.redialAttempt() > 0) {
    auto rows = hayes::droppedCallRows(transport_.redialAttempt());
    for (auto& row : rows) row = cut(std::move(row));
    return rows;
  }
  if (auto end = transport_.callEnd();
      end && !interpreter_.carrier() && !interpreter_.callResumable()) {
    auto rows = hayes::endedCallRows(*end, true);
    for (auto& row : rows) row = cut(std::move(row));
    return rows;
  }
  if (interpreter_.carrier() || transport_.dialled().empty()) return {};
  if (auto failure = transport_.dialFailure()) {
    auto rows = hayes::dialFailedRows(transport_.dialled(), *failure);
    for (auto& row : rows) row = cut(std::move(row));
    return rows;
  }
  return {cut("Calling " + transport_.dialled() + " through this page's WebSocket.")};
}

void WebModemLine::takeReturn(std::uint32_t returns) {
  // A count that is no longer current must not clear the queue, which could hold bytes of the
  // newer return.
  if (returns != interpreter_.callReturns()) return;
  interpreter_.takeReturn(returns);
  toPort_.clear();  // what came before the drop belongs to no call now
}

std::string WebModemLine::callAddress() {
  return interpreter_.callResumable() ? transport_.callAddress() : std::string();
}

bool WebModemLine::comeBack(const std::string& address) {
  auto dial = hayes::parseDialAddress(address);
  // Only an address with a call code can come back, and not while another call is up or waiting to
  // return.
  if (!dial || dial->code.empty() || interpreter_.carrier() || interpreter_.callResumable()) {
    return false;
  }
  // Must be set before the dial command. The transport's next dial then opens no new call but
  // queues a connect and a drop, and the service round hands both to the interpreter, which leaves
  // the call resumable and being redialled.
  transport_.comeBackOnNextDial();
  interpreter_.portBytes("ATD" + address + "\r", clockNow());
  service();
  toPort_.clear();  // the dial's result texts: the game is on its board already
  transport_.comeBackOnNextDial(false);  // a dial the interpreter did not make is no return
  return interpreter_.callResumable();
}

}  // namespace riverlink::line::page_modem
