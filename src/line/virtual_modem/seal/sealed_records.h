// The records of a sealed call: ChaCha20-Poly1305 with one key per direction and numbered
// nonces, each record a length, the ciphertext and its tag. Pure: bytes in, bytes out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace riverlink::line::virtual_modem::seal {

using RecordKey = std::array<std::uint8_t, 32>;

// A whole record, length bytes included, is never longer than this.
inline constexpr std::size_t kMaxRecord = 16 * 1024;
inline constexpr std::size_t kMaxPayload = kMaxRecord - 2 - 1 - 16;
inline constexpr std::size_t kRecordTagSize = 16;

enum class RecordType : char {
  data = 'D',
  heartbeat = 'H',
  hangUp = 'E',
  accepted = 'A',
  acceptedReturnable = 'R',
  busy = 'B',
};

class RecordSealer {
 public:
  explicit RecordSealer(const RecordKey& key);
  ~RecordSealer();  // the key is wiped
  RecordSealer(const RecordSealer&) = default;
  RecordSealer& operator=(const RecordSealer&) = default;
  // `payload` longer than kMaxPayload goes in as many records as it needs (data only). Data
  // with no payload makes no record; a heartbeat carries its counts (seal/heartbeat_payload.h),
  // the other types none, and their `payload` is unused.
  std::string seal(RecordType type, std::string_view payload = {});

 private:
  std::string sealOne(RecordType type, std::string_view payload);
  RecordKey key_;
  std::uint64_t number_ = 0;  // of the next record
};

class RecordOpener {
 public:
  explicit RecordOpener(const RecordKey& key);
  struct Record {
    RecordType type;
    std::string payload;
  };
  enum class State { incomplete, record, broken };
  ~RecordOpener();  // the key is wiped
  RecordOpener(const RecordOpener&) = default;
  RecordOpener& operator=(const RecordOpener&) = default;
  // Takes bytes from the network; holds at most one record's worth when a reader feeds it no
  // more than `wanted()` at a time (what it is fed beyond is kept for the records after).
  void feed(std::string_view bytes);
  // The next whole record, if one is in. Broken for good once a record fails to open, or its
  // length is past the limit or too short for the tag and the type: none of its bytes come out.
  State next(Record& record);
  // How many more bytes it takes to complete the record it holds (so a reader reads no more):
  // 0 when a whole record is in, or when broken.
  std::size_t wanted() const;

 private:
  RecordKey key_;
  std::uint64_t number_ = 0;  // of the next record
  std::string held_;          // from the start of the next record
  bool broken_ = false;
};

}  // namespace riverlink::line::virtual_modem::seal
