// The line bytes a sealed call sent that the far side has not yet said it received, one data
// record's payload each, numbered through the whole call across its returns: after a return
// they go again, in order, from the first the far side lacks. It holds at most kLimit bytes;
// past that the modem takes no more from its port until the far side acknowledges some.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace riverlink::line::virtual_modem::transport {

class ResendLog {
 public:
  static constexpr std::size_t kLimit = 64 * 1024;

  // One data record's payload, sent now or to be sent once the call is back.
  void sent(std::string_view payload);
  // The far side has received the first `count` data records of the call; a count below one
  // heard before, or past what was sent, changes nothing.
  void acknowledged(std::uint64_t count);
  // A return: the far side has received `count` records. Those go; when it lacks some that
  // were forgotten, what is left is numbered on from its count.
  void resumeFrom(std::uint64_t count);
  // The drop was told to the players: what waits is theirs to level, and goes unsent.
  void forget();
  bool full() const { return bytes_ >= kLimit; }
  std::size_t bytes() const { return bytes_; }
  // The records the far side has not acknowledged, oldest first.
  const std::deque<std::string>& unacknowledged() const { return records_; }
  void clear();

 private:
  std::deque<std::string> records_;
  std::uint64_t first_ = 0;  // the call's number of records_.front()
  std::size_t bytes_ = 0;
};

}  // namespace riverlink::line::virtual_modem::transport
