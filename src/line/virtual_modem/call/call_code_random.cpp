#include "line/virtual_modem/call/call_code_random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace riverlink::line::virtual_modem::call {

hayes::CallCode makeCallCode() {
  // Rejection sampling keeps every code equally likely: values past the last whole multiple of
  // kCount are drawn again.
  constexpr std::uint32_t kLimit = UINT32_MAX - UINT32_MAX % hayes::CallCode::kCount;
  for (;;) {
    std::uint32_t value = 0;
    ssize_t n = ::getrandom(&value, sizeof value, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n != static_cast<ssize_t>(sizeof value)) {
      throw std::system_error(n < 0 ? errno : EIO, std::generic_category(),
                              "cannot make a call code");
    }
    if (value < kLimit) return hayes::CallCode(value);
  }
}

}  // namespace riverlink::line::virtual_modem::call
