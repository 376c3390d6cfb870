#include "device/run_system.h"

#include <cstdio>
#include <iostream>

namespace riverlink::device {

namespace {

constexpr std::string_view kModuleName = "ZEPCC";

// The code location names the operation that stopped, as a stable segment:offset pair.
std::string codeLocation(std::string_view operation) {
  std::uint32_t hash = 2166136261u;
  for (char c : operation) hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", hash >> 16, hash & 0xFFFF);
  return text;
}

void showErrorReport(Pc& pc, const ErrorStop& error) {
  std::string line = errorReportLine(error);
  std::cerr << "riverlink: " << line << std::endl;
  Screen& screen = pc.screen;
  // A palette blacked out for a fade would hide the report; the mode's own colours show it.
  screen.restorePalette();
  screen.printText("", Ending::lineEnd);
  screen.printText(line, Ending::lineEnd);
  pc.files.abandonAllFiles();
  pc.speaker.stop();
  screen.printText("", Ending::lineEnd);
  screen.printText("Hit any key to return to system", Ending::none);
  pc.clock.waitTicks(5);
  pc.keyboard.flushKeyboard();
  pc.keyboard.waitKey();
  screen.printText("", Ending::lineEnd);
}

}  // namespace

std::string errorReportLine(const ErrorStop& error) {
  std::string module(kModuleName);
  module.resize(8, ' ');
  return std::string(error.text()) + " in " + "module " + module + " at address " +
         codeLocation(error.operation());
}

int runSystem(Pc& pc, const std::function<void()>& system) {
  int status = 0;
  try {
    try {
      system();
    } catch (const ErrorStop& error) {
      status = 1;
      showErrorReport(pc, error);
    }
  } catch (const WindowClosed&) {
  }
  pc.files.abandonAllFiles();
  pc.speaker.stop();
  pc.screen.setScreenMode(ScreenMode::text80x25);
  return status;
}

}  // namespace riverlink::device
