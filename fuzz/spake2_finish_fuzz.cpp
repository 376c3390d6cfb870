// Anything as the other side's SPAKE2 message: a key comes only from the other side's letter
// and a point of the prime-order group, and the same message always gives the same key.
#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "line/virtual_modem/seal/spake2.h"

using namespace riverlink::line::virtual_modem::seal;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Spake2 caller(Spake2::Side::a, "K7P4QX", "riverlink caller", "riverlink answerer");
  static const Spake2 answerer(Spake2::Side::b, "K7P4QX", "riverlink caller", "riverlink answerer");
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // As it came, and after each side's letter (so that the point is what the fuzzer varies).
  for (const std::string& inbound : {std::string(bytes), "A" + std::string(bytes.substr(0, 32)),
                                     "B" + std::string(bytes.substr(0, 32))}) {
    for (const Spake2* side : {&caller, &answerer}) {
      const auto key = side->finish(inbound);
      if (!key) continue;
      const char theirs = side == &caller ? 'B' : 'A';
      if (inbound.size() != Spake2::kMessageSize || inbound[0] != theirs ||
          crypto_core_ed25519_is_valid_point(
              reinterpret_cast<const unsigned char*>(inbound.data()) + 1) != 1 ||
          side->finish(inbound) != key) {
        std::abort();
      }
    }
  }
  return 0;
}
