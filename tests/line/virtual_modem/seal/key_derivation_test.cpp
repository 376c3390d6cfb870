// HMAC-SHA256 and HKDF-SHA256 against python3-cryptography's, with the sealed call's own labels.
#include "line/virtual_modem/seal/key_derivation.h"

#include <gtest/gtest.h>

#include "line/virtual_modem/seal/seal_reference.h"

namespace riverlink::line::virtual_modem::seal {
namespace {

using namespace std::literals;

// Random inputs go through hkdfSha256 and hmacSha256 and through the reference script, and both
// answers are compared as lower-case hex. Binary inputs reach the script as hex words, the info
// labels as plain text. Nothing is seeded, so each run tries new keys and salts. The fixed RFC
// vector and the sameBytes table need no script.
std::string randomText(std::size_t size) {
  std::string text(size, '\0');
  randomBytes({reinterpret_cast<std::uint8_t*>(text.data()), size});
  return text;
}

TEST(KeyDerivation, HkdfIsPythonsWithTheCallsLabels) {
  const std::string sessionKey = randomText(32), returnSecret = randomText(32);
  const std::string challenges = randomText(64);
  struct Case {
    std::string keyMaterial, salt, info;
  };
  // The two direction labels come twice, once under the session key with no salt and once under
  // the return secret salted with the 64 challenge bytes.
  const Case cases[] = {
      {sessionKey, "", "riverlink confirm caller"},
      {sessionKey, "", "riverlink confirm answerer"},
      {sessionKey, "", "riverlink caller to answerer"},
      {sessionKey, "", "riverlink answerer to caller"},
      {sessionKey, "", "riverlink return"},
      {returnSecret, challenges, "riverlink caller to answerer"},
      {returnSecret, challenges, "riverlink answerer to caller"},
      {randomText(100), randomText(100), ""},  // key material and salt longer than a block
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info);
    auto reference = askReferenceValues({"hkdf", hexOf(c.keyMaterial), hexOf(c.salt), c.info});
    EXPECT_EQ(hexOf(hkdfSha256(c.keyMaterial, c.salt, c.info)), reference["key"]);
  }
  // RFC 5869's first case, its first 32 bytes.
  EXPECT_EQ(hexOf(hkdfSha256(std::string(22, '\x0b'), bytesOfHex("000102030405060708090a0b0c"),
                             bytesOfHex("f0f1f2f3f4f5f6f7f8f9"))),
            "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf");
}

TEST(KeyDerivation, HmacIsPythonsForAnyKeyLength) {
  const std::string message = "answerer" + randomText(64);
  // HMAC-SHA256 works on 64-byte blocks: keys up to 64 bytes are padded with zeros, longer ones
  // are hashed first. 64 and 65 sit on either side of that step, and 0 is a key of padding alone.
  for (std::size_t keySize : {0, 32, 64, 65, 200}) {
    const std::string key = randomText(keySize);
    auto reference = askReferenceValues({"hmac", hexOf(key), hexOf(message)});
    EXPECT_EQ(hexOf(hmacSha256(key, message)), reference["mac"]) << keySize;
  }
}

TEST(KeyDerivation, SameBytesOnlyForEqualStrings) {
  struct Case {
    std::string_view a, b;
    bool same;
  };
  // The sv literal keeps its NUL, so that string has 13 bytes against 12 and must differ by
  // length.
  const Case cases[] = {
      {"", "", true},
      {"confirmation", "confirmation", true},
      {"confirmation", "confirmatioN", false},
      {"confirmation", "confirmation\0"sv, false},
      {"confirmation", "confirm", false},
      {"", "x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(sameBytes(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST(KeyDerivation, RandomBytesDifferEachTime) {
  EXPECT_NE(randomText(32), randomText(32));
}

}  // namespace
}  // namespace riverlink::line::virtual_modem::seal
