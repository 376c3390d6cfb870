// The page's program: the system in the browser, its saved games in the browser's storage and
// all four serial ports on the page's modem.
#include <memory>

#include "device/pc.h"
#include "device/run_system.h"
#include "flow/start_system.h"
#include "host/web/browser.h"
#include "host/web/web_host.h"
#include "line/page_modem/web_modem_line.h"

int main() {
  using namespace riverlink;
  // The page's script mounts the browser's storage here and keeps it synced after each save;
  // the pictures and palettes come with the page.
  constexpr const char* kSavedGames = "/riverlink";
  constexpr const char* kAssets = "/assets";
  int status = 0;
  {
    host::web::WebHost host;
    device::Pc pc(host, {kSavedGames, kAssets},
                  {std::make_unique<line::page_modem::WebModemLine>(),
                   std::make_unique<line::page_modem::WebModemLine>(),
                   std::make_unique<line::page_modem::WebModemLine>(),
                   std::make_unique<line::page_modem::WebModemLine>()});
    status = device::runSystem(pc, [&] { flow::startSystem(pc); });
  }
  rl_ended();
  return status;
}
