#include "line/virtual_modem/transport/send_queue.h"

#include <sys/socket.h>

#include <cerrno>

namespace riverlink::line::virtual_modem::transport {

void SendQueue::append(std::string_view bytes) {
  if (bytes.empty()) return;
  if (shared_) {
    // Rare (nothing follows a page file today): the shared rest becomes the queue's own.
    own_.erase(0, ownSent_);
    ownSent_ = 0;
    own_.append(*shared_, sharedSent_);
    shared_.reset();
    sharedSent_ = 0;
  }
  // What was sent goes before the string grows, so a far side that always leaves a little
  // unread cannot make it grow for ever.
  if (ownSent_ > 0 && ownSent_ * 2 >= own_.size()) {
    own_.erase(0, ownSent_);
    ownSent_ = 0;
  }
  own_.append(bytes);
}

void SendQueue::append(std::shared_ptr<const std::string> shared) {
  if (!shared || shared->empty()) return;
  if (shared_) {
    append(std::string_view(*shared));  // a second shared piece is copied
    return;
  }
  shared_ = std::move(shared);
  sharedSent_ = 0;
}

std::size_t SendQueue::size() const {
  return own_.size() - ownSent_ + (shared_ ? shared_->size() - sharedSent_ : 0);
}

SendQueue::Sent SendQueue::sendTo(int fd) {
  for (;;) {
    std::string_view next;
    bool fromOwn = ownSent_ < own_.size();
    if (fromOwn) {
      next = std::string_view(own_).substr(ownSent_);
    } else if (shared_) {
      next = std::string_view(*shared_).substr(sharedSent_);
    } else {
      release();
      return Sent::all;
    }
    ssize_t n = ::send(fd, next.data(), next.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Sent::blocked;
    if (n <= 0) return Sent::broken;
    auto sent = static_cast<std::size_t>(n);
    if (fromOwn) {
      ownSent_ += sent;
      if (ownSent_ == own_.size()) {
        own_.clear();
        ownSent_ = 0;
      }
    } else {
      sharedSent_ += sent;
      if (sharedSent_ == shared_->size()) {
        shared_.reset();
        sharedSent_ = 0;
      }
    }
  }
}

void SendQueue::release() {
  std::string().swap(own_);
  ownSent_ = 0;
  shared_.reset();
  sharedSent_ = 0;
}

}  // namespace riverlink::line::virtual_modem::transport
