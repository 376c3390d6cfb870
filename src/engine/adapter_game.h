// The computer's side of a call: it follows the board from the peer bytes the program sends,
// answers a legal red move with the engine's black reply as a human peer's program would send
// it (the pick-up, then the drop), and talks in the chat line. No descriptor or thread here: the
// engine and the line come in through two small interfaces, so tests and the fuzzer can stand in.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/peer_reader.h"
#include "engine/strength.h"
#include "engine/uci_engine.h"
#include "engine/xiangqi_rules.h"
#include "game/grid.h"

namespace riverlink::engine {

class EnginePlayer {
 public:
  virtual ~EnginePlayer() = default;
  // The engine's move for the side to move in `fen`, in UCI text, or why there is none.
  virtual std::variant<std::string, UciFault> bestMove(const std::string& fen, Millis time) = 0;
  virtual std::optional<UciFault> setSkill(int skill) = 0;
};

class PeerLine {
 public:
  virtual ~PeerLine() = default;
  virtual void send(std::string_view bytes) = 0;
  // Bytes from the program that have already arrived; never waits.
  virtual std::string poll() = 0;
  // Waits `time`, returning what the program sent meanwhile.
  virtual std::string pause(Millis time) = 0;
};

class AdapterGame {
 public:
  // Between a move's pick-up and its drop, so the player sees the computer move a piece.
  static constexpr Millis kCarryTime{250};
  static constexpr std::size_t kChatLimit = 40;

  AdapterGame(EnginePlayer& engine, PeerLine& line, int level);

  // The program's bytes, in the order they came.
  void received(std::string_view bytes);
  bool hungUp() const { return hungUp_; }
  const game::Grid& grid() const { return grid_; }
  int level() const { return level_; }
  bool redToMove() const { return turn_ == Turn::red; }

 private:
  enum class Turn { red, none };

  void handle(const PeerMessage& message);
  void applyToBoard(const PeerMessage& message);
  void redMoved(const game::Grid& before, CellMove move);
  void setUp(std::string_view why);
  void reply();
  void chatCommand(std::string_view text);
  void hint();
  void undo();
  void moveNow();
  void changeLevel(std::string_view argument);
  void chat(std::string_view text);
  void greet();
  void sendPosition();
  void takeArrived(std::string_view bytes);
  bool boardChangeWaiting() const;
  void finishMove();
  void playEngineMove(CellMove move);

  EnginePlayer& engine_;
  PeerLine& line_;
  PeerReader reader_;
  std::deque<PeerMessage> queue_;
  game::Grid grid_;
  Turn turn_ = Turn::red;
  std::vector<game::Grid> history_;  // the board before each of red's moves since the last set-up
  int level_;
  bool greeted_ = false;
  bool hungUp_ = false;
  // The computer's move, to be applied after the player's that was being carried when it went.
  std::optional<CellMove> deferred_;
  int deferredAfter_ = 0;  // messages still to come before it
  bool changedWhileMoving_ = false;
};

}  // namespace riverlink::engine
