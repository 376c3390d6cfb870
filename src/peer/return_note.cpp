/*
 * Packs a return note into 13 bytes, a marker byte and three 32-bit numbers with the high byte
 * first, reads it back under a strict size and marker check, and compares two notes to choose who
 * sends its board.
 */
#include "peer/return_note.h"

namespace riverlink::peer {

namespace {

void put(std::string& bytes, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    bytes += static_cast<char>(static_cast<std::uint8_t>(value >> shift));
  }
}

std::uint32_t get(std::span<const std::uint8_t> bytes) {
  std::uint32_t value = 0;
  for (std::uint8_t b : bytes.first(4)) value = value << 8 | b;
  return value;
}

}  // namespace

std::string encodeReturnNote(const ReturnNote& note) {
  std::string bytes(1, static_cast<char>(kReturnNoteByte));
  put(bytes, note.made);
  put(bytes, note.applied);
  put(bytes, note.millisecondsSinceMade);
  return bytes;
}

std::optional<ReturnNote> decodeReturnNote(std::span<const std::uint8_t> bytes) {
  // The size is tested first, so an empty span is never indexed.
  if (bytes.size() != kReturnNoteSize || bytes[0] != kReturnNoteByte) return std::nullopt;
  return ReturnNote{get(bytes.subspan(1)), get(bytes.subspan(5)), get(bytes.subspan(9))};
}

Leveller whoLevels(const ReturnNote& here, const ReturnNote& there, bool thisPcCalled) {
  // Made 5 here but applied 3 there means the other PC lacks two of this one's changes.
  bool hereUnseen = here.made > there.applied;
  bool thereUnseen = there.made > here.applied;
  if (hereUnseen && thereUnseen) {
    if (here.millisecondsSinceMade != there.millisecondsSinceMade) {
      return here.millisecondsSinceMade < there.millisecondsSinceMade ? Leveller::thisPc
                                                                      : Leveller::otherPc;
    }
    // The two PCs name the same sender only if thisPcCalled is true on exactly one of them.
    return thisPcCalled ? Leveller::thisPc : Leveller::otherPc;
  }
  if (hereUnseen) return Leveller::thisPc;
  if (thereUnseen) return Leveller::otherPc;
  return Leveller::nobody;
}

}  // namespace riverlink::peer
