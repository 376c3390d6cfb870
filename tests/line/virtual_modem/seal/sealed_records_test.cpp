// The sealed call's records against sealed_peer.py's (python3-cryptography): each side opens
// what the other seals, and a record changed, replayed, reordered, of a length out of bounds or
// of a type it may not have breaks the opener for good with none of its bytes delivered.
#include "line/virtual_modem/seal/sealed_records.h"

#include <gtest/gtest.h>

#include "line/virtual_modem/seal/seal_reference.h"

namespace riverlink::line::virtual_modem::seal {
namespace {

const RecordKey kKey = {0x52, 0x4c, 0x53, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                        14,   15,   16,   17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};

struct Opened {
  std::vector<RecordOpener::Record> records;
  RecordOpener::State last = RecordOpener::State::incomplete;
  std::size_t wanted = 0;  // when the stream ran out
};

// Opens `stream` as a reader of the network would: never more bytes than the opener wants.
Opened openAll(std::string_view stream) {
  RecordOpener opener(kKey);
  Opened opened;
  std::size_t at = 0;
  while (true) {
    RecordOpener::Record record;
    opened.last = opener.next(record);
    if (opened.last == RecordOpener::State::broken) break;
    if (opened.last == RecordOpener::State::record) {
      opened.records.push_back(record);
      continue;
    }
    const std::size_t wanted = opener.wanted();
    EXPECT_GT(wanted, 0u);
    if (at == stream.size()) break;
    opener.feed(stream.substr(at, wanted));
    at += std::min(wanted, stream.size() - at);
  }
  opened.wanted = opener.wanted();
  return opened;
}

std::string pythonSeals(std::vector<std::string> items) {
  items.insert(items.begin(), {"seal", hexOf(textOf(kKey))});
  return bytesOfHex(askReferenceValues(items)["records"]);
}

// The records python opens, as "T payload" words, then how its opener ended.
std::vector<std::string> pythonOpens(std::string_view stream) {
  std::vector<std::string> seen;
  for (auto& [word, rest] : askReference({"open", hexOf(textOf(kKey)), hexOf(stream)})) {
    seen.push_back(word == "record" ? rest : word);
  }
  return seen;
}

TEST(SealedRecords, EachSideOpensWhatTheOtherSeals) {
  const std::string longData(20000, 'x');  // two records: kMaxPayload bytes, then the rest
  RecordSealer sealer(kKey);
  std::string stream = sealer.seal(RecordType::data, "hello");
  stream += sealer.seal(RecordType::heartbeat);
  const std::string longRecords = sealer.seal(RecordType::data, longData);
  ASSERT_EQ(static_cast<unsigned char>(longRecords[0]) * 256u +
                static_cast<unsigned char>(longRecords[1]),
            kMaxRecord - 2);
  stream += longRecords;
  for (RecordType type : {RecordType::accepted, RecordType::acceptedReturnable, RecordType::busy,
                          RecordType::hangUp}) {
    stream += sealer.seal(type);
  }
  EXPECT_EQ(sealer.seal(RecordType::data, ""), "");  // nothing to carry, no record
  const std::string hello = hexOf(std::string_view("hello"));
  const std::string firstPart = hexOf(std::string_view(longData).substr(0, kMaxPayload));
  const std::string secondPart = hexOf(std::string_view(longData).substr(kMaxPayload));
  EXPECT_EQ(pythonOpens(stream),
            (std::vector<std::string>{"D " + hello, "H ", "D " + firstPart, "D " + secondPart, "A ",
                                      "R ", "B ", "E ", "incomplete"}));

  const Opened opened = openAll(pythonSeals(
      {"D:" + hexOf(std::string_view("hello")), "H", "D:" + hexOf(longData), "A", "R", "B", "E"}));
  std::vector<std::string> seen;
  for (const auto& record : opened.records) {
    seen.push_back(std::string(1, static_cast<char>(record.type)) + " " + hexOf(record.payload));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"D " + hello, "H ", "D " + firstPart, "D " + secondPart,
                                            "A ", "R ", "B ", "E "}));
  EXPECT_EQ(opened.last, RecordOpener::State::incomplete);
  EXPECT_EQ(opened.wanted, 2u);
}

TEST(SealedRecords, AFaultyRecordBreaksTheOpenerAndDeliversNothingOfIt) {
  RecordSealer sealer(kKey);
  const std::string first = sealer.seal(RecordType::data, "first");
  const std::string second = sealer.seal(RecordType::data, "second");
  const std::string third = sealer.seal(RecordType::data, "third");
  const auto flipped = [&](std::size_t at) {
    std::string changed = second;
    changed[at] = static_cast<char>(changed[at] ^ 0x01);
    return first + changed + third;
  };
  // Python seals the records of a type or payload the sealer never makes, numbered as the
  // second record.
  const auto secondFromPython = [&](const std::string& item) {
    return pythonSeals({"D:" + hexOf(std::string_view("first")), item});
  };
  struct Case {
    std::string_view what;
    std::string stream;
  };
  const Case cases[] = {
      {"a flipped length byte", flipped(1)},
      {"a flipped byte of the ciphertext", flipped(2)},
      {"a flipped byte of the tag", flipped(second.size() - 1)},
      {"a replayed record", first + first + second},
      {"reordered records", first + third + second},
      {"a length past the limit", first + "\x3f\xff" + std::string(kMaxRecord, 'x')},
      {"a length below the tag's size", first + std::string("\x00\x10", 2) + std::string(16, 'x')},
      {"an empty record", first + std::string(2, '\0') + third},
      {"an unknown type", secondFromPython("=X:")},
      {"an empty data record", secondFromPython("=D:")},
      {"a heartbeat with a byte", secondFromPython("=H:00")},
      {"a heartbeat longer than its counts", secondFromPython("=H:" + std::string(34, '0'))},
      {"a record of another key", first +
                                      [] {
                                        RecordKey other = kKey;
                                        other[0] ^= 1;
                                        RecordSealer stranger(other);
                                        stranger.seal(RecordType::data, "first");
                                        return stranger.seal(RecordType::data, "second");
                                      }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Opened opened = openAll(c.stream);
    ASSERT_EQ(opened.records.size(), 1u);
    EXPECT_EQ(opened.records[0].payload, "first");
    EXPECT_EQ(opened.last, RecordOpener::State::broken);
    EXPECT_EQ(opened.wanted, 0u);
    // The independent opener agrees.
    EXPECT_EQ(pythonOpens(c.stream),
              (std::vector<std::string>{"D " + hexOf(std::string_view("first")), "broken"}));
  }
}

TEST(SealedRecords, BrokenForGoodAndNeverHoldingMoreThanARecord) {
  RecordSealer sealer(kKey);
  const std::string first = sealer.seal(RecordType::data, "first");
  const std::string second = sealer.seal(RecordType::data, "second");
  RecordOpener opener(kKey);
  RecordOpener::Record record;
  // A length past the limit breaks it as soon as the two length bytes are in.
  opener.feed(std::string("\x40\x00", 2));
  EXPECT_EQ(opener.wanted(), 0u);
  EXPECT_EQ(opener.next(record), RecordOpener::State::broken);
  opener.feed(first);
  EXPECT_EQ(opener.next(record), RecordOpener::State::broken);

  // A record cut short is waited for, its missing bytes wanted, and nothing of it delivered.
  RecordOpener waiting(kKey);
  waiting.feed(std::string_view(first).substr(0, 1));
  EXPECT_EQ(waiting.wanted(), 1u);
  waiting.feed(std::string_view(first).substr(1, first.size() - 2));
  EXPECT_EQ(waiting.wanted(), 1u);
  EXPECT_EQ(waiting.next(record), RecordOpener::State::incomplete);
  waiting.feed(first.substr(first.size() - 1) + second);  // more than wanted is kept
  EXPECT_EQ(waiting.next(record), RecordOpener::State::record);
  EXPECT_EQ(record.payload, "first");
  EXPECT_EQ(waiting.next(record), RecordOpener::State::record);
  EXPECT_EQ(record.payload, "second");
  EXPECT_EQ(waiting.next(record), RecordOpener::State::incomplete);
}

}  // namespace
}  // namespace riverlink::line::virtual_modem::seal
