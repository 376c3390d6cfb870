// One way of asking the home router to open a TCP port to this computer. Every call returns
// within a bound of its own (a few seconds at most), whatever the router does or does not answer.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "line/virtual_modem/router/router_address.h"

namespace riverlink::line::virtual_modem::router {

struct RouterMapping {
  int outsidePort = 0;
  std::optional<Ipv4> outsideAddress;  // none when the router would not say, or said nonsense
  std::chrono::seconds lease{0};       // as granted, which may be less than asked; 0: not said
  std::string pinhole;                 // a firewall pinhole's number on the router, to renew it by
};

class RouterMapper {
 public:
  virtual ~RouterMapper() = default;
  virtual std::string_view name() const = 0;  // how the port was opened, for the player
  // Looks for a router that speaks this protocol; false when none answers in time.
  virtual bool discover() = 0;
  // Opens (or renews) TCP `port` of this computer on the router, on the outside port `wanted` or
  // near it when that one is taken. `inside` is the address of this computer it is opened for,
  // where the protocol does not find that itself.
  virtual std::optional<RouterMapping> map(int port, int wanted, std::chrono::seconds lease,
                                           const std::string& inside) = 0;
  virtual void remove(int port, const RouterMapping& mapping) = 0;
};

}  // namespace riverlink::line::virtual_modem::router
