// The emulated PC: every device the system uses, all fed by one host.
#pragma once

#include <filesystem>

#include "device/clock.h"
#include "device/files.h"
#include "device/host.h"
#include "device/keyboard.h"
#include "device/screen.h"
#include "device/speaker.h"

namespace riverlink::device {

struct PcFolders {
  std::filesystem::path currentDirectory;  // where saved games live and pictures are looked up
  std::filesystem::path assetDirectory;    // the installed pictures and palettes
};

class Pc {
 public:
  Pc(Host& theHost, const PcFolders& folders)
      : host(theHost), clock(theHost), speaker(theHost), screen(speaker), keyboard(theHost),
        files(folders.currentDirectory, folders.assetDirectory) {
    theHost.attach(*this);
  }
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;

  Host& host;
  Clock clock;
  Speaker speaker;
  Screen screen;
  Keyboard keyboard;
  Files files;
};

}  // namespace riverlink::device
