// Letter case in ASCII text: DOS file names and the words of HTTP compare without it.
#pragma once

#include <algorithm>
#include <cctype>
#include <string_view>

namespace riverlink::text {

inline bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace riverlink::text
