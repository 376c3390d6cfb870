/*
 * Forks the engine program onto one end of a socket pair and talks to it in lines, sending a
 * request and then waiting for its answer against a deadline. Requests are built on send and
 * waitFor, which share the descriptor, the bytes read so far and the fault. Once either of these
 * fails, the fault is kept and later requests return it without touching the engine. A move hands
 * the child over to the other object, and the one that holds its process number stops and reaps it
 * in end.
 */
#include "engine/uci_engine.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace riverlink::engine {

namespace {

using Clock = std::chrono::steady_clock;

// A line longer than this is no answer of a UCI engine; it is dropped unread.
constexpr std::size_t kLineLimit = 1 << 16;

// The word must fill the line or be followed by a blank, so "readyokay" does not pass for
// "readyok".
bool startsWithWord(std::string_view line, std::string_view word) {
  return line.starts_with(word) &&
         (line.size() == word.size() || line[word.size()] == ' ' || line[word.size()] == '\t');
}

// The child's side of the fork: only calls that are safe between fork and exec in a program
// with threads.
[[noreturn]] void becomeEngine(int io, int report, pid_t parent, const char* path,
                               char* const* argv) {
  // The engine dies with the thread that started it, even when the whole program is killed.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // If the parent died before the death signal was set, no signal would ever come; a changed
  // parent number shows it.
  if (::getppid() != parent) ::_exit(127);
  ::setpgid(0, 0);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);  // the modem program blocks its stop signals
  ::signal(SIGPIPE, SIG_DFL);
  ::dup2(io, 0);
  ::dup2(io, 1);
  // What the engine writes to standard error is thrown away.
  int devNull = ::open("/dev/null", O_WRONLY);
  if (devNull >= 0) ::dup2(devNull, 2);
  ::execv(path, argv);
  // Reached only when execv failed. The number is saved at once and goes to the parent through the
  // pipe, which a successful exec would have closed instead.
  int error = errno;
  [[maybe_unused]] auto written = ::write(report, &error, sizeof error);
  ::_exit(127);
}

}  // namespace

// A 1 takes a following 0 with it, so "a10b9" reads as a10 and b9. Text left over after the second
// square, as in "a1b2c", is refused.
bool wellFormedUciMove(std::string_view move) {
  std::size_t i = 0;
  auto square = [&] {
    if (i >= move.size() || move[i] < 'a' || move[i] > 'i') return false;
    ++i;
    if (i >= move.size() || move[i] < '1' || move[i] > '9') return false;
    if (move[i] == '1' && i + 1 < move.size() && move[i + 1] == '0') ++i;
    ++i;
    return true;
  };
  return square() && square() && i == move.size();
}

// Once the engine object exists, an early return destroys it, and its destructor ends the child;
// no failure path needs to clean up by itself.
std::variant<UciEngine, UciFault> UciEngine::start(
    const std::string& path, std::span<const std::pair<std::string, std::string>> options, int wake,
    UciLimits limits) {
  if (path.empty() || ::access(path.c_str(), X_OK) != 0) {
    return UciFault{UciFault::Kind::missing, "no engine program at " + path};
  }
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    return UciFault{UciFault::Kind::missing, std::string("cannot start: ") + std::strerror(errno)};
  }
  UniqueFd ours(pair[0]), theirs(pair[1]);
  int reportPipe[2];
  if (::pipe2(reportPipe, O_CLOEXEC) != 0) {
    return UciFault{UciFault::Kind::missing, std::string("cannot start: ") + std::strerror(errno)};
  }
  UniqueFd reportRead(reportPipe[0]), reportWrite(reportPipe[1]);
  // The argument array is built before the fork, because the child of a threaded program must not
  // allocate.
  std::string program = path;
  std::vector<char*> argv{program.data(), nullptr};
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid < 0) {
    return UciFault{UciFault::Kind::missing, std::string("cannot start: ") + std::strerror(errno)};
  }
  if (pid == 0) becomeEngine(theirs.get(), reportWrite.get(), parent, program.c_str(), argv.data());
  ::setpgid(pid, pid);  // also here, so a kill of the group never misses a child not yet set up
  // The parent has to drop its copies: with the pipe's write end still open here, the read below
  // would never see the end of it.
  theirs.reset();
  reportWrite.reset();

  UciEngine engine;
  engine.pid_ = pid;
  engine.io_ = std::move(ours);
  engine.wake_ = wake;
  engine.limits_ = limits;
  int error = 0;
  // Blocks until exec has happened. Success closes the pipe and gives 0 bytes, failure gives a
  // whole error number.
  if (::read(reportRead.get(), &error, sizeof error) == sizeof error) {
    return UciFault{UciFault::Kind::missing, path + ": " + std::strerror(error)};
  }
  if (auto fault = engine.send("uci")) return *fault;
  if (auto answer = engine.waitFor("uciok", limits.handshake);
      auto* fault = std::get_if<UciFault>(&answer)) {
    return *fault;
  }
  // UCI gives no answer to setoption, so the options go out in a row and the one isready after
  // them covers them all.
  for (const auto& [name, value] : options) {
    if (auto fault = engine.send("setoption name " + name + " value " + value)) return *fault;
  }
  if (auto fault = engine.send("isready")) return *fault;
  if (auto answer = engine.waitFor("readyok", limits.handshake);
      auto* fault = std::get_if<UciFault>(&answer)) {
    return *fault;
  }
  return engine;
}

// The object moved from is left with -1, so its destructor does nothing and the child lives on in
// the new one.
UciEngine::UciEngine(UciEngine&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      io_(std::move(other.io_)),
      wake_(other.wake_),
      limits_(other.limits_),
      pending_(std::move(other.pending_)),
      broken_(std::move(other.broken_)) {}

// The engine held so far is ended first, which can take as long as its quit grace. The self-check
// keeps an object from ending its own child.
UciEngine& UciEngine::operator=(UciEngine&& other) noexcept {
  if (this != &other) {
    end();
    pid_ = std::exchange(other.pid_, -1);
    io_ = std::move(other.io_);
    wake_ = other.wake_;
    limits_ = other.limits_;
    pending_ = std::move(other.pending_);
    broken_ = std::move(other.broken_);
  }
  return *this;
}

UciEngine::~UciEngine() {
  end();
}

// Does nothing without a child, so it may run again after a move or an earlier end. A broken
// engine gets no commands, only the closed socket.
void UciEngine::end() {
  if (pid_ < 0) return;
  if (io_ && !broken_) {
    send("stop");
    send("quit");
  }
  io_.reset();  // an engine that reads no more commands sees its input end
  auto deadline = Clock::now() + limits_.quitGrace;
  int status = 0;
  // Zero means the child is still running; any other result ends the loop, with the child normally
  // reaped.
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      ::kill(-pid_, SIGKILL);
      ::kill(pid_, SIGKILL);
      // After SIGKILL the wait may block, and it is repeated when a signal interrupts it.
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Anything the engine itself started goes with it.
  ::kill(-pid_, SIGKILL);
  pid_ = -1;
}

// Keeping the fault is what makes later calls to send and waitFor return at once.
std::optional<UciFault> UciEngine::fail(UciFault fault) {
  broken_ = fault;
  return fault;
}

// Writes without blocking, so an engine that has stopped reading holds the caller no longer than
// about the handshake limit. MSG_NOSIGNAL turns a closed socket into an error instead of a SIGPIPE
// for the whole program.
std::optional<UciFault> UciEngine::send(std::string_view line) {
  if (broken_) return broken_;
  std::string text(line);
  text += '\n';
  std::size_t done = 0;
  auto deadline = Clock::now() + limits_.handshake;
  while (done < text.size()) {
    ssize_t n =
        ::send(io_.get(), text.data() + done, text.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    // A write may take only part of the line; the rest goes out on the next round.
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && Clock::now() < deadline) {
      pollfd writable{io_.get(), POLLOUT, 0};
      ::poll(&writable, 1, 50);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return fail({UciFault::Kind::timeout, "The engine did not answer"});
    }
    return fail({UciFault::Kind::ended, "The engine stopped"});
  }
  return std::nullopt;
}

// Lines that start with another word, such as "info", are dropped. Bytes after the matching line
// stay in pending_ for the next wait.
std::variant<std::string, UciFault> UciEngine::waitFor(std::string_view word, Millis limit) {
  if (broken_) return *broken_;
  auto deadline = Clock::now() + limit;
  bool overlong = false;  // dropping the rest of a line that went past the limit
  for (;;) {
    for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      // This newline ends a line whose beginning was thrown away, so its tail is dropped even if
      // it happens to start with the word.
      if (std::exchange(overlong, false)) continue;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (startsWithWord(line, word)) return line;
    }
    // With all whole lines taken out above, what remains is one unfinished line.
    if (pending_.size() > kLineLimit) {
      pending_.clear();
      overlong = true;
    }
    auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
    if (left <= 0) {
      return *fail({UciFault::Kind::timeout, "The engine did not answer"});
    }
    pollfd fds[2] = {{io_.get(), POLLIN, 0}, {wake_, POLLIN, 0}};
    // The time left is worked out anew each round. Without a wake descriptor only the first entry
    // is polled.
    int ready = ::poll(fds, wake_ >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left, 1000)));
    if (ready < 0 && errno != EINTR) return *fail({UciFault::Kind::ended, "The engine stopped"});
    // Looked at before the engine's bytes, so a hang-up wins over an answer arriving in the same
    // poll. The descriptor is not read and stays readable for its owner.
    if (wake_ >= 0 && (fds[1].revents & POLLIN)) {
      return *fail({UciFault::Kind::ended, "The call has ended"});
    }
    if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char chunk[4096];
    ssize_t n = ::recv(io_.get(), chunk, sizeof chunk, MSG_DONTWAIT);
    if (n > 0) {
      pending_.append(chunk, static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
      return *fail({UciFault::Kind::ended, "The engine stopped"});
    }
  }
}

std::optional<UciFault> UciEngine::setOption(std::string_view name, std::string_view value) {
  if (auto fault = send("setoption name " + std::string(name) + " value " + std::string(value))) {
    return fault;
  }
  // The readyok shows that the engine has dealt with the option before the next request.
  if (auto fault = send("isready")) return fault;
  auto answer = waitFor("readyok", limits_.handshake);
  if (auto* fault = std::get_if<UciFault>(&answer)) return *fault;
  return std::nullopt;
}

std::variant<std::string, UciFault> UciEngine::bestMove(std::string_view fen, Millis moveTime) {
  if (auto fault = send("position fen " + std::string(fen))) return *fault;
  if (auto fault = send("go movetime " + std::to_string(moveTime.count()))) return *fault;
  // With 200 ms to think and the default grace of 3000 ms, the wait is at most about 3200 ms.
  auto answer = waitFor("bestmove", moveTime + limits_.answerGrace);
  if (auto* fault = std::get_if<UciFault>(&answer)) {
    if (fault->kind == UciFault::Kind::timeout) {
      // A late answer would be taken for the next question's; this engine is done.
      fault->text = "The engine did not answer";
    }
    return *fault;
  }
  std::string_view line = std::get<std::string>(answer);
  line.remove_prefix(std::string_view("bestmove").size());
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  // Only the first word counts: "bestmove h3e3 ponder h10g8" gives "h3e3".
  std::string_view move = line.substr(0, line.find_first_of(" \t"));
  if (move == "(none)" || move == "0000") return std::string("(none)");
  // This fault is not kept: the answer came as a whole line, so questions and answers are still in
  // step.
  if (!wellFormedUciMove(move)) {
    return UciFault{UciFault::Kind::garbage, "The engine made no sense"};
  }
  return std::string(move);
}

}  // namespace riverlink::engine
