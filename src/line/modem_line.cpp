/*
 * Puts a modem engine behind the serial line interface, building it at the first open that
 * succeeds and keeping it for the life of the line. Closing only clears a flag: bytes stop and
 * clear-to-send goes inactive, while the carrier, the status rows and the state of a dropped call
 * still come from the engine. Before there is an engine, those questions get neutral answers such
 * as no carrier or zero returns.
 */
#include "line/modem_line.h"

#include <iostream>
#include <system_error>

#include "line/virtual_modem/modem_engine.h"
#include "line/virtual_modem/phonebook.h"
#include "line/virtual_modem/status/status_rows.h"

namespace riverlink::line {

ModemLine::ModemLine(ModemSettings settings) : settings_(std::move(settings)) {}

ModemLine::~ModemLine() = default;

std::optional<std::string> ModemLine::open() {
  // The settings are read only when the engine is built; a later open reuses it along with any
  // call still up.
  if (!engine_) {
    hayes::ModemConfig config;
    config.answerPort = settings_.answerPort;
    config.portMapping = settings_.portMapping;
    config.callCode = settings_.callCode;
    config.times = settings_.times;
    config.pageFolder = settings_.pageFolder;
    config.offerResume = true;  // the game takes a call's returns
    // The folder is captured by value, so a lookup never reaches back into this object.
    config.phonebook = [folder = settings_.phonebookFolder](std::string_view number) {
      return virtual_modem::lookUpPhonebook(folder, number);
    };
    try {
      engine_ = std::make_unique<virtual_modem::ModemEngine>(
          std::move(config),
          [](const std::string& message) {
            std::cerr << "riverlink: modem: " << message << std::endl;
          },
          settings_.computer);
    } catch (const std::system_error& failure) {
      // The engine pointer is still empty and the port still closed, so another open tries the
      // whole setup again.
      return failure.what();  // the port's open tells the user
    }
  }
  open_ = true;
  return std::nullopt;
}

void ModemLine::close() {
  open_ = false;
}

std::size_t ModemLine::receive(std::span<std::uint8_t> buffer) {
  // No null check is needed: open_ becomes true only once the engine exists, and the engine is
  // never reset.
  return open_ ? engine_->toPort(buffer) : 0;
}

std::size_t ModemLine::transmit(std::span<const std::uint8_t> bytes) {
  return open_ ? engine_->fromPort(bytes) : 0;
}

bool ModemLine::transmitDone() {
  // Without an engine no byte was accepted, so nothing can be left to send.
  return !engine_ || engine_->inputDone();
}

bool ModemLine::clearToSend() {
  return open_ && !engine_->inputFull();
}

bool ModemLine::carrierDetect() {
  return engine_ && engine_->carrier();
}

device::LineFault ModemLine::takeFault() {
  return device::LineFault::none;  // the network loses no bytes; a broken call drops the carrier
}

std::vector<std::string> ModemLine::statusRows() {
  if (!engine_) return {};
  return virtual_modem::status::statusRows(engine_->status());
}

bool ModemLine::callResumable() {
  return engine_ && engine_->callResumable();
}

std::uint32_t ModemLine::callReturns() {
  return engine_ ? engine_->callReturns() : 0;
}

void ModemLine::takeReturn(std::uint32_t returns) {
  if (engine_) engine_->takeReturn(returns);
}

void ModemLine::setBoardDigest(std::optional<std::uint64_t> digest) {
  if (engine_) engine_->setBoardDigest(digest);
}

std::optional<std::uint64_t> ModemLine::farBoardDigest() {
  return engine_ ? engine_->farBoardDigest() : std::nullopt;
}

std::string ModemLine::callAddress() {
  return engine_ ? engine_->comeBackAddress() : std::string();
}

bool ModemLine::comeBack(const std::string& address) {
  return engine_ && open_ && engine_->comeBack(address);
}

void ModemLine::setWakeup(std::function<void()> wake) {
  // A function given before the first successful open is not kept, so it has to be set after that.
  if (engine_) engine_->setWakeup(std::move(wake));
}

}  // namespace riverlink::line
