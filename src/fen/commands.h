// The three commands of riverlink-fen, one file each; each returns the exit status.
#pragma once

#include <ostream>
#include <string_view>

#include "fen/fen_request.h"

namespace riverlink::fen {

// FILE: the board of a saved game file printed as FEN.
int printFile(std::string_view name, record::PieceLetters letters, std::ostream& out,
              std::ostream& err);

// --write SLOT FEN: the FEN position written into a save slot.
int writeSlot(const Request& request, std::ostream& err);

// RECORD.pgn: a game record listed, one of its positions printed as FEN or written into a slot.
int recordCommand(const Request& request, std::ostream& out, std::ostream& err);

}  // namespace riverlink::fen
