/*
 * Writes piece pictures that carry a number in their top row and reads it back from a screen.
 * Writer and reader must agree on the layout: pixel 0 keeps the background colour 15, and the bits
 * follow from the lowest up.
 */
#include "support/test_pieces.h"

#include <string>
#include <vector>

#include "device/image_file.h"
#include "device/picture.h"

namespace riverlink::testing {

namespace {

// The marker's six bits in pixels 1 to 6 of the top row: colour 4 for a one, 9 for a zero.
constexpr int kMarkerPixels = 6;

std::vector<std::uint8_t> pictureFile(int code) {
  std::vector<std::uint8_t> colours(40 * 40, 15);
  for (int bit = 0; bit < kMarkerPixels; ++bit) colours[1 + bit] = (code >> bit) & 1 ? 4 : 9;
  return device::imageFileBytes(device::PictureRecord::encode(40, 40, colours));
}

}  // namespace

void writeTestPieces(const TempFolder& folder) {
  for (char letter : std::string("ABCD")) {
    int sideTwo = letter == 'B' || letter == 'D' ? 10 : 0;
    int customSet = letter >= 'C' ? kCustomMarker : 0;
    for (int k = 1; k <= 7; ++k) {
      // D3 gets 32 + 10 + 3 = 45, drawn as colours 4, 9, 4, 4, 9, 4. The highest code, 49 for D7,
      // still fits six bits.
      folder.write(std::string(1, letter) + std::to_string(k) + ".pic",
                   pictureFile(customSet + sideTwo + k));
    }
  }
}

int testPieceAt(const device::Screen& screen, int x, int y) {
  if (screen.readPixel(x, y) != 15) return -1;
  int code = 0;
  for (int bit = 0; bit < kMarkerPixels; ++bit) {
    int p = screen.readPixel(x + 1 + bit, y);
    if (p == 4)
      code |= 1 << bit;
    else if (p != 9)
      return -1;
  }
  return code;
}

}  // namespace riverlink::testing
