// The router's port mapping: the two protocols asked side by side, each on a thread of its own,
// against fake routers (a real one in tests/router).
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "line/virtual_modem/router/port_mapping.h"
#include "support/process_stat.h"

namespace riverlink {
namespace {

using namespace line::virtual_modem;
using namespace std::chrono_literals;

// A router that answers as told, counting what it was asked. The test waits on `changed` for
// what the mapping's threads do, never on the clock.
struct FakeRouter {
  std::mutex mutex;
  std::condition_variable changed;  // notified whenever the router is asked or answers
  bool answers = true;
  bool taken = false;  // the wanted port belongs to another machine: the next one is offered
  std::chrono::seconds grant{0};  // the lease granted, when shorter than the one asked
  bool holdDiscovery = false;     // discover() answers only once release() is called
  int asked = 0;                  // discover() called, answered or not yet
  int discovers = 0, maps = 0, removes = 0;
  std::vector<std::chrono::steady_clock::time_point> mapTimes;
  std::optional<int> mappedPort;
  std::string mappedFor;  // the inside address given

  void release() {
    {
      std::lock_guard lock(mutex);
      holdDiscovery = false;
    }
    changed.notify_all();
  }
  // Waits until `done(*this)` holds; false if it still does not after a generous time.
  template <typename Done>
  bool waitUntil(Done done) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 20s, [&] { return done(*this); });
  }
};

class FakeMapper : public router::RouterMapper {
 public:
  FakeMapper(FakeRouter& router, std::string name) : router_(router), name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  bool discover() override {
    std::unique_lock lock(router_.mutex);
    ++router_.asked;
    router_.changed.notify_all();
    router_.changed.wait(lock, [&] { return !router_.holdDiscovery; });
    ++router_.discovers;
    router_.changed.notify_all();
    return router_.answers;
  }
  std::optional<router::RouterMapping> map(int, int wanted, std::chrono::seconds lease,
                                           const std::string& inside) override {
    std::lock_guard lock(router_.mutex);
    ++router_.maps;
    router_.mapTimes.push_back(std::chrono::steady_clock::now());
    int port = router_.taken && wanted == 2400 ? 2401 : wanted;
    router_.mappedPort = port;
    router_.mappedFor = inside;
    router_.changed.notify_all();
    return router::RouterMapping{port,
                                 router::parseRouterAddress("203.0.113.9"),
                                 router_.grant.count() ? router_.grant : lease,
                                 {}};
  }
  void remove(int, const router::RouterMapping&) override {
    std::lock_guard lock(router_.mutex);
    ++router_.removes;
    router_.mappedPort.reset();
    router_.changed.notify_all();
  }

 private:
  FakeRouter& router_;
  std::string name_;
};

router::PortMapping::Settings fakeSettings(FakeRouter& first, FakeRouter& second) {
  router::PortMapping::Settings settings;
  settings.mappers.push_back(std::make_unique<FakeMapper>(first, "UPnP"));
  settings.mappers.push_back(std::make_unique<FakeMapper>(second, "NAT-PMP"));
  settings.retry = 3600s;
  return settings;
}

// Polls the status until `done` holds, for at most a generous time.
template <typename Done>
router::MappingStatus statusWhen(router::PortMapping& mapping, Done done) {
  auto deadline = std::chrono::steady_clock::now() + 20s;
  router::MappingStatus status = mapping.status();
  while (!done(status) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
    status = mapping.status();
  }
  return status;
}

TEST(PortMappingTest, TheFirstProtocolToAnswerMapsAndTheMappingGoesWithTheWait) {
  FakeRouter slow, quick;
  // Both are asked before either answers; then the quick one answers, and the slow one after the
  // port is mapped.
  slow.holdDiscovery = quick.holdDiscovery = true;
  std::atomic<int> changes{0};
  {
    auto settings = fakeSettings(slow, quick);
    settings.changed = [&] { ++changes; };
    router::PortMapping mapping(std::move(settings));
    struct Released {  // however the test ends, no thread of the mapping stays held
      FakeRouter &a, &b;
      ~Released() {
        a.release();
        b.release();
      }
    } released{slow, quick};
    EXPECT_EQ(mapping.status().state, router::MappingStatus::State::off);
    EXPECT_EQ(testing::threadsNamed(::getpid(), "port mapping"), 0) << "threads before a wait";
    mapping.open(2400);
    ASSERT_TRUE(slow.waitUntil([](auto& r) { return r.asked == 1; })) << "UPnP was never asked";
    ASSERT_TRUE(quick.waitUntil([](auto& r) { return r.asked == 1; })) << "NAT-PMP never asked";
    EXPECT_EQ(testing::threadsNamed(::getpid(), "port mapping"), 2) << "one for each protocol";
    quick.release();
    auto status = statusWhen(
        mapping, [](auto& s) { return s.state == router::MappingStatus::State::mapped; });
    ASSERT_EQ(status.state, router::MappingStatus::State::mapped);
    EXPECT_EQ(status.method, "NAT-PMP");
    EXPECT_EQ(status.outsidePort, 2400);
    slow.release();
    ASSERT_TRUE(slow.waitUntil([](auto& r) { return r.discovers == 1; }))
        << "the slow router never answered";
    EXPECT_GT(changes.load(), 0);
    mapping.close();
    EXPECT_EQ(mapping.status().state, router::MappingStatus::State::off);
    EXPECT_TRUE(quick.waitUntil([](auto& r) { return r.removes == 1; }))
        << "the mapping was not removed after the wait";
  }  // every thread of the mapping has ended: what the routers were asked is all they will be
  EXPECT_EQ(slow.maps, 0) << "the slow router answered too, and should only have stood by";
  EXPECT_EQ(slow.removes, 0);
  EXPECT_FALSE(quick.mappedPort);
  EXPECT_EQ(quick.removes, 1);
}

TEST(PortMappingTest, TheLeaseIsRenewedWhileTheWaitLasts) {
  FakeRouter upnp, natpmp;
  upnp.answers = false;
  auto settings = fakeSettings(upnp, natpmp);
  settings.lease = 1s;  // renewed every half second
  router::PortMapping mapping(std::move(settings));
  mapping.open(2400);
  EXPECT_TRUE(natpmp.waitUntil([](auto& r) { return r.maps >= 3; }))
      << "the mapping was not renewed twice";
  EXPECT_EQ(mapping.status().state, router::MappingStatus::State::mapped);
  std::lock_guard lock(natpmp.mutex);
  EXPECT_EQ(natpmp.mappedPort, 2400);
}

TEST(PortMappingTest, AShorterLeaseGrantedIsRenewedInTime) {
  FakeRouter upnp, natpmp;
  upnp.answers = false;
  natpmp.grant = 1s;
  auto settings = fakeSettings(upnp, natpmp);
  settings.lease = 4s;  // asked for 4 s, granted 1 s: renewed before the second is out
  router::PortMapping mapping(std::move(settings));
  mapping.open(2400);
  statusWhen(mapping, [&](auto&) {
    std::lock_guard lock(natpmp.mutex);
    return natpmp.maps >= 2;
  });
  std::lock_guard lock(natpmp.mutex);
  ASSERT_GE(natpmp.mapTimes.size(), 2u);
  EXPECT_LT(natpmp.mapTimes[1] - natpmp.mapTimes[0], 1s);
}

TEST(PortMappingTest, ThePortTheRouterOffersIsThePortShown) {
  FakeRouter upnp, natpmp;
  upnp.answers = false;
  natpmp.taken = true;
  router::PortMapping mapping(fakeSettings(upnp, natpmp));
  mapping.open(2400);
  auto status =
      statusWhen(mapping, [](auto& s) { return s.state == router::MappingStatus::State::mapped; });
  EXPECT_EQ(status.outsidePort, 2401);
}

TEST(PortMappingTest, NoRouterLeavesTheLocalAddressesAndTheEndRemovesWhatIsHeld) {
  FakeRouter upnp, natpmp;
  upnp.answers = natpmp.answers = false;
  {
    router::PortMapping mapping(fakeSettings(upnp, natpmp));
    mapping.open(2400);
    auto status = statusWhen(
        mapping, [](auto& s) { return s.state == router::MappingStatus::State::noRouter; });
    EXPECT_EQ(status.state, router::MappingStatus::State::noRouter);
    EXPECT_EQ(status.localPort, 2400);
  }
  FakeRouter answering, silent;
  silent.answers = false;
  {
    router::PortMapping mapping(fakeSettings(answering, silent));
    mapping.open(2400);
    statusWhen(mapping, [](auto& s) { return s.state == router::MappingStatus::State::mapped; });
  }  // the end of the program
  std::lock_guard lock(answering.mutex);
  EXPECT_FALSE(answering.mappedPort);
}

TEST(PortMappingTest, SwitchedOffItNeverAsks) {
  FakeRouter upnp, natpmp;
  auto settings = fakeSettings(upnp, natpmp);
  settings.enabled = false;
  {
    router::PortMapping mapping(std::move(settings));
    mapping.open(2400);
    EXPECT_EQ(mapping.status().state, router::MappingStatus::State::disabled);
    EXPECT_EQ(testing::threadsNamed(::getpid(), "port mapping"), 0);
  }  // its threads, had it any, have ended
  EXPECT_EQ(upnp.discovers + natpmp.discovers + upnp.maps + natpmp.maps, 0);
}

}  // namespace
}  // namespace riverlink
