/*
 * Builds the two text rows shown while a dropped call may still come back, and those shown once a
 * call is over. The first row says what happened, the second what F9 does. Nothing is stored
 * between calls: the caller passes in the state.
 */
#include "hayes/dropped_call_rows.h"

namespace riverlink::hayes {

std::vector<std::string> droppedCallRows(int attempt) {
  if (attempt == 0) {
    return {"The call dropped: waiting for your friend to call again",
            "F9 hangs up and stops waiting; the game goes on on this PC meanwhile."};
  }
  return {"The call dropped: calling your friend again (attempt " + std::to_string(attempt) + ")",
          "F9 hangs up and stops calling; the game goes on on this PC meanwhile."};
}

// Only notBack depends on `dialled`, because the side that called was redialling while the other
// side just waited.
std::vector<std::string> endedCallRows(CallEnd end, bool dialled) {
  std::string first;
  switch (end) {
    case CallEnd::farHungUp:
      first = "Your friend hung up: the call is over.";
      break;
    case CallEnd::farCallOver:
      first = "Your friend hung up while the call was down: the call is over.";
      break;
    case CallEnd::notBack:
      first = dialled ? "Your friend's Riverlink did not take the call back: this PC gave up."
                      : "Your friend did not call again in time: the call is over.";
      break;
    case CallEnd::broke:
      first = "The call broke and cannot come back: the call is over.";
      break;
  }
  return {first, "F9 goes back to the menu; the game goes on on this PC meanwhile."};
}

}  // namespace riverlink::hayes
