// The Debian package as a user meets it: built by CPack, installed with apt, the installed game
// started from another folder in a window, then removed again without leaving a file behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "child_process.h"
#include "colours.h"
#include "program_window.h"
#include "retry_note.h"
#include "support/headless_pc.h"
#include "xdotool.h"

namespace riverlink {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::Capture;
using e2e::xdotool;

int shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string output(const std::string& command) {
  std::string text;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      text.append(buffer, n);
    pclose(pipe);
  }
  return text;
}

bool packageInstalled() {
  return output("dpkg-query -W -f='${Status}' riverlink 2>/dev/null") == "install ok installed";
}

const std::string kApt = "DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=300 ";

// Held while the package is on the machine, so that two such tests never install and remove it
// at the same time; the lock goes with the process however it ends.
class MachineLock {
 public:
  MachineLock()
      : fd_(open("/tmp/riverlink-package-test.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~MachineLock() {
    if (fd_ >= 0) close(fd_);
  }
  MachineLock(const MachineLock&) = delete;
  MachineLock& operator=(const MachineLock&) = delete;

 private:
  int fd_;
};

// Removes the package when the test ends, passed or not.
struct Purge {
  ~Purge() { shell(kApt + "purge riverlink >/dev/null 2>&1"); }
};

// The installed game, started in a folder of its own: its title, then the game screen with the
// installed piece pictures, then F10.
void playInstalledGame() {
  testing::TempFolder elsewhere, dir;
  fs::path before = fs::current_path();
  fs::current_path(elsewhere.path());
  e2e::ChildProcess program("/usr/games/riverlink", {"--dir", dir.path().string(), "--scale", "1",
                                                     "--mute", "--no-port-mapping"});
  fs::current_path(before);
  e2e::ProgramWindow w;
  ASSERT_TRUE(e2e::reachTitle(w));
  ASSERT_EQ(xdotool("key t"), 0);
  ASSERT_TRUE(
      w.waitFor([](const Capture& c) { return e2e::shows(c, e2e::textColour(3)); }, "the menu"));
  ASSERT_EQ(xdotool("key 3"), 0);
  ASSERT_TRUE(w.waitFor([](const Capture& c) { return e2e::shows(c, e2e::textColour(2)); },
                        "the choice of pieces"));
  std::this_thread::sleep_for(200ms);
  ASSERT_EQ(xdotool("key 1"), 0);
  // Side one's chariot on point (1, 1), drawn from the installed pictures.
  ASSERT_TRUE(w.waitFor(
      [](const Capture& c) {
        return c.width == 640 && e2e::count(c, 25, 25, 64, 64, e2e::textColour(15)) > 0;
      },
      "the game screen with its pieces"));
  // The full redraw as the game screen comes throws away a key given while it runs.
  auto status = e2e::giveUntilEnded(
      "F10", [&] { EXPECT_EQ(xdotool("key F10"), 0); },
      [&](std::chrono::milliseconds limit) { return program.waitForExit(limit); }, 10s);
  EXPECT_EQ(status, 0);
}

TEST(InstalledPackageTest, TheDebInstallsRunsFromAnyFolderAndRemovesCleanly) {
  if (geteuid() != 0) GTEST_SKIP() << "installing the package with apt needs root: run as root";
  MachineLock lock;
  if (packageInstalled())
    GTEST_SKIP() << "riverlink is installed on this machine already; left alone";
  testing::TempFolder packages;
  fs::permissions(packages.path(), fs::perms::all);  // apt reads the file as its own user
  const std::string cpackLog = (packages.path() / "cpack-output.txt").string();
  ASSERT_EQ(shell("cpack -G DEB --config " RIVERLINK_CPACK_CONFIG " -B " +
                  packages.path().string() + " >" + cpackLog + " 2>&1"),
            0)
      << "cpack said:\n"
      << output("cat " + cpackLog);
  fs::path deb;
  for (const auto& entry : fs::directory_iterator(packages.path()))
    if (entry.path().extension() == ".deb") deb = entry.path();
  ASSERT_FALSE(deb.empty()) << "cpack made no .deb";

  Purge purge;
  const std::string aptLog = (packages.path() / "apt-output.txt").string();
  ASSERT_EQ(shell(kApt + "install " + deb.string() + " >" + aptLog + " 2>&1"), 0)
      << "apt-get said:\n"
      << output("cat " + aptLog);
  ASSERT_TRUE(packageInstalled());
  std::set<std::string> files;
  std::string listed = output("dpkg-query -L riverlink");
  for (std::size_t at = 0, end; (end = listed.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string path = listed.substr(at, end - at);
    if (fs::is_regular_file(path)) files.insert(path);
  }
  for (const char* expected :
       {"/usr/games/riverlink", "/usr/games/riverlink-fen", "/usr/games/riverlink-modem",
        "/usr/share/riverlink/A5.pic", "/usr/share/doc/riverlink/copyright",
        "/usr/share/doc/riverlink/changelog.gz",
        "/usr/share/applications/io.github.riverlink.riverlink.desktop",
        "/usr/share/metainfo/io.github.riverlink.riverlink.metainfo.xml",
        "/usr/share/icons/hicolor/48x48/apps/io.github.riverlink.riverlink.png",
        "/usr/share/man/man6/riverlink.6.gz", "/usr/share/man/man1/riverlink-fen.1.gz"}) {
    EXPECT_TRUE(files.count(expected)) << expected << " is not in the package";
  }

  // A user's shell, and the desktop through the entry's Exec=, find the game by its name:
  // /usr/games is on every user's PATH on Debian.
  std::string exec =
      output("sed -n 's/^Exec=//p' /usr/share/applications/io.github.riverlink.riverlink.desktop");
  EXPECT_EQ(exec, "riverlink\n");
  EXPECT_EQ(output("su -l -s /bin/sh nobody -c 'command -v riverlink' 2>/dev/null"),
            "/usr/games/riverlink\n");
  playInstalledGame();

  ASSERT_EQ(shell(kApt + "purge riverlink >" + aptLog + " 2>&1"), 0) << "apt-get said:\n"
                                                                     << output("cat " + aptLog);
  EXPECT_FALSE(packageInstalled());
  for (const auto& path : files) EXPECT_FALSE(fs::exists(path)) << path << " is left behind";
}

}  // namespace
}  // namespace riverlink
