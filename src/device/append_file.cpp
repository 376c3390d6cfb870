// The file service's growing files: a writer thread per file, which writes and flushes each
// text as it comes and, on the first failure, stops for good. The file is opened without
// O_APPEND, since Linux's pwrite appends on such a file whatever the offset: the thread is its
// only writer, so its own offset is the file's end.
#include "device/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "device/files.h"

namespace riverlink::device {

namespace fs = std::filesystem;

namespace {

// More than this waiting for the disk means the disk no longer keeps up with the game.
constexpr std::size_t kMaxWaiting = 1 << 20;
constexpr auto kLastWritesTime = std::chrono::seconds(2);

std::string whyStopped(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return "the disk is full";
    case EACCES:
    case EPERM:
    case EROFS:
      return "permission denied";
    default:
      return std::system_category().message(error);
  }
}

// What the writer thread and the file share; the thread keeps it alive on its own if the game
// leaves while the disk still holds a write.
// Text to append, or to write at `offset` when that is set.
struct Write {
  std::string text;
  std::optional<std::size_t> offset;
};

struct Shared {
  std::mutex lock;
  std::condition_variable wake, done;
  std::deque<Write> waiting;
  std::size_t waitingBytes = 0;
  std::string failure;
  bool closing = false, finished = false;
  int fd = -1;
};

void writeAll(const std::shared_ptr<Shared>& shared) {
  std::unique_lock hold(shared->lock);
  for (;;) {
    shared->wake.wait(hold, [&] { return shared->closing || !shared->waiting.empty(); });
    if (shared->waiting.empty() && shared->closing) break;
    std::deque<Write> batch;
    batch.swap(shared->waiting);
    shared->waitingBytes = 0;
    hold.unlock();
    int error = 0;
    for (const auto& [text, offset] : batch) {
      for (std::size_t done = 0; done < text.size() && !error;) {
        ssize_t n = offset ? ::pwrite(shared->fd, text.data() + done, text.size() - done,
                                      static_cast<off_t>(*offset + done))
                           : ::write(shared->fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) error = n < 0 ? errno : ENOSPC;
        if (n > 0) done += static_cast<std::size_t>(n);
      }
      if (error) break;
    }
    // Flushed to the disk itself, so a pulled plug loses at most what was being written.
    if (!error && ::fdatasync(shared->fd) != 0 && errno != EINVAL) error = errno;
    hold.lock();
    if (error) {
      shared->failure = whyStopped(error);
      shared->waiting.clear();
      break;
    }
  }
  ::close(shared->fd);
  shared->fd = -1;
  shared->finished = true;
  shared->done.notify_all();
}

class DiskAppendFile final : public AppendFile {
 public:
  DiskAppendFile(std::string name, int fd, std::string failure) : name_(std::move(name)) {
    shared_->fd = fd;
    shared_->failure = std::move(failure);
    if (fd < 0) return;
    try {
      std::thread(writeAll, shared_).detach();
    } catch (const std::system_error&) {
      // A build with no threads (the page) keeps no record rather than one that could hold up
      // the game, and leaves no empty file behind: appending does nothing, and nothing failed.
      ::close(fd);
      ::unlink(name_.c_str());
      shared_->fd = -1;
      shared_->closing = shared_->finished = true;
    }
  }
  ~DiskAppendFile() override {
    std::unique_lock hold(shared_->lock);
    if (shared_->fd < 0 && !shared_->failure.empty()) return;
    shared_->closing = true;
    shared_->wake.notify_all();
    // The last entries get a moment; a disk that hangs longer keeps the thread, not the game.
    shared_->done.wait_for(hold, kLastWritesTime, [&] { return shared_->finished; });
  }

  void append(std::string_view text) override { queue(text, std::nullopt); }
  void rewrite(std::size_t offset, std::string_view text) override { queue(text, offset); }
  std::string failure() const override {
    std::lock_guard hold(shared_->lock);
    return shared_->failure;
  }
  std::string name() const override { return name_; }

 private:
  void queue(std::string_view text, std::optional<std::size_t> offset) {
    std::lock_guard hold(shared_->lock);
    if (!shared_->failure.empty() || shared_->closing) return;
    if (shared_->waitingBytes + text.size() > kMaxWaiting) {
      shared_->failure = "the disk does not keep up";
      shared_->waiting.clear();
      shared_->closing = true;
      shared_->wake.notify_all();
      return;
    }
    shared_->waiting.push_back({std::string(text), offset});
    shared_->waitingBytes += text.size();
    shared_->wake.notify_all();
  }

  std::string name_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace

std::unique_ptr<AppendFile> Files::createAppendFile(std::string_view folder,
                                                    std::string_view name) {
  fs::path where = currentDirectory_ / std::string(folder);
  fs::path path = where / std::string(name);
  auto failed = [&](std::string why) {
    return std::make_unique<DiskAppendFile>(path.string(), -1, std::move(why));
  };
  if (!isPlainFileName(folder) || !isPlainFileName(name)) return failed("no plain file name");
  if (::mkdir(where.c_str(), 0755) != 0 && errno != EEXIST) return failed(whyStopped(errno));
  // A second file in the same second gets a number; an existing file is never written into.
  std::string stem(name), extension;
  if (auto dot = stem.rfind('.'); dot != std::string::npos && dot > 0) {
    extension = stem.substr(dot);
    stem.resize(dot);
  }
  for (int n = 1; n <= 99; ++n) {
    path = where / (n == 1 ? std::string(name) : stem + "-" + std::to_string(n) + extension);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) return std::make_unique<DiskAppendFile>(path.string(), fd, "");
    if (errno != EEXIST) return failed(whyStopped(errno));
  }
  return failed("too many records of the same second");
}

LocalTime Files::localTime() const {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  ::localtime_r(&now, &parts);
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
          parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

}  // namespace riverlink::device
