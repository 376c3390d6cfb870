// The whole system on the headless host: a PC with a test cable on port 1, test pictures in the
// asset folder, run from its start until the script runs out or the system ends. Unless told
// otherwise, the script first passes the opening pictures, so that a test's keys start at the
// title.
#pragma once

#include <optional>
#include <string>

#include "line/cable/test_cable.h"
#include "support/headless_pc.h"
#include "support/opening_steps.h"
#include "support/test_pieces.h"

namespace riverlink::testing {

// Runs the whole system on `pc` from its start: its exit status when it ended by itself (EXIT or
// F10), nothing when the headless host's script ran out first.
std::optional<int> runWholeSystem(device::Pc& pc);

struct SystemRun {
  enum class Pieces { test, installed };
  enum class Start { atTitle, atOpening };
  // Test pieces show their code in their pixels; the installed ones are the real pictures.
  explicit SystemRun(Pieces pieces = Pieces::test, Start start = Start::atTitle, int port = 1)
      : cablePort(port),
        assetFolder(pieces == Pieces::test ? assets.path()
                                           : std::filesystem::path(RIVERLINK_TEST_ASSET_DIR)),
        openingPassed(start == Start::atTitle) {
    if (pieces == Pieces::test) {
      writeTestPieces(assets);
      copyOpeningPictures(assets);
    }
    if (openingPassed) passOpeningPictures(host);
  }

  // Runs the system; true when it ended by itself (EXIT or F10), false when the script ran out.
  bool run();

  host::headless::HeadlessHost& script() { return host; }
  std::string sent() { return cable.sentLog(0); }
  std::string textRow(int row, int column, int length) const;
  // The frequencies of the tones sounded since the title came up (all of them when the test
  // scripts the opening pictures itself).
  std::vector<int> toneFrequencies() const;
  device::PcLines cableLines();

  line::cable::TestCable cable;
  int cablePort;  // the serial port, 1 to 4, that side 0 of the cable is plugged into
  TempFolder dir, assets;
  std::filesystem::path assetFolder;
  bool openingPassed;
  host::headless::HeadlessHost host;
  device::Pc pc{host, {dir.path(), assetFolder}, cableLines()};
  int exitStatus = -1;
};

// Keys as the keyboard gives them.
inline std::string fKey(int n) {
  return std::string{'\0', static_cast<char>(n <= 10 ? 58 + n : 0)};
}

}  // namespace riverlink::testing
