// A sealed call's record stream as anyone on the path may make it: records sealed under the
// call's key (of any type byte and payload) mixed with bytes of the fuzzer's own and changed
// bytes, read as a reader of the network reads it. Only the sealed records come out, in order
// and unchanged; the opener never wants more than one record's worth, and once broken stays so.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "line/virtual_modem/seal/sealed_records.h"

using namespace riverlink::line::virtual_modem::seal;

namespace {

constexpr RecordKey kKey = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
                            7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto take = [&input](std::size_t count) {
    std::string_view taken = input.substr(0, count);
    input.remove_prefix(taken.size());
    return taken;
  };
  // The stream: a list of steps, each a byte that says what it is and the bytes it takes.
  RecordSealer sealer(kKey);
  std::string stream;
  std::vector<RecordOpener::Record> sealed;
  while (!input.empty()) {
    const std::uint8_t step = static_cast<std::uint8_t>(take(1)[0]);
    const std::size_t count = input.empty() ? 0 : static_cast<std::uint8_t>(take(1)[0]);
    switch (step % 4) {
      case 0:  // a record of the type byte that follows, `count` payload bytes, or a long one
      case 1: {
        const std::string_view type = take(1);
        if (type.empty()) break;
        std::string payload(take(count));
        if (step % 4 == 1 && stream.size() < 4 * kMaxRecord) {
          payload.resize(kMaxPayload + count, 'L');
        }
        std::string record;
        if (type[0] == 'D' || type[0] == 'H' || type[0] == 'E' || type[0] == 'A' ||
            type[0] == 'R' || type[0] == 'B') {
          // A heartbeat carries nothing, its count or its count and a digest.
          if (type[0] == 'H')
            payload.resize(payload.size() >= 16 ? 16 : payload.size() >= 8 ? 8 : 0);
          record = sealer.seal(static_cast<RecordType>(type[0]), payload);
          if (type[0] != 'D' && type[0] != 'H') payload.clear();
          for (std::size_t at = 0; at < payload.size() || (at == 0 && type[0] != 'D');
               at += kMaxPayload) {
            sealed.push_back({static_cast<RecordType>(type[0]), payload.substr(at, kMaxPayload)});
          }
        } else {
          // A type no sealer is asked for: sealed all the same, and never to come out (nor
          // anything after it).
          record = sealer.seal(static_cast<RecordType>(type[0]));
          sealed.push_back({RecordType::data, ""});
        }
        stream += record;
        break;
      }
      case 2:  // bytes of its own
        stream += take(count);
        break;
      case 3:  // a changed byte
        if (!stream.empty()) stream[count * 131 % stream.size()] ^= static_cast<char>(step | 1);
        break;
    }
  }

  RecordOpener opener(kKey);
  std::size_t at = 0, delivered = 0;
  RecordOpener::Record record;
  while (true) {
    const RecordOpener::State state = opener.next(record);
    if (state == RecordOpener::State::broken) break;
    if (state == RecordOpener::State::record) {
      // Nothing forged comes out: the next record is the next one sealed, as it was sealed.
      if (delivered >= sealed.size() || record.type != sealed[delivered].type ||
          record.payload != sealed[delivered].payload) {
        std::abort();
      }
      ++delivered;
      continue;
    }
    const std::size_t wanted = opener.wanted();
    if (wanted == 0 || wanted > kMaxRecord) std::abort();
    if (at == stream.size()) return 0;
    const std::size_t piece = std::min(wanted, stream.size() - at);
    opener.feed(std::string_view(stream).substr(at, piece));
    at += piece;
  }
  // Broken for good, whatever comes after.
  if (opener.wanted() != 0) std::abort();
  opener.feed(std::string_view(stream).substr(at));
  if (opener.next(record) != RecordOpener::State::broken || opener.wanted() != 0) std::abort();
  return 0;
}
