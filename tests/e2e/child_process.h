// A program the test starts and watches end, never left running behind the test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace riverlink::e2e {

class ChildProcess {
 public:
  // Throws std::runtime_error when the program cannot be started. With an output file, what
  // the program writes to standard output and error goes there instead of the test's own.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::filesystem::path& output = {});
  ~ChildProcess();  // one still running is killed
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Its exit status once it has ended by itself within `limit` (-1 for a signal); else nothing.
  std::optional<int> waitForExit(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

}  // namespace riverlink::e2e
