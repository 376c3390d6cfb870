// Dialled numbers read as network addresses, and the phonebook that gives short numbers one.
#include <gtest/gtest.h>

#include <fstream>

#include "hayes/dial_number.h"
#include "line/virtual_modem/phonebook.h"
#include "support/headless_pc.h"

namespace riverlink {
namespace {

using hayes::DialAddress;
using hayes::parseDialAddress;
using line::virtual_modem::findInPhonebook;
using line::virtual_modem::lookUpPhonebook;

TEST(DialNumberTest, NumbersAndTheAddressesTheyStandFor) {
  struct Case {
    std::string_view number;
    std::optional<DialAddress> address;
  };
  const std::string longName(300, 'a');
  const Case cases[] = {
      {"127.0.0.1", DialAddress{"127.0.0.1", 2400, {}}},
      {"peer.example:2401", DialAddress{"peer.example", 2401, {}}},
      {" my-pc.lan : 65535 ", DialAddress{"my-pc.lan", 65535, {}}},
      {"[::1]:2402", DialAddress{"::1", 2402, {}}},
      {"[fe80::1%eth0]", DialAddress{"fe80::1%eth0", 2400, {}}},
      {"::1", DialAddress{"::1", 2400, {}}},  // several colons: an address without brackets
      {"127000000001", DialAddress{"127.0.0.1", 2400, {}}},
      {"1270000000012401", DialAddress{"127.0.0.1", 2401, {}}},
      // The friend's call code after the address, in either form and as people type it.
      {"203.0.113.7:2400/K7P4QX", DialAddress{"203.0.113.7", 2400, "K7P4QX"}},
      {"peer.example/k7p4qx", DialAddress{"peer.example", 2400, "K7P4QX"}},
      {"[::1]:2402/ K7P-4QX", DialAddress{"::1", 2402, "K7P4QX"}},
      {"peer.example:2401/000000001", DialAddress{"peer.example", 2401, "AAAAAC"}},
      {"203000113007 2400 000000001", DialAddress{"203.0.113.7", 2400, "AAAAAC"}},
      {"203000113007000000001", DialAddress{"203.0.113.7", 2400, "AAAAAC"}},
      {"peer.example:2401/K7P4Q0", std::nullopt},  // 0 is no letter of a code
      {"peer.example:2401/K7P4Q", std::nullopt},   // one short
      {"peer.example:2401/", std::nullopt},
      {"peer.example/K7P4QX/K7P4QX", std::nullopt},
      {"203000113007 2400 999999999", std::nullopt},  // past the last code
      {"203000113007240000", std::nullopt},           // neither a port nor a code
      {"", std::nullopt},
      {":", std::nullopt},
      {":2400", std::nullopt},
      {"host:", std::nullopt},
      {"host:0", std::nullopt},
      {"host:99999", std::nullopt},
      {"host:24x", std::nullopt},
      {"5551234", std::nullopt},       // a telephone number, not the address 0.84.178.66
      {"123:2400", std::nullopt},      // nor is a number before a colon
      {"300000000001", std::nullopt},  // 300 is no part of an address
      {"1270000000019999999", std::nullopt},
      {"[::1", std::nullopt},
      {"[::1]x", std::nullopt},
      {"bad/host", std::nullopt},
      {"a\"b", std::nullopt},
      {longName, std::nullopt},
  };
  for (const auto& [number, address] : cases) {
    SCOPED_TRACE(std::string(number));
    EXPECT_EQ(parseDialAddress(number), address);
  }
}

TEST(PhonebookTest, FindsNumbersAsPeopleWriteThem) {
  constexpr std::string_view kBook =
      "# friends\n"
      "5551234 peer.example:2401\n"
      "  555-9876\t10.0.0.2   # the neighbour\r\n"
      "broken line with three words\n"
      "lonely\n"
      "\n"
      "(555) 4444 ignored\n"
      "8 peer.example:2401/K7P4QX\n"
      "7 [::1]:2500";
  EXPECT_EQ(findInPhonebook(kBook, "5551234"), "peer.example:2401");
  EXPECT_EQ(findInPhonebook(kBook, "555-1234"), "peer.example:2401");
  EXPECT_EQ(findInPhonebook(kBook, "5559876"), "10.0.0.2");
  EXPECT_EQ(findInPhonebook(kBook, "7"), "[::1]:2500");  // the last line needs no line end
  EXPECT_EQ(findInPhonebook(kBook, "8"), "peer.example:2401/K7P4QX");
  EXPECT_EQ(findInPhonebook(kBook, "lonely"), std::nullopt);
  EXPECT_EQ(findInPhonebook(kBook, "broken"), std::nullopt);
  EXPECT_EQ(findInPhonebook(kBook, "#"), std::nullopt);
  EXPECT_EQ(findInPhonebook(kBook, ""), std::nullopt);
  EXPECT_EQ(findInPhonebook("", "7"), std::nullopt);
}

TEST(PhonebookTest, TheFileInTheFolder) {
  testing::TempFolder dir;
  EXPECT_EQ(lookUpPhonebook(dir.path(), "7"), std::nullopt);  // no file at all
  {
    std::ofstream file(dir.path() / "phonebook.txt", std::ios::binary);
    file << "7 friend.example:2600\n";
  }
  EXPECT_EQ(lookUpPhonebook(dir.path(), "7"), "friend.example:2600");
  {
    // A huge file is read only up to its limit, and an entry beyond it is not found.
    std::ofstream file(dir.path() / "phonebook.txt", std::ios::binary);
    file << "7 first.example\n"
         << std::string(line::virtual_modem::kPhonebookReadLimit, '#') << "\n8 late.example\n";
  }
  EXPECT_EQ(lookUpPhonebook(dir.path(), "7"), "first.example");
  EXPECT_EQ(lookUpPhonebook(dir.path(), "8"), std::nullopt);
  std::filesystem::remove(dir.path() / "phonebook.txt");
  std::filesystem::create_directory(dir.path() / "phonebook.txt");  // not a file to read
  EXPECT_EQ(lookUpPhonebook(dir.path(), "7"), std::nullopt);
  EXPECT_EQ(lookUpPhonebook({}, "7"), std::nullopt);
}

}  // namespace
}  // namespace riverlink
