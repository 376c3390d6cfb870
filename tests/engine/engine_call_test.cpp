// The computer on a call, as the program sees it: the adapter on one end of a socket pair, the
// test playing the program's part on the other, against the real engine and against a test
// engine that misbehaves.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "engine/engine_adapter.h"
#include "engine/peer_reader.h"
#include "engine/uci_engine.h"
#include "engine/xiangqi_rules.h"
#include "game/grid.h"
#include "support/process_stat.h"

namespace riverlink::engine {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kRealEngine = "/usr/games/fairy-stockfish";

// The program's end of a call to the computer, with the adapter running on its own thread.
class Call {
 public:
  explicit Call(std::string enginePath, int level = 1) {
    int pair[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    program_.reset(pair[0]);
    stop_.reset(::eventfd(0, EFD_CLOEXEC));
    os::UniqueFd adapterEnd(pair[1]);
    thread_ = std::thread([this, end = std::move(adapterEnd), enginePath, level]() mutable {
      runEngineCall(std::move(end), stop_.get(), {enginePath, level},
                    [this](std::optional<std::string> failure) {
                      readyFailure_ = failure.value_or("");
                      ready_ = true;
                    });
    });
  }
  ~Call() {
    hangUp();
    if (thread_.joinable()) thread_.join();
  }

  void hangUp() {
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(stop_.get(), &one, sizeof one);
  }
  void join() { thread_.join(); }

  void send(std::string_view bytes) {
    ASSERT_EQ(::send(program_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  void move(CellMove m) {
    send(std::string{static_cast<char>(255), static_cast<char>(m.sc), static_cast<char>(m.sr),
                     static_cast<char>(m.dc), static_cast<char>(m.dr)});
    game::movePiece(grid, m.sc, m.sr, m.dc, m.dr);
  }
  void say(std::string_view text) { send(std::string(text) + '\r'); }

  // The adapter's next whole message, or none within `limit`.
  std::optional<PeerMessage> next(Clock::duration limit = 20s) {
    auto deadline = Clock::now() + limit;
    for (;;) {
      if (auto message = reader_.next()) return message;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd readable{program_.get(), POLLIN, 0};
      if (::poll(&readable, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[512];
      ssize_t n = ::recv(program_.get(), chunk, sizeof chunk, 0);
      if (n <= 0) return std::nullopt;
      if (reader_.carrying() && firstPickUp_ == Clock::time_point{}) firstPickUp_ = Clock::now();
      reader_.feed(std::string_view(chunk, static_cast<std::size_t>(n)));
    }
  }
  // The next chat line, skipping nothing: anything else first is a failure.
  std::string chat(Clock::duration limit = 20s) {
    auto message = next(limit);
    if (!message) return "(nothing)";
    if (message->kind != PeerMessage::Kind::text) return "(not a text)";
    return message->text;
  }

  game::Grid grid = [] {
    game::Grid g;
    game::newPosition(g);
    return g;
  }();
  std::string readyFailure_;
  std::atomic<bool> ready_{false};

 private:
  os::UniqueFd program_, stop_;
  PeerReader reader_;
  Clock::time_point firstPickUp_{};
  std::thread thread_;
};

std::string testEngine() {
  return RIVERLINK_TEST_ENGINE_PROGRAM;
}

struct EngineMode {
  EngineMode(const char* mode) { ::setenv("RIVERLINK_TEST_ENGINE", mode, 1); }
  ~EngineMode() { ::unsetenv("RIVERLINK_TEST_ENGINE"); }
};

TEST(EngineCall, RealEngineAnswersTwentyMovesWithLegalWellFormedMoves) {
  if (!std::filesystem::exists(kRealEngine)) GTEST_SKIP() << "fairy-stockfish is not installed";
  Call call(kRealEngine, 1);
  call.send("\r");  // the program's line end at game entry
  EXPECT_EQ(call.chat(), "Level 1: you are red, on the left");
  unsigned seed = 12345;
  int engineMoves = 0;
  for (int turn = 0; engineMoves < 20 && turn < 60; ++turn) {
    auto moves = legalMoves(call.grid, Side::red);
    if (moves.empty()) {
      // The engine's last move ended the game (which game a timed search plays differs from run
      // to run): it says so after that move, and the board starts again.
      EXPECT_NE(call.chat().find("I win"), std::string::npos) << "no word of the game's end";
      call.send(std::string(1, 5));
      game::newPosition(call.grid);
      EXPECT_EQ(call.chat(), "New game: your move");
      continue;
    }
    seed = seed * 1103515245 + 12345;
    call.move(moves[(seed >> 8) % moves.size()]);
    // The answer: perhaps a chat line, then the pick-up and drop of a legal black move.
    std::optional<PeerMessage> message = call.next();
    ASSERT_TRUE(message);
    bool over = false;
    while (message->kind == PeerMessage::Kind::text) {
      over = over || message->text.find("win") != std::string::npos;
      if (over) break;
      message = call.next();
      ASSERT_TRUE(message);
    }
    if (over) {
      // The game goes on as a board: a new position and play again.
      call.send(std::string(1, 5));
      game::newPosition(call.grid);
      EXPECT_EQ(call.chat(), "New game: your move");
      continue;
    }
    ASSERT_EQ(message->kind, PeerMessage::Kind::move);
    const auto& m = message->move;
    CellMove reply{m.fromColumn, m.fromRow, m.toColumn, m.toRow};
    EXPECT_TRUE(isLegal(call.grid, Side::black, reply))
        << "engine move " << reply.sc << "," << reply.sr << " -> " << reply.dc << "," << reply.dr;
    game::movePiece(call.grid, reply.sc, reply.sr, reply.dc, reply.dr);
    ++engineMoves;
  }
  EXPECT_EQ(engineMoves, 20);
}

TEST(EngineCall, HintUndoAndLevelInTheChat) {
  if (!std::filesystem::exists(kRealEngine)) GTEST_SKIP() << "fairy-stockfish is not installed";
  Call call(kRealEngine, 1);
  call.say("hint");
  std::string hint = call.chat();
  EXPECT_TRUE(hint.starts_with("Hint: ")) << hint;
  EXPECT_LE(hint.size(), 40u);
  call.say("undo");
  EXPECT_EQ(call.chat(), "Nothing to take back");
  call.move({3, 2, 3, 5});  // a cannon to the middle
  auto reply = call.next();
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->kind, PeerMessage::Kind::move);
  call.say("undo");
  auto position = call.next();
  ASSERT_TRUE(position);
  ASSERT_EQ(position->kind, PeerMessage::Kind::position);
  game::Grid start;
  game::newPosition(start);
  game::refillTrays(start);
  for (std::size_t k = 0; k < 117; ++k) {
    EXPECT_EQ(position->cells[k],
              start.at(1 + static_cast<int>(k / 9), 1 + static_cast<int>(k % 9)))
        << "cell byte " << k;
  }
  EXPECT_EQ(call.chat(), "Taken back: your move");
  call.say("Level 7");
  EXPECT_EQ(call.chat(), "Level 7 it is");
  call.say("level 9");
  EXPECT_EQ(call.chat(), "Say level 1 to 8");
  call.say("nice weather");
  EXPECT_EQ(call.chat(), "Good luck! Say hint, undo, go, level 1-8");
  call.say(" Remote is saving game to disk - Please wait ...");
  call.say("hint");  // the program's own notice got no answer: the next line is the hint's
  EXPECT_TRUE(call.chat().starts_with("Hint: "));
}

TEST(EngineCall, SetUpChangesAreTakenAsTheNewPosition) {
  if (!std::filesystem::exists(kRealEngine)) GTEST_SKIP() << "fairy-stockfish is not installed";
  Call call(kRealEngine, 1);
  call.move({1, 1, 5, 5});  // a chariot that jumps
  EXPECT_EQ(call.chat(), "Your move: that was not a legal move");
  call.move({13, 1, 6, 1});  // a chariot from the tray
  EXPECT_EQ(call.chat(), "Your move: that was not a legal move");
  call.move({4, 5, 4, 5});    // a soldier picked up and put back: nothing happened
  call.move({10, 5, 11, 5});  // black's general into the discard column
  EXPECT_EQ(call.chat(), "You took my general: you win");
  call.send(std::string(1, 5));  // F4
  EXPECT_EQ(call.chat(), "New game: your move");
  std::string position(1, 6);
  for (int k = 0; k < 117; ++k) position += '\0';
  call.send(position);  // an empty board
  EXPECT_EQ(call.chat(), "You took my general: you win");
  call.send(std::string(1, 5));
  EXPECT_EQ(call.chat(), "New game: your move");
  call.move({4, 5, 5, 5});  // after all that, a legal move is answered by a move
  auto reply = call.next();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->kind, PeerMessage::Kind::move);
  call.say("go");  // red passes, and black moves again
  reply = call.next();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->kind, PeerMessage::Kind::move);
}

TEST(EngineCall, AMissingEngineIsReportedBeforeTheCallIsAnswered) {
  Call call("/usr/games/no-such-engine");
  call.join();
  EXPECT_TRUE(call.ready_);
  EXPECT_NE(call.readyFailure_.find("no engine program"), std::string::npos) << call.readyFailure_;
}

TEST(EngineCall, AnEngineThatNeverShakesHandsIsReported) {
  EngineMode mode("mute");
  Call call(testEngine());
  call.join();
  EXPECT_NE(call.readyFailure_.find("did not answer"), std::string::npos) << call.readyFailure_;
}

// Each fault: the chat says what happened, and the call goes on answering.
TEST(EngineCall, EngineFaultsAreToldAndTheCallStaysUsable) {
  struct Case {
    const char* mode;
    const char* chat;
  };
  for (Case c : {Case{"silent", "The engine did not answer: your move"},
                 Case{"garbage", "The engine made no sense: your move"},
                 Case{"crash", "The engine stopped: your move"},
                 Case{"illegal", "The engine's move was illegal: your move"}}) {
    SCOPED_TRACE(c.mode);
    EngineMode mode(c.mode);
    Call call(testEngine());
    call.move({4, 5, 5, 5});
    EXPECT_EQ(call.chat(), c.chat);
    call.say("level 2");
    EXPECT_EQ(call.chat(), "Level 2 it is");
    // Red moves again, and the engine is asked again (and fails again the same way).
    call.move({4, 9, 5, 9});
    EXPECT_EQ(call.chat(), c.chat);
    call.say("hello");
    EXPECT_EQ(call.chat(), "Good luck! Say hint, undo, go, level 1-8");
  }
}

TEST(EngineCall, HangingUpEndsTheEngine) {
  auto pidFile = std::filesystem::temp_directory_path() /
                 ("riverlink-engine-pid-" + std::to_string(::getpid()));
  ::setenv("RIVERLINK_TEST_ENGINE_PIDFILE", pidFile.c_str(), 1);
  pid_t pid = 0;
  {
    Call call(testEngine());
    call.say("hello");
    EXPECT_EQ(call.chat(), "Good luck! Say hint, undo, go, level 1-8");
    std::ifstream(pidFile) >> pid;
    ASSERT_GT(pid, 0);
    EXPECT_EQ(::kill(pid, 0), 0);
    call.send(std::string(1, 7));  // the program's hang-up message
    call.join();
  }
  ::unsetenv("RIVERLINK_TEST_ENGINE_PIDFILE");
  std::filesystem::remove(pidFile);
  EXPECT_EQ(::kill(pid, 0), -1) << "the engine outlived the call";
}

// Whether a process still runs: gone, or a zombie nobody has reaped yet, counts as ended.
bool running(pid_t pid) {
  auto stat = testing::processStat(pid);
  return stat && stat->state != 'Z';
}

TEST(EngineCall, AKilledProgramTakesItsEngineWithIt) {
  auto pidFile = std::filesystem::temp_directory_path() /
                 ("riverlink-engine-orphan-" + std::to_string(::getpid()));
  ::setenv("RIVERLINK_TEST_ENGINE_PIDFILE", pidFile.c_str(), 1);
  EngineMode mode("stubborn");  // only the signal at its parent's death can end it
  pid_t program = ::fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    // The "program": starts an engine, then waits to be killed.
    auto started = UciEngine::start(testEngine(), {});
    if (!std::holds_alternative<UciEngine>(started)) ::_exit(1);
    for (;;) ::pause();
  }
  ::unsetenv("RIVERLINK_TEST_ENGINE_PIDFILE");
  pid_t engine = 0;
  for (auto end = std::chrono::steady_clock::now() + 30s;
       engine == 0 && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(20ms);
    std::ifstream(pidFile) >> engine;
  }
  ASSERT_GT(engine, 0);
  ASSERT_TRUE(running(engine));
  ::kill(program, SIGKILL);
  ::waitpid(program, nullptr, 0);
  for (auto end = std::chrono::steady_clock::now() + 30s;
       running(engine) && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(running(engine)) << "the engine outlived the program killed";
  ::kill(engine, SIGKILL);  // whatever happened, nothing is left behind
  std::filesystem::remove(pidFile);
}

}  // namespace
}  // namespace riverlink::engine
