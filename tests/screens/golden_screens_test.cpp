// The screens of the system against reference images: the two opening pictures, the title, the
// menu, the piece-set panel, the game screen in both piece sets, the help bar and the two
// dialogs.
#include <gtest/gtest.h>

#include "support/image_compare.h"
#include "support/system_run.h"

namespace riverlink {
namespace {

using testing::fKey;
using testing::matchesGolden;
using testing::SystemRun;

struct Case {
  const char* name;
  std::function<void(SystemRun&)> script;  // the keys that lead to the screen
  SystemRun::Start start = SystemRun::Start::atTitle;
};

void toGame(SystemRun& s, const char* pieceSet) {
  s.script().key("t", 1).key("3", 1).key(pieceSet, 1).wait(5);
}

TEST(GoldenScreensTest, ScreensMatchTheirReferences) {
  const Case cases[] = {
      {"opening_first", [](SystemRun&) {}, SystemRun::Start::atOpening},
      // Waiting for the key after the fade-in, every shown entry lit.
      {"opening_second", [](SystemRun& s) { s.script().key(" ", 1).key(" ", 1); },
       SystemRun::Start::atOpening},
      {"title", [](SystemRun&) {}},
      {"main_menu", [](SystemRun& s) { s.script().key("t", 1); }},
      {"piece_set_panel", [](SystemRun& s) { s.script().key("t", 1).key("3", 1); }},
      {"game_standard", [](SystemRun& s) { toGame(s, "1"); }},
      {"game_custom", [](SystemRun& s) { toGame(s, "2"); }},
      {"help_bar", [](SystemRun& s) { toGame(s, "1"), s.script().key(fKey(1), 1); }},
      {"save_dialog",
       [](SystemRun& s) {
         toGame(s, "1");
         s.script().key(fKey(2), 1).key("4", 1).typeText("Opening", 1);
       }},
      {"load_dialog",
       [](SystemRun& s) {
         s.dir.write("CC2.SAV", {'S', 'u', 'n', 'd', 'a', 'y', 13, 10});
         toGame(s, "1");
         s.script().key(fKey(3), 1);
       }},
  };
  for (const auto& c : cases) {
    SystemRun s(SystemRun::Pieces::installed, c.start);
    c.script(s);
    EXPECT_FALSE(s.run());
    EXPECT_TRUE(matchesGolden(s.pc.screen, c.name)) << c.name;
  }
}

}  // namespace
}  // namespace riverlink
