// HMAC-SHA256 with a key of any length through libsodium's streaming API, and HKDF-SHA256 on it
// (libsodium 1.0.18 has none of its own).
#include "line/virtual_modem/seal/key_derivation.h"

#include <sodium.h>

#include <cstdlib>
#include <string>

#include "line/virtual_modem/seal/sodium_ready.h"

namespace riverlink::line::virtual_modem::seal {

namespace {

std::string_view textOf(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

void sodiumReady() {
  // sodium_init fails only when the system has no random source, and nothing here is safe then.
  static const bool ready = sodium_init() >= 0;
  if (!ready) std::abort();
}

Digest hmacSha256(std::string_view key, std::string_view message) {
  sodiumReady();
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, sodiumBytes(key), key.size());
  crypto_auth_hmacsha256_update(&state, sodiumBytes(message), message.size());
  Digest digest;
  crypto_auth_hmacsha256_final(&state, digest.data());
  sodium_memzero(&state, sizeof state);
  return digest;
}

Digest hkdfSha256(std::string_view keyMaterial, std::string_view salt, std::string_view info) {
  // HMAC pads a short key with zeros, so an empty salt is already the string of zeros RFC 5869
  // asks for; it is written out all the same.
  const std::array<std::uint8_t, 32> zeros{};
  Digest pseudoRandomKey = hmacSha256(salt.empty() ? textOf(zeros) : salt, keyMaterial);
  // One block of the expansion: T(1) = HMAC(PRK, info | 0x01).
  std::string block(info);
  block.push_back('\x01');
  Digest key = hmacSha256(textOf(pseudoRandomKey), block);
  sodium_memzero(pseudoRandomKey.data(), pseudoRandomKey.size());
  return key;
}

bool sameBytes(std::string_view a, std::string_view b) {
  sodiumReady();
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

void randomBytes(std::span<std::uint8_t> out) {
  sodiumReady();
  randombytes_buf(out.data(), out.size());
}

}  // namespace riverlink::line::virtual_modem::seal
