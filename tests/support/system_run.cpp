/*
 * Starts the system on the headless PC and turns its two ways of ending into one optional: a
 * status, or nothing when ScriptEnded unwinds out of it. The other methods serve a test's setup
 * and its checks of screen and tones.
 */
#include "support/system_run.h"

#include <algorithm>

#include "device/run_system.h"
#include "flow/start_system.h"

namespace riverlink::testing {

std::optional<int> runWholeSystem(device::Pc& pc) {
  try {
    return device::runSystem(pc, [&] { flow::startSystem(pc); });
  } catch (const host::headless::ScriptEnded&) {
    return std::nullopt;
  }
}

bool SystemRun::run() {
  auto status = runWholeSystem(pc);
  if (status) exitStatus = *status;
  return status.has_value();
}

std::string SystemRun::textRow(int row, int column, int length) const {
  if (pc.screen.mode() == device::ScreenMode::text80x25)
    return textAt(pc.screen, row, column, length);
  return graphicsTextAt(pc.screen, row, column, length);
}

// Called while `pc` is being initialised, so `cable` and `cablePort` must stay declared before it.
device::PcLines SystemRun::cableLines() {
  device::PcLines lines;
  std::unique_ptr<device::SerialLine>* ports[] = {&lines.com1, &lines.com2, &lines.com3,
                                                  &lines.com4};
  *ports[cablePort - 1] = cable.end(0);
  return lines;
}

std::vector<int> SystemRun::toneFrequencies() const {
  std::vector<int> all = host.toneFrequencies();
  // The minimum covers a run that ended before all opening tones had sounded.
  std::size_t skipped = openingPassed ? std::min(kOpeningTones, all.size()) : 0;
  return {all.begin() + static_cast<std::ptrdiff_t>(skipped), all.end()};
}

}  // namespace riverlink::testing
