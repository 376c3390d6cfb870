#include "line/page_modem/web_modem_line.h"

#include <emscripten.h>

#include <algorithm>
#include <array>

#include "hayes/dial_failure_rows.h"
#include "hayes/dial_number.h"
#include "line/page_modem/browser_socket.h"
#include "line/page_modem/page_address.h"

namespace riverlink::line {

namespace {

virtual_modem::Millis clockNow() {
  return virtual_modem::Millis(static_cast<long long>(emscripten_get_now()));
}

std::string readPageHost() {
  std::array<char, 300> host{};
  rl_page_host(host.data(), host.size());
  return host.data();
}

std::string readPagePath() {
  std::array<char, 64> path{};
  rl_page_path(path.data(), path.size());
  return path.data();
}

}  // namespace

WebModemLine::WebModemLine()
    : pageHost_(readPageHost()),
      pagePath_(readPagePath()),
      interpreter_(transport_, {.answerPort = virtual_modem::kDefaultDialPort,
                                .phonebook = [this](std::string_view number) {
                                  return virtual_modem::pageNumber(number, pageHost_, pagePath_);
                                }}) {}

std::optional<std::string> WebModemLine::open() {
  open_ = true;
  return std::nullopt;
}

void WebModemLine::close() {
  open_ = false;
}

void WebModemLine::service() {
  const auto now = clockNow();
  auto runEvents = [&] {
    for (const auto& event : transport_.takeEvents()) interpreter_.transportEvent(event, now);
  };
  runEvents();
  if (interpreter_.dataState() && toPort_.size() < kQueueLimit) {
    toPort_ += transport_.receive(kQueueLimit - toPort_.size());
  }
  runEvents();
  interpreter_.tick(now);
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

std::vector<std::string> WebModemLine::statusRows() {
  constexpr std::size_t kRowLength = 80;
  auto cut = [&](std::string row) { return row.substr(0, std::min(row.size(), kRowLength)); };
  if (transport_.listenRefused()) {
    return {"A browser cannot take calls: let the other player WAIT, then DIAL them here.",
            cut("DIAL with no number calls the Riverlink of this page, " +
                virtual_modem::pageNumber("", pageHost_, pagePath_).value_or(pageHost_))};
  }
  if (interpreter_.carrier() || transport_.dialled().empty()) return {};
  if (auto failure = transport_.dialFailure()) {
    auto rows = virtual_modem::dialFailedRows(transport_.dialled(), *failure);
    for (auto& row : rows) row = cut(std::move(row));
    return rows;
  }
  return {cut("Calling " + transport_.dialled() + " through this page's WebSocket.")};
}

}  // namespace riverlink::line
