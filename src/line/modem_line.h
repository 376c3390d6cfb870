// The built-in modem behind one serial port: Hayes commands in, a TCP call out. The carrier is
// the live call; closing the port leaves the call up, as with a real modem whose
// data-terminal-ready stays raised, and only the end of the program ends it. The modem and its
// threads start at the port's first open: a port never used costs nothing.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>

#include "device/serial_line.h"
#include "hayes/call_times.h"
#include "hayes/local_answerer.h"

namespace riverlink::line {

namespace virtual_modem {
class ModemEngine;
}

struct ModemSettings {
  int answerPort = 2400;  // TCP port that ATS0=n (n > 0) listens on
  // Where phonebook.txt is looked up (the --dir folder).
  std::filesystem::path phonebookFolder = {};
  // What answers the computer's local numbers (ENGINE...); none: they find no computer.
  std::shared_ptr<const hayes::LocalAnswerer> computer = {};
  bool portMapping = true;                // open the answer port on the home router
  std::filesystem::path pageFolder = {};  // the web page served to browsers (empty: none)
  bool callCode = true;                   // each wait asks callers for a fresh call code
  hayes::CallTimes times = {};            // how long the modem waits on the network in a call
};

class ModemLine : public device::SerialLine, public device::CallLine {
 public:
  explicit ModemLine(ModemSettings settings);
  ~ModemLine() override;  // ends any call and stops listening

  std::optional<std::string> open() override;
  void close() override;
  std::size_t receive(std::span<std::uint8_t> buffer) override;
  std::size_t transmit(std::span<const std::uint8_t> bytes) override;
  bool transmitDone() override;
  // Active while the port is open and the modem has room for more bytes.
  bool clearToSend() override;
  bool carrierDetect() override;
  device::LineFault takeFault() override;
  void setWakeup(std::function<void()> wake) override;
  device::CallLine* callLine() override { return this; }
  // What the modem is doing: the address to give a friend while it waits, a dial's outcome.
  std::vector<std::string> statusRows() override;
  // A call that drops without a hang-up comes back: the calling modem dials again by itself
  // and the waiting one takes the same caller back.
  bool callResumable() override;
  std::uint32_t callReturns() override;
  void takeReturn(std::uint32_t returns) override;
  void setBoardDigest(std::optional<std::uint64_t> digest) override;
  std::optional<std::uint64_t> farBoardDigest() override;
  // A call this modem dialled that can come back: the address with the call's return secret, for
  // the program to keep where only its user can read it (a killed program started again comes
  // back with it); the secret is what a stranger with the code lacks.
  std::string callAddress() override;
  bool comeBack(const std::string& address) override;

 private:
  ModemSettings settings_;
  std::unique_ptr<virtual_modem::ModemEngine>
      engine_;  // none until opened, or it could not be set up
  std::atomic<bool> open_{false};
};

}  // namespace riverlink::line
