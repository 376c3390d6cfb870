/*
 * Starts a program with its standard output and standard error redirected into two files of a
 * temporary folder, waits for it to end and returns its exit status with both files' bytes. The
 * folder goes away when the call returns, so the files are read while the result is built.
 */
#include "support/caught_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "support/headless_pc.h"

extern char** environ;

namespace riverlink::testing {

Outcome runCaught(std::vector<std::string> words, bool openToAll) {
  TempFolder capture;
  if (openToAll) std::filesystem::permissions(capture.path(), std::filesystem::perms::all);
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  // posix_spawnp finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);
  auto outPath = capture.path() / "out", errPath = capture.path() / "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT, 0666);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT, 0666);
  pid_t pid = -1;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return {};
  int status = 0;
  waitpid(pid, &status, 0);
  // A program ended by a signal gives -1, but what it had written is still returned.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, fileBytes(outPath), fileBytes(errPath)};
}

std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace riverlink::testing
