// A call to one of the computer's local numbers. The local answerer (the engine adapter) answers
// it on a thread of its own, at one end of a local socket pair; the other end is the call as the
// modem carries it, byte for byte like a TCP call.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "hayes/local_answerer.h"
#include "os/unique_fd.h"

namespace riverlink::line::virtual_modem {

class EngineCall {
 public:
  // Starts `answerer` at strength `level`; none: the call fails as one the computer never came to.
  EngineCall(std::shared_ptr<const hayes::LocalAnswerer> answerer, int level);
  ~EngineCall();  // hangs up and waits for the adapter, which has ended the engine by then
  EngineCall(const EngineCall&) = delete;
  EngineCall& operator=(const EngineCall&) = delete;

  // Readable once the engine has answered the adapter, or failed to.
  int readyFd() const { return ready_.get(); }
  // Once ready: the modem's end of the call, or why the computer would not come.
  std::optional<os::UniqueFd> takeLine();
  std::string failure();
  // Ends the call; the adapter stops the engine and its thread ends soon after.
  void hangUp();
  bool finished() const { return finished_; }

 private:
  os::UniqueFd line_;          // the modem's end
  os::UniqueFd stop_, ready_;  // eventfds: modem to adapter, adapter to modem
  std::mutex mutex_;
  bool readyDone_ = false;
  std::string failure_;
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

}  // namespace riverlink::line::virtual_modem
