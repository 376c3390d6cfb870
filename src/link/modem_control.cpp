#include "link/modem_control.h"

#include <algorithm>

#include "device/link_io.h"
#include "device/read_line.h"

namespace riverlink::link {

using device::Ending;

namespace {

// The modem's last word in command state as the call comes up.
constexpr std::string_view kConnectResult = "CONNECT";
constexpr std::string_view kPortPrompt = "Enter Comm Port to use:   [1] [2] [3] [4]";

void portPrompt(device::Pc& pc, game::GameState& state, bool placeCursor) {
  pc.files.closeAllFiles();  // an open link closes without the hang-up sequence
  if (placeCursor) pc.screen.setTextPosition(20, 1);
  pc.screen.printText(kPortPrompt, Ending::none);
  int key = 0;
  // Any other key only sounds the tone, so the digit stored below is one of 1 to 4.
  do {
    key = pc.keyboard.waitKey();
    pc.speaker.playTone(10000, 1);
  } while (key < '1' || key > '4');
  pc.screen.setTextPosition(20, 1);
  pc.screen.printText(std::string("Enter Comm Port to use:   [") + static_cast<char>(key) + "]",
                      Ending::lineEnd);
  state.portDigit = std::string(1, static_cast<char>(key));
}

// "Press C to cancel." with the C in yellow and a short tone before the rest.
void cancelHint(device::Pc& pc) {
  pc.screen.setTextColour(14);
  pc.screen.printText("C", Ending::none);
  pc.speaker.playTone(500, 1);
  pc.screen.setTextColour(12);
  pc.screen.printText(" to cancel.", Ending::lineEnd);
}

}  // namespace

void dialPeer(device::Pc& pc, game::GameState& state) {
  portPrompt(pc, state, false);
  pc.screen.setTextPosition(21, 1);
  std::string dialNumber = device::readLine(pc, "Dial (call) what number?");
  openLink(pc, state);
  device::sendLine(pc, "ATDT" + dialNumber);
  pc.screen.setTextPosition(23, 1);
  pc.screen.printText("Now calling ", Ending::nextZone);
  pc.screen.printText(dialNumber, Ending::nextZone);
  pc.screen.printText("     Press ", Ending::none);
  cancelHint(pc);
  state.linkOpen = true;
  state.thisPc = game::Player::caller;
}

void waitForPeer(device::Pc& pc, game::GameState& state) {
  portPrompt(pc, state, true);
  openLink(pc, state);
  // Makes the modem answer on the first ring; hangUp sets the register back to 0.
  device::sendLine(pc, "ATS0=1");
  pc.screen.setTextPosition(23, 1);
  pc.screen.printText("Now waiting for call ... Press ", Ending::none);
  cancelHint(pc);
  state.linkOpen = true;
  state.thisPc = game::Player::answerer;
}

void openLink(device::Pc& pc, const game::GameState& state) {
  pc.files.openSerial(state.portDigit);
}

// The commands need the open port, so closing it comes last. The +++ takes the modem out of data
// mode, where ATH0 would go to the peer as plain data.
void hangUp(device::Pc& pc) {
  device::sendLine(pc, "");
  device::sendLine(pc, "~~~+++~~~ATH0");
  device::sendLine(pc, "ATS0=0");
  pc.files.closeFile(1);
}

int carrierPresent(device::Pc& pc, int port) {
  auto* serial = pc.port(port);
  return serial && serial->carrierDetect() ? 128 : 0;
}

void drainLink(device::Pc& pc) {
  // Only what the modem says in command state is thrown away. Once the carrier is up, that is
  // its CONNECT line at most, and what follows it is the peer's, for the game. A receive
  // buffer's worth at a time, so a line that never falls quiet still leaves the menu its keys.
  device::SerialPort* link = pc.files.link();
  if (!link) return;
  const bool carrier = link->carrierDetect();
  std::string line;
  for (std::size_t i = 0; i < device::SerialPort::kReceiveBufferSize && link->serialWaiting();
       ++i) {
    auto byte = link->serialReadBytes(1);
    if (!byte || !carrier) continue;
    line += *byte;
    if (byte->front() != '\n') continue;
    if (line.find(kConnectResult) != std::string::npos) return;
    line.clear();
  }
}

namespace {

constexpr int kFirstStatusRow = 24;
constexpr int kStatusRows = 2;
constexpr int kStatusColour = 11;

void drawStatusRows(device::Pc& pc, const std::vector<std::string>& rows) {
  auto& screen = pc.screen;
  const device::TextState saved = screen.textState();
  screen.setTextColour(kStatusColour, 0);
  for (int i = 0; i < kStatusRows; ++i) {
    std::string text = i < static_cast<int>(rows.size()) ? rows[i] : std::string();
    // Pads or cuts to the full width, so a shorter text wipes the longer one it replaces and a
    // missing row comes out blank.
    text.resize(80, ' ');
    screen.setTextPosition(kFirstStatusRow + i, 1);
    screen.printText(text, Ending::none);  // the last column reached, but nothing scrolls
  }
  screen.setTextColour(saved.foreground, saved.background);
  // A saved column past 80, as a full row can leave, is brought back into range.
  screen.setTextPosition(saved.row, std::min(saved.column, 80));
}

bool statusRowsBlank(device::Pc& pc) {
  if (pc.screen.mode() != device::ScreenMode::text80x25) return false;
  for (int row = kFirstStatusRow; row < kFirstStatusRow + kStatusRows; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (pc.screen.cell(row, column).character != ' ') return false;
    }
  }
  return true;
}

}  // namespace

void showLineStatus(device::Pc& pc, std::vector<std::string>& shown) {
  auto* link = pc.files.link();
  std::vector<std::string> rows = link ? link->statusRows() : std::vector<std::string>{};
  // Cut before the comparison: shown holds at most two rows, so a third would make the lists
  // differ on each call and redraw them.
  if (rows.size() > kStatusRows) rows.resize(kStatusRows);
  if (rows == shown) return;
  // Tested only while none of our own rows is up, as those would fail it. Since shown stays empty,
  // a later call tries again.
  if (shown.empty() && !statusRowsBlank(pc)) return;  // a long dial number ran into them
  drawStatusRows(pc, rows);
  shown = std::move(rows);
}

void clearLineStatus(device::Pc& pc, std::vector<std::string>& shown) {
  if (shown.empty()) return;
  drawStatusRows(pc, {});
  shown.clear();
}

}  // namespace riverlink::link
