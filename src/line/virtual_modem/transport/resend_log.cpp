/*
 * Numbers records by position: the front one is first_, and the next sent becomes first_ +
 * records_.size().
 */
#include "line/virtual_modem/transport/resend_log.h"

namespace riverlink::line::virtual_modem::transport {

void ResendLog::sent(std::string_view payload) {
  if (payload.empty()) return;
  records_.emplace_back(payload);
  bytes_ += payload.size();
}

void ResendLog::acknowledged(std::uint64_t count) {
  while (first_ < count && !records_.empty()) {
    bytes_ -= records_.front().size();
    records_.pop_front();
    ++first_;
  }
}

void ResendLog::resumeFrom(std::uint64_t count) {
  // With first_ at 5 and a count of 3, what is left is renumbered from 3 and nothing is dropped.
  if (count < first_) first_ = count;
  acknowledged(count);
}

void ResendLog::forget() {
  // Forgotten records still use up their numbers, so later ones count on from them.
  first_ += records_.size();
  records_.clear();
  bytes_ = 0;
}

void ResendLog::clear() {
  records_.clear();
  first_ = 0;
  bytes_ = 0;
}

}  // namespace riverlink::line::virtual_modem::transport
