// SPAKE2 on libsodium's Ed25519 points: X* = x*G + pw*M from side A, Y* = y*G + pw*N from side
// B, K = x*(Y* - pw*N) = y*(X* - pw*M), and the key SHA-256(H(pw) H(idA) H(idB) X* Y* K).
#include "line/virtual_modem/seal/spake2.h"

#include <sodium.h>

#include <algorithm>
#include <cstdlib>

#include "line/virtual_modem/seal/sodium_ready.h"

namespace riverlink::line::virtual_modem::seal {

namespace {

using Bytes32 = Spake2::Bytes32;

// The elements the other implementation derives from the seeds "M" and "N" (HKDF-SHA256 with
// the info "SPAKE2 arbitrary element", the first point of the curve at or above that y, times
// the cofactor 8).
constexpr Bytes32 kElementM = {0x15, 0xcf, 0xd1, 0x8e, 0x38, 0x59, 0x52, 0x98, 0x2b, 0x6a, 0x8f,
                               0x8c, 0x78, 0x54, 0x96, 0x3b, 0x58, 0xe3, 0x43, 0x88, 0xc8, 0xe6,
                               0xda, 0xe8, 0x91, 0xdb, 0x75, 0x64, 0x81, 0xa0, 0x23, 0x12};
constexpr Bytes32 kElementN = {0xf0, 0x4f, 0x2e, 0x7e, 0xb7, 0x34, 0xb2, 0xa8, 0xf8, 0xb4, 0x72,
                               0xea, 0xf9, 0xc3, 0xc6, 0x32, 0x57, 0x6a, 0xc6, 0x4a, 0xea, 0x65,
                               0x0b, 0x49, 0x6a, 0x8a, 0x20, 0xff, 0x00, 0xe5, 0x83, 0xc3};
// The neutral element's encoding: what the other implementation's K is when X* - pw*M (or
// Y* - pw*N) is the neutral element.
constexpr Bytes32 kNeutral = {1};

void sha256Into(std::uint8_t* out, std::string_view text) {
  crypto_hash_sha256(out, sodiumBytes(text), text.size());
}

}  // namespace

const Bytes32& Spake2::elementM() {
  return kElementM;
}
const Bytes32& Spake2::elementN() {
  return kElementN;
}

Bytes32 Spake2::passwordScalar(std::string_view password) {
  sodiumReady();
  // HKDF-SHA256 (empty salt, info "SPAKE2 pw") expanded to 48 bytes, read as a big-endian
  // number and reduced modulo the group's order.
  std::array<std::uint8_t, 32> pseudoRandomKey;
  const std::array<std::uint8_t, 32> zeros{};
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, zeros.data(), zeros.size());
  crypto_auth_hmacsha256_update(&state, sodiumBytes(password), password.size());
  crypto_auth_hmacsha256_final(&state, pseudoRandomKey.data());
  constexpr std::string_view info = "SPAKE2 pw";
  std::array<std::uint8_t, 64> expanded{};  // T(1) | T(2)
  for (std::uint8_t block = 1; block <= 2; ++block) {
    crypto_auth_hmacsha256_init(&state, pseudoRandomKey.data(), pseudoRandomKey.size());
    if (block == 2) crypto_auth_hmacsha256_update(&state, expanded.data(), 32);
    crypto_auth_hmacsha256_update(&state, sodiumBytes(info), info.size());
    crypto_auth_hmacsha256_update(&state, &block, 1);
    crypto_auth_hmacsha256_final(&state, expanded.data() + (block == 1 ? 0 : 32));
  }
  std::array<std::uint8_t, 64> littleEndian{};
  std::reverse_copy(expanded.begin(), expanded.begin() + 48, littleEndian.begin());
  Bytes32 scalar;
  crypto_core_ed25519_scalar_reduce(scalar.data(), littleEndian.data());
  sodium_memzero(&state, sizeof state);
  sodium_memzero(pseudoRandomKey.data(), pseudoRandomKey.size());
  sodium_memzero(expanded.data(), expanded.size());
  sodium_memzero(littleEndian.data(), littleEndian.size());
  return scalar;
}

Spake2::Spake2(Side side, std::string_view password, std::string_view idA, std::string_view idB)
    : side_(side), pwScalar_(passwordScalar(password)) {
  sha256Into(transcriptHead_.data(), password);
  sha256Into(transcriptHead_.data() + 32, idA);
  sha256Into(transcriptHead_.data() + 64, idB);
  crypto_core_ed25519_scalar_random(secret_.data());
  Bytes32 own, blinding;
  // Neither fails: the secret_ is never zero, and M and N are points of the group.
  if (crypto_scalarmult_ed25519_base_noclamp(own.data(), secret_.data()) != 0 ||
      crypto_scalarmult_ed25519_noclamp(blinding.data(), pwScalar_.data(),
                                        (side_ == Side::a ? kElementM : kElementN).data()) != 0 ||
      crypto_core_ed25519_add(outbound_.data() + 1, own.data(), blinding.data()) != 0) {
    std::abort();
  }
  outbound_[0] = side_ == Side::a ? 'A' : 'B';
  sodium_memzero(own.data(), own.size());
}

Spake2::~Spake2() {
  sodium_memzero(secret_.data(), secret_.size());
  sodium_memzero(pwScalar_.data(), pwScalar_.size());
  sodium_memzero(transcriptHead_.data(), transcriptHead_.size());
}

const std::array<std::uint8_t, Spake2::kMessageSize>& Spake2::message() const {
  return outbound_;
}

std::optional<std::array<std::uint8_t, 32>> Spake2::finish(std::string_view inbound) const {
  if (inbound.size() != kMessageSize || inbound[0] != (side_ == Side::a ? 'B' : 'A')) return {};
  Bytes32 point;
  std::copy(inbound.begin() + 1, inbound.end(), point.begin());
  // A point of the prime-order group other than the neutral element, and not our own message
  // sent back. The other implementation also reads a y of 2^255 - 19 or more (which libsodium
  // refuses) modulo 2^255 - 19, but the only point of the group with such an encoding is the
  // neutral element, which both refuse.
  if (crypto_core_ed25519_is_valid_point(point.data()) != 1 ||
      std::equal(point.begin(), point.end(), outbound_.begin() + 1)) {
    return {};
  }
  Bytes32 unblinding, unblinded, shared;
  if (crypto_scalarmult_ed25519_noclamp(unblinding.data(), pwScalar_.data(),
                                        (side_ == Side::a ? kElementN : kElementM).data()) != 0 ||
      crypto_core_ed25519_sub(unblinded.data(), point.data(), unblinding.data()) != 0) {
    return {};
  }
  if (unblinded == kNeutral) {
    shared = kNeutral;
  } else if (crypto_scalarmult_ed25519_noclamp(shared.data(), secret_.data(), unblinded.data()) !=
             0) {
    return {};
  }
  // H(pw) H(idA) H(idB) X* Y* K.
  std::array<std::uint8_t, 96 + 32 * 3> transcript;
  auto at = std::copy(transcriptHead_.begin(), transcriptHead_.end(), transcript.begin());
  const Bytes32* first = &point;
  Bytes32 own;
  std::copy(outbound_.begin() + 1, outbound_.end(), own.begin());
  const Bytes32* second = &own;
  if (side_ == Side::a) std::swap(first, second);
  at = std::copy(first->begin(), first->end(), at);
  at = std::copy(second->begin(), second->end(), at);
  std::copy(shared.begin(), shared.end(), at);
  std::array<std::uint8_t, 32> key;
  crypto_hash_sha256(key.data(), transcript.data(), transcript.size());
  sodium_memzero(shared.data(), shared.size());
  sodium_memzero(unblinded.data(), unblinded.size());
  sodium_memzero(transcript.data(), transcript.size());
  return key;
}

}  // namespace riverlink::line::virtual_modem::seal
