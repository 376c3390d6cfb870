// The computer's numbers on the built-in modem: dialled from a serial side like any number, from
// the phonebook too, and a clear word on the menu's rows when the engine cannot be had.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/modem_answerer.h"
#include "engine/strength.h"
#include "hayes/dial_number.h"
#include "line/modem_line.h"
#include "line/modem_test_support.h"

namespace riverlink {
namespace {

using testing::SerialSide;

// Result codes are matched with the line ends around them, so an echoed command or a chat line
// holding the same word does not count.
constexpr std::string_view kConnect = "\r\nCONNECT 2400\r\n";
constexpr std::string_view kNoCarrier = "\r\nNO CARRIER\r\n";

struct TempFolder {
  // The process id keeps test programs running at the same time out of each other's folders;
  // within one process, two of these alive at once would share a folder, and the first to go would
  // delete it.
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("riverlink-engine-number-" + std::to_string(::getpid()));
  TempFolder() { std::filesystem::create_directories(path); }
  ~TempFolder() { std::filesystem::remove_all(path); }
};

// The modem with the engine plugged in as the program plugs it.
std::unique_ptr<line::ModemLine> modem(std::filesystem::path engine,
                                       std::filesystem::path folder = {}) {
  line::ModemSettings settings;
  settings.answerPort = testing::freeTcpPort();
  settings.phonebookFolder = std::move(folder);
  settings.computer = engine::modemAnswerer(engine.string());
  settings.portMapping = false;  // nothing here asks the router
  return std::make_unique<line::ModemLine>(std::move(settings));
}

TEST(EngineNumber, TheNumbersAndTheirLevels) {
  struct Case {
    std::string_view number;
    std::optional<int> level;
  };
  for (Case c : {Case{"ENGINE", engine::kDefaultLevel}, Case{"engine1", 1}, Case{"Engine8", 8},
                 Case{"ENGINE0", std::nullopt}, Case{"ENGINE9", std::nullopt},
                 Case{"ENGINE10", std::nullopt}, Case{"ENGIN", std::nullopt},
                 Case{"ENGINEX", std::nullopt}, Case{"engine.example.org", std::nullopt}}) {
    EXPECT_EQ(hayes::engineNumberLevel(c.number), c.level) << c.number;
  }
}

TEST(EngineNumber, DiallingTheComputerConnectsAndHangingUpEndsTheEngine) {
  TempFolder folder;
  auto pidFile = folder.path / "pid";
  ::setenv("RIVERLINK_TEST_ENGINE_PIDFILE", pidFile.c_str(), 1);
  {
    SerialSide side(modem(RIVERLINK_TEST_ENGINE_PROGRAM));
    side.send("ATDT engine2\r");
    auto calling = side.calls().statusRows();  // until the engine has answered
    if (!calling.empty()) {
      EXPECT_EQ(calling[0], "Calling the computer at level 2 ...");
    }
    ASSERT_TRUE(side.waitFor(kConnect));
    EXPECT_TRUE(side.line().carrierDetect());
    side.take();
    side.send("\r");  // the game's line end at its entry
    ASSERT_TRUE(side.waitFor("\r"));
    ASSERT_TRUE(side.waitFor("Level 2: you are red, on the left\r"));
    side.take();
    pid_t pid = 0;
    std::ifstream(pidFile) >> pid;
    ASSERT_GT(pid, 0);
    side.send("\r~~~+++~~~ATH0\rATS0=0\r");  // the game's hang-up
    ASSERT_TRUE(side.waitFor("ATS0=0\r\r\nOK\r\n"));
    EXPECT_FALSE(side.line().carrierDetect());
    EXPECT_TRUE(side.waitUntil([&] { return ::kill(pid, 0) != 0; }))
        << "the engine outlived the call";
  }
  ::unsetenv("RIVERLINK_TEST_ENGINE_PIDFILE");
}

// A modem no program plugged a computer into finds none on its numbers, and says so.
TEST(EngineNumber, AModemWithoutAComputerGivesNoCarrier) {
  SerialSide side(std::make_unique<line::ModemLine>(
      line::ModemSettings{.answerPort = testing::freeTcpPort(), .portMapping = false}));
  side.send("ATDTENGINE4\r");
  ASSERT_TRUE(side.waitFor(kNoCarrier));
  EXPECT_EQ(side.calls().statusRows(),
            std::vector<std::string>{"no computer answers on this modem"});
}

TEST(EngineNumber, APhonebookEntryCanNameTheComputer) {
  TempFolder folder;
  // The temporary stream closes at the end of this statement, so the entry is on disk before the
  // modem is made.
  std::ofstream(folder.path / "phonebook.txt") << "7 ENGINE5\n";
  SerialSide side(modem(RIVERLINK_TEST_ENGINE_PROGRAM, folder.path));
  side.send("ATDT7\r");
  ASSERT_TRUE(side.waitFor(kConnect));
  side.send("\r");
  EXPECT_TRUE(side.waitFor("Level 5: you are red, on the left\r"));
}

TEST(EngineNumber, AMissingEngineGivesNoCarrierAndOneLineForTheMenu) {
  SerialSide side(modem("/usr/games/no-such-uci-engine"));
  side.send("ATDTENGINE\r");
  ASSERT_TRUE(side.waitFor(kNoCarrier));
  auto rows = side.calls().statusRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0],
            "The engine did not start: no engine program at /usr/games/no-such-uci-engine");
  // The next dial's rows are its own, whether it went out or the number was no address.
  for (std::string number :
       {"127.0.0.1:" + std::to_string(testing::freeTcpPort()), std::string("5551234")}) {
    side.take();
    side.send("ATDT" + number + "\r");
    ASSERT_TRUE(side.waitFor(kNoCarrier)) << number;
    rows = side.calls().statusRows();
    ASSERT_FALSE(rows.empty()) << number;
    EXPECT_EQ(rows[0].find("engine"), std::string::npos) << rows[0];
  }
  EXPECT_EQ(engine::engineMissingNotice("/usr/games/fairy-stockfish",
                                        "no engine program at /usr/games/fairy-stockfish"),
            "The engine is not installed: sudo apt install fairy-stockfish");
}

}  // namespace
}  // namespace riverlink
