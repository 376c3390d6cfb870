/*
 * Keeps a running call as one line of text with the host, so that the program can come back to it
 * after a restart. During a call keepCall gathers port, piece set, board and change counts into a
 * KeptCall and hands the host the line writeKeptCall makes of it. Later readKeptCall checks such a
 * line and resumeKeptCall rebuilds the link and the game from the result. Writer and reader must
 * agree on the order of the words and on their limits.
 */
#include "flow/kept_call.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <vector>

#include "flow/game_setup.h"
#include "link/modem_control.h"
#include "peer/return_note.h"

namespace riverlink::flow {

namespace {

constexpr std::string_view kNoteStart = "riverlink-call 1";
constexpr std::string_view kHex = "0123456789abcdef";

std::int64_t wallMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The pieces between single spaces, empty ones included (two spaces, one at the end).
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  for (;;) {
    auto space = text.find(' ');
    // Without a further space the count is npos, and substr takes all that is left as the last
    // piece.
    out.push_back(text.substr(0, space));
    if (space == std::string_view::npos) return out;
    text.remove_prefix(space + 1);
  }
}

// The value of `name=value`, or nothing.
std::optional<std::string_view> valueOf(std::string_view word, std::string_view name) {
  // The = must follow the name at once: asked for "made", the word "madeat=5" has an a there and
  // gives nothing. "made=" gives an empty value, which the callers refuse.
  if (!word.starts_with(name) || word.size() <= name.size() || word[name.size()] != '=') {
    return std::nullopt;
  }
  return word.substr(name.size() + 1);
}

template <typename Number>
std::optional<Number> decimal(std::string_view text) {
  // Digits as the note writes them: no sign, no leading zero.
  if (text.empty() || text.size() > 15 || (text.size() > 1 && text[0] == '0') ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  Number value{};
  // The digit limit alone does not keep a value in range: 4294967296 has ten digits but overflows
  // a 32-bit count, and from_chars then reports a failure.
  auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Only lower-case digits count, as writeKeptCall writes them; A to F give -1.
int hexDigit(char c) {
  auto at = kHex.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

}  // namespace

std::string writeKeptCall(const KeptCall& call) {
  std::string cells;
  for (std::uint8_t cell : call.cells) {
    // Two digits for each cell, the high half first: 47 becomes "2f", which the reader turns back
    // into 2 * 16 + 15.
    cells += kHex[cell >> 4];
    cells += kHex[cell & 15];
  }
  return std::string(kNoteStart) + " port=" + call.port +
         " pieces=" + std::to_string(call.pieceSet) + " made=" + std::to_string(call.made) +
         " applied=" + std::to_string(call.applied) +
         " madeat=" + (call.lastMadeAt ? std::to_string(*call.lastMadeAt) : std::string("-")) +
         " dial=" + call.address + " cells=" + cells;
}

// All or nothing: one missing, misplaced or malformed word refuses the whole note, so a caller
// never gets a half-filled KeptCall.
std::optional<KeptCall> readKeptCall(std::string_view note) {
  if (!note.starts_with(kNoteStart) || note.size() > 1000) return std::nullopt;
  // The start is matched as a mere prefix; a note beginning "riverlink-call 12" passes that test
  // but leaves "2" as its first word and is refused below.
  auto all = words(note.substr(kNoteStart.size()));
  // The note's words follow a space each: the first word is the empty one before it.
  if (all.size() != 8 || !all[0].empty()) return std::nullopt;
  KeptCall call;
  auto port = valueOf(all[1], "port");
  if (!port || port->size() != 1 || (*port)[0] < '1' || (*port)[0] > '4') return std::nullopt;
  call.port = (*port)[0];
  auto pieces = valueOf(all[2], "pieces");
  auto pieceSet = pieces ? decimal<int>(*pieces) : std::nullopt;
  // decimal takes no sign, so only the upper end needs a test.
  if (!pieceSet || *pieceSet > 2) return std::nullopt;
  call.pieceSet = *pieceSet;
  auto made = valueOf(all[3], "made");
  auto applied = valueOf(all[4], "applied");
  auto madeCount = made ? decimal<std::uint32_t>(*made) : std::nullopt;
  auto appliedCount = applied ? decimal<std::uint32_t>(*applied) : std::nullopt;
  if (!madeCount || !appliedCount) return std::nullopt;
  call.made = *madeCount;
  call.applied = *appliedCount;
  auto madeAt = valueOf(all[5], "madeat");
  if (!madeAt) return std::nullopt;
  if (*madeAt != "-") {
    call.lastMadeAt = decimal<std::int64_t>(*madeAt);
    if (!call.lastMadeAt) return std::nullopt;
  }
  auto address = valueOf(all[6], "dial");
  // The note is split at spaces, so an address can hold none; codes 33 to 126 are accepted.
  if (!address || address->empty() || address->size() > kLongestKeptAddress ||
      !std::all_of(address->begin(), address->end(), [](char c) { return c > ' ' && c < 127; })) {
    return std::nullopt;
  }
  call.address = std::string(*address);
  auto cells = valueOf(all[7], "cells");
  if (!cells || cells->size() != 2 * saved_game::kCellCount) return std::nullopt;
  for (std::size_t i = 0; i < saved_game::kCellCount; ++i) {
    int high = hexDigit((*cells)[2 * i]), low = hexDigit((*cells)[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    call.cells[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return call;
}

// Brings the host's note up to date; cheap enough for every turn, as the host is called only when
// the text has changed. The note stays empty, replacing any earlier one, unless the link is open,
// this side is the caller and the port says the call can be resumed.
void keepCall(device::Pc& pc, game::GameState& state) {
  device::SerialPort* port = pc.files.link();
  std::string note;
  if (state.linkOpen && port && state.thisPc == game::Player::caller && port->callResumable()) {
    KeptCall call;
    // Port and piece set are forced into the ranges readKeptCall accepts, 1 to 4 being its ports
    // and 0 to 2 its sets.
    call.port = state.portDigit.empty() ? '1' : state.portDigit[0];
    call.pieceSet = std::clamp(state.pieceSet, 0, 2);
    call.address = port->callAddress();
    call.cells = saved_game::cellBytes(state.grid);
    call.made = state.tally.made;
    call.applied = state.tally.applied;
    auto& tally = state.tally;
    // The host's clock starts again with the program: the last change goes on the wall clock,
    // reckoned once for each change, so the note stays the same from turn to turn.
    if (tally.lastMade && tally.lastMade != tally.keptLastMade) {
      // With the wall clock at 1000000 ms and the change 5000 ms back on the host's clock, 995000
      // is kept.
      tally.keptLastMade = tally.lastMade;
      tally.keptLastMadeAt =
          wallMilliseconds() -
          std::chrono::duration_cast<std::chrono::milliseconds>(pc.host.now() - *tally.lastMade)
              .count();
    }
    if (tally.lastMade) call.lastMadeAt = tally.keptLastMadeAt;
    // An address the reader would refuse for its length leaves the note empty.
    if (!call.address.empty() && call.address.size() <= kLongestKeptAddress) {
      note = writeKeptCall(call);
    }
  }
  if (note == state.tally.keptNote) return;
  state.tally.keptNote = note;
  pc.host.keepCall(note);
}

// Puts the kept call and its game back into `state`. When false is returned the files are closed
// and the host holds an empty note, but portDigit keeps the kept call's port.
bool resumeKeptCall(device::Pc& pc, game::GameState& state, const KeptCall& call) {
  state.portDigit = std::string(1, call.port);
  link::openLink(pc, state);
  device::SerialPort* port = pc.files.link();
  // The return that brings the call back is this game's to level, however soon it comes: even
  // before the game screen is up.
  if (port) state.tally.returnsLevelled = port->callReturns();
  if (!port || !port->comeBack(call.address)) {
    pc.files.closeAllFiles();
    pc.host.keepCall({});
    return false;
  }
  state.linkOpen = true;
  state.thisPc = game::Player::caller;
  prepareGame(pc, state, call.pieceSet);
  // After prepareGame, which sets up the starting position and would otherwise overwrite the kept
  // board.
  saved_game::storeCellBytes(state.grid, call.cells);
  state.tally.made = call.made;
  state.tally.applied = call.applied;
  if (call.lastMadeAt) {
    // A wall clock set back since then would give a negative age, which becomes 0; a very old
    // change stays below peer::kNeverMade. A change kept as 995000 and read at 1002000 is 7000 ms
    // old.
    auto ago = std::clamp<std::int64_t>(wallMilliseconds() - *call.lastMadeAt, 0,
                                        std::int64_t{peer::kNeverMade} - 1);
    state.tally.lastMade = pc.host.now() - std::chrono::milliseconds(ago);
    // Equal to lastMade, so keepCall does not reckon the time again and the note goes on with the
    // wall time it had.
    state.tally.keptLastMade = state.tally.lastMade;
    state.tally.keptLastMadeAt = *call.lastMadeAt;
  }
  return true;
}

}  // namespace riverlink::flow
