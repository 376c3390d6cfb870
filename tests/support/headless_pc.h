// A PC on the headless host with its own temporary current directory and asset folder.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "device/pc.h"
#include "host/headless/headless_host.h"

namespace riverlink::testing {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  void write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;

 private:
  std::filesystem::path path_;
};

struct HeadlessPc {
  TempFolder dir;
  TempFolder assets;
  host::headless::HeadlessHost host;
  device::Pc pc{host, {dir.path(), assets.path()}};
};

// The error text `action` stopped the system with, or "no stop".
std::string stopText(const std::function<void()>& action);

// The text of cells (row, column) onwards in the text mode.
std::string textAt(const device::Screen& screen, int row, int column, int length);
// The same read off the pixels of the 640 x 480 mode: each cell's lit pixels matched to a glyph
// ("?" where none matches).
std::string graphicsTextAt(const device::Screen& screen, int row, int column, int length);
// The colour of the lit pixels of a cell of the 640 x 480 mode, or -1 for a blank cell.
int graphicsTextColour(const device::Screen& screen, int row, int column);

}  // namespace riverlink::testing
