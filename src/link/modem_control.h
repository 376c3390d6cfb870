// The modem link: choosing the port, dialling or waiting for a call, the carrier test, hanging
// up and throwing away what the modem says meanwhile.
#pragma once

#include <string>
#include <vector>

#include "device/pc.h"
#include "game/game_state.h"

namespace riverlink::link {

void dialPeer(device::Pc& pc, game::GameState& state);
void waitForPeer(device::Pc& pc, game::GameState& state);
void openLink(device::Pc& pc, const game::GameState& state);
void hangUp(device::Pc& pc);
// 128 when port 1 or 2 reports a carrier, 0 otherwise (any other port: 0 at once).
int carrierPresent(device::Pc& pc, int port);
// Throws away what the modem said in command state (up to its CONNECT once the carrier is up),
// a bounded amount each time.
void drainLink(device::Pc& pc);

// The rows the link's line reports (the address to give a friend, why a call did not come),
// drawn on rows 24 and 25 of the prompt area whenever they change; `shown` holds what is on the
// screen now. Leaves the text position and colour as they were.
void showLineStatus(device::Pc& pc, std::vector<std::string>& shown);
// Blanks the rows showLineStatus drew, if any.
void clearLineStatus(device::Pc& pc, std::vector<std::string>& shown);

}  // namespace riverlink::link
