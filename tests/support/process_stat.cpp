#include "support/process_stat.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace riverlink::testing {

std::optional<ProcessStat> processStat(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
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

double cpuSeconds(pid_t pid) {
  auto stat = processStat(pid);
  if (!stat) return 0;
  return static_cast<double>(stat->userTicks + stat->systemTicks) /
         static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace riverlink::testing
