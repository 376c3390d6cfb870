// The call code's two forms, the bytes two modems greet with, a terminal's code line, the brake
// on guesses and the invitation the waiting player gives.
#include <gtest/gtest.h>

#include <set>

#include "hayes/call_code.h"
#include "line/virtual_modem/call/call_code_random.h"
#include "line/virtual_modem/call/call_greeting.h"
#include "line/virtual_modem/call/invitation.h"
#include "line/virtual_modem/call/wrong_code_brake.h"
#include "support/peer_address_of.h"

namespace riverlink {
namespace {

using namespace line::virtual_modem;
using std::chrono::milliseconds;

TEST(CallCodeTest, BothFormsReadBackAsTheSameCode) {
  for (std::uint32_t value : {0u, 1u, 22u, 23u, 123'456'789u, hayes::CallCode::kCount - 1}) {
    hayes::CallCode code(value);
    SCOPED_TRACE(code.letters());
    EXPECT_EQ(code.letters().size(), hayes::kCallCodeLength);
    EXPECT_EQ(code.digits().size(), hayes::kCallCodeDigits);
    EXPECT_EQ(hayes::parseCallCode(code.letters()), code);
    EXPECT_EQ(hayes::parseCallCode(code.digits()), code);
  }
  EXPECT_EQ(hayes::CallCode(0).letters(), "AAAAAA");
  EXPECT_EQ(hayes::CallCode(hayes::CallCode::kCount - 1).letters(), "999999");
  EXPECT_EQ(hayes::CallCode(hayes::CallCode::kCount - 1).digits(), "148035888");
}

TEST(CallCodeTest, WhatPeopleTypeAndWhatIsNoCode) {
  const auto k7 = hayes::parseCallCode("K7P4QX");
  ASSERT_TRUE(k7);
  struct Case {
    std::string_view text;
    bool code;
  };
  const Case cases[] = {
      {"k7p4qx", true},     {"K7P-4QX", true},     {" K7 P4 QX ", true},
      {"K7P4Q", false},     {"K7P4QXA", false},    {"K7P4Q0", false},  // 0, O, 1, I, ...
      {"K7P4QO", false},    {"K7P4QI", false},     {"", false},
      {"148035889", false},  // one past the last
      {"14803588a", false}, {"0123456789", false}, {"K7P4QX\r", false},
  };
  for (const auto& [text, code] : cases) {
    SCOPED_TRACE(std::string(text));
    EXPECT_EQ(hayes::parseCallCode(text).has_value(), code);
  }
  EXPECT_EQ(hayes::parseCallCode("k7p4qx"), k7);
}

TEST(CallCodeTest, FreshCodesFromTheRandomSource) {
  std::set<std::uint32_t> seen;
  for (int i = 0; i < 64; ++i) {
    auto code = call::makeCallCode();
    EXPECT_LT(code.value(), hayes::CallCode::kCount);
    seen.insert(code.value());
  }
  // 64 draws from 148 million values: a repeat would mean the source is not random at all.
  EXPECT_EQ(seen.size(), 64u);
}

TEST(CallGreetingTest, GreetingsAsWrittenAndAsReceivedInPieces) {
  const std::string greeting = call::writeGreeting("K7P4QX");
  EXPECT_EQ(greeting, std::string("\x1FRLC\x06K7P4QX"));
  const std::string call = greeting + "\r\xFF\x01";  // the first line bytes follow at once
  for (std::size_t cut = 1; cut < greeting.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_TRUE(call::mayBeGreeting(call.substr(0, cut)));
    EXPECT_EQ(call::readGreeting(call.substr(0, cut)).state,
              call::GreetingReading::State::incomplete);
  }
  auto read = call::readGreeting(call);
  ASSERT_EQ(read.state, call::GreetingReading::State::complete);
  EXPECT_EQ(read.code, "K7P4QX");
  EXPECT_EQ(call.substr(read.size), "\r\xFF\x01");

  EXPECT_EQ(call::readGreeting(call::writeGreeting("")).code, "");
  EXPECT_EQ(call::writeGreeting(std::string(100, 'A')).size(), call::kGreetingMark.size() + 1 + 32);
  using State = call::GreetingReading::State;
  EXPECT_EQ(call::readGreeting(std::string("\x1FRLC\x21") + std::string(33, 'A')).state,
            State::malformed);  // longer than any greeting
  EXPECT_EQ(call::readGreeting(std::string("\x1FRLC\x02\x00\x01", 7)).state, State::malformed);
  EXPECT_FALSE(call::mayBeGreeting("\x16\x03\x01"));  // a TLS record
  EXPECT_FALSE(call::mayBeGreeting(""));
}

TEST(CallGreetingTest, RepliesToTheGreeting) {
  for (auto reply :
       {call::CallReply::accepted, call::CallReply::busy, call::CallReply::wrongCode}) {
    auto bytes = call::writeCallReply(reply) + "line";
    auto read = call::readCallReply(bytes);
    ASSERT_EQ(read.state, call::CallReplyReading::State::complete);
    EXPECT_EQ(read.reply, reply);
    EXPECT_EQ(bytes.substr(read.size), "line");
    EXPECT_EQ(call::readCallReply(bytes.substr(0, 3)).state,
              call::CallReplyReading::State::incomplete);
  }
  EXPECT_EQ(call::readCallReply("\x1FRLZ").state, call::CallReplyReading::State::malformed);
  EXPECT_EQ(call::readCallReply("HTTP/1.1 400").state, call::CallReplyReading::State::malformed);
  EXPECT_EQ(call::readCallReply("SSH-2.0-x\r\n").state, call::CallReplyReading::State::malformed);
}

TEST(CallGreetingTest, ATerminalsFirstLine) {
  using State = call::CodeLineReading::State;
  struct Case {
    std::string bytes;
    State state;
    std::string text;
    std::size_t size;
  };
  const Case cases[] = {
      {"K7P4QX\r", State::complete, "K7P4QX", 7},
      {"K7P4QX\r\nhello", State::complete, "K7P4QX", 8},
      {"K7P4QX\nhello", State::complete, "K7P4QX", 7},
      {"\r\n\r\nK7P4QX\r", State::complete, "K7P4QX", 11},  // Enter pressed first
      {"K7P4", State::incomplete, "", 0},
      {"\r\n\r\n", State::incomplete, "", 0},
      {"\x16\x03\x01\x02\x00", State::notText, "", 0},  // a TLS ClientHello
      {std::string(64, 'A'), State::notText, "", 0},    // no person's code line
  };
  for (const auto& [bytes, state, text, size] : cases) {
    SCOPED_TRACE(bytes);
    auto line = call::readCodeLine(bytes);
    EXPECT_EQ(line.state, state);
    EXPECT_EQ(line.text, text);
    EXPECT_EQ(line.size, size);
  }
}

TEST(WrongCodeBrakeTest, PausesDoubleForOneAddressAndSpareTheOthers) {
  call::WrongCodeBrake brake;
  const auto guesser = testing::peerAddressOf("198.51.100.9");
  const milliseconds start{100'000};
  EXPECT_EQ(brake.nextLook(guesser, start), start);
  milliseconds now = start;
  milliseconds expected[] = {milliseconds(1000),  milliseconds(2000),  milliseconds(4000),
                             milliseconds(8000),  milliseconds(16000), milliseconds(32000),
                             milliseconds(60000), milliseconds(60000)};
  for (auto pause : expected) {
    brake.looked(guesser, false, now);
    EXPECT_EQ(brake.nextLook(guesser, now), now + pause);
    now += pause;
  }
  // the friend's address is not slowed, nor the guesser's neighbour
  EXPECT_EQ(brake.nextLook(testing::peerAddressOf("203.0.113.7"), now), now);
  EXPECT_EQ(brake.nextLook(testing::peerAddressOf("198.51.100.10"), now - milliseconds(1)),
            now - milliseconds(1));
  brake.looked(guesser, true, now);
  EXPECT_EQ(brake.nextLook(guesser, now), now);
  brake.looked(guesser, false, now);
  EXPECT_EQ(brake.nextLook(guesser, now + hayes::CallTimes{}.brakeForgetAfter),
            now + hayes::CallTimes{}.brakeForgetAfter);
}

// An IPv6 guesser is braked in its /64, its /56 and its /48: a second /64 of the same /56 or
// /48 waits as long as the first, so a /48's 65,536 /64s guess no faster than one.
TEST(WrongCodeBrakeTest, AnIpv6GuesserIsBrakedInItsWholeNetwork) {
  struct Case {
    const char* other;
    bool braked;
  };
  const Case cases[] = {
      {"2001:db8:1:2::99", true},    // the same /64
      {"2001:db8:1:2f::1", true},    // another /64 of the same /56
      {"2001:db8:1:ff00::1", true},  // another /56 of the same /48
      {"2001:db8:2:2::1", false},    // another /48
      {"192.0.2.1", false},          // IPv4
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.other);
    call::WrongCodeBrake brake;
    const milliseconds now{5000};
    brake.looked(testing::peerAddressOf("2001:db8:1:2::1"), false, now);
    brake.looked(testing::peerAddressOf("2001:db8:1:2::1"), false, now + milliseconds(1000));
    auto turn = brake.nextLook(testing::peerAddressOf(c.other), now + milliseconds(1000));
    EXPECT_EQ(turn, c.braked ? now + milliseconds(3000) : now + milliseconds(1000));
  }
  // Guesses from many /64s of one /48 double the /48's pause as one address's would.
  call::WrongCodeBrake brake;
  milliseconds now{0};
  for (int i = 0; i < 8; ++i) {
    auto from = testing::peerAddressOf("2001:db8:7:" + std::to_string(i) + "::1");
    now = brake.nextLook(from, now);
    brake.looked(from, false, now);
  }
  EXPECT_EQ(now, milliseconds(1000 + 2000 + 4000 + 8000 + 16000 + 32000 + 60000));
}

// The brake remembers a bounded number of networks, and never forgets one still braked to make
// room: while the table is full of them, newcomers share one brake; once pauses have ended, a
// newcomer takes the place of the network whose pause ended first.
TEST(WrongCodeBrakeTest, AFullTableBrakesNewcomersAndForgetsNobodyStillBraked) {
  call::WrongCodeBrake brake;
  const milliseconds pause = hayes::CallTimes{}.firstBrakePause;
  auto ipv4 = [](std::size_t i) {
    return testing::peerAddressOf("10." + std::to_string(i >> 16 & 255) + "." +
                                  std::to_string(i >> 8 & 255) + "." + std::to_string(i & 255));
  };
  const std::size_t full = call::WrongCodeBrake::kMaxNetworks;
  for (std::size_t i = 0; i < full; ++i) {
    brake.looked(ipv4(i), false, milliseconds(static_cast<long long>(i % 100)));
  }
  ASSERT_EQ(brake.size(), full);
  const milliseconds now{200};
  EXPECT_EQ(brake.nextLook(ipv4(0), now), pause) << "the first was forgotten";
  // The first newcomer is looked at; it and every newcomer after it wait for the same brake.
  EXPECT_EQ(brake.nextLook(ipv4(full), now), now);
  brake.looked(ipv4(full), false, now);
  EXPECT_EQ(brake.size(), full);
  EXPECT_EQ(brake.nextLook(ipv4(full), now), now + pause);
  EXPECT_EQ(brake.nextLook(ipv4(full + 1), now), now + pause);
  EXPECT_EQ(brake.nextLook(testing::peerAddressOf("2001:db8::1"), now), now + pause);
  EXPECT_EQ(brake.nextLook(ipv4(5), now), pause + milliseconds(5)) << "a known one, as before";
  // Once the first pauses have ended, a newcomer gets a record of its own.
  const milliseconds later = pause + milliseconds(50);  // the first 50 pauses have ended
  EXPECT_EQ(brake.nextLook(ipv4(full + 2), later), later);
  brake.looked(ipv4(full + 2), false, later);
  EXPECT_EQ(brake.size(), full);
  EXPECT_EQ(brake.nextLook(ipv4(full + 2), later), later + pause);
}

TEST(InvitationTest, TheAddressWithItsCode) {
  const hayes::CallCode code = *hayes::parseCallCode("K7P4QX");
  EXPECT_EQ(call::dialAddressText("203.0.113.7", 2400, code), "203.0.113.7:2400/K7P4QX");
  EXPECT_EQ(call::dialAddressText("2001:db8::7", 2400, code), "[2001:db8::7]:2400/K7P4QX");
  EXPECT_EQ(call::dialAddressText("203.0.113.7", 2400, std::nullopt), "203.0.113.7:2400");
  // The code in the fragment, which a browser never sends.
  EXPECT_EQ(call::pageLinkText("203.0.113.7", 2400, code), "http://203.0.113.7:2400/#K7P4QX");
  EXPECT_EQ(call::pageLinkText("203.0.113.7", 2400, std::nullopt), "http://203.0.113.7:2400/");
  EXPECT_EQ(call::dialDigitsText("203.0.113.7", 2400, code), "203000113007 2400 " + code.digits());
  EXPECT_EQ(call::dialDigitsText("10.0.0.1", 80, std::nullopt), "010000000001 80");
  EXPECT_EQ(call::dialDigitsText("2001:db8::7", 2400, code), std::nullopt);
  EXPECT_EQ(call::dialDigitsText("300.0.0.1", 2400, code), std::nullopt);
}

}  // namespace
}  // namespace riverlink
