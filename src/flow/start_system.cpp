#include "flow/start_system.h"

#include "flow/main_menu.h"
#include "intro/opening_pictures.h"

namespace riverlink::flow {

void startSystem(device::Pc& pc) {
  intro::showFirstPicture(pc);
  pc.keyboard.flushKeyboard();  // keys typed while the picture was built do not count
  pc.keyboard.waitKey();
  intro::showSecondPicture(pc);
  while (menuPass(pc) == PassOutcome::again) {
  }
}

}  // namespace riverlink::flow
