// SPAKE2 against python3-spake2: the same group constants, the same key from either side with
// the right password, and the same messages refused.
#include "line/virtual_modem/seal/spake2.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include "line/virtual_modem/seal/seal_reference.h"

namespace riverlink::line::virtual_modem::seal {
namespace {

// Each test sets a Spake2 object against the reference script: the constants, then whole
// exchanges, then messages to refuse. In an exchange our object comes first, because its message
// is an argument of the script's run; the script's message then goes to finish(), which gives a
// key or nothing. A message is 33 bytes, the side's letter and a 32-byte point. A wrong password
// is not refused: both sides get a key, and the keys differ.
constexpr std::string_view kCaller = "riverlink caller", kAnswerer = "riverlink answerer";

std::string letter(Spake2::Side side) {
  return side == Spake2::Side::a ? "A" : "B";
}

TEST(Spake2, GroupConstantsAreThoseOfPythonSpake2) {
  for (std::string_view password : {"K7P4QX", "", "ZZZZZZ", "a longer password, with spaces"}) {
    auto reference = askReferenceValues({"constants", std::string(password)});
    EXPECT_EQ(hexOf(Spake2::elementM()), reference["M"]);
    EXPECT_EQ(hexOf(Spake2::elementN()), reference["N"]);
    // one{1} is the scalar 1 in little-endian order, so the product is the base point itself.
    // Clamping would change the scalar's low and high bits and give another point, hence the
    // noclamp call.
    Spake2::Bytes32 one{1}, base;
    ASSERT_EQ(crypto_scalarmult_ed25519_base_noclamp(base.data(), one.data()), 0);
    EXPECT_EQ(hexOf(base), reference["base"]);
    EXPECT_EQ(hexOf(Spake2::passwordScalar(password)), reference["scalar"]) << password;
  }
}

TEST(Spake2, SharesAKeyWithPythonSpake2OnlyForTheSamePasswordAndIdentities) {
  struct Case {
    Spake2::Side ours;
    std::string_view ourPassword, theirPassword, theirIdA;
    bool sameKey;
  };
  const Case cases[] = {
      {Spake2::Side::a, "K7P4QX", "K7P4QX", kCaller, true},
      {Spake2::Side::b, "K7P4QX", "K7P4QX", kCaller, true},
      {Spake2::Side::a, "K7P4QX", "K7P4QY", kCaller, false},
      {Spake2::Side::b, "K7P4QX", "X7P4QK", kCaller, false},
      {Spake2::Side::a, "K7P4QX", "K7P4QX", "riverlink callee", false},
      {Spake2::Side::b, "K7P4QX", "K7P4QX", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(letter(c.ours) + " " + std::string(c.theirPassword) + " " +
                 std::string(c.theirIdA));
    Spake2 ours(c.ours, c.ourPassword, kCaller, kAnswerer);
    // The script plays the opposite side. Only its password and its idea of A's identity vary; B's
    // identity is the same on both sides.
    auto theirs = askReferenceValues({"spake2", c.ours == Spake2::Side::a ? "B" : "A",
                                      std::string(c.theirPassword), std::string(c.theirIdA),
                                      std::string(kAnswerer), hexOf(ours.message())});
    // Without this check a missing key would read as an empty string below, and the cases that
    // expect different keys would pass with nothing compared.
    ASSERT_EQ(theirs.count("key"), 1u);
    auto key = ours.finish(bytesOfHex(theirs["message"]));
    ASSERT_TRUE(key);
    EXPECT_EQ(hexOf(*key) == theirs["key"], c.sameKey);
  }
}

TEST(Spake2, RefusesTheMessagesPythonSpake2Refuses) {
  const Spake2 answerer(Spake2::Side::b, "K7P4QX", kCaller, kAnswerer);
  // The letter is cut off, so that each case can put its own in front of the same 32 bytes.
  const std::string good = textOf(answerer.message()).substr(1);
  const std::string neutral = bytesOfHex("01" + std::string(62, '0'));
  struct Case {
    std::string_view what;
    std::string message;  // to side A
    bool pythonRefuses;
  };
  // Points are written as y in little-endian order, with p = 2^255 - 19 ending in the low byte ed.
  // So ee ff .. 7f is p + 1, which reduces to 1, the neutral element's y, and ec ff .. 7f is p -
  // 1, the y of the point of order 2.
  const Case cases[] = {
      {"its own letter", "A" + good, true},
      {"the symmetric letter", "S" + good, true},
      {"no point of the curve", "B" + bytesOfHex("02" + std::string(62, '0')), true},
      {"the neutral element", "B" + neutral, true},
      // python3-spake2 reads a y past 2^255 - 19 modulo it, and so takes this one for a point
      // of the group; it carries no secret of its sender, and this side refuses it.
      {"the neutral element, not reduced", "B" + bytesOfHex("ee" + std::string(60, 'f') + "7f"),
       false},
      {"a point of order 2", "B" + bytesOfHex("ec" + std::string(60, 'f') + "7f"), true},
      {"outside the prime-order group (M plus a point of order 2)",
       "B" + bytesOfHex("d8302e71c7a6ad67d495707387ab69c4a71cbc77371925176e248a9b7e5fdced"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Spake2 caller(Spake2::Side::a, "K7P4QX", kCaller, kAnswerer);
    EXPECT_FALSE(caller.finish(c.message));
    auto reference = askReference(
        {"spake2", "A", "K7P4QX", std::string(kCaller), std::string(kAnswerer), hexOf(c.message)});
    ASSERT_FALSE(reference.empty());
    // Only the last answer line tells how the script's exchange ended, so lines before it do not
    // matter.
    EXPECT_EQ(reference.back().first == "refused", c.pythonRefuses);
  }
  // What only this side can be shown: its own message sent back under the other letter, and a
  // message cut short or too long.
  const Spake2 caller(Spake2::Side::a, "K7P4QX", kCaller, kAnswerer);
  const std::string own = textOf(caller.message());
  // The letter is right and the point is a good one, so only a comparison with the caller's own
  // message can refuse this.
  EXPECT_FALSE(caller.finish("B" + own.substr(1)));
  EXPECT_FALSE(caller.finish(("B" + good).substr(0, 32)));
  EXPECT_FALSE(caller.finish("B" + good + "x"));
  // The good message comes last, on the same object: the refusals above came from the messages and
  // did not use the caller up.
  EXPECT_TRUE(caller.finish("B" + good));
}

TEST(Spake2, MessagesAreFreshEachTime) {
  const Spake2 first(Spake2::Side::a, "K7P4QX", kCaller, kAnswerer);
  const Spake2 second(Spake2::Side::a, "K7P4QX", kCaller, kAnswerer);
  EXPECT_EQ(first.message()[0], 'A');
  // Password, side and identities are equal, so the difference can only come from each object's
  // own random secret.
  EXPECT_NE(first.message(), second.message());
}

}  // namespace
}  // namespace riverlink::line::virtual_modem::seal
