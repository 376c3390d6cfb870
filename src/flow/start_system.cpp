#include "flow/start_system.h"

#include "flow/main_menu.h"

namespace riverlink::flow {

void startSystem(device::Pc& pc) {
  while (menuPass(pc) == PassOutcome::again) {
  }
}

}  // namespace riverlink::flow
