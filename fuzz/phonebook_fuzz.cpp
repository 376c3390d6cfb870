// Any phonebook file and any dialled number: the look-up and the reading of the number and of
// the address found never crash or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "hayes/dial_number.h"
#include "line/virtual_modem/phonebook.h"

using namespace riverlink;
using namespace riverlink::line::virtual_modem;

// Input: the dialled number, a line end, then the phonebook's text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto end = input.find('\n');
  std::string_view number = input.substr(0, end);
  std::string_view book =
      end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  auto found = findInPhonebook(book, number);
  for (auto text : {number, found ? std::string_view(*found) : std::string_view()}) {
    if (auto address = hayes::parseDialAddress(text)) {
      if (address->host.empty() || address->port < 1 || address->port > 65535) std::abort();
    }
  }
  return 0;
}
