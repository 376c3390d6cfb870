// Line input: cutting the typed line into a field, echo, Backspace and "Redo from start".
#include <gtest/gtest.h>

#include "device/read_line.h"
#include "support/headless_pc.h"

namespace riverlink {
namespace {

using testing::textAt;

TEST(ReadFieldTest, CutsOneField) {
  struct Case {
    std::string_view typed;
    // No value means the line does not hold exactly one field, whereas an empty line is a valid
    // empty field. Quotes protect commas and outer spaces, and text after the closing quote makes
    // the line invalid.
    std::optional<std::string> field;
  } cases[] = {
      {"  555 1234  ", "555 1234"},
      {"555,1234", std::nullopt},
      {"", ""},
      {"\t tab", "tab"},
      {"  \"  quoted, with comma \"  ", "  quoted, with comma "},
      {"\"open quote", "open quote"},
      {"\"a\" b", std::nullopt},
      {"end,", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(device::readField(c.typed), c.field) << c.typed;
}

TEST(ReadLineTest, EchoesAndReturnsTheField) {
  testing::HeadlessPc machine;
  // Backspace removes the x, so the line entered is "  555 1234 " with its outer spaces.
  machine.host.typeText("  555 12x", 1).key("\b").typeText("34 ").key("\r");
  machine.pc.screen.setTextPosition(21, 1);
  EXPECT_EQ(device::readLine(machine.pc, "Dial (call) what number?"), "555 1234");
  // The echo keeps the spaces that the returned field loses: 24 characters of prompt and 11 typed
  // make 35.
  EXPECT_EQ(textAt(machine.pc.screen, 21, 1, 35), "Dial (call) what number?  555 1234 ");
  EXPECT_EQ(machine.pc.screen.textState().row, 22);
}

TEST(ReadLineTest, MoreThanOneFieldIsAskedAgain) {
  testing::HeadlessPc machine;
  // The lines are 9 and 8 keys long, 17 together, so a single burst would lose the last two.
  machine.host.typeText("555,1234\r", 1).typeText("5551234\r", 1);  // the buffer holds 15 keys
  machine.pc.screen.setTextPosition(1, 1);
  EXPECT_EQ(device::readLine(machine.pc, "Number:"), "5551234");
  EXPECT_EQ(textAt(machine.pc.screen, 1, 1, 15), "Number:555,1234");
  // The rejected line stays on the screen, and the prompt is printed again below the message.
  EXPECT_EQ(textAt(machine.pc.screen, 2, 1, 15), "Redo from start");
  EXPECT_EQ(textAt(machine.pc.screen, 3, 1, 14), "Number:5551234");
}

}  // namespace
}  // namespace riverlink
