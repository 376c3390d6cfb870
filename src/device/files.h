// The files of the emulated PC, by number: file 1 is the serial link, the others disk files of
// the current directory (a folder given at start). Picture and palette files missing there are
// read from the asset folder. No name can reach outside those two folders.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "device/append_file.h"
#include "device/serial_port.h"

namespace riverlink::device {

enum class FileMode { input, output, binary };

class Files {
 public:
  Files(std::filesystem::path currentDirectory, std::filesystem::path assetDirectory,
        std::array<SerialPort*, 4> ports);
  ~Files();
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  void openFile(std::string_view name, FileMode mode, int number);
  // Opens file 1 on serial port "1" or "2"; "3" and "4" are refused with "Bad file name".
  void openSerial(std::string_view port);
  void printToFile(int number, std::string_view text, bool lineEnd);
  std::string readBytes(int number, std::size_t n);
  void closeFile(int number);
  void closeAllFiles();
  // The error stop closes files too, but a file being written when the system failed is
  // dropped, so the file it would replace stays whole. The link is given its usual time to send
  // what is queued, except once the window has closed: then it is closed at once.
  void abandonAllFiles();

  SerialPort* link() const { return link_; }  // the port open as file 1, if any

  // The existing file a name denotes for reading, if any ("Bad file name" for a name that is
  // not a plain file name).
  std::optional<std::filesystem::path> findForReading(std::string_view name) const;
  // Whether a file of that name exists and may be read.
  bool isReadable(std::string_view name) const;
  const std::filesystem::path& currentDirectory() const { return currentDirectory_; }

  // A new file `name` in the folder `folder` of the current directory (made when missing), for
  // text that is only ever appended; numbered when the name is taken. When it cannot be made, a
  // file that has already stopped, saying why.
  std::unique_ptr<AppendFile> createAppendFile(std::string_view folder, std::string_view name);
  LocalTime localTime() const;

 private:
  struct DiskFile;
  std::filesystem::path pathForWriting(std::string_view name) const;
  DiskFile& diskFile(int number, std::string_view operation);

  std::filesystem::path currentDirectory_, assetDirectory_;
  std::array<SerialPort*, 4> ports_;
  SerialPort* link_ = nullptr;
  std::map<int, std::unique_ptr<DiskFile>> disk_;
};

// A name of a file in its folder, not a path: no separator, not "." or "..", not empty.
bool isPlainFileName(std::string_view name);

// Picture (.pic) and palette (.pal) files are the ones the asset folder supplies.
bool isAssetName(std::string_view name);

}  // namespace riverlink::device
