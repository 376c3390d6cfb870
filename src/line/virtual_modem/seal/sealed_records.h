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
  // `payload` longer than kMaxPayload goes in as many records as it needs (data only).
  std::string seal(RecordType type, std::string_view payload = {});
};

class RecordOpener {
 public:
  explicit RecordOpener(const RecordKey& key);
  struct Record {
    RecordType type;
    std::string payload;
  };
  enum class State { incomplete, record, broken };
  // Takes bytes from the network; holds at most one record's worth.
  void feed(std::string_view bytes);
  // The next whole record, if one is in. Broken for good once a record fails to open.
  State next(Record& record);
  // How many more bytes it takes to complete the record it holds (so a reader reads no more).
  std::size_t wanted() const;
};

}  // namespace riverlink::line::virtual_modem::seal
