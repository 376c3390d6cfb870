// The disk files of the emulated PC. The current directory is one folder (the user's data folder
// unless told otherwise); picture and palette files missing there come from the asset folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace riverlink::device {

class Files {
 public:
  Files(std::filesystem::path currentDirectory, std::filesystem::path assetDirectory);

  // The existing file a name denotes for reading, if any. A name that is not a plain file name
  // stops the system with "Bad file name", so no name can reach outside the two folders.
  std::optional<std::filesystem::path> findForReading(std::string_view name) const;
  // Where a file of that name is written: always the current directory.
  std::filesystem::path pathForWriting(std::string_view name) const;

  const std::filesystem::path& currentDirectory() const { return currentDirectory_; }
  const std::filesystem::path& assetDirectory() const { return assetDirectory_; }

  void closeAllFiles() {}

 private:
  std::filesystem::path currentDirectory_, assetDirectory_;
};

// Picture (.pic) and palette (.pal) files are the ones the asset folder supplies.
bool isAssetName(std::string_view name);

}  // namespace riverlink::device
