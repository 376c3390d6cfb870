// How long a move waits after the network comes back, for outages of a user's 5, 10, 20, 25
// and 40 seconds and 3 minutes: two built-in modems in a sealed call on loopback through a
// relay that swallows everything for the outage (its dials too), each side sending a move's
// bytes as the outage begins. An outage shorter than the silence limit is never told to the
// game, and the move arrives by itself; a longer one is a drop, and the time is until the call
// is back on both sides (the games then level their boards).
//
// The call times are divided by the divisor given (default 4, as the tests run them), and so
// are the outages; the delays are shown as measured and multiplied back to a user's times.
// The timers that decide the delay (the pace of the dials into a dead network) scale with
// the divisor; loopback's own latency does not, so the figure multiplied back is an upper bound.
//
//   build/bin/outage_bench [divisor [outage seconds...]]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "line/call_relay.h"
#include "line/modem_line.h"
#include "line/modem_test_support.h"

namespace {

using namespace riverlink;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::unique_ptr<line::ModemLine> modemOn(int answerPort, const hayes::CallTimes& times) {
  return std::make_unique<line::ModemLine>(
      line::ModemSettings{.answerPort = answerPort, .portMapping = false, .times = times});
}

double millisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void measure(std::chrono::seconds outage, int divisor) {
  const hayes::CallTimes times = hayes::CallTimes{}.dividedBy(divisor);
  const int port = testing::freeTcpPort();
  testing::SerialSide answerer{modemOn(port, times)};
  testing::SerialSide caller{modemOn(testing::freeTcpPort(), times)};
  testing::CallRelay relay{port};
  answerer.send("ATS0=1\r");
  if (!answerer.waitFor("OK\r\n")) return std::puts("no wait"), void();
  const std::string code = testing::callCodeOf(answerer);
  caller.send("ATDT127.0.0.1:" + std::to_string(relay.port) + "/" + code + "\r");
  if (!caller.waitFor("CONNECT 2400\r\n")) return std::puts("no call"), void();
  caller.send("\r");
  answerer.waitFor("CONNECT 2400\r\n\r");
  answerer.take();
  caller.take();

  relay.freeze(true);
  caller.send("move from the caller");
  answerer.send("move from the waiting side");
  std::this_thread::sleep_for(outage / divisor);
  // A move that crossed before the network came back would make the figure meaningless.
  if (answerer.take().find("move") != std::string::npos ||
      caller.take().find("move") != std::string::npos) {
    return std::printf("%8llds  a move crossed during the outage\n",
                       static_cast<long long>(outage.count())),
           void();
  }
  relay.cut();
  relay.freeze(false);
  const auto restored = Clock::now();
  double toAnswerer = -1, toCaller = -1;
  const bool told = caller.calls().callReturns() > 0 || !caller.line().carrierDetect() ||
                    !answerer.line().carrierDetect();
  // Each side waited on by a thread of its own, so neither arrival is seen late.
  std::thread waiting([&] {
    if (told ? answerer.waitUntil([&] { return answerer.calls().callReturns() > 0; })
             : answerer.waitFor("move from the caller")) {
      toAnswerer = millisSince(restored);
    }
  });
  if (told ? caller.waitUntil([&] { return caller.calls().callReturns() > 0; })
           : caller.waitFor("move from the waiting side")) {
    toCaller = millisSince(restored);
  }
  waiting.join();
  std::printf("%8llds  %-24s  %9.0f  %9.0f  %11.0f  %11.0f\n",
              static_cast<long long>(outage.count()),
              told ? "drop told, call back" : "silent, move arrived", toAnswerer, toCaller,
              toAnswerer * divisor, toCaller * divisor);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int divisor = argc > 1 ? std::atoi(argv[1]) : 4;
  if (divisor < 1) return 2;
  std::printf("call times divided by %d; delays after the network's return in ms\n", divisor);
  std::printf("  outage  %-24s  %9s  %9s  %11s  %11s\n", "what happened", "to wait", "to call",
              "to wait x", "to call x");
  for (int i = 2; i < argc; ++i) measure(std::chrono::seconds(std::atoi(argv[i])), divisor);
  if (argc > 2) return 0;
  for (auto outage : {5s, 10s, 20s, 25s, 40s, std::chrono::seconds(180)}) measure(outage, divisor);
}
