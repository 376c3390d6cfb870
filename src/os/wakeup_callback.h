// The wake-up a line calls from its own thread when something arrives. The call is made with no
// lock held, so the woken side may call back into the line at once; and once set() returns, the
// callback it replaced is neither running nor called again, so what it refers to may go. Calls come
// from one thread, the line's own.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace riverlink::os {

class WakeupCallback {
 public:
  // Waits for a call of the old callback in progress on another thread to end.
  void set(std::function<void()> wake) {
    std::unique_lock lock(mutex_);
    // The callback itself may replace itself: its own call is not waited for.
    idle_.wait(lock, [&] { return calls_ == 0 || caller_ == std::this_thread::get_id(); });
    wake_ = std::make_shared<std::function<void()>>(std::move(wake));
  }

  void call() {
    std::shared_ptr<std::function<void()>> wake;
    {
      std::lock_guard lock(mutex_);
      if (!wake_ || !*wake_) return;
      wake = wake_;
      ++calls_;
      caller_ = std::this_thread::get_id();
    }
    (*wake)();
    {
      std::lock_guard lock(mutex_);
      --calls_;
    }
    idle_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  std::shared_ptr<std::function<void()>> wake_;
  int calls_ = 0;
  std::thread::id caller_;  // the thread of the call in progress, while calls_ > 0
};

}  // namespace riverlink::os
