// Any typed line cut into a field.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "device/read_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  riverlink::device::readField(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
