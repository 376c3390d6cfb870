// A move's five bytes from the web page's WebSocket to the waiting desktop modem's serial side
// on loopback, against the 20.8 ms the five bytes take on a 2400 bit/s line: the page's half of
// a drop's way to the other grid. The client is a plain socket sending masked frames, as a
// browser does; the modem is the whole built-in modem behind its serial line.
//
//   build/bin/websocket_call_bench [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "line/modem_line.h"
#include "line/modem_test_support.h"
#include "line/virtual_modem/web/websocket_frames.h"
#include "ratio_reporter.h"

namespace riverlink {
namespace {

struct PageCall {
  int port = testing::freeTcpPort();
  // A wait without a call code, so that this plain client may call: the WebSocket's framing
  // alone. The page's sealed call, records and all, is timed in the page itself
  // (bench/measure_web_page.sh: a drop in the page to its move bytes at the listener).
  testing::SerialSide desktop{std::make_unique<line::ModemLine>(
      line::ModemSettings{.answerPort = port, .portMapping = false, .callCode = false})};
  int page = -1;

  PageCall() {
    desktop.send("ATE0S0=1\r");
    desktop.waitFor("OK\r\n");
    page = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(page, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // as browsers do
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(page, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("cannot call the modem");
    }
    std::string request =
        testing::upgradeRequest(port) + testing::clientFrame(testing::kBinary, "\r");
    ::send(page, request.data(), request.size(), 0);
    if (!desktop.waitFor("CONNECT 2400\r\n\r")) throw std::runtime_error("no answer");
    desktop.take();
  }
  ~PageCall() { ::close(page); }
};

void pageToDesktop(benchmark::State& state) {
  PageCall call;
  const std::string frame = testing::clientFrame(testing::kBinary, std::string{'\xff', 1, 1, 2, 1});
  for (auto _ : state) {
    ::send(call.page, frame.data(), frame.size(), 0);
    call.desktop.waitUntil([&] { return call.desktop.received().size() >= 5; });
    call.desktop.take();
  }
}
BENCHMARK(pageToDesktop)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace riverlink

int main(int argc, char** argv) {
  return riverlink::bench::runAgainstTheWire(
      argc, argv, 4, "from the page's WebSocket to the desktop's serial side");
}
