#include "peer/board_digest.h"

namespace riverlink::peer {

namespace {

constexpr std::uint64_t kChangesMask = 0xFFFF;

// FNV-1a: the same bytes give the same hash on every build, the page's included.
std::uint64_t cellsHash(std::span<const std::uint8_t> cells) {
  std::uint64_t hash = 0xcbf29ce484222325;
  for (std::uint8_t cell : cells) hash = (hash ^ cell) * 0x100000001b3;
  return hash;
}

}  // namespace

std::uint64_t boardDigest(std::span<const std::uint8_t> cells, std::uint32_t changes) {
  return (cellsHash(cells) & ~kChangesMask) | (changes & kChangesMask);
}

bool sameBoard(std::uint64_t here, std::uint64_t there) {
  return (here & ~kChangesMask) == (there & ~kChangesMask);
}

Keeper whoKeeps(std::uint64_t here, std::uint64_t there, bool thisPcCalled) {
  // The counts wrap: the nearer way round says which is ahead.
  auto ahead = static_cast<std::int16_t>(static_cast<std::uint16_t>((here - there) & kChangesMask));
  if (ahead != 0) return ahead > 0 ? Keeper::thisPc : Keeper::otherPc;
  return thisPcCalled ? Keeper::thisPc : Keeper::otherPc;
}

}  // namespace riverlink::peer
