// Where the program keeps the user's files and finds its own assets.
#pragma once

#include <filesystem>
#include <optional>

namespace riverlink::app {

// $XDG_DATA_HOME/riverlink, or ~/.local/share/riverlink when XDG_DATA_HOME is unset.
std::optional<std::filesystem::path> defaultDataFolder();

// ../share/riverlink beside the directory of the running executable.
std::filesystem::path assetFolder();

}  // namespace riverlink::app
