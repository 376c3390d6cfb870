// The rows a line reports (the address to give a friend, why a call did not come) on rows 24 and
// 25 of the menu's prompt area while WAIT or DIAL waits, beside every text of its own.
#include <gtest/gtest.h>

#include <mutex>

#include "support/headless_pc.h"
#include "support/opening_steps.h"
#include "support/silent_line.h"
#include "support/system_run.h"
#include "support/test_pieces.h"

namespace riverlink {
namespace {

// A line with no carrier whose report the test sets.
class ReportingLine : public testing::SilentCallLine {
 public:
  explicit ReportingLine(std::shared_ptr<std::vector<std::string>> rows) : rows_(std::move(rows)) {}
  std::vector<std::string> statusRows() override { return *rows_; }

 private:
  // Shared with the test: the PC takes ownership of the line, so this pointer is how a running
  // test changes what the next statusRows call returns.
  std::shared_ptr<std::vector<std::string>> rows_;
};

struct ReportRun {
  explicit ReportRun(std::vector<std::string> first)
      : rows(std::make_shared<std::vector<std::string>>(std::move(first))) {
    // The opening is scripted here, so keys a test adds later come after it in the host's script.
    testing::writeTestPieces(assets);
    testing::copyOpeningPictures(assets);
    testing::passOpeningPictures(host);
  }
  void run() { testing::runWholeSystem(pc); }
  std::string row(int n) const { return testing::textAt(pc.screen, n, 1, 80); }
  std::uint8_t attribute(int n) const { return pc.screen.cell(n, 1).attribute; }

  // Declared before pc, whose initializer hands rows to the line and uses the folders and host;
  // members are built in declaration order, so pc must stay last.
  std::shared_ptr<std::vector<std::string>> rows;
  testing::TempFolder dir, assets;
  host::headless::HeadlessHost host;
  device::Pc pc{
      host, {dir.path(), assets.path()}, {std::make_unique<ReportingLine>(rows), nullptr}};
};

// Fills a text with spaces to the 80 columns that row() reads, so a comparison also proves that
// nothing is left over to its right.
std::string padded(std::string text) {
  text.resize(80, ' ');
  return text;
}

TEST(LineStatusTest, WaitShowsTheLinesRowsBelowItsOwnAndFollowsThem) {
  ReportRun with({"Give your friend 203.0.113.7:2400 (the router opened the port by UPnP)",
                  "or open http://203.0.113.7:2400/ in a browser"});
  // The same keys with an empty report give the prompt area's own texts to compare against.
  ReportRun without({});
  std::vector<std::string> seen, bare, later, afterCancel;
  for (ReportRun* r : {&with, &without}) {
    r->host.key("t", 1).key("2", 1).key("1", 3).wait(5);
  }
  // Rows 20 to 25 are read before the report is replaced, so seen holds the first report. The new
  // second row is empty, which must blank row 25.
  with.host.then(
      [&](device::Pc&) {
        for (int n = 20; n <= 25; ++n) seen.push_back(with.row(n));
        *with.rows = {"Asking the router again ...", ""};
      },
      1);
  with.host.wait(5).then(
      [&](device::Pc&) {
        for (int n = 24; n <= 25; ++n) later.push_back(with.row(n));
      },
      1);
  // The line still reports its text after C, so an empty row 24 shows that cancelling removes the
  // report.
  with.host.key("c", 3).then([&](device::Pc&) { afterCancel = {with.row(24), with.row(25)}; }, 1);
  without.host.then(
      [&](device::Pc&) {
        for (int n = 20; n <= 25; ++n) bare.push_back(without.row(n));
      },
      1);
  // The scripted steps run only now, filling the vectors they captured by reference.
  with.run();
  without.run();
  // A step that never ran leaves its vector empty; stopping here keeps the indexing below in
  // range.
  ASSERT_EQ(seen.size(), 6u);
  ASSERT_EQ(bare.size(), 6u);
  // The prompt area's own texts stay as they are; only the empty rows carry the report.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(seen[i], bare[i]) << "row " << 20 + i;
  // Index 0 is row 20, so index 3 is row 23 and the report is at 4 and 5.
  EXPECT_NE(seen[3].find("Now waiting for call ... Press C to cancel."), std::string::npos);
  EXPECT_EQ(seen[4],
            padded("Give your friend 203.0.113.7:2400 (the router opened the port by UPnP)"));
  EXPECT_EQ(seen[5], padded("or open http://203.0.113.7:2400/ in a browser"));
  EXPECT_EQ(bare[4], padded(""));
  EXPECT_EQ(bare[5], padded(""));
  ASSERT_EQ(later.size(), 2u);
  EXPECT_EQ(later[0], padded("Asking the router again ..."));
  EXPECT_EQ(later[1], padded(""));
  ASSERT_EQ(afterCancel.size(), 2u);
  EXPECT_EQ(afterCancel[0], padded(""));
}

TEST(LineStatusTest, DialShowsWhyTheCallDidNotCome) {
  ReportRun r({"The call to 203.0.113.7:2400 did not come: refused",
               "Nobody waits there: your friend chooses WAIT first, then gives the address."});
  std::string row23, row24;
  r.host.key("t", 1).key("1", 1).key("1", 3);
  for (char c : std::string("203.0.113.7")) r.host.key(std::string(1, c), 1);
  r.host.key("\r", 5).then(
      [&](device::Pc&) {
        row23 = r.row(23);
        row24 = r.row(24);
      },
      1);
  r.run();
  // Only the fixed 12 characters are compared, since the dialled address follows them.
  EXPECT_EQ(row23.substr(0, 12), "Now calling ");
  EXPECT_EQ(row24, padded("The call to 203.0.113.7:2400 did not come: refused"));
}

}  // namespace
}  // namespace riverlink
