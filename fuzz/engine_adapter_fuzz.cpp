// Any bytes from the program, as the computer's side of a call reads them: split into pieces
// at points the input chooses, some arriving while the computer carries its own piece, with a
// stand-in engine that answers with a legal move, a move of no sense or a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/adapter_game.h"

using namespace riverlink;
using namespace riverlink::engine;

namespace {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint8_t byte() { return empty() ? 0 : data_[at_++]; }
  std::string bytes(std::size_t n) {
    n = std::min(n, size_ - at_);
    std::string text(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return text;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_, at_ = 0;
};

class StubEngine : public EnginePlayer {
 public:
  explicit StubEngine(Input& input) : input_(input) {}
  const game::Grid* grid = nullptr;
  std::variant<std::string, UciFault> bestMove(const std::string& fen, Millis) override {
    switch (input_.byte() % 4) {
      case 0:
        return UciFault{UciFault::Kind::timeout, "The engine did not answer"};
      case 1:
        return std::string("a10a1");
      default: {
        auto moves =
            legalMoves(*grid, fen.find(" b ") != std::string::npos ? Side::black : Side::red);
        if (moves.empty()) return std::string("(none)");
        return cellsToUci(moves[input_.byte() % moves.size()]);
      }
    }
  }
  std::optional<UciFault> setSkill(int) override { return std::nullopt; }

 private:
  Input& input_;
};

class StubLine : public PeerLine {
 public:
  explicit StubLine(Input& input) : input_(input) {}
  void send(std::string_view bytes) override {
    if (bytes.empty()) __builtin_trap();
    auto first = static_cast<unsigned char>(bytes.front());
    if (first < 32 || first > 126) return;  // a move's two halves or a position
    // A chat line: printable, within the message line, and ended by its one line end.
    if (bytes.size() > AdapterGame::kChatLimit + 1 || bytes.back() != '\r') __builtin_trap();
    for (char c : bytes.substr(0, bytes.size() - 1))
      if (c < 32 || c > 126) __builtin_trap();
  }
  std::string poll() override { return input_.bytes(input_.byte() % 3 == 0 ? 1 : 0); }
  std::string pause(Millis) override { return input_.bytes(input_.byte() % 8); }

 private:
  Input& input_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input(data, size);
  StubEngine engine(input);
  StubLine line(input);
  AdapterGame game(engine, line, input.byte() % 10);
  engine.grid = &game.grid();
  while (!input.empty() && !game.hungUp()) game.received(input.bytes(1 + input.byte() % 64));
  return 0;
}
