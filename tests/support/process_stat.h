// What /proc tells of other processes: their state, their parent and the CPU time they have
// used, for tests and measures that watch the programs they start.
#pragma once

#include <sys/types.h>

#include <optional>
#include <set>
#include <string_view>

namespace riverlink::testing {

// The fields of /proc/PID/stat that the tests read.
struct ProcessStat {
  char state = '?';  // R, S, Z, ...
  pid_t parent = 0;
  unsigned long long userTicks = 0, systemTicks = 0;  // clock ticks
};

// Nothing when there is no such process. The fields are read after the last ")": the process's
// name before it may hold spaces and brackets of its own.
std::optional<ProcessStat> processStat(pid_t pid);

// The processes whose parent is `parent`.
std::set<pid_t> childrenOf(pid_t parent);

// How many of the process's threads are named `name` (as pthread_setname_np names them).
int threadsNamed(pid_t pid, std::string_view name);

// User and system time of a process, in seconds; 0 when there is no such process.
double cpuSeconds(pid_t pid);

}  // namespace riverlink::testing
