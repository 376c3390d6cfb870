// Numbered disk files: modes, end of file, the error table and safe replacement.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "device/error_stop.h"
#include "support/headless_pc.h"

namespace riverlink {
namespace {

using device::ErrorStop;
using device::FileMode;

using testing::stopText;

// Reads in binary so that the carriage returns are compared exactly as stored. A missing file
// gives the same empty string as an empty one.
std::string contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// machine.dir is the user's folder, where output goes, and machine.assets stands for the installed
// files. The files member refers into the machine and must follow it.
class FilesTest : public ::testing::Test {
 protected:
  testing::HeadlessPc machine;
  device::Files& files = machine.pc.files;
};

TEST_F(FilesTest, InputAndBinaryReadsAtTheEnd) {
  machine.dir.write("CC0.SAV", {'N', 'E', 'W', 13, 10});
  files.openFile("CC0.SAV", FileMode::binary, 2);
  EXPECT_EQ(files.readBytes(2, 3), "NEW");
  // Binary mode returns what is left, here 2 of the 9 bytes asked for, and then empty strings at
  // the end.
  EXPECT_EQ(files.readBytes(2, 9), "\r\n");
  EXPECT_EQ(files.readBytes(2, 1), "");
  files.closeFile(2);

  files.openFile("CC0.SAV", FileMode::input, 2);
  EXPECT_EQ(files.readBytes(2, 5), "NEW\r\n");
  // Input mode stops when fewer bytes are left than asked for. Reading exactly up to the end, as
  // in the line above, is still allowed.
  EXPECT_EQ(stopText([&] { files.readBytes(2, 1); }), "Input past end of file");
}

TEST_F(FilesTest, EndOfTextByteEndsInputReadsOnly) {
  machine.dir.write("CC1.SAV", {'A', 26, 'B'});
  files.openFile("CC1.SAV", FileMode::binary, 2);
  // The literal is split because a hex escape takes every hex digit that follows, and B is one.
  EXPECT_EQ(files.readBytes(2, 3), std::string("A\x1a"
                                               "B"));
  files.closeFile(2);
  files.openFile("CC1.SAV", FileMode::input, 2);
  // Byte 26 counts as the end of the file, so only the A can be read and a request for two stops.
  EXPECT_EQ(stopText([&] { files.readBytes(2, 2); }), "Input past end of file");
}

TEST_F(FilesTest, ErrorTable) {
  machine.dir.write("here.txt", {'x'});
  EXPECT_EQ(stopText([&] { files.openFile("missing.txt", FileMode::input, 2); }), "File not found");
  EXPECT_EQ(stopText([&] { files.readBytes(3, 1); }), "Bad file name or number");
  EXPECT_EQ(stopText([&] { files.closeFile(2); }), "Bad file name or number");
  files.openFile("here.txt", FileMode::input, 2);
  // File 2 stays open from here on, so the opens below that must fail because of the name use
  // number 3.
  EXPECT_EQ(stopText([&] { files.openFile("here.txt", FileMode::input, 2); }), "File already open");
  EXPECT_EQ(stopText([&] { files.printToFile(2, "no", true); }), "Bad file mode");
  EXPECT_EQ(stopText([&] { files.openSerial("5"); }), "Bad file name");
  EXPECT_EQ(stopText([&] { files.openSerial("0"); }), "Bad file name");
  // 3 passes as a port name where 5 and 0 do not, so it gets as far as looking for a line.
  EXPECT_EQ(stopText([&] { files.openSerial("3"); }), "Device unavailable");  // nothing plugged in
  EXPECT_EQ(stopText([&] { files.openFile("../escape", FileMode::output, 3); }), "Bad file name");
  EXPECT_EQ(stopText([&] { files.openFile("/etc/passwd", FileMode::input, 3); }), "Bad file name");
}

TEST_F(FilesTest, BinaryOpenOfAMissingFileCreatesNothing) {
  // Checked with an empty folder afterwards, because a binary open that created the file would
  // hide the installed one on the next open. The failed open also leaves number 2 free for use
  // below.
  EXPECT_EQ(stopText([&] { files.openFile("zirazo.pal", FileMode::binary, 2); }), "File not found");
  EXPECT_TRUE(std::filesystem::is_empty(machine.dir.path()));
  machine.assets.write("zirazo.pal", {1, 2, 3});
  files.openFile("zirazo.pal", FileMode::binary, 2);  // the installed file is found instead
  EXPECT_EQ(files.readBytes(2, 3), std::string("\x01\x02\x03"));
}

TEST_F(FilesTest, OutputReplacesTheOldFileOnlyWhenClosed) {
  machine.dir.write("CC2.SAV", {'o', 'l', 'd'});
  files.openFile("CC2.SAV", FileMode::output, 2);
  // The last argument says whether a carriage return and line feed follow the text.
  files.printToFile(2, "NEW", true);
  files.printToFile(2, "x", false);
  // Until the close, the name still leads to the old content, so a program that dies halfway loses
  // nothing.
  EXPECT_EQ(contents(machine.dir.path() / "CC2.SAV"), "old");
  files.closeFile(2);
  EXPECT_EQ(contents(machine.dir.path() / "CC2.SAV"), "NEW\r\nx");
  // Counts the entries in the folder, with the empty braces as the end iterator. One entry means
  // that no temporary file stays behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(machine.dir.path()), {}), 1);
}

TEST_F(FilesTest, AnAbandonedOutputLeavesTheOldFileWhole) {
  machine.dir.write("CC3.SAV", {'o', 'l', 'd'});
  files.openFile("CC3.SAV", FileMode::output, 2);
  files.printToFile(2, "half", false);
  // Drops the unfinished output without putting it in place of the old file, and the entry count
  // below shows that nothing of it is left over.
  files.abandonAllFiles();
  EXPECT_EQ(contents(machine.dir.path() / "CC3.SAV"), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(machine.dir.path()), {}), 1);
}

TEST_F(FilesTest, AReplacementTheSystemRefusesStopsAndKeepsWhatWasThere) {
  std::filesystem::create_directory(machine.dir.path() /
                                    "CC4.SAV");  // not a file: cannot be replaced
  // A folder with something in it cannot be replaced by a file, which makes the final step fail on
  // purpose.
  machine.dir.write("CC4.SAV/inside", {'x'});
  files.openFile("CC4.SAV", FileMode::output, 2);
  files.printToFile(2, "data", true);
  // The open and the print succeed. The refusal can only appear at the close, where the
  // replacement happens.
  EXPECT_EQ(stopText([&] { files.closeFile(2); }), "Device I/O error");
  EXPECT_EQ(contents(machine.dir.path() / "CC4.SAV" / "inside"), "x");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(machine.dir.path()), {}), 1);
}

}  // namespace
}  // namespace riverlink
