/*
 * Drives an engine as a child process over two pipes, sending one command per line and reading
 * each answer up to a known closing line. start() goes through the UCI handshake and picks the
 * variant; after that each query sends its position first, so it does not build on the query
 * before. Text that arrives behind a closing line stays in pending_ for the next read, so an
 * answer has to be read to its end before the next command is sent.
 */
#include "support/fairy_stockfish.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>

extern char** environ;

namespace riverlink::testing {

namespace {

constexpr auto kAnswerTime = std::chrono::seconds(60);

}  // namespace

std::unique_ptr<FairyStockfish> FairyStockfish::start() {
  if (::access(kProgram, X_OK) != 0) return nullptr;
  int toEngine[2], fromEngine[2];
  // O_CLOEXEC keeps these descriptors out of started programs. The engine gets its two ends only
  // as the copies that dup2 makes on 0 and 1, which do not carry the flag.
  if (::pipe2(toEngine, O_CLOEXEC) != 0) return nullptr;
  if (::pipe2(fromEngine, O_CLOEXEC) != 0) {
    ::close(toEngine[0]);
    ::close(toEngine[1]);
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toEngine[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromEngine[1], 1);
  char program[] = "fairy-stockfish";
  char* argv[] = {program, nullptr};
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, kProgram, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(toEngine[0]);
  ::close(fromEngine[1]);
  // With the parent's copies of the engine's ends closed, reading reports the end of the output
  // once the engine is gone, instead of waiting for the deadline.
  if (spawned != 0) {
    ::close(toEngine[1]);
    ::close(fromEngine[0]);
    return nullptr;
  }
  // From here the object owns the process and both pipe ends, so the early returns below end the
  // engine through the destructor.
  std::unique_ptr<FairyStockfish> engine(new FairyStockfish(pid, toEngine[1], fromEngine[0]));
  engine->send("uci");
  if (engine->readUntil("uciok").empty()) return nullptr;
  engine->send("setoption name UCI_Variant value xiangqi");
  // The readyok comes after the option has been handled, so no position is sent before the variant
  // is set.
  engine->send("isready");
  if (engine->readUntil("readyok").empty()) return nullptr;
  return engine;
}

FairyStockfish::~FairyStockfish() {
  send("quit");
  ::close(in_);
  ::close(out_);
  // Give it a moment to leave by itself, then end it.
  for (int i = 0; i < 50; ++i) {
    // WNOHANG asks without waiting and also reaps the engine if it has ended. Fifty tries 20 ms
    // apart allow about one second.
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    ::usleep(20000);
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

void FairyStockfish::send(const std::string& line) {
  std::string bytes = line + "\n";
  // A pipe may take only part of the bytes, so each round goes on from what is already written.
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(in_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::vector<std::string> FairyStockfish::readUntil(const std::string& until) {
  std::vector<std::string> lines;
  auto deadline = std::chrono::steady_clock::now() + kAnswerTime;
  for (;;) {
    // Whole lines already in pending_ are used up before waiting, since one read can bring
    // several. With "a\nreadyok\nb" pending and "readyok" awaited, two lines are returned and "b"
    // stays.
    for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
      lines.push_back(pending_.substr(0, end));
      pending_.erase(0, end + 1);
      if (lines.back().starts_with(until)) return lines;
    }
    // The time left is worked out anew each round, so the limit covers the whole answer and not
    // each piece of it. On a time-out or a closed pipe the lines gathered so far are dropped.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {};
    pollfd waiting{out_, POLLIN, 0};
    if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) return {};
    char buffer[4096];
    ssize_t n = ::read(out_, buffer, sizeof buffer);
    if (n <= 0) return {};
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

// Works on pairs of a file letter and one rank digit and adds 1 to the rank: "h2e2" becomes
// "h3e3", and "a9a8" becomes "a10a9", one character longer.
std::string FairyStockfish::toEngine(const std::string& iccs) {
  std::string move;
  for (std::size_t i = 0; i + 1 < iccs.size(); i += 2) {
    move += iccs[i];
    move += std::to_string(iccs[i + 1] - '0' + 1);
  }
  return move;
}

// A rank here can have two digits, so digits are gathered until the next letter: "a10a9" gives
// ranks 10 and 9 and becomes "a9a8".
std::string FairyStockfish::fromEngine(const std::string& move) {
  std::string iccs;
  for (std::size_t i = 0; i < move.size();) {
    iccs += move[i++];
    int rank = 0;
    while (i < move.size() && std::isdigit(static_cast<unsigned char>(move[i])))
      rank = rank * 10 + (move[i++] - '0');
    iccs += static_cast<char>('0' + rank - 1);
  }
  return iccs;
}

std::vector<std::string> FairyStockfish::ask(const std::string& command) {
  send(command);
  // The engine answers isready once a command such as d is done (not a search, which runs on).
  send("isready");
  return readUntil("readyok");
}

void FairyStockfish::setPosition(const std::string& fen, const std::vector<std::string>& moves) {
  std::string line = "position fen " + fen;
  if (!moves.empty()) {
    line += " moves";
    for (const auto& move : moves) line += " " + toEngine(move);
  }
  send(line);
}

std::optional<std::uint64_t> FairyStockfish::perft(const std::string& fen, int depth,
                                                   const std::vector<std::string>& moves) {
  setPosition(fen, moves);
  send("go perft " + std::to_string(depth));
  // The total follows the 16 characters of "Nodes searched: ". After a time-out there are no
  // lines, and the result is none.
  for (const auto& line : readUntil("Nodes searched")) {
    if (line.starts_with("Nodes searched: ")) return std::stoull(line.substr(16));
  }
  return std::nullopt;
}

std::set<std::string> FairyStockfish::legalMoves(const std::string& fen,
                                                 const std::vector<std::string>& moves) {
  setPosition(fen, moves);
  std::set<std::string> legal;
  send("go perft 1");
  for (const auto& line : readUntil("Nodes searched")) {
    auto colon = line.find(": ");
    // Each move has a line such as "a10b10: 1". A move has at most six characters, so a colon
    // further along belongs to some other line.
    if (colon == std::string::npos || colon > 6 || line.starts_with("Nodes")) continue;
    legal.insert(fromEngine(line.substr(0, colon)));
  }
  return legal;
}

std::string FairyStockfish::fenAfter(const std::string& fen,
                                     const std::vector<std::string>& moves) {
  setPosition(fen, moves);
  for (const auto& line : ask("d")) {
    if (line.starts_with("Fen: ")) return line.substr(5);
  }
  return "";
}

}  // namespace riverlink::testing
