// The Hayes interpreter from tables of port bytes, network events and times, against a network
// that only records what it is asked: commands and results, the escape with and without "~",
// bytes held back and sent on, dialling, ringing and answering.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hayes/hayes_interpreter.h"
#include "hayes/quiet_network.h"
#include "riverlink_version.h"

namespace riverlink {
namespace {

using hayes::HayesInterpreter;
using hayes::Millis;
using hayes::ModemConfig;
using hayes::TransportEvent;

// Stands in for the network by writing down what the modem asks for and doing nothing else. A dial
// never connects and a caller never arrives by itself; a test has to report these through
// transportEvent. What is recorded adds up until the test clears it, so a check that is to cover
// one step only must empty the strings first.
class RecordingNetwork : public hayes::TransportRequests {
 public:
  std::string requests;  // every request but send, "; "-separated
  std::string sent;      // the call's bytes
  // While set, every listen is refused. It stays set until a test changes it, so it covers all
  // later steps of the same scenario.
  bool portTaken = false;

  void dial(const std::string& host, int port) override {
    log("dial " + host + " " + std::to_string(port));
  }
  void cancelDial() override { log("cancelDial"); }
  std::optional<std::string> listen(int port) override {
    // Logged before the refusal is decided, so a failed attempt leaves its trace too: the scenario
    // with the taken port expects both ERROR at the port and "listen 2400" here.
    log("listen " + std::to_string(port));
    if (portTaken) return "in use";
    return std::nullopt;
  }
  void stopListening() override { log("stopListening"); }
  // The number is the one the test gave with the caller's arrival, so "answer 3" shows that the
  // modem answered that caller and not just anyone.
  void answer(int caller) override { log("answer " + std::to_string(caller)); }
  void refuse(int caller) override { log("refuse " + std::to_string(caller)); }
  void hangUp() override { log("hangUp"); }
  // Appended without a separator, so the checks see which bytes were sent and in what order, but
  // not how many calls to send they came in.
  void send(std::string_view bytes) override { sent += bytes; }
  // Kept apart from `requests`: every dial and every listen sets them.
  std::optional<std::string> greeting = "unset";
  std::optional<hayes::CallCode> code;
  // Keeps the latest value only. The "unset" it starts with differs from both std::nullopt (no
  // greeting) and "" (a greeting without a code), so a greeting that was never set cannot pass for
  // either.
  void greetWith(std::optional<std::string> with) override { greeting = std::move(with); }
  void expectCallCode(std::optional<hayes::CallCode> with) override { code = with; }

 private:
  // The separator goes before every request but the first, so two requests in one step read
  // "stopListening; answer 1" and their order is part of what is compared.
  void log(const std::string& request) {
    if (!requests.empty()) requests += "; ";
    requests += request;
  }
};

// One thing that happens at a time (ms): port bytes, or "!" and a network event ("!connected",
// "!failed", "!caller N", "!left N", "!ended"), or "!tick" for the clock alone. The outputs
// are what the step gave: bytes to the port, bytes to the call and requests to the network.
struct Step {
  // Counted from the start of the scenario, not from the step before. Several steps may share one
  // time; they then happen in the order of the table.
  int at;
  std::string input;
  // This and the two fields below default to empty, and an empty one is checked like any other: a
  // step that leaves them out claims that nothing came out there.
  std::string port = "";
  std::string sent = "";
  std::string requests = "";
};

// One conversation with a fresh modem. Its steps build on each other, as registers, echo and the
// state of the call carry over from one to the next.
struct Scenario {
  std::string name;
  bool inCall;  // starts connected by a dial at time 0, its outputs not checked
  std::vector<Step> steps;
};

// Feeds one step to the modem and leaves the outputs for the caller to check. Whatever matches no
// event name falls through to the port bytes, so a misspelt event would be typed at the modem as
// text instead of being reported. "!portTaken" must be handled before this is called.
void run(HayesInterpreter& modem, const Step& step) {
  Millis now(step.at);
  const std::string& input = step.input;
  // Reads the caller's number after the first space, 7 in "!caller 7". It is a lambda so that only
  // the two events with a number evaluate it: std::stoi throws on text without one.
  auto number = [&] { return std::stoi(input.substr(input.find(' ') + 1)); };
  using Kind = TransportEvent::Kind;
  if (input == "!tick") {
    modem.tick(now);
  } else if (input == "!connected") {
    modem.transportEvent({Kind::dialConnected}, now);
  } else if (input == "!failed") {
    modem.transportEvent({Kind::dialFailed}, now);
  } else if (input.starts_with("!caller")) {
    // Matched by its beginning, because the caller's number follows; the events without a number
    // are compared whole.
    modem.transportEvent({Kind::callerArrived, number()}, now);
  } else if (input.starts_with("!left")) {
    modem.transportEvent({Kind::callerLeft, number()}, now);
  } else if (input == "!ended") {
    modem.transportEvent({Kind::callEnded}, now);
  } else {
    modem.portBytes(input, now);
  }
}

// The word forms of the results, framed by line ends on both sides; after ATV0 the scenarios
// expect a digit and "\r" instead. These strings must stay above kScenarios: both are built at
// start-up in the order they are defined, and the table joins them into its expected outputs.
const std::string OK = "\r\nOK\r\n";
const std::string CONNECT = "\r\nCONNECT 2400\r\n";
const std::string RING = "\r\nRING\r\n";
const std::string NO_CARRIER = "\r\nNO CARRIER\r\n";
const std::string ERROR = "\r\nERROR\r\n";

// The guard time is 1000 ms by default, as S12 holds 50 and counts fiftieths of a second: +++ at
// 2000 is still undecided at 2999 and becomes the escape at 3000. With S12=10 it is 200 ms, so +++
// at 200 escapes at 400. In the hang-up without pauses the "\r" goes to the call, "~~~+++~"
// completes the escape, and the two "~" left over are echoed as command bytes, hence OK +
// "~~ATH0\r". With S0=2 a caller at 100 rings then and at 2100, and is answered on that second
// ring.
const std::vector<Scenario> kScenarios = {
    // Command state.
    {"commands answer OK, in any case, several on a line",
     false,
     {{0, "AT\r", "AT\r" + OK},
      {0, "at e1 v1 q0 l2 m1 x4 &c1 &d2 &k3 &w\r", "at e1 v1 q0 l2 m1 x4 &c1 &d2 &k3 &w\r" + OK}}},
    {"unknown commands and bad values are errors",
     false,
     {{0, "ATJ\r", "ATJ\r" + ERROR},
      {0, "ATE2\r", "ATE2\r" + ERROR},
      {0, "ATS256=1\r", "ATS256=1\r" + ERROR},
      {0, "ATS7=256\r", "ATS7=256\r" + ERROR},
      {0, "ATI8\r", "ATI8\r" + ERROR},
      {0, "AT&Q\r", "AT&Q\r" + ERROR}}},
    {"bytes before AT are skipped, line feeds and backspaces edit nothing else",
     false,
     {{0, "~~~+++xyzAT\r", "~~~+++xyzAT\r" + OK}, {0, "\nATX\b\r", "\nATX\b\r" + OK}}},
    {"echo off, numeric results, quiet",
     false,
     {{0, "ATE0\r", "ATE0\r" + OK},
      {0, "ATV0\r", "0\r"},
      {0, "ATJ\r", "4\r"},
      {0, "ATQ1\r", ""},
      {0, "ATQ0V1E1\r", OK}}},
    {"registers are set and read, Z and &F restore them",
     false,
     {{0, "ATS7=30S7?\r", "ATS7=30S7?\r\r\n030\r\n" + OK},
      {0, "ATS12?\r", "ATS12?\r\r\n050\r\n" + OK},
      {0, "ATE0Z\r", "ATE0Z\r" + OK},
      {0, "ATS7?\r", "ATS7?\r\r\n050\r\n" + OK}}},
    {"A/ repeats the last line",
     false,
     {{0, "ATS7?\r", "ATS7?\r\r\n050\r\n" + OK}, {0, "A/", "A/\r\n050\r\n" + OK}}},
    {"identification texts end in OK, the modem's with the programs' version",
     false,
     {{0, "ATI0\r", "ATI0\r\r\n2400\r\n" + OK},
      {0, "ATI1\r", "ATI1\r\r\nRiverlink virtual modem " RIVERLINK_VERSION "\r\n" + OK}}},
    {"a line of more than 255 characters is refused whole",
     false,
     {{0, "AT" + std::string(256, 'E') + "\r", "AT" + std::string(256, 'E') + "\r" + ERROR},
      {0, "AT" + std::string(255, ' ') + "\r", "AT" + std::string(255, ' ') + "\r" + OK}}},
    {"without a call A gives NO CARRIER, O NO CARRIER, H OK",
     false,
     {{0, "ATA\r", "ATA\r" + NO_CARRIER},
      {0, "ATO\r", "ATO\r" + NO_CARRIER},
      {0, "ATH0\r", "ATH0\r" + OK}}},

    // Dialling.
    {"a dial connects; its number is host:port",
     false,
     {{0, "ATDT127.0.0.1:2500\r", "ATDT127.0.0.1:2500\r", "", "dial 127.0.0.1 2500"},
      {30, "!connected", CONNECT}}},
    {"dial numbers: digits as an address, brackets, the default port",
     false,
     {{0, "ATD192168001002\r", "ATD192168001002\r", "", "dial 192.168.1.2 2400"},
      {0, "!failed", NO_CARRIER},
      {0, "ATDP 1921680010022401\r", "ATDP 1921680010022401\r", "", "dial 192.168.1.2 2401"},
      {0, "!failed", NO_CARRIER},
      {0, "ATDT[::1]:2600\r", "ATDT[::1]:2600\r", "", "dial ::1 2600"},
      {0, "!failed", NO_CARRIER},
      {0, "ATDTpeer.example\r", "ATDTpeer.example\r", "", "dial peer.example 2400"}}},
    {"numbers that cannot be dialled give NO CARRIER at once",
     false,
     {{0, "ATDT\r", "ATDT\r" + NO_CARRIER},
      {0, "ATD:\r", "ATD:\r" + NO_CARRIER},
      {0, "ATDhost:0\r", "ATDhost:0\r" + NO_CARRIER},
      {0, "ATDhost:65536\r", "ATDhost:65536\r" + NO_CARRIER},
      {0, "ATD5551234\r", "ATD5551234\r" + NO_CARRIER},
      {0, "ATD" + std::string(250, '9') + "\r",
       "ATD" + std::string(250, '9') + "\r" + NO_CARRIER}}},
    {"a listed number dials its phonebook address",
     false,
     {{0, "ATDT555-1234\r", "ATDT555-1234\r", "", "dial 10.0.0.7 2402"}}},
    {"a key aborts the dial",
     false,
     {{0, "ATDT127.0.0.1\r", "ATDT127.0.0.1\r", "", "dial 127.0.0.1 2400"},
      {500, "x", NO_CARRIER + "x", "", "cancelDial"},
      {501, "AT\r", "AT\r" + OK}}},
    {"a command sent during a dial aborts it and is carried out",
     false,
     {{0, "ATDT127.0.0.1\r", "ATDT127.0.0.1\r", "", "dial 127.0.0.1 2400"},
      {500, "ATS0=1\r", NO_CARRIER + "ATS0=1\r" + OK, "", "cancelDial; listen 2400"}}},
    {"the game's cancel during a dial aborts it and hangs up",
     false,
     {{0, "ATDT127.0.0.1\r", "ATDT127.0.0.1\r", "", "dial 127.0.0.1 2400"},
      {500, "\r~~~+++~~~ATH0\rATS0=0\r", NO_CARRIER + "\r~~~+++~~~ATH0\r" + OK + "ATS0=0\r" + OK,
       "", "cancelDial"}}},
    {"a dial gives up after S7 seconds",
     false,
     {{0, "ATS7=5D127.0.0.1\r", "ATS7=5D127.0.0.1\r", "", "dial 127.0.0.1 2400"},
      {4999, "!tick"},
      {5000, "!tick", NO_CARRIER, "", "cancelDial"}}},
    {"numeric results of a call",
     false,
     {{0, "ATV0D127.0.0.1\r", "ATV0D127.0.0.1\r", "", "dial 127.0.0.1 2400"},
      {1, "!connected", "1\r"},
      {2, "!ended", "3\r"}}},

    // Answering.
    {"S0 listens, rings every 2 s and answers after S0 rings",
     false,
     {{0, "ATS0=2\r", "ATS0=2\r" + OK, "", "listen 2400"},
      {100, "!caller 1", RING, "", "stopListening"},
      {2099, "!tick"},
      {2100, "!tick", RING + CONNECT, "", "answer 1"},
      {2200, "hello", "", "hello"}}},
    {"A answers a ringing caller",
     false,
     {{0, "ATS0=9\r", "ATS0=9\r" + OK, "", "listen 2400"},
      {0, "!caller 3", RING, "", "stopListening"},
      {10, "ATA\r", "ATA\r" + CONNECT, "", "answer 3"}}},
    {"a caller that leaves while ringing is forgotten and the modem waits again",
     false,
     {{0, "ATS0=3\r", "ATS0=3\r" + OK, "", "listen 2400"},
      {0, "!caller 1", RING, "", "stopListening"},
      {1000, "!left 1", "", "", "listen 2400"},
      {5000, "!tick"}}},
    {"S0=0 stops listening and refuses a ringing caller",
     false,
     {{0, "ATS0=3\r", "ATS0=3\r" + OK, "", "listen 2400"},
      {0, "!caller 1", RING, "", "stopListening"},
      {10, "ATS0=0\r", "ATS0=0\r" + OK, "", "refuse 1"}}},
    {"a port that cannot be had gives ERROR",
     false,
     {{0, "!portTaken"},
      {0, "ATS0=1\r", "ATS0=1\r" + ERROR, "", "listen 2400"},
      {0, "ATS0?\r", "ATS0?\r\r\n000\r\n" + OK}}},
    {"a second caller while a call is up is refused and never heard of",
     true,
     {{100, "!caller 7", "", "", "refuse 7"}}},
    {"an answered caller that hangs up before the port says a word leaves the modem waiting",
     false,
     {{0, "ATS0=1\r", "ATS0=1\r" + OK, "", "listen 2400"},
      {0, "!caller 1", RING + CONNECT, "", "stopListening; answer 1"},
      {5, "!ended", NO_CARRIER, "", "listen 2400"},
      {10, "!caller 2", RING + CONNECT, "", "stopListening; answer 2"}}},
    {"once the port has spoken into the answered call, its end is the end of waiting",
     false,
     {{0, "ATS0=1\r", "ATS0=1\r" + OK, "", "listen 2400"},
      {0, "!caller 1", RING + CONNECT, "", "stopListening; answer 1"},
      {5, "\r", "", "\r"},
      {9, "!ended", NO_CARRIER},
      {10, "!caller 2", "", "", "refuse 2"}}},
    {"a second caller while the first rings is refused",
     false,
     {{0, "ATS0=2\r", "ATS0=2\r" + OK, "", "listen 2400"},
      {0, "!caller 1", RING, "", "stopListening"},
      {1, "!caller 2", "", "", "refuse 2"}}},

    // Data state and the escape.
    {"data passes unchanged, a +++ inside it too",
     true,
     {{2000, std::string("a+++b\xff\0~c", 9), "", std::string("a+++b\xff\0~c", 9)}}},
    {"the guarded escape: silence, +++, silence gives OK with the call held, O resumes",
     true,
     {{2000, "+++", "", ""},
      {2999, "!tick"},
      {3000, "!tick", OK},
      {3100, "ATO\r", "ATO\r" + CONNECT},
      {3200, "more", "", "more"}}},
    {"the guarded escape and H end the call",
     true,
     {{2000, "+++"}, {3000, "!tick", OK}, {3100, "ATH\r", "ATH\r" + OK, "", "hangUp"}}},
    {"+++ with data before the silence after it is data",
     true,
     {{2000, "+++"}, {2500, "x", "", "+++x"}}},
    {"+++ right after other data is data at once",
     true,
     {{2000, "a", "", "a"}, {2100, "+++", "", "+++"}}},
    {"four escape characters are data", true, {{2000, "++++", "", "++++"}, {4000, "!tick"}}},
    {"++ then a short silence then data", true, {{2000, "++"}, {2500, "y", "", "++y"}}},
    {"++ then a long silence is sent on", true, {{2000, "++"}, {3000, "!tick", "", "++"}}},
    {"the game's hang-up without pauses: ~ counts as silence",
     true,
     {{1, "\r~~~+++~~~ATH0\rATS0=0\r", OK + "~~ATH0\r" + OK + "ATS0=0\r" + OK, "\r", "hangUp"}}},
    {"~~~ held back and sent on with the next byte", true, {{1, "~~~"}, {2, "x", "", "~~~x"}}},
    {"~~~ alone is sent on after the guard time",
     true,
     {{1, "~~~"}, {1000, "!tick"}, {1001, "!tick", "", "~~~"}}},
    {"~ then + then other data", true, {{1, "~+x", "", "~+x"}}},
    {"~+++ then silence escapes", true, {{1, "~+++"}, {1001, "!tick", OK}}},
    {"silence, +++~ escapes at once", true, {{2000, "+++~", OK}}},
    {"a shorter guard time in S12",
     false,
     {{0, "ATS12=10D127.0.0.1\r", "ATS12=10D127.0.0.1\r", "", "dial 127.0.0.1 2400"},
      {0, "!connected", CONNECT},
      {200, "+++"},
      {400, "!tick", OK}}},
    {"the far side hanging up drops the carrier with NO CARRIER",
     true,
     {{100, "!ended", NO_CARRIER}, {200, "data", "data", ""}}},
    {"the far side hanging up while the call is held",
     true,
     {{2000, "+++"},
      {3000, "!tick", OK},
      {3500, "!ended", NO_CARRIER},
      {3600, "ATO\r", "ATO\r" + NO_CARRIER}}},
    {"dialling while a call is held is an error",
     true,
     {{2000, "+++"}, {3000, "!tick", OK}, {3100, "ATD127.0.0.1\r", "ATD127.0.0.1\r" + ERROR}}},
};

TEST(HayesInterpreterTest, Scenarios) {
  for (const auto& scenario : kScenarios) {
    SCOPED_TRACE(scenario.name);
    // Network and modem are made anew for each scenario, so no register, call or recorded request
    // leaks into the next one.
    RecordingNetwork network;
    ModemConfig config;
    config.answerPort = 2400;
    config.phonebook = [](std::string_view number) -> std::optional<std::string> {
      if (number == "555-1234") return "10.0.0.7:2402";
      return std::nullopt;
    };
    HayesInterpreter modem(network, config);
    // Brings the modem into a call through the same inputs a real dial would give. The assertion
    // ends the whole test, not just this scenario, since every step after it would fail for the
    // same reason.
    if (scenario.inCall) {
      modem.portBytes("ATD127.0.0.1\r", Millis(0));
      modem.transportEvent({TransportEvent::Kind::dialConnected}, Millis(0));
      ASSERT_TRUE(modem.dataState());
      // Drops the echo of the dial and its CONNECT, and the next line the dial request; otherwise
      // they would be counted as outputs of the first step.
      modem.takePortOutput();
      network.requests.clear();
    }
    for (const auto& step : scenario.steps) {
      SCOPED_TRACE("at " + std::to_string(step.at) + ": " + step.input);
      // Changes the network, not the modem, so it is carried out here and has no outputs to check.
      if (step.input == "!portTaken") {
        network.portTaken = true;
        continue;
      }
      run(modem, step);
      // Taking the output also empties it, and std::exchange does the same for the two strings
      // below, so each step is compared with its own outputs alone. A mismatch does not stop the
      // loop, and the later steps still report theirs.
      EXPECT_EQ(modem.takePortOutput(), step.port);
      EXPECT_EQ(std::exchange(network.sent, {}), step.sent);
      EXPECT_EQ(std::exchange(network.requests, {}), step.requests);
    }
  }
}

// Follows one call from the dial to ATH and checks after each input what the modem says of its
// carrier and its next timer. A deadline is an absolute time, and there is none while nothing is
// waiting to run out.
TEST(HayesInterpreterTest, TheCarrierIsTheConnectedCallAndTheDeadlineTheNextTimer) {
  RecordingNetwork network;
  HayesInterpreter modem(network, {});
  EXPECT_EQ(modem.nextDeadline(), std::nullopt);
  modem.portBytes("ATD127.0.0.1\r", Millis(0));
  EXPECT_FALSE(modem.carrier());
  // The dial began at 0 and S7 is 50 seconds by default, which gives 50'000 ms.
  EXPECT_EQ(modem.nextDeadline(), Millis(50'000));  // S7
  modem.transportEvent({TransportEvent::Kind::dialConnected}, Millis(10));
  EXPECT_TRUE(modem.carrier());
  EXPECT_EQ(modem.nextDeadline(), std::nullopt);  // nothing held: no timer while idle
  // This "~" may be the start of an escape, so it is held back, and the guard time sets a
  // deadline: 20 + 1000 = 1020.
  modem.portBytes("~", Millis(20));
  EXPECT_EQ(modem.nextDeadline(), Millis(1020));
  // Together with the "~" still held this makes "~+++~", silence on both sides of the escape, so
  // the modem is in command state at once without any tick.
  modem.portBytes("+++~", Millis(30));
  EXPECT_TRUE(modem.carrier());  // held in command state
  EXPECT_FALSE(modem.dataState());
  modem.portBytes("ATH\r", Millis(40));
  EXPECT_FALSE(modem.carrier());
}

}  // namespace
}  // namespace riverlink

namespace riverlink {
namespace {

// The rows come from the configuration's statusReport, each framed by line ends of its own, before
// the final OK. Without that function ATI8 is an error, as the scenarios above expect.
TEST(HayesInterpreterTest, AtI8TellsTheModemsStatusRows) {
  hayes::ModemConfig config;
  config.statusReport = [] {
    return std::vector<std::string>{"Give your friend 203.0.113.7:2400", "or a browser"};
  };
  testing::QuietNetwork network;
  hayes::HayesInterpreter modem(network, config);
  modem.portBytes("ATI8\r", hayes::Millis(0));
  EXPECT_EQ(modem.takePortOutput(),
            "ATI8\r\r\nGive your friend 203.0.113.7:2400\r\n\r\nor a browser\r\n\r\nOK\r\n");
}

}  // namespace
}  // namespace riverlink

namespace riverlink {
namespace {

using hayes::CallCode;
using hayes::DialFailure;

// Each wait asks for a code of its own, kept while the wait goes on; a dial greets with the
// number's code, or with none when S60 is 1, and not at all when it is 0; the far side's reply
// gives the result.
TEST(HayesInterpreterTest, CallCodesForWaitsAndDials) {
  RecordingNetwork network;
  // Codes are handed out in sequence, so the value the network holds also tells how many were
  // drawn before it. The counter is declared before the modem because makeCallCode refers to it.
  std::uint32_t next = 100;
  ModemConfig config;
  config.makeCallCode = [&] { return CallCode(next++); };
  HayesInterpreter modem(network, config);
  // Types a command and returns all port output since it was last taken, including that of events
  // in between. Calls that ignore the result use it to clear the output for the next check.
  auto at = [&](int ms, std::string_view command) {
    modem.portBytes(command, Millis(ms));
    return modem.takePortOutput();
  };
  at(0, "ATE0\r");
  at(0, "ATS0=2\r");  // a ring first: the caller may leave before the answer
  EXPECT_EQ(network.code, CallCode(100));
  modem.transportEvent({TransportEvent::Kind::callerArrived, 1}, Millis(10));
  // Cleared so that the check below proves the code was given to the network again when the caller
  // left, and is not merely left over from the first listen.
  network.code.reset();
  modem.transportEvent({TransportEvent::Kind::callerLeft, 1}, Millis(20));
  EXPECT_EQ(network.code, CallCode(100)) << "the same wait goes on with its code";
  // Ending the wait and starting another draws a new code, 101, unlike the caller who left, after
  // whom the wait kept 100.
  at(30, "ATS0=0\r");
  at(30, "ATS0=1\r");
  EXPECT_EQ(network.code, CallCode(101));
  // Every wait has a fresh code: also the one after a call that ended before this side said a
  // word, and a wait whose code guessers spent goes on with a fresh one at once.
  modem.transportEvent({TransportEvent::Kind::callerArrived, 2}, Millis(31));  // the first ring
  modem.transportEvent({TransportEvent::Kind::callCodeSpent}, Millis(31));
  EXPECT_EQ(network.code, CallCode(101)) << "a code given to the network in a call";
  // The port has sent nothing into the call, so the modem waits again, with a fresh code. It is
  // 103, not 102: one more was drawn on the way, but the network is not left with it.
  modem.transportEvent({TransportEvent::Kind::callEnded}, Millis(32));
  EXPECT_EQ(network.code, CallCode(103)) << "the wait after a call that ended before a byte";
  // Emptied so that the check below would catch a stopListening or a new listen caused by the
  // spent code.
  network.requests.clear();
  modem.transportEvent({TransportEvent::Kind::callCodeSpent}, Millis(33));
  EXPECT_EQ(network.code, CallCode(104)) << "a spent code";
  EXPECT_EQ(network.requests, "") << "the wait goes on as it was";
  EXPECT_EQ(modem.takePortOutput(), "\r\nRING\r\n\r\nCONNECT 2400\r\n\r\nNO CARRIER\r\n");
  EXPECT_EQ(at(40, "ATS60?\r"), "\r\n001\r\n\r\nOK\r\n");
  // The commands of a line run from left to right: the wait ends, S60 turns the codes off, and a
  // new wait starts under that setting. The network still held 104, so std::nullopt must have been
  // given to it anew.
  at(40, "ATS0=0S60=0S0=1\r");
  EXPECT_EQ(network.code, std::nullopt);
  at(50, "ATS0=0\r");

  struct Dial {
    std::string_view command;
    // std::nullopt means the dial does not greet at all, "" that it greets without a code, and a
    // text is the code in its normal form, so the typed k7p4qx arrives as K7P4QX.
    std::optional<std::string> greeting;
    DialFailure failure;
    std::string_view result;
  };
  // The order matters, because S60 is still 0 for the first two rows. The first shows that a code
  // in the number is sent even then, the second that without one there is no greeting. ATZ in the
  // third puts S60 back to 1 for the rest.
  const Dial dials[] = {
      {"ATD10.0.0.7:2400/k7p4qx\r", "K7P4QX", DialFailure::busy, "\r\nBUSY\r\n"},
      {"ATD10.0.0.7\r", std::nullopt, DialFailure::refused, "\r\nNO CARRIER\r\n"},
      {"ATZ\r", "", DialFailure::wrongCode, "\r\nNO ANSWER\r\n"},  // S60 back to 1
      {"ATD10.0.0.7\r", "", DialFailure::silent, "\r\nNO ANSWER\r\n"},
  };
  // Starts after the last time used above and moves on by 100 for each row, so the clock never
  // runs backwards. Each failure comes 1 ms after its dial, long before S7 could end it.
  int ms = 100;
  for (const auto& dial : dials) {
    SCOPED_TRACE(std::string(dial.command));
    // This row stands for three commands: the reset, echo off again, and then the dial whose
    // greeting and result are checked.
    if (dial.command == "ATZ\r") {
      at(ms, "ATZ\r");
      at(ms, "ATE0\r");
      at(ms, "ATD10.0.0.7\r");
    } else {
      at(ms, dial.command);
    }
    EXPECT_EQ(network.greeting, dial.greeting);
    modem.transportEvent({TransportEvent::Kind::dialFailed, 0, dial.failure}, Millis(ms + 1));
    EXPECT_EQ(modem.takePortOutput(), dial.result);
    ms += 100;
  }

  ModemConfig off;
  off.callCode = false;
  // A second modem on the same network, whose callCode setting makes S60 start at 0 instead of 1.
  // Echo is on again here, so the command comes first in the output.
  HayesInterpreter without(network, off);
  without.portBytes("ATS60?\r", Millis(0));
  EXPECT_EQ(without.takePortOutput(), "ATS60?\r\r\n000\r\n\r\nOK\r\n");
}

}  // namespace
}  // namespace riverlink
