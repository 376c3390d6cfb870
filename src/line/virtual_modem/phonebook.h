// The modem's phonebook, "phonebook.txt" in the data folder: lines of `NUMBER host:port`, so a
// friend's address can be dialled as a short number. "#" starts a comment.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace riverlink::line::virtual_modem {

constexpr std::string_view kPhonebookFileName = "phonebook.txt";
// Only this much of the file is read; a phonebook of friends is far smaller.
constexpr std::size_t kPhonebookReadLimit = 1 << 20;

// The address listed for `number` in the text of a phonebook. Lines that are not one number
// and one address are skipped.
std::optional<std::string> findInPhonebook(std::string_view text, std::string_view number);

// The same, read from the phonebook file in `folder`; empty when there is none.
std::optional<std::string> lookUpPhonebook(const std::filesystem::path& folder,
                                           std::string_view number);

}  // namespace riverlink::line::virtual_modem
