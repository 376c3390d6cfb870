// Any note read back from the browser's storage as a kept call: reading it never crashes or
// reads out of bounds, and a note taken as one writes back as the very same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "flow/kept_call.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view note(reinterpret_cast<const char*>(data), size);
  if (auto call = riverlink::flow::readKeptCall(note)) {
    if (riverlink::flow::writeKeptCall(*call) != note) std::abort();
  }
  return 0;
}
