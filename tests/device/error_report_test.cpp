// The error stop: the report on the screen and on standard error, the key wait and the exit.
#include <gtest/gtest.h>

#include "device/error_stop.h"
#include "device/run_system.h"
#include "support/headless_pc.h"

namespace riverlink {
namespace {

using device::Ending;
using device::ScreenMode;
using testing::textAt;

TEST(ErrorReportTest, ReportLineNamesTheErrorModuleAndLocation) {
  std::string line = device::errorReportLine(device::ErrorStop("File not found", "openFile"));
  // The address is held only to its length of nine characters, so its value may change freely.
  EXPECT_TRUE(line.starts_with("File not found in module ZEPCC    at address ")) << line;
  EXPECT_EQ(line.size(), std::string("File not found in module ZEPCC    at address ").size() + 9);
}

TEST(ErrorReportTest, StopShowsTheReportWaitsForAKeyAndExitsWithOne) {
  testing::HeadlessPc machine;
  // The key comes 20 ticks in, once the report is up; a key already typed by then would be thrown
  // away, as the next test shows.
  machine.host.key("x", 20);
  auto& pc = machine.pc;
  ::testing::internal::CaptureStderr();
  // Row 99 is off the text screen, so the last call raises the error stop. runSystem catches it,
  // shows the report and returns 1 as the exit status instead of letting it reach the test.
  int status = device::runSystem(pc, [&] {
    pc.screen.printText("before", Ending::none);
    pc.speaker.playTone(1000, 100);
    pc.screen.setTextPosition(99, 1);
  });
  std::string stderrText = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_NE(stderrText.find("Illegal function call in module ZEPCC"), std::string::npos);
  EXPECT_EQ(pc.screen.mode(), ScreenMode::text80x25);
  EXPECT_EQ(textAt(pc.screen, 2, 1, 21), "Illegal function call");
  EXPECT_EQ(textAt(pc.screen, 4, 1, 31), "Hit any key to return to system");
  EXPECT_TRUE(machine.host.scriptDone());  // the key was taken
}

TEST(ErrorReportTest, KeysTypedBeforeTheReportDoNotAnswerIt) {
  testing::HeadlessPc machine;
  // Without a delay this key is there before the error. The report discards it and waits for a new
  // one, and as the script has none left, the wait throws ScriptEnded. Had the early key counted,
  // runSystem would have returned normally.
  machine.host.key("early");
  auto& pc = machine.pc;
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(device::runSystem(pc, [&] { pc.screen.setTextWindow(0, 0); }),
               host::headless::ScriptEnded);
  ::testing::internal::GetCapturedStderr();
}

TEST(ErrorReportTest, GraphicsModeStopReturnsToTextMode) {
  testing::HeadlessPc machine;
  machine.host.key("k", 10);
  auto& pc = machine.pc;
  ::testing::internal::CaptureStderr();
  int status = device::runSystem(pc, [&] {
    pc.screen.setScreenMode(ScreenMode::colour320x200);
    // Entry 300 is out of range, so the stop happens while the screen is still in graphics mode.
    pc.screen.setPaletteEntry(300, 0);
  });
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  // The report needs the text screen, so the mode must have been switched back by the time
  // runSystem returns.
  EXPECT_EQ(pc.screen.mode(), ScreenMode::text80x25);
}

}  // namespace
}  // namespace riverlink
