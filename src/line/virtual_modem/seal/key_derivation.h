// The hashes a sealed call derives its keys and proofs with, over libsodium: HMAC-SHA256,
// HKDF-SHA256 (RFC 5869) built on it, a comparison that takes the same time whatever differs,
// and the system's random bytes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace riverlink::line::virtual_modem::seal {

using Digest = std::array<std::uint8_t, 32>;

Digest hmacSha256(std::string_view key, std::string_view message);
// One 32-byte key; an empty salt is a string of zeros, as RFC 5869 says.
Digest hkdfSha256(std::string_view keyMaterial, std::string_view salt, std::string_view info);
bool sameBytes(std::string_view a, std::string_view b);
void randomBytes(std::span<std::uint8_t> out);

}  // namespace riverlink::line::virtual_modem::seal
