// A game on one PC with its data folder given, for the tests of a record on a disk that fills
// up or cannot be written: fills the folder's disk to its last page when told, plays a number
// of moves, and prints where the two chariots they moved stand on the screen at the end.
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "support/headless_pc.h"
#include "support/opening_steps.h"
#include "support/system_run.h"
#include "support/test_pieces.h"

using namespace riverlink;

namespace {

// Bytes the folder's disk has left for files.
unsigned long long freeBytes(const std::filesystem::path& folder) {
  struct statvfs disk {};
  if (::statvfs(folder.c_str(), &disk) != 0) return 0;
  return static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize;
}

// Pages of the disk taken by files of one page each, until the disk is full; then one page is
// given back, so the record fills it and the disk is full in the middle of the game. A write
// can fail before the disk is full (memory is short on a busy machine): filling goes on while
// the disk says it has room, and a disk that still has more than the page is told.
bool fillToTheLastPage(const std::filesystem::path& folder) {
  std::vector<char> page(4096, 'f');
  int n = 0;
  for (int round = 0; round < 100 && freeBytes(folder) > 0; ++round) {
    for (;; ++n) {
      auto path = folder / ("filler" + std::to_string(n));
      std::FILE* file = std::fopen(path.c_str(), "wb");
      bool whole = file && std::fwrite(page.data(), 1, page.size(), file) == page.size();
      bool closed = file && std::fclose(file) == 0;
      if (!whole || !closed) {
        std::filesystem::remove(path);
        break;
      }
    }
  }
  if (n > 0) std::filesystem::remove(folder / ("filler" + std::to_string(n - 1)));
  if (freeBytes(folder) > page.size()) {
    std::cerr << "record_disk_probe: the disk still has " << freeBytes(folder)
              << " bytes free after filling it\n";
    return false;
  }
  return true;
}

void drag(host::headless::HeadlessHost& host, int sc, int sr, int dc, int dr) {
  host.mouse(40 * sc + 5, 40 * sr + 5, 1).buttons(true, false, 1);
  host.mouse(40 * dc + 5, 40 * dr + 5, 2).buttons(false, false, 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: record_disk_probe DATA_FOLDER full|as-is MOVES\n";
    return 64;
  }
  std::filesystem::path folder = argv[1];
  if (std::string(argv[2]) == "full" && !fillToTheLastPage(folder)) return 3;
  int moves = std::atoi(argv[3]);
  testing::TempFolder assets;
  testing::writeTestPieces(assets);
  testing::copyOpeningPictures(assets);
  host::headless::HeadlessHost host;
  testing::passOpeningPictures(host);
  device::Pc pc(host, {folder, assets.path()});
  host.key("t", 1).key("3", 1).key("1", 1).wait(5);
  // Red's chariot between a0 and a1, black's between a9 and a8: legal moves, back and forth.
  for (int i = 0; i < moves; ++i) {
    bool red = i % 2 == 0, out = i % 4 < 2;
    int home = red ? 1 : 10, step = red ? 2 : 9;
    drag(host, out ? home : step, 1, out ? step : home, 1);
  }
  host.wait(3);
  testing::runWholeSystem(pc);
  for (int column = 1; column <= 10; ++column) {
    int code = testing::testPieceAt(pc.screen, 40 * column - 15, 25);
    if (code == 1 || code == 11) std::cout << "code " << code << " on column " << column << "\n";
  }
  return 0;
}
