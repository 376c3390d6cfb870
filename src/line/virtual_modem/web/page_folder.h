// The web page's files as installed: the folder `web` beside the program's other assets.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "line/virtual_modem/web/web_answer.h"

namespace riverlink::line::virtual_modem::web {

// The page's files from `folder`. Each is read once and kept while its size and time stay the
// same, so a rebuilt page is served at once and an unchanged one costs no read. Only plain file
// names are looked up; nothing outside the folder is ever read.
PageFiles pageFolder(std::filesystem::path folder);

}  // namespace riverlink::line::virtual_modem::web
