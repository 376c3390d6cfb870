// The adapter's game on its own, with a stand-in engine and line: the bytes it sends for a move,
// the order of moves that cross on the line, and the end of a game.
#include <gtest/gtest.h>

#include <deque>

#include "engine/adapter_game.h"
#include "record/fen_notation.h"

namespace riverlink::engine {
namespace {

class StubEngine : public EnginePlayer {
 public:
  std::deque<std::variant<std::string, UciFault>> answers;
  std::vector<std::string> asked;
  std::variant<std::string, UciFault> bestMove(const std::string& fen, Millis) override {
    asked.push_back(fen);
    if (answers.empty()) return UciFault{UciFault::Kind::timeout, "The engine did not answer"};
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::optional<UciFault> setSkill(int) override { return std::nullopt; }
};

class StubLine : public PeerLine {
 public:
  std::vector<std::string> sent;
  std::string duringPause;
  void send(std::string_view bytes) override { sent.emplace_back(bytes); }
  std::string poll() override { return {}; }
  std::string pause(Millis) override { return std::exchange(duringPause, {}); }
  std::vector<std::string> chats() const {
    std::vector<std::string> lines;
    for (const auto& s : sent)
      if (!s.empty() && s.back() == '\r') lines.push_back(s.substr(0, s.size() - 1));
    return lines;
  }
};

std::string moveBytes(int sc, int sr, int dc, int dr) {
  return {static_cast<char>(255), static_cast<char>(sc), static_cast<char>(sr),
          static_cast<char>(dc), static_cast<char>(dr)};
}

struct Fixture {
  StubEngine engine;
  StubLine line;
  AdapterGame game{engine, line, 1};
};

TEST(AdapterGame, ALegalMoveIsAnsweredByThePickUpAndThenTheDrop) {
  Fixture f;
  f.engine.answers.push_back(std::string("h10g8"));
  f.game.received(moveBytes(3, 2, 3, 5));  // red's cannon to the middle file
  ASSERT_EQ(f.line.sent.size(), 2u);
  EXPECT_EQ(f.line.sent[0], (std::string{static_cast<char>(255), 10, 8}));
  EXPECT_EQ(f.line.sent[1], (std::string{8, 7}));
  ASSERT_EQ(f.engine.asked.size(), 1u);
  EXPECT_EQ(f.engine.asked[0],
            "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/4C2C1/9/RNBAKABNR b - - 0 1");
  EXPECT_EQ(f.game.grid().at(8, 7), 12);
  EXPECT_TRUE(f.game.redToMove());
}

TEST(AdapterGame, AMoveTheProgramSentDuringTheCarryGoesFirst) {
  Fixture f;
  f.engine.answers.push_back(std::string("h10g8"));
  // The player's next move reached the adapter before its drop went out: the program applied
  // the player's move first, and so must the adapter.
  f.line.duringPause = moveBytes(4, 1, 5, 1);
  f.game.received(moveBytes(3, 2, 3, 5));
  EXPECT_EQ(f.game.grid().at(5, 1), 7);
  EXPECT_EQ(f.game.grid().at(8, 7), 12);
  EXPECT_EQ(f.line.chats().back(), "You moved while I was moving");
  EXPECT_TRUE(f.game.redToMove());
}

TEST(AdapterGame, ACarriedMoveIsWaitedForBeforeTheComputersOwn) {
  Fixture f;
  f.engine.answers.push_back(std::string("h10g8"));
  f.line.duringPause = std::string{static_cast<char>(255), 4, 1};  // picked up, not yet dropped
  f.game.received(moveBytes(3, 2, 3, 5));
  EXPECT_EQ(f.game.grid().at(10, 8), 12) << "the computer's move went before the player's";
  // The player drops on the horse: the soldier takes it, and the computer's move, applied
  // after it as the program applies it, carries the soldier on.
  f.game.received(std::string{10, 8});
  EXPECT_EQ(f.game.grid().at(10, 8), 0);
  EXPECT_EQ(f.game.grid().at(8, 7), 7);
}

TEST(AdapterGame, MateIsAnnouncedAndTheBoardGoesOn) {
  Fixture f;
  auto parsed = std::get<record::FenPosition>(record::parseFen("4k4/1R7/R8/9/9/9/9/9/9/3K5 w"));
  std::string position(1, 6);
  for (int c = 1; c <= 13; ++c)
    for (int r = 1; r <= 9; ++r) position += static_cast<char>(parsed.grid.at(c, r));
  f.game.received(position);
  EXPECT_EQ(f.line.chats().back(), "Your move from this position");
  f.game.received(moveBytes(8, 1, 10, 1));
  EXPECT_EQ(f.line.chats().back(), "Checkmate: you win!");
  EXPECT_TRUE(f.engine.asked.empty());
  f.game.received(std::string(1, 5));
  EXPECT_EQ(f.line.chats().back(), "New game: your move");
}

TEST(AdapterGame, ChatLinesStayWithinTheMessageLine) {
  Fixture f;
  f.engine.answers.push_back(UciFault{UciFault::Kind::garbage, std::string(60, 'x')});
  f.game.received(moveBytes(3, 2, 3, 5));
  for (const auto& line : f.line.chats()) EXPECT_LE(line.size(), AdapterGame::kChatLimit);
}

}  // namespace
}  // namespace riverlink::engine
