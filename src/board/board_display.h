// Drawing the upper part of the game screen: frame, board, side panel and pieces, the flash
// of a square a piece has left, and loading the piece pictures.
#pragma once

#include "device/pc.h"
#include "game/game_state.h"

namespace riverlink::board {

void drawFrame(device::Pc& pc);
void drawBoard(device::Pc& pc);
void drawPieces(device::Pc& pc, const game::GameState& state);
void redrawGameScreen(device::Pc& pc, game::GameState& state);
void loadPieceImages(device::Pc& pc, game::GameState& state, int pieceSet);
void flashSquare(device::Pc& pc, int column, int row);

}  // namespace riverlink::board
