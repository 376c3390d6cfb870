// What a line that makes calls over a network can also do, beyond the byte stream every line
// is: the built-in modem and the page's modem. A line offers it through SerialLine::callLine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace riverlink::device {

class CallLine {
 public:
  virtual ~CallLine() = default;

  // What the line can tell the player beyond its result codes, for the menu's empty prompt
  // rows: the address to give a friend while waiting, why a call did not come. At most two
  // rows of at most 80 characters.
  virtual std::vector<std::string> statusRows() = 0;

  // A call that can come back after a drop. Both ends' lines agree on it as the call begins; a
  // far side that never said it can leaves it false, and the game sends and reads exactly what
  // it always has.
  virtual bool callResumable() = 0;
  // How often the call has come back after a drop. From a drop until the game takes the
  // return, the line throws away what the game sends and holds what the far side sends.
  virtual std::uint32_t callReturns() = 0;
  // The game has seen the call come back `returns` times: what still waits from before the
  // drop is thrown away, and bytes pass both ways again.
  virtual void takeReturn(std::uint32_t returns) = 0;
  // What to dial to bring a call that can come back back, for a program that starts again in it
  // (a reloaded page); empty for a line that cannot.
  virtual std::string callAddress() = 0;
  // The program started again in such a call: the line takes it as dropped and dials
  // `address` again by itself. False for a line that cannot, or an address it cannot dial.
  virtual bool comeBack(const std::string& address) = 0;

  // The digest of this side's board as it stands (none: no game on the board), sent to the far
  // side with the call's heartbeat.
  virtual void setBoardDigest([[maybe_unused]] std::optional<std::uint64_t> digest) {}
  // The far side's last digest heard, and how long ago it was sent (none: none heard).
  virtual std::optional<std::uint64_t> farBoardDigest() { return std::nullopt; }
};

}  // namespace riverlink::device
