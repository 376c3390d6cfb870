// The answer port opened on the home router while the modem waits for a call: UPnP and NAT-PMP
// asked side by side, each on a thread of its own, the first mapping kept and renewed, removed
// as soon as nobody waits any more. Its lease is short, so a program that is killed leaves only
// a mapping that runs out by itself. Nothing here makes its caller wait for a router. The same
// opens the router's IPv6 firewall for this computer's global IPv6 address.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "line/virtual_modem/router/router_mapper.h"

namespace riverlink::line::virtual_modem::router {

struct MappingStatus {
  enum class State {
    off,       // not waiting for a call
    disabled,  // waiting, and told to leave the router alone
    asking,    // waiting, and no router has answered yet
    mapped,    // the port is open on the router
    noRouter,  // no router opened the port
  };
  State state = State::off;
  int localPort = 0;
  // The IPv4 addresses of this computer; for the firewall, its IPv6 address to call.
  std::vector<std::string> localAddresses;
  bool routerRefused = false;  // noRouter: one answered but would not open the port
  std::string method;          // mapped: "UPnP" or "NAT-PMP"
  std::optional<Ipv4> outsideAddress;
  int outsidePort = 0;
  friend bool operator==(const MappingStatus&, const MappingStatus&) = default;
};

class PortMapping {
 public:
  enum class Kind {
    natPort,      // the router's IPv4 NAT maps a port of its outside address to this computer
    ipv6Pinhole,  // the router's IPv6 firewall lets calls in to this computer's own address
  };
  struct Settings {
    Kind kind = Kind::natPort;
    bool enabled = true;
    std::chrono::seconds lease{300};
    // Called from any thread when the status changed.
    std::function<void()> changed;
    // What the user's terminal is told: the mapping made and removed.
    std::function<void(const std::string&)> log;
    // The protocols to ask; empty: UPnP and NAT-PMP for the NAT, UPnP for the firewall.
    std::vector<std::unique_ptr<RouterMapper>> mappers;
    std::chrono::seconds retry{30};  // how soon a router that did not answer is asked again
  };

  explicit PortMapping(Settings settings);
  ~PortMapping();  // removes any mapping, waiting at most for the calls under way to end
  PortMapping(const PortMapping&) = delete;
  PortMapping& operator=(const PortMapping&) = delete;

  // Starts asking for `port` (this computer's TCP port) to be opened; returns at once.
  void open(int port);
  // The port is to be closed again; returns at once.
  void close();
  MappingStatus status() const;

 private:
  using Clock = std::chrono::steady_clock;
  enum class Phase { idle, asking, standby, mapped, none, refused };
  struct Agent {
    std::unique_ptr<RouterMapper> mapper;
    Phase phase = Phase::idle;
    bool answeredOnce = false;  // asked at least once in this wait
    std::optional<RouterMapping> held;
    int heldPort = 0;
    Clock::time_point renewAt, retryAt;
    std::thread thread;
  };

  void startAgents();  // with the lock held
  void run(std::size_t index);
  std::chrono::milliseconds renewalDelay(const RouterMapping& mapping) const;
  void removeHeld(std::unique_lock<std::mutex>& lock, Agent& agent, std::size_t index);
  void tellChanged(std::unique_lock<std::mutex>& lock);
  void log(const std::string& message) const;
  std::string insideAddress() const;  // with the lock held
  void logOpened(const Agent& agent, int port, const RouterMapping& mapping) const;
  void logNotOpened(int port, bool refused);

  Settings settings_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool agentsStarted_ = false;
  int wantedPort_ = 0;
  unsigned generation_ = 0;
  std::optional<std::size_t> holder_;  // the agent whose mapping is the one in use
  bool toldNotOpened_ = false;         // the log said that this wait's port was not opened
  std::vector<std::string> localAddresses_;
  std::vector<Agent> agents_;
};

}  // namespace riverlink::line::virtual_modem::router
