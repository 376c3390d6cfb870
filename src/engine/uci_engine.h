// A UCI engine program run as a child, one socket pair its standard input and output, with a
// time limit on every answer.
// Whatever happens, nothing of it outlives this object, the thread that started it or the
// program: the child dies with the thread that made it, runs in a process group of its own and
// is reaped here.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "os/unique_fd.h"

namespace riverlink::engine {

using os::UniqueFd;
using Millis = std::chrono::milliseconds;

struct UciLimits {
  Millis handshake{5000};    // uciok and every readyok
  Millis answerGrace{3000};  // beyond the time a move was given, for its bestmove
  Millis quitGrace{300};     // after quit, before the process group is killed
};

// Why an answer did not come. The text is short enough for the chat line.
struct UciFault {
  enum class Kind { missing, timeout, ended, garbage };
  Kind kind;
  std::string text;
};

class UciEngine {
 public:
  // Starts `path` and shakes hands (uci, uciok, the options, isready, readyok). `wake`, when
  // given, is a descriptor that ends any wait early once it becomes readable (a hang-up).
  static std::variant<UciEngine, UciFault> start(
      const std::string& path, std::span<const std::pair<std::string, std::string>> options,
      int wake = -1, UciLimits limits = {});
  UciEngine(UciEngine&&) noexcept;
  UciEngine& operator=(UciEngine&&) noexcept;
  UciEngine(const UciEngine&) = delete;
  UciEngine& operator=(const UciEngine&) = delete;
  ~UciEngine();  // stop, quit, a short grace, then the process group is killed and reaped

  // Sets an option and waits until the engine is ready again.
  std::optional<UciFault> setOption(std::string_view name, std::string_view value);
  // The best move for the side to move in `fen`, thinking for `moveTime`. The move text is the
  // engine's own, checked only for its form (a file letter and a rank, twice); "(none)" when the
  // engine finds no move.
  std::variant<std::string, UciFault> bestMove(std::string_view fen, Millis moveTime);
  // The engine has stopped answering or ended; every later request fails at once.
  bool broken() const { return broken_.has_value(); }
  pid_t pid() const { return pid_; }

 private:
  UciEngine() = default;
  std::optional<UciFault> send(std::string_view line);
  // Reads lines until one starts with `word`; that line comes back.
  std::variant<std::string, UciFault> waitFor(std::string_view word, Millis limit);
  std::optional<UciFault> fail(UciFault fault);
  void end();

  pid_t pid_ = -1;
  UniqueFd io_;  // the engine's standard input and output
  int wake_ = -1;
  UciLimits limits_;
  std::string pending_;  // read but not yet a whole line
  std::optional<UciFault> broken_;
};

// Checks the form of a UCI move of the Xiangqi board: files a to i, ranks 1 to 10.
bool wellFormedUciMove(std::string_view move);

}  // namespace riverlink::engine
