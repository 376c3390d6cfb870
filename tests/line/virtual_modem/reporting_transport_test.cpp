// Between the interpreter and the network: what a dial and a wait came to, as the rows say it.
#include <gtest/gtest.h>

#include "hayes/hayes_interpreter.h"
#include "hayes/quiet_network.h"
#include "line/virtual_modem/reporting_transport.h"
#include "line/virtual_modem/status/status_rows.h"

namespace riverlink {
namespace {

using namespace line::virtual_modem;

using testing::QuietNetwork;

// One interpreter runs through a refused dial, a timeout, a bad address, a wait, a spent code and
// a failed listen. Its commands go through the reporting transport to the quiet network, and the
// status gathered on the way is turned into rows. The steps share that state, so their order and
// their rising times matter.
TEST(ReportingTransportTest, WhatTheModemDidComesOutAsTheRowsSay) {
  QuietNetwork network;
  router::PortMapping::Settings off;
  // With the mapping disabled no router is asked, so the rows depend on the commands and events
  // given here alone.
  off.enabled = false;
  router::PortMapping mapping(std::move(off));
  ReportingTransport reporting(network, mapping);
  hayes::ModemConfig config;
  std::uint32_t codes = 100;
  // Counting up makes each code differ from the one before, which the comparison of the first and
  // the fresh code relies on.
  config.makeCallCode = [&] { return hayes::CallCode(codes++); };
  hayes::HayesInterpreter modem(reporting, config);
  // The status is read anew on each call, and having no rows gives an empty string, the same as an
  // empty first row.
  auto firstRow = [&] {
    auto rows = status::statusRows(reporting.status());
    return rows.empty() ? std::string() : rows.front();
  };
  modem.portBytes("ATD203.0.113.7:2400\r", hayes::Millis(0));
  EXPECT_EQ(firstRow(), "Calling 203.0.113.7:2400 ...");
  hayes::TransportEvent refused{hayes::TransportEvent::Kind::dialFailed, 0,
                                hayes::DialFailure::refused};
  // The test hands each event to both sides itself: the transport notes it for the rows, then the
  // interpreter acts on it.
  reporting.observe(refused);
  modem.transportEvent(refused, hayes::Millis(10));
  EXPECT_EQ(firstRow(), "The call to 203.0.113.7:2400 did not come over IPv4: refused");
  // With no port typed, the row shows 2400.
  modem.portBytes("ATDfriend.example\r", hayes::Millis(20));
  // Dialled at 20 ms, the call runs out at 50,020 ms, so this one tick is already past the limit.
  modem.tick(hayes::Millis(60'000));  // S7: 50 seconds
  EXPECT_EQ(firstRow(), "The call to friend.example:2400 did not come: timed out");
  modem.portBytes("ATD[::1\r", hayes::Millis(60'100));  // no address at all: nothing is dialled
  EXPECT_EQ(network.dials, 2);
  EXPECT_NE(firstRow().find("did not come: unknown host"), std::string::npos);
  modem.portBytes("ATS0=1\r", hayes::Millis(60'200));
  EXPECT_NE(firstRow().find("this network"), std::string::npos);  // listening, mapping off
  // Guessers spent the wait's code: the rows give the fresh one, the wait goes on.
  const auto first = reporting.status().call.callCode;
  const hayes::TransportEvent spent{hayes::TransportEvent::Kind::callCodeSpent};
  reporting.observe(spent);
  modem.transportEvent(spent, hayes::Millis(60'250));
  const auto fresh = reporting.status().call.callCode;
  ASSERT_TRUE(first && fresh);
  EXPECT_NE(*fresh, *first);
  EXPECT_EQ(firstRow(), "Someone is guessing the call code: give your friend the new one, " +
                            fresh->letters() + ":");
  // Ending the wait also clears its row, the guessing notice included.
  modem.portBytes("ATS0=0\r", hayes::Millis(60'300));
  EXPECT_EQ(firstRow(), "");
  // The network now fails the next listen with this text, and the row shows it with a capital
  // first letter.
  network.listenFailure = "cannot answer calls on TCP port 2400: Address already in use";
  modem.portBytes("ATS0=1\r", hayes::Millis(60'400));
  EXPECT_EQ(firstRow(), "Cannot answer calls on TCP port 2400: Address already in use");
}

}  // namespace
}  // namespace riverlink
