// The return of a dropped call whose waiting side's player hung up meanwhile: only that side,
// with the call's return secret, can tell the caller that the call is over; anyone else's
// "over" is a refusal, and the caller goes on as for any refusal.
#include <gtest/gtest.h>

#include "line/virtual_modem/seal/sealed_handshake.h"

namespace riverlink::line::virtual_modem::seal {
namespace {

TEST(SealedReturn, OnlyTheCallsAnswererCanSayTheCallIsOver) {
  const Secret secret = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                         17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
  Secret other = secret;
  other[31] ^= 1;
  struct Case {
    const char* name;
    bool ownSecret;
    bool toOwnGreeting;  // the reply answers this caller's challenge, not a recorded one
    CallerReturn::State expected;
  };
  const Case cases[] = {
      {"the answerer of the call", true, true, CallerReturn::State::over},
      {"someone without the secret", false, true, CallerReturn::State::refused},
      {"an old reply played again", true, false, CallerReturn::State::refused},
  };
  for (const Case& c : cases) {
    CallerReturn caller(secret);
    std::string greeting = c.toOwnGreeting ? caller.greeting() : CallerReturn(secret).greeting();
    std::string reply = callOverReply(greeting, c.ownSecret ? secret : other);
    ASSERT_EQ(reply.size(), kReturnReplySize) << c.name;
    // Heard a byte at a time, as a slow network hands it on: incomplete until the whole of it.
    for (std::size_t n = 1; n < reply.size(); ++n) {
      EXPECT_EQ(CallerReturn(secret).hear(std::string_view(reply).substr(0, n)),
                CallerReturn::State::incomplete)
          << c.name << " " << n;
    }
    EXPECT_EQ(caller.hear(reply), c.expected) << c.name;
    EXPECT_EQ(caller.used(), 0u) << c.name;
  }
}

}  // namespace
}  // namespace riverlink::line::virtual_modem::seal
