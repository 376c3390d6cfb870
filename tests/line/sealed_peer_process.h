// sealed_peer.py, the independent implementation of the sealed call, run in the background by
// a test, its event lines gathered as they come.
#pragma once

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace riverlink::testing {

inline std::string quoted(const std::string& word) {
  std::string text = "'";
  for (char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

// sealed_peer.py in the background, its event lines gathered as they come.
class SealedPeer {
 public:
  explicit SealedPeer(const std::vector<std::string>& arguments) {
    std::string command = quoted(RIVERLINK_SEAL_PYTHON) + " " + quoted(RIVERLINK_SEALED_PEER);
    for (const auto& word : arguments) command += " " + quoted(word);
    output_ = ::popen(command.c_str(), "r");
    reader_ = std::thread([this] {
      char line[4096];
      while (output_ && std::fgets(line, sizeof line, output_)) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        std::lock_guard lock(mutex_);
        lines_.push_back(text);
      }
    });
  }
  ~SealedPeer() { finish(); }
  // Waits until an event line begins with `start`; the whole line, or empty if none came.
  std::string waitFor(const std::string& start) {
    for (int i = 0; i < 3000; ++i) {
      {
        std::lock_guard lock(mutex_);
        for (const auto& line : lines_) {
          if (line.starts_with(start)) return line;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
  }
  // Its exit status, once it ended.
  int finish() {
    if (reader_.joinable()) reader_.join();
    if (output_) status_ = WEXITSTATUS(::pclose(std::exchange(output_, nullptr)));
    return status_;
  }
  bool said(const std::string& line) {
    std::lock_guard lock(mutex_);
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
  }

 private:
  FILE* output_ = nullptr;
  std::thread reader_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
  int status_ = -1;
};

}  // namespace riverlink::testing
