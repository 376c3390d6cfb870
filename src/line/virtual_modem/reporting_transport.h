// Stands between the Hayes interpreter and the network, and keeps track of what the player is to
// be told: what a dial came to, and while the modem listens, the port opened on the router and
// the router's IPv6 firewall opened for this computer.
#pragma once

#include <mutex>

#include "line/virtual_modem/router/port_mapping.h"
#include "line/virtual_modem/status/modem_status.h"
#include "line/virtual_modem/transport/tcp_transport.h"

namespace riverlink::line::virtual_modem {

class ReportingTransport : public hayes::TransportRequests {
 public:
  ReportingTransport(hayes::TransportRequests& network, router::PortMapping& mapping,
                     router::PortMapping* firewall = nullptr)
      : network_(network), mapping_(mapping), firewall_(firewall) {}

  void dial(const std::string& host, int port) override;
  void cancelDial() override;
  void dialTimedOut() override;
  void numberNotDialled() override;
  std::optional<std::string> listen(int port) override;
  void stopListening() override;
  void answer(int caller) override;
  void refuse(int caller) override { network_.refuse(caller); }
  void hangUp() override;
  void send(std::string_view bytes) override { network_.send(bytes); }
  void greetWith(std::optional<std::string> code) override { network_.greetWith(std::move(code)); }
  void expectCallCode(std::optional<hayes::CallCode> code) override;

  // A call dialled by an earlier run of the program, brought back: it is this side's call, and
  // its drop is told as any other.
  void comingBack();
  // What the network reported, seen before the interpreter gets it.
  void observe(const hayes::TransportEvent& event);
  // Safe from any thread.
  status::ModemStatus status() const;

 private:
  void set(status::CallStatus::Activity activity);

  hayes::TransportRequests& network_;
  router::PortMapping& mapping_;
  router::PortMapping* firewall_;  // none: IPv6 is not offered
  mutable std::mutex mutex_;
  status::CallStatus call_;
  std::optional<hayes::CallCode> waitCode_;
  std::optional<int> listenPort_;  // the port last listened on
  bool mappedForReturn_ = false;   // the router opens the port again for a call that is down
  // How the caller ringing now would talk, once it is answered.
  status::CallStatus::Privacy ringingPrivacy_ = status::CallStatus::Privacy::local;
};

}  // namespace riverlink::line::virtual_modem
