// A relay for a call between two built-in modems on loopback, standing in for the network
// between them: it carries one connection at a time from its own port to the waiting modem's,
// and can reset it, change a byte on the way, turn callers away or swallow everything.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "os/unique_fd.h"
#include "support/loopback_listener.h"

namespace riverlink::testing {

using namespace std::chrono_literals;
using os::UniqueFd;

// Carries one connection at a time from its own port to `target`; cut() resets both ends.
class CallRelay {
 public:
  explicit CallRelay(int target) : target_(target) {
    port = listener_.port();
    thread_ = std::thread([this] { run(); });
  }
  ~CallRelay() {
    stop_ = true;
    thread_.join();
  }
  void cut() { cutRequested_ = true; }
  // The next bytes carried towards the waiting side (or back to the caller) have one bit of their
  // last byte changed, as a meddler on the path would.
  void flipNext(bool towardsTarget) { (towardsTarget ? flipToTarget_ : flipToCaller_) = true; }
  // While closed, a caller's connection is reset at once, as if nobody were there.
  void setOpen(bool open) { open_ = open; }
  // While frozen, the connection carries nothing either way and stays up, as over a network
  // that swallows every packet, and callers are taken and never answered; when it thaws, those
  // callers are reset (their dials were lost in the outage).
  // It returns once the relay goes by it: nothing it was carrying crosses afterwards.
  void freeze(bool frozen) {
    frozen_ = frozen;
    std::unique_lock lock(mutex_);
    const std::uint64_t now = passes_;
    passed_.wait(lock, [&] { return passes_ >= now + 2; });
  }
  int connectionsTaken() const { return taken_; }
  // Bytes carried towards the waiting side so far.
  std::size_t carriedToTarget() const { return carried_; }

  int port = 0;

 private:
  static void reset(UniqueFd& fd) {
    linger cut{1, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_LINGER, &cut, sizeof cut);
    fd.reset();
  }
  void run() {
    UniqueFd a, b;
    char chunk[4096];
    while (!stop_) {
      {
        std::lock_guard lock(mutex_);
        ++passes_;
      }
      passed_.notify_all();
      if (cutRequested_.exchange(false)) {
        reset(a);
        reset(b);
      }
      if (!frozen_) {
        for (UniqueFd& swallowed : swallowed_) reset(swallowed);
        swallowed_.clear();
      }
      std::vector<pollfd> fds{{listener_.fd(), POLLIN, 0}};
      if (a && !frozen_) fds.push_back({a.get(), POLLIN, 0});
      if (b && !frozen_) fds.push_back({b.get(), POLLIN, 0});
      ::poll(fds.data(), fds.size(), 20);
      if (fds[0].revents & POLLIN) {
        UniqueFd caller = listener_.accept(0ms);
        ++taken_;
        if (frozen_) {
          swallowed_.push_back(std::move(caller));
        } else if (!open_ || a) {
          reset(caller);
        } else {
          UniqueFd far(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
          if (testing::connectToLoopback(far.get(), target_) == 0) {
            a = std::move(caller);
            b = std::move(far);
          } else {
            reset(caller);
          }
        }
      }
      for (std::size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        UniqueFd& from = fds[i].fd == a.get() ? a : b;
        UniqueFd& to = fds[i].fd == a.get() ? b : a;
        ssize_t n = ::recv(from.get(), chunk, sizeof chunk, 0);
        if (n > 0 && (fds[i].fd == a.get() ? flipToTarget_ : flipToCaller_).exchange(false)) {
          chunk[n - 1] = static_cast<char>(chunk[n - 1] ^ 0x04);
        }
        if (n > 0 && to && fds[i].fd == a.get()) carried_ += static_cast<std::size_t>(n);
        if (n > 0 && to) {
          [[maybe_unused]] auto sent =
              ::send(to.get(), chunk, static_cast<std::size_t>(n), MSG_NOSIGNAL);
        } else if (n <= 0) {
          // An orderly end goes on as one: the far side of the relay gets it too.
          if (to) ::shutdown(to.get(), SHUT_WR);
          from.reset();
          break;
        }
      }
    }
  }

  int target_;
  testing::LoopbackListener listener_;
  std::atomic<bool> stop_{false}, cutRequested_{false}, open_{true}, frozen_{false};
  std::atomic<bool> flipToTarget_{false}, flipToCaller_{false};
  std::atomic<int> taken_{0};
  std::atomic<std::size_t> carried_{0};
  std::vector<UniqueFd> swallowed_;
  std::mutex mutex_;
  std::condition_variable passed_;
  std::uint64_t passes_ = 0;  // of the relay's loop
  std::thread thread_;
};

}  // namespace riverlink::testing
