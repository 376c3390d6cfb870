// A file that only grows, for the game record. Each text appended goes to the disk and is
// flushed there on a thread of the file service's own, so a slow, full or unwritable disk never
// holds up the game: the file just stops, and says why.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace riverlink::device {

class AppendFile {
 public:
  virtual ~AppendFile() = default;
  // Never waits for the disk and never fails; once the file has stopped, text is dropped.
  virtual void append(std::string_view text) = 0;
  // Writes `text` over bytes appended earlier, `offset` bytes from the file's start, once
  // everything appended before has been written. The same promises as append.
  virtual void rewrite(std::size_t offset, std::string_view text) = 0;
  // Why the file stopped taking text, such as "the disk is full"; empty while it writes.
  virtual std::string failure() const = 0;
  // The file's name as its user would look for it.
  virtual std::string name() const = 0;
};

// The local time of day, for the names and dates of records.
struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

}  // namespace riverlink::device
