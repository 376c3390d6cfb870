#include "line/virtual_modem/call/wrong_code_brake.h"

#include <algorithm>

namespace riverlink::line::virtual_modem::call {

hayes::Millis WrongCodeBrake::nextLook(const std::string& address, hayes::Millis now) const {
  auto found = addresses_.find(address);
  if (found == addresses_.end()) return now;
  if (now - found->second.lastWrong >= kForgetAfter) return now;
  return found->second.next;
}

void WrongCodeBrake::looked(const std::string& address, bool right, hayes::Millis now) {
  if (right) {
    addresses_.erase(address);
    return;
  }
  auto found = addresses_.find(address);
  if (found == addresses_.end()) {
    if (addresses_.size() >= kMaxAddresses) {
      auto quietest = std::min_element(
          addresses_.begin(), addresses_.end(),
          [](const auto& a, const auto& b) { return a.second.lastWrong < b.second.lastWrong; });
      addresses_.erase(quietest);
    }
    found = addresses_.emplace(address, Record{}).first;
  }
  Record& record = found->second;
  if (now - record.lastWrong >= kForgetAfter) record.wrong = 0;
  ++record.wrong;
  record.lastWrong = now;
  hayes::Millis pause = kFirstPause;
  for (int i = 1; i < record.wrong && pause < kLongestPause; ++i) pause *= 2;
  record.next = now + std::min(pause, kLongestPause);
}

}  // namespace riverlink::line::virtual_modem::call
