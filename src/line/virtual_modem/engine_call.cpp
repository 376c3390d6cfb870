/*
 * Runs the local answerer on its own thread and gives the modem the other end of a socket pair.
 * The thread reports through `ready_`, and `hangUp` asks it to stop through `stop_`. The mutex
 * guards the outcome, which is written before `ready_` is signalled, so whoever wakes on it finds
 * the outcome in place.
 */
#include "line/virtual_modem/engine_call.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <system_error>

namespace riverlink::line::virtual_modem {

namespace {

void signalFd(int fd) {
  std::uint64_t one = 1;
  [[maybe_unused]] auto written = ::write(fd, &one, sizeof one);
}

}  // namespace

EngineCall::EngineCall(std::shared_ptr<const hayes::LocalAnswerer> answerer, int level)
    : stop_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      ready_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  int pair[2];
  // The socket pair is made last, so an earlier failure leaves no descriptors to close.
  if (!answerer || !stop_ || !ready_ ||
      ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) {
    failure_ = answerer ? "no local call could be made" : "no computer answers on this modem";
    readyDone_ = true;
    finished_ = true;
    // A failed call becomes ready too, or a waiter on `readyFd` would never hear of it.
    if (ready_) signalFd(ready_.get());
    return;
  }
  line_.reset(pair[0]);
  os::UniqueFd adapterEnd(pair[1]);
  try {
    thread_ = std::thread(
        [this, answerer = std::move(answerer), level, end = std::move(adapterEnd)]() mutable {
          answerer->answer(std::move(end), stop_.get(), level,
                           [this](std::optional<std::string> failure) {
                             {
                               std::lock_guard lock(mutex_);
                               readyDone_ = true;
                               if (failure) failure_ = *failure;
                             }
                             signalFd(ready_.get());
                           });
          // Set only once the answerer has returned, not when it reports ready.
          finished_ = true;
        });
    ::pthread_setname_np(thread_.native_handle(), "engine call");
  } catch (const std::system_error&) {
    failure_ = "no thread for the engine";
    readyDone_ = true;
    finished_ = true;
    signalFd(ready_.get());
  }
}

EngineCall::~EngineCall() {
  // The stop must precede the join, which would otherwise last as long as the call.
  hangUp();
  if (thread_.joinable()) thread_.join();
}

void EngineCall::hangUp() {
  if (stop_) signalFd(stop_.get());
}

std::optional<os::UniqueFd> EngineCall::takeLine() {
  std::lock_guard lock(mutex_);
  // Nothing is handed out before the answerer reports, or after a failure.
  if (!readyDone_ || !failure_.empty() || !line_) return std::nullopt;
  return std::move(line_);
}

std::string EngineCall::failure() {
  std::lock_guard lock(mutex_);
  return failure_;
}

}  // namespace riverlink::line::virtual_modem
