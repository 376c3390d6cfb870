// The command line of riverlink, and the call times a test may shorten.
#include <gtest/gtest.h>

#include "app/options.h"
#include "app/test_times.h"

namespace riverlink {
namespace {

using app::LineChoice;
using app::Options;
using app::UsageError;

// The list is copied into a vector because parseOptions is given a named container, the same type
// the refusal test passes. The views still point at the callers' string literals, so nothing
// dangles.
std::variant<Options, UsageError> parse(std::initializer_list<std::string_view> args) {
  std::vector<std::string_view> v(args);
  return app::parseOptions(v);
}

TEST(OptionsTest, DefaultsAndEveryOption) {
  // std::get throws when the variant holds the other alternative, so a refused command line fails
  // the test here without a separate check.
  auto defaults = std::get<Options>(parse({}));
  // The default TCP ports count up from 2400 by one for each COM port, so the four modems can
  // listen side by side.
  EXPECT_EQ(defaults.com1, (LineChoice{LineChoice::Kind::modem, 2400, {}}));
  EXPECT_EQ(defaults.com2, (LineChoice{LineChoice::Kind::modem, 2401, {}}));
  EXPECT_EQ(defaults.com3, (LineChoice{LineChoice::Kind::modem, 2402, {}}));
  EXPECT_EQ(defaults.com4, (LineChoice{LineChoice::Kind::modem, 2403, {}}));
  EXPECT_FALSE(defaults.scale);
  EXPECT_FALSE(defaults.engine);

  // Values are given both as a separate argument and after an equals sign, and both forms must
  // parse alike.
  auto all = std::get<Options>(
      parse({"--dir", "saves", "--scale=2", "--fullscreen", "--mute", "--com1", "modem:5000",
             "--com2", "/dev/ttyUSB0", "--engine", "/opt/engines/pikafish"}));
  EXPECT_EQ(all.dir, std::filesystem::path("saves"));
  EXPECT_EQ(all.scale, 2);
  EXPECT_TRUE(all.fullscreen && all.mute);
  EXPECT_EQ(all.engine, std::filesystem::path("/opt/engines/pikafish"));
  EXPECT_EQ(all.com1, (LineChoice{LineChoice::Kind::modem, 5000, {}}));
  // A device choice keeps its path in the last field and leaves the TCP port at 0.
  EXPECT_EQ(all.com2, (LineChoice{LineChoice::Kind::device, 0, "/dev/ttyUSB0"}));

  // Port mapping is on unless the switch turns it off. The switch takes no value, so even a
  // harmless-looking "=yes" is an error.
  EXPECT_TRUE(defaults.portMapping);
  EXPECT_FALSE(std::get<Options>(parse({"--no-port-mapping"})).portMapping);
  EXPECT_TRUE(std::holds_alternative<app::UsageError>(parse({"--no-port-mapping=yes"})));

  // 1 and 65535 are the ends of the TCP port range; the next test refuses their outer neighbours,
  // 0 and 65536.
  auto edges = std::get<Options>(parse({"--com1=modem:1", "--com2", "modem:65535"}));
  EXPECT_EQ(edges.com1.tcpPort, 1);
  EXPECT_EQ(edges.com2.tcpPort, 65535);

  // The later --com4 replaces the whole earlier choice: a bare "modem" brings back the default
  // 2403 and does not keep 5004.
  auto upper =
      std::get<Options>(parse({"--com3", "/dev/ttyS2", "--com4=modem:5004", "--com4", "modem"}));
  EXPECT_EQ(upper.com3, (LineChoice{LineChoice::Kind::device, 0, "/dev/ttyS2"}));
  EXPECT_EQ(upper.com4, (LineChoice{LineChoice::Kind::modem, 2403, {}}));  // the last one counts
}

TEST(OptionsTest, BadInputIsRefusedWithAMessage) {
  // Each inner list is one command line. 65536 and 70000 matter because cut to 16 bits they would
  // become 0 and 4464, the second a port that looks valid.
  for (auto args : std::vector<std::vector<std::string_view>>{{"--frobnicate"},
                                                              {"--scale", "0"},
                                                              {"--scale", "two"},
                                                              {"--scale"},
                                                              {"--com1", "modem:0"},
                                                              {"--com2", "modem:70000"},
                                                              {"--com2", "modem:65536"},
                                                              {"--com1", "modem:"},
                                                              {"--com1", "modem:+5"},
                                                              {"--com1", ""},
                                                              {"--com5", "modem"},
                                                              {"--com0", "modem"},
                                                              {"--dir"},
                                                              {"--engine"},
                                                              {"--engine="},
                                                              {"--mute=yes"},
                                                              {"extra"}}) {
    auto result = app::parseOptions(args);
    // ASSERT ends the test at the first accepted line, since the std::get below would throw on it.
    // Only the option's name is printed, so entries sharing a name look alike in a failure.
    ASSERT_TRUE(std::holds_alternative<UsageError>(result)) << args[0];
    EXPECT_FALSE(std::get<UsageError>(result).message.empty());
  }
}

// A user's times unless the variable is set, and then only a whole number divides them all:
// anything else is refused, never read as some other time.
TEST(TestTimesTest, OnlyAWholeDivisorShortensTheCallTimes) {
  using hayes::CallTimes;
  using namespace std::chrono_literals;
  // A null pointer stands for the unset variable and gives the default times.
  EXPECT_EQ(std::get<CallTimes>(app::callTimesFor(nullptr)), CallTimes{});
  EXPECT_EQ(CallTimes{}.takeBackFor, 10min) << "a user's take-back stays ten minutes";

  // A divisor of 4 quarters each time: the ten-minute take-back, 600 s, becomes 150 s.
  auto quarter = std::get<CallTimes>(app::callTimesFor("4"));
  EXPECT_EQ(quarter.networkSilence, 7500ms);
  EXPECT_EQ(quarter.beatInterval, 1250ms);
  EXPECT_EQ(quarter.beatSilence, 11250ms);
  EXPECT_EQ(quarter.quietAfter, 500ms);
  EXPECT_EQ(quarter.takeBackFor, 150s);
  EXPECT_EQ(quarter.pageAwayFor, 15s);
  EXPECT_EQ(quarter.gatePatience, 2500ms);
  EXPECT_EQ(quarter.firstRedialPause, 250ms);
  EXPECT_EQ(quarter.longestRedialPause, 7500ms);
  EXPECT_EQ(quarter.redialLimit, 1250ms);
  EXPECT_EQ(quarter.firstBrakePause, 250ms);
  EXPECT_EQ(quarter.longestBrakePause, 15s);
  EXPECT_EQ(quarter.brakeForgetAfter, 150s);
  // 1000 is the largest divisor taken, as 1001 is refused below: 600 s becomes 600 ms.
  EXPECT_EQ(std::get<CallTimes>(app::callTimesFor("1000")).takeBackFor, 600ms);

  // Even 1 is refused, though it would change nothing. The last entry exceeds 64 bits, so an
  // overflow must be refused as well.
  for (const char* refused :
       {"", "0", "1", "1001", "4x", " 4", "4 ", "+4", "-4", "4.5", "0x4", "99999999999999999999"}) {
    auto times = app::callTimesFor(refused);
    ASSERT_TRUE(std::holds_alternative<UsageError>(times)) << "'" << refused << "'";
    EXPECT_NE(std::get<UsageError>(times).message.find("RIVERLINK_TEST_TIME_DIVISOR"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace riverlink
