// The note a page keeps of its call in the browser's storage: written and read back whole, and
// anything else read back (another program's value, a damaged or foreign note) is no note.
#include <gtest/gtest.h>

#include "flow/kept_call.h"

namespace riverlink {
namespace {

using flow::KeptCall;
using flow::readKeptCall;
using flow::writeKeptCall;

KeptCall someCall() {
  KeptCall call;
  call.port = '2';
  call.pieceSet = 0;
  call.address = "[2001:db8::7]:2400/K7P4QX";
  for (std::size_t i = 0; i < call.cells.size(); ++i)
    call.cells[i] = static_cast<std::uint8_t>(i * 37);
  call.made = 4294967295u;
  call.applied = 17;
  call.lastMadeAt = 1766318400123;
  return call;
}

TEST(KeptCallTest, ANoteReadsBackAsItWasWritten) {
  KeptCall call = someCall();
  EXPECT_EQ(readKeptCall(writeKeptCall(call)), call);
  call.lastMadeAt.reset();  // nothing made here yet
  call.made = 0;
  EXPECT_EQ(readKeptCall(writeKeptCall(call)), call);
}

TEST(KeptCallTest, AnythingButAWholeNoteIsNone) {
  const std::string good = writeKeptCall(someCall());
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string note = good;
    auto at = note.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return note.replace(at, from.size(), to);
  };
  const std::string cells = good.substr(good.find("cells=") + 6);
  const std::string bad[] = {
      "",
      "null",
      "{\"port\":1}",
      replaced("riverlink-call 1", "riverlink-call 2"),
      replaced("riverlink-call 1 ", "riverlink-call 1  "),
      good + " ",
      good + " more=1",
      good.substr(0, good.size() - 2),
      replaced("port=2", "port=0"),
      replaced("port=2", "port=5"),
      replaced("port=2", "port=22"),
      replaced("port=2", "port="),
      replaced("port=2 pieces=0", "pieces=0 port=2"),
      replaced("pieces=0", "pieces=3"),
      replaced("pieces=0", "pieces=-1"),
      replaced("made=4294967295", "made=4294967296"),
      replaced("made=4294967295", "made=+1"),
      replaced("made=4294967295", "made=99999999999999999999"),
      replaced("applied=17", "applied=1x"),
      replaced("applied=17", "applied=017"),
      replaced("applied=17", "applied=0x11"),
      replaced("madeat=1766318400123", "madeat="),
      replaced("madeat=1766318400123", "madeat=-5"),
      replaced("dial=[2001:db8::7]:2400/K7P4QX", "dial="),
      replaced("dial=[2001:db8::7]:2400/K7P4QX", "dial=" + std::string(301, 'a')),
      replaced("dial=[2001:db8::7]:2400/K7P4QX", "dial=host\x01:2400"),
      replaced("dial=[2001:db8::7]:2400/K7P4QX", "dial=h\xc3\xb6st:2400"),
      replaced("cells=" + cells, "cells=" + cells.substr(1)),
      replaced("cells=" + cells, "cells=" + cells + "00"),
      replaced("cells=" + cells, "cells=g" + cells.substr(1)),
      replaced("cells=" + cells, "cells=" + std::string(cells.size(), 'F')),
      good + std::string(2000, '0'),
      std::string("riverlink-call 1\0 port=2", 24),
  };
  for (const std::string& note : bad) EXPECT_EQ(readKeptCall(note), std::nullopt) << note;
}

}  // namespace
}  // namespace riverlink
