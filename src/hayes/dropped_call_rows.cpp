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

}  // namespace riverlink::hayes
