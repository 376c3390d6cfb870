// Another program run to its end from a test, what it wrote to standard output and standard error
// caught in files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace riverlink::testing {

struct Outcome {
  int status = -1;  // the exit status; -1 when it did not start or did not exit
  std::string out, err;
};

// Runs `words[0]`, looked up on the PATH, with the rest of `words` as its arguments. With
// `openToAll` the files are kept in a folder anyone may write, for a program that runs as
// another user.
Outcome runCaught(std::vector<std::string> words, bool openToAll = false);

// All of a file's bytes; none when it cannot be read.
std::string fileBytes(const std::filesystem::path& path);

}  // namespace riverlink::testing
