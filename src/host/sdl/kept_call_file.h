// What the desktop program keeps of a call it dialled that can come back, so that the program
// started again after a crash or a kill comes back into it: one file in its folder that only its
// user may read, since the note holds the call's return secret. Written whole or not at all,
// removed once the call ends on purpose. Read back, it is outside input.
#pragma once

#include <filesystem>
#include <string>

namespace riverlink::host::sdl {

// The longest note read back; a longer file is none.
inline constexpr std::size_t kLongestKeptNote = 1024;

// An empty note removes the file. Failures are told on standard error and otherwise ignored:
// the game goes on, and only a restart would miss the note.
void writeKeptCallFile(const std::filesystem::path& file, const std::string& note);
// Empty when there is none, or it is not a plain file of at most kLongestKeptNote bytes.
std::string readKeptCallFile(const std::filesystem::path& file);

}  // namespace riverlink::host::sdl
