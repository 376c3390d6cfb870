// A call to one of the computer's local numbers. The engine adapter answers it on a thread of
// its own, at one end of a local socket pair; the other end is the call as the modem carries it,
// byte for byte like a TCP call.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "os/unique_fd.h"

namespace riverlink::line::virtual_modem {

inline constexpr std::string_view kDefaultEnginePath = "/usr/games/fairy-stockfish";

class EngineCall {
 public:
  // Starts the adapter with the engine program `path` at strength `level`.
  EngineCall(std::string path, int level);
  ~EngineCall();  // hangs up and waits for the adapter, which has ended the engine by then
  EngineCall(const EngineCall&) = delete;
  EngineCall& operator=(const EngineCall&) = delete;

  // Readable once the engine has answered the adapter, or failed to.
  int readyFd() const { return ready_.get(); }
  // Once ready: the modem's end of the call, or why the engine would not come.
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

// What the menu's prompt rows say when the engine cannot be had.
std::string engineMissingNotice(const std::string& path, const std::string& reason);

}  // namespace riverlink::line::virtual_modem
