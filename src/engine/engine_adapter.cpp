#include "engine/engine_adapter.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "engine/adapter_game.h"

namespace riverlink::engine {

namespace {

using Clock = std::chrono::steady_clock;

// How long a write to the program may wait for room before the bytes are given up.
constexpr Millis kSendLimit{2000};

std::vector<std::pair<std::string, std::string>> engineOptions(int skill) {
  return {{"UCI_Variant", "xiangqi"}, {"Skill Level", std::to_string(skill)}};
}

// The engine behind the adapter; one that has stopped answering is started afresh when asked.
class EngineSession : public EnginePlayer {
 public:
  EngineSession(UciEngine engine, std::string path, int stopFd, int skill)
      : engine_(std::move(engine)), path_(std::move(path)), stopFd_(stopFd), skill_(skill) {}

  std::variant<std::string, UciFault> bestMove(const std::string& fen, Millis time) override {
    if (auto fault = revive()) return *fault;
    return engine_->bestMove(fen, time);
  }
  std::optional<UciFault> setSkill(int skill) override {
    skill_ = skill;
    if (auto fault = revive()) return fault;
    return engine_->setOption("Skill Level", std::to_string(skill));
  }

 private:
  std::optional<UciFault> revive() {
    if (engine_ && !engine_->broken()) return std::nullopt;
    engine_.reset();  // the old process is ended and reaped before a new one starts
    auto started = UciEngine::start(path_, engineOptions(skill_), stopFd_);
    if (auto* fault = std::get_if<UciFault>(&started)) return *fault;
    engine_.emplace(std::move(std::get<UciEngine>(started)));
    return std::nullopt;
  }

  std::optional<UciEngine> engine_;
  std::string path_;
  int stopFd_;
  int skill_;
};

// The adapter's end of the call.
class SocketLine : public PeerLine {
 public:
  SocketLine(int fd, int stopFd) : fd_(fd), stopFd_(stopFd) {}

  void send(std::string_view bytes) override {
    auto deadline = Clock::now() + kSendLimit;
    while (!bytes.empty() && !ended_) {
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        // The program reads the line only between its own turns; a stuck one is given up on.
        if (Clock::now() >= deadline) return;
        pollfd writable{fd_, POLLOUT, 0};
        ::poll(&writable, 1, 50);
      } else {
        ended_ = true;
      }
    }
  }

  std::string poll() override { return readAvailable(); }

  std::string pause(Millis time) override {
    std::string arrived;
    auto deadline = Clock::now() + time;
    while (!ended_ && !stopped()) {
      auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
      if (left <= 0) break;
      pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
      ::poll(fds, 2, static_cast<int>(left));
      if (fds[0].revents) arrived += readAvailable();
    }
    return arrived;
  }

  // Waits for the program's next bytes; empty once the call is over.
  std::string wait() {
    while (!ended_ && !stopped()) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) ended_ = true;
      if (fds[0].revents) {
        std::string bytes = readAvailable();
        if (!bytes.empty()) return bytes;
      }
    }
    return {};
  }

  bool over() { return ended_ || stopped(); }

 private:
  bool stopped() {
    pollfd stop{stopFd_, POLLIN, 0};
    return ::poll(&stop, 1, 0) > 0;
  }

  std::string readAvailable() {
    std::string bytes;
    char chunk[4096];
    for (;;) {
      ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n > 0) {
        bytes.append(chunk, static_cast<std::size_t>(n));
        if (bytes.size() >= 4 * sizeof chunk) return bytes;  // the rest on the next read
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) ended_ = true;
        return bytes;
      }
    }
  }

  int fd_, stopFd_;
  bool ended_ = false;
};

}  // namespace

void runEngineCall(os::UniqueFd line, int stopFd, const AdapterSettings& settings,
                   const std::function<void(std::optional<std::string>)>& ready) {
  int level = std::clamp(settings.level, kLowestLevel, kHighestLevel);
  int skill = strengthOf(level).skill;
  auto started = UciEngine::start(settings.enginePath, engineOptions(skill), stopFd);
  if (auto* fault = std::get_if<UciFault>(&started)) {
    ready(fault->kind == UciFault::Kind::missing ? fault->text
                                                 : fault->text + " (" + settings.enginePath + ")");
    return;
  }
  EngineSession engine(std::move(std::get<UciEngine>(started)), settings.enginePath, stopFd, skill);
  ready(std::nullopt);
  SocketLine socket(line.get(), stopFd);
  AdapterGame game(engine, socket, level);
  while (!game.hungUp() && !socket.over()) {
    std::string bytes = socket.wait();
    if (!bytes.empty()) game.received(bytes);
  }
}  // the engine is ended here, then the line is closed

}  // namespace riverlink::engine
