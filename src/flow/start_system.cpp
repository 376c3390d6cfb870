#include "flow/start_system.h"

#include "flow/kept_call.h"
#include "flow/main_menu.h"
#include "intro/opening_pictures.h"

namespace riverlink::flow {

void startSystem(device::Pc& pc) {
  // Started again in a call that can come back (a reloaded page): straight back to its game.
  if (auto kept = readKeptCall(pc.host.keptCall())) {
    if (auto outcome = resumePass(pc, *kept)) {
      while (*outcome == PassOutcome::again) outcome = menuPass(pc);
      return;
    }
  }
  intro::showFirstPicture(pc);
  pc.keyboard.flushKeyboard();  // keys typed while the picture was built do not count
  pc.keyboard.waitKey();
  intro::showSecondPicture(pc);
  while (menuPass(pc) == PassOutcome::again) {
  }
}

}  // namespace riverlink::flow
