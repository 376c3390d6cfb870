// One peer message read and applied on its own, where the whole grid can be looked at.
#include <gtest/gtest.h>

#include "game/game_state.h"
#include "line/cable/test_cable.h"
#include "link/peer_protocol.h"
#include "support/headless_pc.h"

namespace riverlink {
namespace {

constexpr game::PieceCode kUntouched = 99;

TEST(PeerProtocolTest, APositionMessageReplacesTheUsedCellsAndAsksForAFullRedraw) {
  line::cable::TestCable cable;
  testing::TempFolder dir, assets;
  host::headless::HeadlessHost host;
  device::Pc pc{host, {dir.path(), assets.path()}, {cable.end(0), nullptr}};
  pc.screen.setScreenMode(device::ScreenMode::colour640x480);
  pc.screen.fillBox(300, 300, 310, 310, 5);  // inside the play area that the frame repaints
  pc.files.openSerial("1");

  game::GameState state;
  for (int c = 0; c < 14; ++c) state.grid.at(c, 0) = kUntouched;
  for (int r = 0; r < 10; ++r) state.grid.at(0, r) = kUntouched;
  std::string message(1, '\x06');
  for (int k = 0; k < 117; ++k) message += static_cast<char>(k + 1);  // cell codes 1 to 117
  cable.feed(0, message + "next");

  link::handlePeerMessage(pc, state);

  for (int k = 0; k < 117; ++k) {
    EXPECT_EQ(state.grid.at(1 + k / 9, 1 + k % 9), k + 1) << "byte " << k;
  }
  for (int c = 0; c < 14; ++c) EXPECT_EQ(state.grid.at(c, 0), kUntouched) << "row 0, column " << c;
  for (int r = 1; r < 10; ++r) EXPECT_EQ(state.grid.at(0, r), kUntouched) << "column 0, row " << r;
  EXPECT_TRUE(state.redrawFlag);
  EXPECT_NE(pc.screen.readPixel(305, 305), 5) << "the frame is drawn before the redraw";
  EXPECT_EQ(pc.com1.serialReadBytes(4), "next");  // the message took its 118 bytes, no more
}

}  // namespace
}  // namespace riverlink
