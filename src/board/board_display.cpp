/*
 * Paints the game screen at fixed pixel positions, on a grid where column c and row r cross at
 * (40c + 5, 40r + 5). redrawGameScreen runs the whole sequence: the frame's fill wipes the play
 * area, then the board goes on, then the pieces over its lines. drawBoard, drawPieces and
 * flashSquare leave the pointer alone, so their callers hide it first and show it afterwards.
 */
#include "board/board_display.h"

#include <string>

#include "device/image_file.h"

namespace riverlink::board {

using device::Ending;

namespace {

// None of these four is a colour that isPickUpColour accepts, so a click on a bare line, the play
// area, the frame or the panel lifts nothing.
constexpr int kLineColour = 7;
constexpr int kPlayAreaColour = 8;
constexpr int kFrameColour = 12;
constexpr int kPanelColour = 2;

struct Segment {
  int x1, y1, x2, y2;
};

// Palace diagonals, each drawn twice, the second copy one pixel to the right.
constexpr Segment kPalaceDiagonals[] = {
    {45, 165, 125, 245},
    {45, 245, 125, 165},
    {325, 165, 405, 245},
    {325, 245, 405, 165},
};

struct Point {
  int x, y;
};
constexpr Point kCannonMarkers[] = {{125, 85}, {125, 325}, {325, 85}, {325, 325}};

}  // namespace

void drawFrame(device::Pc& pc) {
  auto& screen = pc.screen;
  pc.pointer.pointerHide();
  screen.fillBox(0, 390, 639, 394, kFrameColour);
  screen.fillBox(0, 0, 639, 4, kFrameColour);
  screen.fillBox(0, 0, 4, 394, kFrameColour);
  screen.fillBox(635, 0, 639, 394, kFrameColour);
  screen.fillBox(5, 5, 634, 389, kPlayAreaColour);
  pc.pointer.pointerShow();
}

// Lines are two pixels wide. Columns 5 and 6 stand at x = 205 to 206 and 245 to 246, so the
// river's fill from 207 to 244 leaves both whole.
void drawBoard(device::Pc& pc) {
  auto& screen = pc.screen;
  for (int k = 0; k <= 9; ++k) {
    int x = 45 + 40 * k;
    screen.drawLine(x, 45, x, 365, kLineColour);
    screen.drawLine(x + 1, 45, x + 1, 365, kLineColour);
  }
  for (int k = 0; k <= 8; ++k) {
    int y = 45 + 40 * k;
    screen.drawLine(45, y, 405, y, kLineColour);
    screen.drawLine(45, y + 1, 405, y + 1, kLineColour);
  }
  // The river erases the ranks between columns 5 and 6, borders included.
  screen.fillBox(207, 45, 244, 384, kPlayAreaColour);
  for (auto [x, y] : kCannonMarkers) {
    screen.drawCircle(x, y, 4, kLineColour, 1);
    screen.drawCircle(x, y + 1, 4, kLineColour, 1);
    screen.drawCircle(x + 1, y, 4, kLineColour, 1);
    screen.drawCircle(x + 1, y + 1, 4, kLineColour, 1);
  }
  for (auto [x1, y1, x2, y2] : kPalaceDiagonals) {
    screen.drawLine(x1, y1, x2, y2, kLineColour);
    screen.drawLine(x1 + 1, y1, x2 + 1, y2, kLineColour);
  }
  screen.fillBox(460, 20, 548, 308, kPanelColour);
  screen.setTextColour(7);
  screen.setTextPosition(21, 57);
  screen.printText(" PRESS  F1  FOR HELP ", Ending::lineEnd);
  screen.setTextColour(14);
  screen.setTextPosition(22, 57);
  screen.printText(" -= CHINESE CHESS =- ", Ending::lineEnd);
}

void drawPieces(device::Pc& pc, const game::GameState& state) {
  // The board ends at column 10; columns 12 and 13 put their pictures at x = 465 and 505, on the
  // side panel.
  for (int c = 1; c <= 13; ++c) {
    for (int r = 1; r <= 9; ++r) {
      game::PieceCode code = state.grid.at(c, r);
      if (game::isPiece(code))
        pc.screen.putPicture(40 * c - 15, 40 * r - 15, state.pieceImages[code]);
    }
  }
}

void redrawGameScreen(device::Pc& pc, game::GameState& state) {
  drawFrame(pc);
  game::refillTrays(state.grid);
  pc.pointer.pointerHide();
  drawBoard(pc);
  drawPieces(pc, state);
  pc.pointer.pointerShow();
  // pointerStep leaves the ring shape set after a drop; this brings the arrow back.
  pc.pointer.pointerSetShape(0, 0, state.arrowPointerShape);
}

// Set 1 reads the A and B pictures, any other number C and D. A3.pic goes to index 3, B3.pic to
// sideTwo + 3.
void loadPieceImages(device::Pc& pc, game::GameState& state, int pieceSet) {
  std::string letters = pieceSet == 1 ? "AB" : "CD";
  for (int side = 0; side < 2; ++side) {
    for (int k = 1; k <= 7; ++k) {
      std::string name = letters[side] + std::to_string(k) + ".pic";
      device::loadImageFile(pc.files, name, state.pieceImages[side * game::piece::sideTwo + k]);
    }
  }
}

// Column 3, row 2 fills x 104 to 146 and y 64 to 106. The last fill also wipes the board lines
// there, so a redraw must follow.
void flashSquare(device::Pc& pc, int column, int row) {
  int x1 = 40 * column - 16, y1 = 40 * row - 16, x2 = 40 * column + 26, y2 = 40 * row + 26;
  pc.screen.fillBox(x1, y1, x2, y2, 15);
  pc.screen.fillBox(x1, y1, x2, y2, 7);
  pc.screen.fillBox(x1, y1, x2, y2, kPlayAreaColour);
}

}  // namespace riverlink::board
