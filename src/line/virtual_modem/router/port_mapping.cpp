#include "line/virtual_modem/router/port_mapping.h"

#include <pthread.h>

#include <algorithm>
#include <system_error>

#include "line/virtual_modem/call/invitation.h"
#include "line/virtual_modem/router/local_addresses.h"
#include "line/virtual_modem/router/natpmp_mapper.h"
#include "line/virtual_modem/router/upnp_mapper.h"
#include "line/virtual_modem/router/upnp_pinhole.h"

namespace riverlink::line::virtual_modem::router {

namespace {

// However short a lease a router grants, it is not asked again more often than this.
constexpr std::chrono::milliseconds kShortestRenewal{250};

}  // namespace

PortMapping::PortMapping(Settings settings) : settings_(std::move(settings)) {
  if (!settings_.enabled) return;
  if (settings_.mappers.empty() && settings_.kind == Kind::ipv6Pinhole) {
    settings_.mappers.push_back(makeUpnpPinholeMapper());
  } else if (settings_.mappers.empty()) {
    settings_.mappers.push_back(makeUpnpMapper());
    settings_.mappers.push_back(makeNatpmpMapper());
  }
  agents_.resize(settings_.mappers.size());
  for (std::size_t i = 0; i < agents_.size(); ++i) {
    agents_[i].mapper = std::move(settings_.mappers[i]);
  }
}

// Each protocol's thread starts with the first wait that asks the router, so a modem that never
// waits runs none.
void PortMapping::startAgents() {
  if (agentsStarted_) return;
  agentsStarted_ = true;
  for (std::size_t i = 0; i < agents_.size(); ++i) {
    try {
      agents_[i].thread = std::thread([this, i] { run(i); });
      ::pthread_setname_np(agents_[i].thread.native_handle(), "port mapping");
    } catch (const std::system_error& failure) {
      agents_[i].phase = Phase::none;  // this protocol never asks: the others still may
      agents_[i].answeredOnce = true;
      log(std::string("cannot ask the router: ") + failure.what());
    }
  }
}

PortMapping::~PortMapping() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (auto& agent : agents_) {
    if (agent.thread.joinable()) agent.thread.join();
  }
}

void PortMapping::open(int port) {
  std::vector<std::string> addresses;
  if (settings_.kind == Kind::natPort) {
    addresses = localAddresses();
  } else if (auto global = callableIpv6Address()) {
    addresses.push_back(formatIpv6(global->bytes));
  } else {
    return close();  // no address the firewall could be opened for
  }
  {
    std::lock_guard lock(mutex_);
    if (wantedPort_ == port && localAddresses_ == addresses) return;
    wantedPort_ = port;
    ++generation_;
    toldNotOpened_ = false;
    localAddresses_ = std::move(addresses);
    for (auto& agent : agents_) {
      agent.answeredOnce = agentsStarted_ && !agent.thread.joinable();  // one that never runs
      agent.retryAt = {};
    }
    startAgents();
  }
  wake_.notify_all();
  if (settings_.changed) settings_.changed();
}

void PortMapping::close() {
  {
    std::lock_guard lock(mutex_);
    if (wantedPort_ == 0) return;
    wantedPort_ = 0;
    ++generation_;
  }
  wake_.notify_all();
  if (settings_.changed) settings_.changed();
}

MappingStatus PortMapping::status() const {
  std::lock_guard lock(mutex_);
  MappingStatus status;
  if (wantedPort_ == 0) return status;
  status.localPort = wantedPort_;
  status.localAddresses = localAddresses_;
  if (!settings_.enabled) {
    status.state = MappingStatus::State::disabled;
    return status;
  }
  if (holder_ && agents_[*holder_].held && agents_[*holder_].heldPort == wantedPort_) {
    const Agent& agent = agents_[*holder_];
    status.state = MappingStatus::State::mapped;
    status.method = agent.mapper->name();
    status.outsideAddress = agent.held->outsideAddress;
    status.outsidePort = agent.held->outsidePort;
    return status;
  }
  status.state = MappingStatus::State::noRouter;
  for (const auto& agent : agents_) {
    if (!agent.answeredOnce) status.state = MappingStatus::State::asking;
    if (agent.phase == Phase::refused) status.routerRefused = true;
  }
  return status;
}

void PortMapping::log(const std::string& message) const {
  if (settings_.log) settings_.log(message);
}

std::string PortMapping::insideAddress() const {
  return localAddresses_.empty() ? std::string() : localAddresses_.front();
}

void PortMapping::logOpened(const Agent& agent, int port, const RouterMapping& mapping) const {
  const std::string how = " (" + std::string(agent.mapper->name()) + ")";
  if (settings_.kind == Kind::ipv6Pinhole) {
    log("IPv6: the router's firewall lets calls in to " +
        call::dialAddressText(localAddresses_.front(), port, std::nullopt) + how);
    return;
  }
  std::string where = mapping.outsideAddress ? formatAddress(*mapping.outsideAddress)
                                             : std::string("the router's outside address");
  log("port " + std::to_string(port) + " opened on the router" + how + ": " + where + ":" +
      std::to_string(mapping.outsidePort));
}

// Once a wait, when every protocol has answered and none opened the firewall: the address is
// still worth giving, since many routers let IPv6 calls in unasked, but the user is told.
void PortMapping::logNotOpened(int port, bool refused) {
  if (settings_.kind != Kind::ipv6Pinhole || toldNotOpened_ || holder_) return;
  for (const auto& agent : agents_) {
    if (!agent.answeredOnce) return;
  }
  toldNotOpened_ = true;
  log("IPv6: the router's firewall may block calls to " +
      call::dialAddressText(localAddresses_.front(), port, std::nullopt) + " (" +
      (refused ? "the router would not open it" : "no router answered") + ")");
}

void PortMapping::tellChanged(std::unique_lock<std::mutex>& lock) {
  if (!settings_.changed) return;
  lock.unlock();
  settings_.changed();
  lock.lock();
}

void PortMapping::removeHeld(std::unique_lock<std::mutex>& lock, Agent& agent, std::size_t index) {
  RouterMapping mapping = *agent.held;
  int port = agent.heldPort;
  agent.held.reset();
  agent.phase = Phase::idle;
  if (holder_ == index) holder_.reset();
  lock.unlock();
  agent.mapper->remove(port, mapping);
  const std::string how = " (" + std::string(agent.mapper->name()) + ")";
  if (settings_.kind == Kind::ipv6Pinhole) {
    log("IPv6: port " + std::to_string(port) + " closed again in the router's firewall" + how);
  } else {
    log("port " + std::to_string(mapping.outsidePort) + " closed again on the router" + how);
  }
  lock.lock();
  wake_.notify_all();  // another protocol may stand by
}

// Half the lease the router granted, which may be shorter than the one asked for; a router that
// says nothing of it is taken at its word for the one asked.
std::chrono::milliseconds PortMapping::renewalDelay(const RouterMapping& mapping) const {
  const std::chrono::milliseconds granted =
      mapping.lease > std::chrono::seconds(0) ? mapping.lease : settings_.lease;
  return std::max(granted / 2, kShortestRenewal);
}

// One protocol's side of the wait: find the router, map the port unless the other protocol has
// already done so, renew it at half its lease, and remove it when the wait ends.
void PortMapping::run(std::size_t index) {
  Agent& agent = agents_[index];
  RouterMapper& mapper = *agent.mapper;
  std::unique_lock lock(mutex_);
  bool found = false;  // a router of this protocol answered, and may be asked again at once
  while (!stop_) {
    const int want = wantedPort_;
    const auto now = Clock::now();
    if (agent.held && agent.heldPort != want) {
      removeHeld(lock, agent, index);
      tellChanged(lock);
      continue;
    }
    if (want == 0) {
      agent.phase = Phase::idle;
      wake_.wait(lock);
      continue;
    }
    if (agent.held) {
      if (now < agent.renewAt) {
        wake_.wait_until(lock, agent.renewAt);
        continue;
      }
      RouterMapping old = *agent.held;
      const std::string inside = insideAddress();
      lock.unlock();
      auto renewed = mapper.map(want, old.outsidePort, settings_.lease, inside);
      lock.lock();
      if (renewed && renewed->outsidePort == old.outsidePort) {
        agent.held = renewed;
        agent.renewAt = Clock::now() + renewalDelay(*agent.held);
      } else {
        // The router forgot us or moved the port: start again, from finding it.
        if (renewed) {
          agent.held = renewed;
          removeHeld(lock, agent, index);
        }
        agent.held.reset();
        if (holder_ == index) holder_.reset();
        agent.phase = Phase::none;
        found = false;
        agent.retryAt = Clock::now();
        tellChanged(lock);
      }
      continue;
    }
    if (holder_ && *holder_ != index) {
      agent.phase = Phase::standby;
      agent.answeredOnce = true;
      wake_.wait(lock);
      continue;
    }
    if (now < agent.retryAt) {
      wake_.wait_until(lock, agent.retryAt);
      continue;
    }
    const unsigned generation = generation_;
    if (!agent.answeredOnce) agent.phase = Phase::asking;
    lock.unlock();
    const bool fresh = !found;  // a router found in an earlier wait may have changed since
    if (!found) found = mapper.discover();
    lock.lock();
    if (stop_ || generation != generation_) continue;
    if (!found) {
      agent.phase = Phase::none;
      agent.answeredOnce = true;
      agent.retryAt = Clock::now() + settings_.retry;
      logNotOpened(want, false);
      tellChanged(lock);
      continue;
    }
    if (holder_) continue;  // the other protocol was quicker
    holder_ = index;
    const std::string inside = insideAddress();
    lock.unlock();
    auto mapping = mapper.map(want, want, settings_.lease, inside);
    lock.lock();
    agent.answeredOnce = true;
    if (mapping) {
      agent.held = mapping;
      agent.heldPort = want;
      agent.phase = Phase::mapped;
      agent.renewAt = Clock::now() + renewalDelay(*agent.held);
      logOpened(agent, want, *mapping);
    } else if (!fresh) {
      holder_.reset();  // asked again at once, after finding the router anew
      found = false;
      agent.answeredOnce = false;
    } else {
      holder_.reset();
      agent.phase = Phase::refused;
      found = false;
      agent.retryAt = Clock::now() + settings_.retry;
      logNotOpened(want, true);
      wake_.notify_all();
    }
    tellChanged(lock);
  }
  if (agent.held) removeHeld(lock, agent, index);
}

}  // namespace riverlink::line::virtual_modem::router
