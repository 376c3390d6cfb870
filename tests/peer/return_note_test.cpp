// The note two PCs exchange when their call comes back, and which of them then sends its board.
#include <gtest/gtest.h>

#include "peer/peer_messages.h"
#include "peer/return_note.h"

namespace riverlink::peer {
namespace {

TEST(ReturnNoteTest, ANoteReadsBackAsItWasWrittenAndNothingElseReadsAsOne) {
  ReturnNote note{7, 0x01020304, kNeverMade};
  std::string bytes = encodeReturnNote(note);
  // Stops the test on a wrong size, because the lines below take bytes at fixed offsets.
  ASSERT_EQ(bytes.size(), kReturnNoteSize);
  // The parameter is a reference so that the span views the caller's string; a copy would be gone
  // when the lambda returns.
  auto span = [](const std::string& b) {
    return std::span(reinterpret_cast<const std::uint8_t*>(b.data()), b.size());
  };
  EXPECT_EQ(decodeReturnNote(span(bytes)), note);
  // Offset 5 is where the second number begins. Its four bytes all differ, so any other order
  // would show.
  EXPECT_EQ(bytes.substr(5, 4), "\x01\x02\x03\x04");  // the most significant byte first
  EXPECT_FALSE(decodeReturnNote(span(bytes.substr(0, 12))));
  // The length stays right and only the first byte changes, so the refusal must come from how the
  // note begins.
  bytes[0] = static_cast<char>(kPositionByte);
  EXPECT_FALSE(decodeReturnNote(span(bytes)));
}

TEST(ReturnNoteTest, ThePcHoldingTheLaterUnseenChangeLevels) {
  struct Case {
    const char* name;
    // In these rows a note holds the changes its PC made, those it has seen of the other, and the
    // age of its last one, smaller being later. With {4, 2, 100} and {3, 3, 900}, 4 exceeds the 3
    // seen and 3 exceeds the 2 seen, so both hold an unseen change, and 100 against 900 decides
    // for this PC.
    ReturnNote here, there;
    bool thisPcCalled;
    Leveller expected;
  } cases[] = {
      {"each has seen all the other made", {3, 2, 10}, {2, 3, 20}, true, Leveller::nobody},
      {"nothing made at all", {0, 0, kNeverMade}, {0, 0, kNeverMade}, false, Leveller::nobody},
      {"this PC moved while down", {4, 2, 10}, {2, 3, 20}, false, Leveller::thisPc},
      {"the other moved while down", {3, 2, 10}, {5, 3, 5}, true, Leveller::otherPc},
      {"both, this PC the later", {4, 2, 100}, {3, 3, 900}, false, Leveller::thisPc},
      {"both, the other the later", {4, 2, 900}, {3, 3, 100}, true, Leveller::otherPc},
      {"both at once, the caller levels", {4, 2, 50}, {3, 3, 50}, true, Leveller::thisPc},
      {"both at once, seen by the answerer", {3, 3, 50}, {4, 2, 50}, false, Leveller::otherPc},
      {"the first change of the game unseen",
       {1, 0, 5},
       {0, 0, kNeverMade},
       false,
       Leveller::thisPc},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(whoLevels(c.here, c.there, c.thisPcCalled), c.expected) << c.name;
    // The other PC, from its own side, comes to the same answer.
    Leveller mirrored = whoLevels(c.there, c.here, !c.thisPcCalled);
    // The answers are relative to the PC that asks, so thisPc and otherPc change places and nobody
    // stays.
    Leveller expectedThere = c.expected == Leveller::thisPc    ? Leveller::otherPc
                             : c.expected == Leveller::otherPc ? Leveller::thisPc
                                                               : Leveller::nobody;
    EXPECT_EQ(mirrored, expectedThere) << c.name;
  }
}

}  // namespace
}  // namespace riverlink::peer
