// libsodium starts once per process, before the first of its functions that needs it (the
// random source, the scalar and point functions): every entry of this library calls this. And
// the library's bytes as libsodium takes them.
#pragma once

#include <string>
#include <string_view>

namespace riverlink::line::virtual_modem::seal {

void sodiumReady();

inline const unsigned char* sodiumBytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

inline unsigned char* sodiumBytes(std::string& text) {
  return reinterpret_cast<unsigned char*>(text.data());
}

}  // namespace riverlink::line::virtual_modem::seal
