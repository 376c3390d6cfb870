/*
 * Speaks NAT-PMP through one libnatpmp handle, which discover opens and map and remove then reuse.
 * Discovery asks the gateway for its outside address and keeps it, because a mapping answer
 * carries only ports and a lifetime. Requests are sent first and their answers collected by a
 * shared waiting loop with a deadline. Calls block, and the handle has no lock, so one thread at a
 * time must use it.
 */
#include "line/virtual_modem/router/natpmp_mapper.h"

#include <arpa/inet.h>
#include <natpmp.h>
#include <poll.h>

#include <algorithm>

namespace riverlink::line::virtual_modem::router {

namespace {

using Clock = std::chrono::steady_clock;

// libnatpmp doubles its wait from 250 ms over nine tries, about 128 s in all; a home router
// answers in milliseconds, so a request gets a deadline of its own.
constexpr std::chrono::milliseconds kAskLimit{2000};
constexpr std::chrono::milliseconds kRemoveLimit{1000};

class NatpmpMapper : public RouterMapper {
 public:
  ~NatpmpMapper() override { forget(); }
  std::string_view name() const override { return "NAT-PMP"; }

  // Starts from a fresh handle each time. Any failure closes it again, so map and remove do
  // nothing until a later discovery succeeds.
  bool discover() override {
    forget();
    if (initnatpmp(&natpmp_, 0, 0) < 0) return false;
    open_ = true;
    if (sendpublicaddressrequest(&natpmp_) < 0) return forget(), false;
    auto answer = await(kAskLimit);
    if (!answer || answer->type != NATPMP_RESPTYPE_PUBLICADDRESS) return forget(), false;
    outside_ = Ipv4{ntohl(answer->pnu.publicaddress.addr.s_addr)};
    return true;
  }

  std::optional<RouterMapping> map(int port, int wanted, std::chrono::seconds lease,
                                   const std::string&) override {
    if (!open_) return std::nullopt;
    // The router maps `wanted` if it can, and otherwise offers a port of its own choice.
    if (sendnewportmappingrequest(&natpmp_, NATPMP_PROTOCOL_TCP, static_cast<uint16_t>(port),
                                  static_cast<uint16_t>(wanted),
                                  static_cast<uint32_t>(lease.count())) < 0) {
      return std::nullopt;
    }
    auto answer = await(kAskLimit);
    if (!answer || answer->type != NATPMP_RESPTYPE_TCPPORTMAPPING) return std::nullopt;
    const auto& mapped = answer->pnu.newportmapping;
    // An answer for another inside port, or one with outside port 0 or lifetime 0, does not count
    // as a mapping.
    if (mapped.privateport != port || mapped.mappedpublicport == 0 || mapped.lifetime == 0) {
      return std::nullopt;
    }
    // The lifetime is capped at a day, so a router granting 604800 seconds is recorded as 86400
    // and renewal, timed from the lease, comes sooner.
    RouterMapping mapping{mapped.mappedpublicport,
                          std::nullopt,
                          std::chrono::seconds(std::min<std::uint32_t>(mapped.lifetime, 86400)),
                          {}};
    if (!isUnusable(outside_)) mapping.outsideAddress = outside_;
    return mapping;
  }

  void remove(int port, const RouterMapping&) override {
    if (!open_) return;
    // A lifetime of 0 with outside port 0 removes this computer's mapping of `port`.
    if (sendnewportmappingrequest(&natpmp_, NATPMP_PROTOCOL_TCP, static_cast<uint16_t>(port), 0,
                                  0) < 0) {
      return;
    }
    await(kRemoveLimit);
  }

 private:
  // Reading comes before the deadline check, so an answer that arrived during the last poll is
  // still taken. The library resends the request from within the read call when its own retry time
  // has come.
  std::optional<natpmpresp_t> await(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      natpmpresp_t response{};
      int status = readnatpmpresponseorretry(&natpmp_, &response);
      if (status >= 0) return response;
      if (status != NATPMP_TRYAGAIN) return std::nullopt;
      timeval retry{};
      if (getnatpmprequesttimeout(&natpmp_, &retry) < 0) return std::nullopt;
      auto now = Clock::now();
      if (now >= deadline) return std::nullopt;
      auto untilRetry = std::chrono::milliseconds(retry.tv_sec * 1000 + retry.tv_usec / 1000);
      // At least 1 ms: a retry time already past would give poll a zero or negative timeout, and a
      // negative one waits without end.
      auto wait = std::clamp(
          std::min(untilRetry,
                   std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now)),
          std::chrono::milliseconds(1), limit);
      pollfd socket{natpmp_.s, POLLIN, 0};
      ::poll(&socket, 1, static_cast<int>(wait.count()));
    }
  }

  // Closes the handle only if it was opened, so calling it twice is harmless. It does not remove
  // mappings on the router.
  void forget() {
    if (open_) closenatpmp(&natpmp_);
    open_ = false;
    natpmp_ = {};
  }

  natpmp_t natpmp_{};
  bool open_ = false;
  Ipv4 outside_;
};

}  // namespace

std::unique_ptr<RouterMapper> makeNatpmpMapper() {
  return std::make_unique<NatpmpMapper>();
}

}  // namespace riverlink::line::virtual_modem::router
