// Debian's fairy-stockfish as the independent judge of Xiangqi moves: a UCI engine on two pipes,
// in its xiangqi variant. Its ranks count from 1, ICCS ranks from 0; this translates.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace riverlink::testing {

class FairyStockfish {
 public:
  static constexpr const char* kProgram = "/usr/games/fairy-stockfish";
  // None when the program is missing or does not answer as a UCI engine.
  static std::unique_ptr<FairyStockfish> start();
  ~FairyStockfish();
  FairyStockfish(const FairyStockfish&) = delete;
  FairyStockfish& operator=(const FairyStockfish&) = delete;

  // Leaf count of `go perft`; none when the engine gave no total.
  std::optional<std::uint64_t> perft(const std::string& fen, int depth,
                                     const std::vector<std::string>& iccsMoves = {});
  // The legal moves after `iccsMoves` from `fen`, in ICCS.
  std::set<std::string> legalMoves(const std::string& fen,
                                   const std::vector<std::string>& iccsMoves = {});
  // The engine's FEN after the moves (its `d` command).
  std::string fenAfter(const std::string& fen, const std::vector<std::string>& iccsMoves);

  static std::string toEngine(const std::string& iccs);
  static std::string fromEngine(const std::string& move);

 private:
  FairyStockfish(int pid, int in, int out) : pid_(pid), in_(in), out_(out) {}
  void send(const std::string& line);
  // Lines up to and including the first that starts with `until`; empty after a time-out.
  std::vector<std::string> readUntil(const std::string& until);
  // Every line the engine gives for a command, up to its readyok.
  std::vector<std::string> ask(const std::string& command);
  void setPosition(const std::string& fen, const std::vector<std::string>& iccsMoves);

  int pid_, in_, out_;
  std::string pending_;
};

}  // namespace riverlink::testing
