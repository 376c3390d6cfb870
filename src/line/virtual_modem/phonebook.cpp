/*
 * Finds the address for a dialled number by scanning the phonebook text line by line. Both sides
 * are compared through phonebookKey, and the first matching line wins. The file is read anew at
 * each lookup, so edits count from the next one.
 */
#include "line/virtual_modem/phonebook.h"

#include <fstream>
#include <iterator>

#include "hayes/dial_number.h"

namespace riverlink::line::virtual_modem {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The next blank-separated word of `line`, taken off its front.
std::string_view nextWord(std::string_view& line) {
  std::size_t start = 0;
  while (start < line.size() && isBlank(line[start])) ++start;
  std::size_t end = start;
  while (end < line.size() && !isBlank(line[end])) ++end;
  // At the end of the line the word is empty, which callers take as none left.
  std::string_view word = line.substr(start, end - start);
  line.remove_prefix(end);
  return word;
}

}  // namespace

std::optional<std::string> findInPhonebook(std::string_view text, std::string_view number) {
  std::string wanted = hayes::phonebookKey(number);
  // An empty key would otherwise match an entry whose own key is empty.
  if (wanted.empty()) return std::nullopt;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack a newline; npos + 1 would wrap to 0 and the loop would never end.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    std::string_view entry = nextWord(line);
    std::string_view address = nextWord(line);
    if (entry.empty() || address.empty() || !nextWord(line).empty()) continue;
    if (hayes::phonebookKey(entry) == wanted) return std::string(address);
  }
  return std::nullopt;
}

std::optional<std::string> lookUpPhonebook(const std::filesystem::path& folder,
                                           std::string_view number) {
  if (folder.empty()) return std::nullopt;
  std::ifstream file(folder / kPhonebookFileName, std::ios::binary);
  if (!file) return std::nullopt;
  std::string text(kPhonebookReadLimit, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer fails the read, yet gcount still tells how much arrived.
  text.resize(static_cast<std::size_t>(file.gcount()));
  return findInPhonebook(text, number);
}

}  // namespace riverlink::line::virtual_modem
