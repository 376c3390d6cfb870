// The file a desktop program keeps its call in for a restart: for its user alone, written whole,
// gone with an empty note, and read back only as a plain file of a note's size.
#include "host/sdl/kept_call_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "support/headless_pc.h"

namespace riverlink::host::sdl {
namespace {

namespace fs = std::filesystem;

TEST(KeptCallFileTest, KeptForItsUserAloneAndGoneWithAnEmptyNote) {
  testing::TempFolder folder;
  const fs::path file = folder.path() / "kept-call.txt";
  EXPECT_EQ(readKeptCallFile(file), "");
  writeKeptCallFile(file, "riverlink-call 1 first");
  writeKeptCallFile(file, "riverlink-call 1 second");
  EXPECT_EQ(readKeptCallFile(file), "riverlink-call 1 second");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  writeKeptCallFile(file, {});
  EXPECT_FALSE(fs::exists(file));
  // Nothing is left beside it: the temporary files went with their renames.
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST(KeptCallFileTest, OnlyAPlainFileOfANotesSizeIsANote) {
  testing::TempFolder folder;
  const fs::path file = folder.path() / "kept-call.txt";
  std::ofstream(file) << std::string(kLongestKeptNote + 1, 'x');
  EXPECT_EQ(readKeptCallFile(file), "");
  std::ofstream(file) << std::string(kLongestKeptNote, 'x');
  EXPECT_EQ(readKeptCallFile(file), std::string(kLongestKeptNote, 'x'));
  // A link put in its place (towards another user's file, say) is not followed.
  const fs::path elsewhere = folder.path() / "elsewhere.txt";
  std::ofstream(elsewhere) << "riverlink-call 1 not this one";
  fs::remove(file);
  fs::create_symlink(elsewhere, file);
  EXPECT_EQ(readKeptCallFile(file), "");
  fs::remove(file);
  fs::create_directory(file);
  EXPECT_EQ(readKeptCallFile(file), "");
}

}  // namespace
}  // namespace riverlink::host::sdl
