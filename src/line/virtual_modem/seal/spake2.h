// SPAKE2 over the Ed25519 group, as Debian's python3-spake2 speaks it: its M and N elements,
// its password scalar and its transcript hash, so that implementation is a peer of this one.
// Over libsodium's point and scalar functions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace riverlink::line::virtual_modem::seal {

class Spake2 {
 public:
  enum class Side { a, b };
  static constexpr std::size_t kMessageSize = 33;  // the side letter and a point
  using Bytes32 = std::array<std::uint8_t, 32>;

  // A fresh random secret scalar each time.
  Spake2(Side side, std::string_view password, std::string_view idA, std::string_view idB);
  ~Spake2();  // the secret is wiped
  Spake2(const Spake2&) = delete;
  Spake2& operator=(const Spake2&) = delete;
  const std::array<std::uint8_t, kMessageSize>& message() const;
  // The shared key from the other side's message; none for a message that is not the other
  // side's letter and a point of the group.
  std::optional<std::array<std::uint8_t, 32>> finish(std::string_view inbound) const;

  // The group's fixed elements (encoded points) and a password's scalar (little-endian), as
  // the other implementation derives them.
  static const Bytes32& elementM();
  static const Bytes32& elementN();
  static Bytes32 passwordScalar(std::string_view password);

 private:
  Side side_;
  Bytes32 secret_{};    // x (side A) or y (side B)
  Bytes32 pwScalar_{};  // the password's scalar
  // SHA-256 of the password, of idA and of idB: the start of the transcript.
  std::array<std::uint8_t, 96> transcriptHead_{};
  std::array<std::uint8_t, kMessageSize> outbound_{};
};

}  // namespace riverlink::line::virtual_modem::seal
