#include "line/virtual_modem/engine_call.h"

#include <sys/eventfd.h>
#include <sys/socket.h>

#include <system_error>

#include "engine/engine_adapter.h"

namespace riverlink::line::virtual_modem {

namespace {

void signalFd(int fd) {
  std::uint64_t one = 1;
  [[maybe_unused]] auto written = ::write(fd, &one, sizeof one);
}

}  // namespace

std::string engineMissingNotice(const std::string& path, const std::string& reason) {
  std::string text;
  if (path == kDefaultEnginePath && reason.starts_with("no engine")) {
    text = "The engine is not installed: sudo apt install fairy-stockfish";
  } else {
    text = "The engine did not start: " + reason;
  }
  if (text.size() > 80) text.resize(80);
  return text;
}

EngineCall::EngineCall(std::string path, int level)
    : stop_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      ready_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  int pair[2];
  if (!stop_ || !ready_ ||
      ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) {
    failure_ = "no local call could be made";
    readyDone_ = true;
    finished_ = true;
    if (ready_) signalFd(ready_.get());
    return;
  }
  line_.reset(pair[0]);
  os::UniqueFd adapterEnd(pair[1]);
  engine::AdapterSettings settings{std::move(path), level};
  try {
    thread_ =
        std::thread([this, settings = std::move(settings), end = std::move(adapterEnd)]() mutable {
          engine::runEngineCall(std::move(end), stop_.get(), settings,
                                [this](std::optional<std::string> failure) {
                                  {
                                    std::lock_guard lock(mutex_);
                                    readyDone_ = true;
                                    if (failure) failure_ = *failure;
                                  }
                                  signalFd(ready_.get());
                                });
          finished_ = true;
        });
  } catch (const std::system_error&) {
    failure_ = "no thread for the engine";
    readyDone_ = true;
    finished_ = true;
    signalFd(ready_.get());
  }
}

EngineCall::~EngineCall() {
  hangUp();
  if (thread_.joinable()) thread_.join();
}

void EngineCall::hangUp() {
  if (stop_) signalFd(stop_.get());
}

std::optional<os::UniqueFd> EngineCall::takeLine() {
  std::lock_guard lock(mutex_);
  if (!readyDone_ || !failure_.empty() || !line_) return std::nullopt;
  return std::move(line_);
}

std::string EngineCall::failure() {
  std::lock_guard lock(mutex_);
  return failure_;
}

}  // namespace riverlink::line::virtual_modem
