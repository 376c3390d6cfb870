// Bytes on their way to one far side that its socket has not taken yet. A page file's body is
// queued by reference to the one copy in memory, so a hundred browsers reading it slowly hold
// one copy, not a hundred; everything else is the queue's own. Emptying the queue gives its
// memory back.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace riverlink::line::virtual_modem::transport {

class SendQueue {
 public:
  void append(std::string_view bytes);
  // Bytes shared with others (a page file); they go after everything appended so far.
  void append(std::shared_ptr<const std::string> shared);
  // Bytes still to go.
  std::size_t size() const;
  bool empty() const { return size() == 0; }
  // Bytes held by this queue alone: what a far side that reads nothing makes the modem keep.
  std::size_t ownBytes() const { return own_.capacity(); }

  enum class Sent { all, blocked, broken };
  // Hands the socket `fd` as much as it takes now.
  Sent sendTo(int fd);
  // Drops what is left and gives the memory back.
  void release();

 private:
  std::string own_;
  std::size_t ownSent_ = 0;
  std::shared_ptr<const std::string> shared_;
  std::size_t sharedSent_ = 0;
};

}  // namespace riverlink::line::virtual_modem::transport
