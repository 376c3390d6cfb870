// Closing the real window, as a window manager asks it to, ends the system with status 0 from
// whatever it was waiting in, also when the line still holds bytes that it will never send: the
// end no longer waits on a window that is gone.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "device/link_io.h"
#include "device/run_system.h"
#include "host/sdl/sdl_host.h"
#include "line/cable/test_cable.h"
#include "support/headless_pc.h"
#include "x_screen.h"

namespace riverlink {
namespace {

struct Case {
  std::string name;
  bool linkOpen;
  bool transmissionHeld;  // what the port sends stays queued in the line, never sent
  bool clearToSend;
  std::function<void(device::Pc&)> waitIn;  // where the close finds the system
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

void waitForAKey(device::Pc& pc) {
  pc.keyboard.waitKey();
}

// A send stuck on clear-to-send, as behind a modem whose queue is full.
void sendMore(device::Pc& pc) {
  device::sendBytes(pc, "and more");
}

class WindowCloseTest : public ::testing::TestWithParam<Case> {};

TEST_P(WindowCloseTest, EndsTheSystemWithStatusZero) {
  const Case& c = GetParam();
  testing::TempFolder dir;
  line::cable::TestCable cable;
  cable.holdTransmission(0, c.transmissionHeld);
  host::sdl::SdlHost host({1, false, true, dir.path()});
  device::Pc pc(host, {dir.path(), dir.path()}, {cable.end(0), nullptr});
  e2e::XScreen x;

  auto system = [&] {
    if (c.linkOpen) {
      pc.files.openSerial("1");
      device::sendBytes(pc, "queued bytes");
      cable.setClearToSend(0, c.clearToSend);
    }
    std::optional<Window> window;
    for (int i = 0; i < 100 && !(window = x.findWindow("Riverlink")); ++i) pc.clock.waitTicks(1);
    ASSERT_TRUE(window) << "the window never showed";
    x.requestClose(*window);
    c.waitIn(pc);
    ADD_FAILURE() << "the system went on after the window was closed";
  };
  int status = -1;
  ASSERT_NO_THROW(status = device::runSystem(pc, system));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(pc.screen.mode(), device::ScreenMode::text80x25);
  EXPECT_FALSE(cable.isOpen(0)) << "the link is closed at the end";
  if (c.linkOpen && !c.transmissionHeld) {
    EXPECT_EQ(cable.sentLog(0), "queued bytes");
  }
}

INSTANTIATE_TEST_SUITE_P(
    States, WindowCloseTest,
    ::testing::Values(Case{"NothingOpen", false, false, true, waitForAKey},
                      Case{"LinkOpenAndSent", true, false, true, waitForAKey},
                      // A peer that reads nothing: clear to send, and the queue never drains.
                      Case{"BytesQueuedThatNeverLeave", true, true, true, waitForAKey},
                      Case{"BytesQueuedWithClearToSendOff", true, true, false, waitForAKey},
                      Case{"InASendWaitingForClearToSend", true, false, false, sendMore}),
    [](const ::testing::TestParamInfo<Case>& param) { return param.param.name; });

}  // namespace
}  // namespace riverlink
