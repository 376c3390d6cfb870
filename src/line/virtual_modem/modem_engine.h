// The whole built-in modem on a worker thread of its own: the Hayes interpreter and the TCP
// network, with bounded queues to and from the serial side. Nothing here makes the caller wait;
// the worker sleeps in poll() until a byte, a network event or the next timer is due.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "hayes/hayes_interpreter.h"
#include "hayes/local_answerer.h"
#include "line/virtual_modem/status/modem_status.h"
#include "os/unique_fd.h"
#include "os/wakeup_callback.h"

namespace riverlink::line::virtual_modem {

class ModemEngine {
 public:
  // Bytes waiting each way between the serial side and the modem.
  static constexpr std::size_t kQueueLimit = 4096;

  // `log` receives the messages meant for the user's terminal; `computer` answers the local
  // numbers (none: they find no computer). Throws std::system_error when the modem cannot be
  // set up (no descriptor or thread to be had).
  ModemEngine(hayes::ModemConfig config, std::function<void(const std::string&)> log,
              std::shared_ptr<const hayes::LocalAnswerer> computer = {});
  ~ModemEngine();  // ends any call and stops listening
  ModemEngine(const ModemEngine&) = delete;
  ModemEngine& operator=(const ModemEngine&) = delete;

  // Bytes from the serial side; returns how many were taken (0 while the queue is full).
  std::size_t fromPort(std::span<const std::uint8_t> bytes);
  // Bytes for the serial side: data from the call, echo and result texts.
  std::size_t toPort(std::span<std::uint8_t> buffer);
  // True once the modem has handled every byte the serial side gave it.
  bool inputDone();
  bool inputFull();
  bool carrier() const { return carrier_; }
  // A call that can come back after a drop (see SerialLine): what the call sends after a return
  // waits apart until the serial side takes the return, and what the serial side sent before
  // taking it goes nowhere.
  bool callResumable() const { return resumable_; }
  std::uint32_t callReturns();
  void takeReturn(std::uint32_t returns);
  // The boards' digests, carried with a sealed call's heartbeat: this side's to send, the far
  // side's last heard (none: no game on its board, or none heard in this call).
  void setBoardDigest(std::optional<std::uint64_t> digest);
  std::optional<std::uint64_t> farBoardDigest();
  // What a program started again needs to bring back the call it dialled (see TcpTransport);
  // empty while there is none. Safe from any thread.
  std::string comeBackAddress();
  // The program started again in such a call: the modem takes it as dropped and dials it again.
  // False for an address that is none, or a modem in a call or dialling already.
  bool comeBack(const std::string& address);
  // What the modem is doing, for the player; safe from any thread.
  status::ModemStatus status() const;
  // Called from the worker, with no lock held, when bytes for the serial side arrive or the
  // carrier changes. Once this returns, the wake-up it replaced is no longer called.
  void setWakeup(std::function<void()> wake);

 private:
  class Worker;
  void signal();
  void wakeSerialSide();

  std::mutex mutex_;  // guards the queues
  std::string input_, output_;
  bool inputBusy_ = false;   // the worker is handling bytes taken from input_
  std::string afterReturn_;  // the call's bytes since a return the serial side has not taken
  std::uint32_t returns_ = 0, returnsTaken_ = 0;
  std::string comeBackAddress_;  // the worker's last look at it
  // A come-back the serial side asked for, until the worker has tried it.
  std::optional<std::string> comeBack_;
  bool comeBackDone_ = false, comeBackAccepted_ = false;
  std::condition_variable comeBackSeen_;
  // Where input_ stood when the serial side took a return: the bytes before it came earlier.
  std::optional<std::size_t> takenAt_;
  std::optional<std::uint64_t> boardDigest_, farBoardDigest_;
  std::atomic<bool> resumable_{false};
  std::atomic<bool> carrier_{false};
  std::atomic<bool> stop_{false};

  os::WakeupCallback wake_;

  os::UniqueFd signal_;  // an eventfd that wakes the worker
  std::unique_ptr<Worker> worker_;
  std::thread thread_;
};

}  // namespace riverlink::line::virtual_modem
