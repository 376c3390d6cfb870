// The short digest of a board that the two PCs of a call give each other with the call's
// heartbeat, to find boards that disagree: the board's cells, and how many changes it has seen,
// so that both PCs tell from the two digests alone which board to keep.
#pragma once

#include <cstdint>
#include <span>

namespace riverlink::peer {

// The high 48 bits are the cells' hash, the low 16 the changes counted (made here and applied
// from the other PC, which both PCs count alike while no message is lost), modulo 65536.
std::uint64_t boardDigest(std::span<const std::uint8_t> cells, std::uint32_t changes);
bool sameBoard(std::uint64_t here, std::uint64_t there);

enum class Keeper { thisPc, otherPc };

// Which PC keeps its board when the two disagree: the one that has seen more changes (it is the
// further along), and when both have seen as many, the one that called. Both PCs reach the
// same verdict from the same two digests.
Keeper whoKeeps(std::uint64_t here, std::uint64_t there, bool thisPcCalled);

}  // namespace riverlink::peer
