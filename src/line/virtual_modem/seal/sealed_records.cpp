// The sealed call's records: length (2 bytes, big-endian), then ChaCha20-Poly1305 (IETF)
// ciphertext and tag of the type byte and payload, the length bytes as additional data, the
// nonce four zero bytes and the record's number (big-endian 64 bits).
#include "line/virtual_modem/seal/sealed_records.h"

#include <sodium.h>

#include <algorithm>
#include <array>

#include "line/virtual_modem/seal/heartbeat_payload.h"
#include "line/virtual_modem/seal/sodium_ready.h"

namespace riverlink::line::virtual_modem::seal {

namespace {

using Nonce = std::array<std::uint8_t, crypto_aead_chacha20poly1305_IETF_NPUBBYTES>;
// The header writes the tag size as a plain 16, without libsodium; this keeps the two equal, as
// the length sums below need.
static_assert(crypto_aead_chacha20poly1305_IETF_ABYTES == kRecordTagSize);

// Puts the number in bytes 4 to 11, highest byte first: number 258 gives 1 in byte 10 and 2 in
// byte 11.
Nonce nonceOf(std::uint64_t number) {
  Nonce nonce{};
  for (int i = 0; i < 8; ++i) nonce[4 + i] = static_cast<std::uint8_t>(number >> (56 - 8 * i));
  return nonce;
}

// Holds one letter for each RecordType. A type added to the enum needs its letter here too, or the
// opener breaks on its first record.
bool knownType(char type) {
  return std::string_view("DHEARB").find(type) != std::string_view::npos;
}

constexpr std::size_t kMaxLength = kMaxRecord - 2;  // of the ciphertext and tag
// The type byte and the tag, 17 in all: a record with no payload.
constexpr std::size_t kMinLength = 1 + kRecordTagSize;

}  // namespace

RecordSealer::RecordSealer(const RecordKey& key) : key_(key) {
  sodiumReady();
}

RecordSealer::~RecordSealer() {
  sodium_memzero(key_.data(), key_.size());
}

std::string RecordSealer::seal(RecordType type, std::string_view payload) {
  // A heartbeat's payload is cut, not split: what lies past the limit is dropped.
  if (type == RecordType::heartbeat) return sealOne(type, payload.substr(0, kMaxHeartbeatPayload));
  if (type != RecordType::data) return sealOne(type, {});
  std::string records;
  // Data of 20000 bytes becomes two records, with payloads of 16365 and 3635 bytes. Empty data
  // skips the loop, so it uses up no record number.
  for (std::size_t at = 0; at < payload.size(); at += kMaxPayload) {
    records += sealOne(type, payload.substr(at, kMaxPayload));
  }
  return records;
}

std::string RecordSealer::sealOne(RecordType type, std::string_view payload) {
  std::string plain;
  plain.reserve(1 + payload.size());
  plain.push_back(static_cast<char>(type));
  plain.append(payload);
  const std::size_t length = plain.size() + kRecordTagSize;
  std::string record(2 + length, '\0');
  // The length bytes must be in place before the encryption, which reads them as additional data.
  // The largest length is 16382, so two bytes hold it.
  record[0] = static_cast<char>(length >> 8);
  record[1] = static_cast<char>(length & 0xff);
  // Each record takes the next number, since a nonce must not repeat under one key. The opener
  // counts in step, so records must reach it in the order they were sealed.
  const Nonce nonce = nonceOf(number_++);
  crypto_aead_chacha20poly1305_ietf_encrypt(sodiumBytes(record) + 2, nullptr, sodiumBytes(plain),
                                            plain.size(), sodiumBytes(record), 2, nullptr,
                                            nonce.data(), key_.data());
  sodium_memzero(plain.data(), plain.size());
  return record;
}

RecordOpener::RecordOpener(const RecordKey& key) : key_(key) {
  sodiumReady();
}

RecordOpener::~RecordOpener() {
  sodium_memzero(key_.data(), key_.size());
}

void RecordOpener::feed(std::string_view bytes) {
  if (!broken_) held_.append(bytes);
}

// A reader gets the two length bytes first, then the rest: with just 00 12 held, the length is 18
// and so is the answer. At 0 it is time to call next(), which tells a whole record from a bad
// length.
std::size_t RecordOpener::wanted() const {
  if (broken_) return 0;
  if (held_.size() < 2) return 2 - held_.size();
  const std::size_t length =
      (static_cast<std::uint8_t>(held_[0]) << 8) | static_cast<std::uint8_t>(held_[1]);
  // A length out of bounds breaks the opener at the next `next()`: nothing more to read.
  if (length > kMaxLength || length < kMinLength) return 0;
  return held_.size() >= 2 + length ? 0 : 2 + length - held_.size();
}

RecordOpener::State RecordOpener::next(Record& record) {
  if (broken_) return State::broken;
  if (held_.size() < 2) return State::incomplete;
  const std::size_t length =
      (static_cast<std::uint8_t>(held_[0]) << 8) | static_cast<std::uint8_t>(held_[1]);
  // Drops the held bytes as well as setting the flag, since feed() takes no more once it is set.
  const auto breakForGood = [this] {
    broken_ = true;
    held_.clear();
    held_.shrink_to_fit();
    return State::broken;
  };
  // Checked before waiting for the rest, so a bad length breaks at once, and before the
  // subtraction below, which would wrap round for a length under 16.
  if (length > kMaxLength || length < kMinLength) return breakForGood();
  if (held_.size() < 2 + length) return State::incomplete;
  std::string plain(length - kRecordTagSize, '\0');
  // The number comes from the opener's own count, not from the bytes: a record that was lost,
  // repeated or moved meets the wrong nonce and fails to open.
  const Nonce nonce = nonceOf(number_);
  const std::string_view sealed = std::string_view(held_).substr(2, length);
  if (crypto_aead_chacha20poly1305_ietf_decrypt(
          sodiumBytes(plain), nullptr, nullptr, sodiumBytes(sealed), sealed.size(),
          sodiumBytes(held_), 2, nonce.data(), key_.data()) != 0) {
    return breakForGood();
  }
  // There is always a byte 0, as the lower limit on the length leaves room for the type.
  const char type = plain[0];
  // A data record carries at least one byte, a heartbeat its counts or none, every other none.
  const std::size_t payload = plain.size() - 1;
  const bool sized = type == 'D'   ? payload > 0
                     : type == 'H' ? readHeartbeat(std::string_view(plain).substr(1)).has_value()
                                   : payload == 0;
  if (!knownType(type) || !sized) return breakForGood();
  // Only an accepted record moves the count and leaves the buffer. Bytes after it stay held, so a
  // caller can go on calling until the state is incomplete.
  ++number_;
  held_.erase(0, 2 + length);
  record.type = static_cast<RecordType>(type);
  record.payload.assign(plain, 1);
  return State::record;
}

}  // namespace riverlink::line::virtual_modem::seal
