// The emulated PC: every device the system uses, all fed by one host.
#pragma once

#include <array>
#include <filesystem>
#include <memory>

#include "device/clock.h"
#include "device/files.h"
#include "device/host.h"
#include "device/keyboard.h"
#include "device/pointer.h"
#include "device/screen.h"
#include "device/serial_line.h"
#include "device/serial_port.h"
#include "device/speaker.h"

namespace riverlink::device {

struct PcFolders {
  std::filesystem::path currentDirectory;  // where saved games live and pictures are looked up
  std::filesystem::path assetDirectory;    // the installed pictures and palettes
};

// What is plugged into serial ports 1 to 4; an empty one has no hardware behind it.
struct PcLines {
  std::unique_ptr<SerialLine> com1, com2, com3 = {}, com4 = {};
};

class Pc {
 public:
  Pc(Host& theHost, const PcFolders& folders, PcLines lines = {})
      : host(theHost),
        clock(theHost),
        speaker(theHost),
        screen(speaker),
        keyboard(theHost),
        pointer(theHost),
        com1(theHost, std::move(lines.com1)),
        com2(theHost, std::move(lines.com2)),
        com3(theHost, std::move(lines.com3)),
        com4(theHost, std::move(lines.com4)),
        files(folders.currentDirectory, folders.assetDirectory, {&com1, &com2, &com3, &com4}) {
    screen.onModeSwitch([this] { pointer.modeSwitched(); });
    theHost.attach(*this);
  }
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;

  Host& host;
  Clock clock;
  Speaker speaker;
  Screen screen;
  Keyboard keyboard;
  Pointer pointer;
  SerialPort com1, com2, com3, com4;
  // Port 1 to 4, or none for any other number.
  SerialPort* port(int number) {
    if (number < 1 || number > 4) return nullptr;
    return std::array<SerialPort*, 4>{&com1, &com2, &com3, &com4}[number - 1];
  }

  Files files;
};

}  // namespace riverlink::device
