// Keeps the game record while the game screen runs: one file games/YYYY-MM-DD_HH-MM-SS.pgn in
// the data folder, written entry by entry. A record that cannot be written stops, says so once
// on the error stream, and leaves the game as it was.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "device/append_file.h"
#include "device/pc.h"
#include "game/game_state.h"
#include "record/game_record.h"

namespace riverlink::flow {

class RecordKeeper final : public game::BoardLog {
 public:
  // Opens the record in the data folder and hooks it to the game state until destroyed.
  RecordKeeper(device::Pc& pc, game::GameState& state, std::ostream& report);
  // The same with a file given, as tests give one that fails.
  RecordKeeper(game::GameState& state, std::unique_ptr<device::AppendFile> file,
               const device::LocalTime& time, std::ostream& report);
  ~RecordKeeper() override;
  RecordKeeper(const RecordKeeper&) = delete;
  RecordKeeper& operator=(const RecordKeeper&) = delete;

  void pieceMoving(const game::Grid& before, int sc, int sr, int dc, int dr) override;
  void positionSet(const game::Grid& after, game::PositionChange change, game::Player by) override;
  void messageLine(std::string_view text, game::Player from) override;

 private:
  void write(const std::string& text);
  void checkFile();

  game::GameState& state_;
  std::unique_ptr<device::AppendFile> file_;
  std::ostream& report_;
  record::GameRecord record_;
  std::size_t written_ = 0;
  bool stopped_ = false;
};

// The record's file name for a moment: 2026-12-21_20-15-00.pgn.
std::string recordFileName(const device::LocalTime& time);

}  // namespace riverlink::flow
