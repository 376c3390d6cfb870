// The round piece every picture is drawn on: its outline and the ring along its edge, shared by
// the character set and the drawn set so that both grab and look alike on the board.
#pragma once

#include <array>
#include <cstdint>

namespace riverlink::tools {

inline constexpr int kPieceSize = 40;

// Colour indexes of the default palette that matter here. Only the white and the two side
// colours count as the piece when the player grabs it, so the disc uses nothing else.
inline constexpr std::uint8_t kPlayArea = 8;
inline constexpr std::uint8_t kDiscWhite = 15;
inline constexpr std::uint8_t kSideOneColour = 4;
inline constexpr std::uint8_t kSideTwoColour = 9;

using PiecePicture = std::array<std::uint8_t, kPieceSize * kPieceSize>;

bool insideDisc(int x, int y);
// The outer edge of the disc, about a pixel and a half wide.
bool onOuterRing(int x, int y);
// The thin circle inside the character pieces' edge that frames the character.
bool onInnerRing(int x, int y);
// Whether a pixel lies well inside the inner ring, where a character may be drawn.
bool insideCharacterField(int x, int y);

// The play area outside, the white disc with its outer ring in `sideColour` inside.
PiecePicture plainDisc(std::uint8_t sideColour);

}  // namespace riverlink::tools
