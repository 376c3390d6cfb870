#include "support/process_stat.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace riverlink::testing {

namespace {

// The file's bytes, or nothing. Read with read(2), not a stream: a process that ends between
// the open and the read makes the read fail with ESRCH, which libstdc++'s file buffer throws
// as an exception whatever the stream's exception mask says.
std::optional<std::string> procFileText(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[1024];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, got);
  ::close(fd);
  if (got < 0) return std::nullopt;
  return text;
}

}  // namespace

std::optional<ProcessStat> processStat(pid_t pid) {
  auto read = procFileText("/proc/" + std::to_string(pid) + "/stat");
  if (!read) return std::nullopt;
  const std::string& text = *read;
  auto close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return std::nullopt;
  std::istringstream rest(text.substr(close + 2));
  ProcessStat fields;
  rest >> fields.state >> fields.parent;
  // Then the group, session, terminal, its group, flags and four counts of faults.
  std::string skipped;
  for (int i = 0; i < 9; ++i) rest >> skipped;
  rest >> fields.userTicks >> fields.systemTicks;
  return fields;
}

std::set<pid_t> childrenOf(pid_t parent) {
  std::set<pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    auto stat = processStat(std::stoi(name));
    if (stat && stat->parent == parent) children.insert(std::stoi(name));
  }
  return children;
}

int threadsNamed(pid_t pid, std::string_view name) {
  int count = 0;
  std::error_code error;
  const auto tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& entry : std::filesystem::directory_iterator(tasks, error)) {
    auto comm = procFileText((entry.path() / "comm").string());  // the name and a line end
    if (comm && *comm == std::string(name) + "\n") ++count;
  }
  return count;
}

double cpuSeconds(pid_t pid) {
  auto stat = processStat(pid);
  if (!stat) return 0;
  return static_cast<double>(stat->userTicks + stat->systemTicks) /
         static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace riverlink::testing
