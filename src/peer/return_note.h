// What each PC tells the other first when their call comes back after a drop: how many board
// changes it made, how many of the other's it applied, and how long ago it made its last. Only
// lines that both said they can resume carry it, so a peer that cannot never sees these bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace riverlink::peer {

inline constexpr std::uint8_t kReturnNoteByte = 8;
inline constexpr std::size_t kReturnNoteSize = 13;  // the byte and three 32-bit numbers
inline constexpr std::uint32_t kNeverMade = 0xFFFFFFFF;

struct ReturnNote {
  std::uint32_t made = 0, applied = 0;
  std::uint32_t millisecondsSinceMade = kNeverMade;  // kNeverMade: no change made yet
  bool operator==(const ReturnNote&) const = default;
};

std::string encodeReturnNote(const ReturnNote& note);
// Exactly kReturnNoteSize bytes that begin with kReturnNoteByte, or nothing.
std::optional<ReturnNote> decodeReturnNote(std::span<const std::uint8_t> bytes);

enum class Leveller { nobody, thisPc, otherPc };

// Which PC sends its board to bring the two level: the one holding changes the other has not
// seen; when both do, the one whose last change is the later, and on a tie the caller. Both PCs
// reach the same answer from the two notes.
Leveller whoLevels(const ReturnNote& here, const ReturnNote& there, bool thisPcCalled);

}  // namespace riverlink::peer
