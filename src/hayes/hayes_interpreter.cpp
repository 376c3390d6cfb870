#include "hayes/hayes_interpreter.h"

#include <algorithm>
#include <utility>

#include "hayes/dial_number.h"
#include "riverlink_version.h"

namespace riverlink::hayes {

namespace {

struct RegisterDefault {
  int index, value;
};
// S0 rings before answering (0: never), S1 rings counted, S2 escape character, S3 to S5 line
// end, line feed and backspace, S7 seconds a dial may take, S12 escape guard time in 1/50 s.
constexpr std::array<RegisterDefault, 13> kRegisterDefaults{{{0, 0},
                                                             {1, 0},
                                                             {2, 43},
                                                             {3, 13},
                                                             {4, 10},
                                                             {5, 8},
                                                             {6, 2},
                                                             {7, 50},
                                                             {8, 2},
                                                             {9, 6},
                                                             {10, 14},
                                                             {11, 95},
                                                             {12, 50}}};

constexpr std::array<std::string_view, 8> kIdentification{
    "2400",
    "Riverlink virtual modem " RIVERLINK_VERSION,
    "OK",
    "Riverlink virtual modem " RIVERLINK_VERSION " (Hayes commands over TCP)",
    "Dials host, host:port, [v6address]:port, each with /CODE, or a phonebook number",
    "Answers on the TCP port of its serial port when S0 > 0; S60=1 asks for a call code",
    "Data: 8 bits, every byte unchanged",
    "Escape: guard time, +++, guard time; each ~ counts as a guard time",
};

constexpr std::string_view resultText(ResultCode code) {
  switch (code) {
    case ResultCode::ok:
      return "OK";
    case ResultCode::connect:
      return "CONNECT 2400";
    case ResultCode::ring:
      return "RING";
    case ResultCode::noCarrier:
      return "NO CARRIER";
    case ResultCode::error:
      return "ERROR";
    case ResultCode::busy:
      return "BUSY";
    case ResultCode::noAnswer:
      return "NO ANSWER";
  }
  return "ERROR";
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// ATI8: the modem's own status, such as the address a caller is to dial.
constexpr int kStatusQuery = 8;

constexpr char kTilde = '~';  // a pause in a command string, and one here around an escape
constexpr int kNoNumber = -1;
constexpr int kTooBig = 1'000'000;

// The decimal number at `line[i]`, if any; kTooBig for more digits than any register takes.
int takeNumber(std::string_view line, std::size_t& i) {
  if (i >= line.size() || line[i] < '0' || line[i] > '9') return kNoNumber;
  int value = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
    if (value < kTooBig) value = value * 10 + (line[i] - '0');
    ++i;
  }
  return std::min(value, kTooBig);
}

}  // namespace

HayesInterpreter::HayesInterpreter(TransportRequests& transport, ModemConfig config)
    : transport_(transport), config_(std::move(config)) {
  resetSettings();
}

void HayesInterpreter::resetSettings() {
  registers_.fill(0);
  for (auto [index, value] : kRegisterDefaults) registers_[index] = value;
  registers_[kCallCodeRegister] = config_.callCode ? 1 : 0;
  echo_ = verbose_ = true;
  quiet_ = false;
  stopListening();
}

Millis HayesInterpreter::guardTime() const {
  // S12=0 would make every "+++" an escape; the shortest guard time is one fiftieth.
  return Millis(20 * std::max(1, registers_[12]));
}

std::string HayesInterpreter::takePortOutput() {
  return std::exchange(portOutput_, {});
}

void HayesInterpreter::result(ResultCode code) {
  if (quiet_) return;
  if (verbose_) {
    portOutput_ += "\r\n";
    portOutput_ += resultText(code);
    portOutput_ += "\r\n";
  } else {
    portOutput_ += std::to_string(static_cast<int>(code));
    portOutput_ += '\r';
  }
}

void HayesInterpreter::infoText(std::string_view text) {
  if (verbose_) portOutput_ += "\r\n";
  portOutput_ += text;
  portOutput_ += "\r\n";
}

// Port side ------------------------------------------------------------------------------------

void HayesInterpreter::portBytes(std::string_view bytes, Millis now) {
  tick(now);
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (dataState()) {
      portSpoke_ = true;
      // Runs of data go on in one piece; only the escape's characters need a closer look.
      std::size_t end = i;
      while (end < bytes.size() && escape_ == Escape::none && bytes[end] != kTilde &&
             bytes[end] != static_cast<char>(registers_[2])) {
        ++end;
      }
      if (end > i) {
        sendData(bytes.substr(i, end - i));
        lastDataByte_ = now;
        i = end;
        continue;
      }
      escapeByte(bytes[i++], now);
      continue;
    }
    if (call_ == Call::dialling) {
      // Any byte aborts a dial. It may also begin the next command: the game's WAIT chosen
      // while its DIAL is in progress sends "ATS0=1" at once, and must still be answered.
      transport_.cancelDial();
      call_ = Call::idle;
      result(ResultCode::noCarrier);
    }
    commandByte(bytes[i++], now);
  }
}

void HayesInterpreter::sendData(std::string_view bytes) {
  // What the port sends while a call is down, or back but not yet taken, belongs to no call.
  if (callDown_ || returnUntaken()) return;
  transport_.send(bytes);
}

void HayesInterpreter::comeBack(Millis now) {
  if (call_ != Call::idle) return;
  stopListening();
  call_ = Call::connected;
  online_ = true;
  answered_ = false;
  portSpoke_ = true;
  escape_ = Escape::none;
  held_.clear();
  lastDataByte_ = now;
  resumable_ = callDown_ = true;
}

void HayesInterpreter::takeReturn(std::uint32_t returns) {
  if (returns == returns_) returnsTaken_ = returns;
}

void HayesInterpreter::flushHeld() {
  if (!held_.empty()) sendData(held_);
  held_.clear();
  escape_ = Escape::none;
}

void HayesInterpreter::expireEscape(Millis now) {
  if (escape_ == Escape::none || now - lastDataByte_ < guardTime()) return;
  if (escape_ == Escape::plus3) {
    held_.clear();
    escape_ = Escape::none;
    online_ = false;
    result(ResultCode::ok);
  } else {
    flushHeld();  // silence after "~" or too long a gap inside "+++": no escape after all
  }
}

// The escape: a pause, three escape characters, a pause, where a pause is a guard time of
// silence or a "~". Everything that might be one is held back and sent on as soon as it is not.
void HayesInterpreter::escapeByte(char byte, Millis now) {
  const char plus = static_cast<char>(registers_[2]);
  const bool enabled = registers_[2] <= 127;
  const bool silence = now - lastDataByte_ >= guardTime();
  auto reprocess = [&] {
    flushHeld();
    escapeByte(byte, now);  // with the held bytes just before it there was no silence
  };
  if (!enabled) {
    sendData(std::string_view(&byte, 1));
    lastDataByte_ = now;
    return;
  }
  switch (escape_) {
    case Escape::none:
      if (byte == kTilde) {
        held_ = byte;
        escape_ = Escape::tildes;
      } else if (byte == plus && silence) {
        held_ = byte;
        escape_ = Escape::plus1;
      } else {
        sendData(std::string_view(&byte, 1));
      }
      break;
    case Escape::tildes:
      if (byte == kTilde) {
        held_ += byte;
      } else if (byte == plus) {
        held_ += byte;
        escape_ = Escape::plus1;
      } else {
        return reprocess();
      }
      break;
    case Escape::plus1:
    case Escape::plus2:
      if (byte != plus) return reprocess();
      held_ += byte;
      escape_ = escape_ == Escape::plus1 ? Escape::plus2 : Escape::plus3;
      break;
    case Escape::plus3:
      if (byte != kTilde) return reprocess();
      held_.clear();
      escape_ = Escape::none;
      online_ = false;
      result(ResultCode::ok);
      break;
  }
  lastDataByte_ = now;
}

void HayesInterpreter::commandByte(char byte, Millis now) {
  if (echo_) portOutput_ += byte;
  const char c = upper(byte);
  switch (scan_) {
    case Scan::seekA:
      if (c == 'A') scan_ = Scan::seekT;
      return;
    case Scan::seekT:
      if (c == 'T') {
        scan_ = Scan::line;
        line_.clear();
        lineTooLong_ = false;
      } else if (c == '/') {
        scan_ = Scan::seekA;
        executeLine(lastLine_, now);
      } else if (c != 'A') {
        scan_ = Scan::seekA;
      }
      return;
    case Scan::line:
      break;
  }
  if (byte == static_cast<char>(registers_[3])) {
    scan_ = Scan::seekA;
    if (lineTooLong_) return result(ResultCode::error);
    lastLine_ = line_;
    executeLine(line_, now);
  } else if (byte == static_cast<char>(registers_[5]) || byte == 127) {
    if (!line_.empty()) line_.pop_back();
  } else if (static_cast<unsigned char>(byte) < 32) {
    // line feeds and other control characters are not part of a command
  } else if (line_.size() < kMaxCommandLine) {
    line_ += byte;
  } else {
    lineTooLong_ = true;
  }
}

// Commands --------------------------------------------------------------------------------------

void HayesInterpreter::executeLine(const std::string& line, Millis now) {
  std::size_t i = 0;
  auto flag = [&](bool& target) {
    int value = takeNumber(line, i);
    if (value > 1) return false;
    target = value == 1;
    return true;
  };
  auto accept = [&](int highest) { return takeNumber(line, i) <= highest; };
  while (i < line.size()) {
    const char command = upper(line[i++]);
    bool ok = true;
    switch (command) {
      case ' ':
        break;
      case 'A':
        if (ringingCaller_ && call_ == Call::idle) return answerCaller(now);
        return result(call_ == Call::idle ? ResultCode::noCarrier : ResultCode::error);
      case 'D':
        return dialCommand(std::string_view(line).substr(i), now);
      case 'E':
        ok = flag(echo_);
        break;
      case 'V':
        ok = flag(verbose_);
        break;
      case 'Q':
        ok = flag(quiet_);
        break;
      case 'H': {
        int value = takeNumber(line, i);
        if (value > 1) ok = false;
        if (value <= 0) endCall();  // H1 (off hook) changes nothing here
        break;
      }
      case 'O': {
        if (!accept(1)) {
          ok = false;
          break;
        }
        if (call_ != Call::connected) return result(ResultCode::noCarrier);
        online_ = true;
        escape_ = Escape::none;
        lastDataByte_ = now;
        return result(ResultCode::connect);
      }
      case 'Z':
        ok = accept(1);
        if (ok) {
          endCall();
          resetSettings();
        }
        break;
      case 'I': {
        int value = std::max(0, takeNumber(line, i));
        if (value == kStatusQuery && config_.statusReport) {
          for (const auto& row : config_.statusReport()) infoText(row);
        } else if (value >= static_cast<int>(kIdentification.size())) {
          ok = false;
        } else {
          infoText(kIdentification[value]);
        }
        break;
      }
      case 'L':
      case 'M':
        ok = accept(3);
        break;
      case 'X':
        ok = accept(7);
        break;
      case 'S': {
        int index = takeNumber(line, i);
        if (index < 0 || index >= static_cast<int>(registers_.size())) {
          ok = false;
        } else if (i < line.size() && line[i] == '=') {
          ++i;
          int value = std::max(0, takeNumber(line, i));
          ok = value <= 255 && setRegister(index, value);
        } else if (i < line.size() && line[i] == '?') {
          ++i;
          std::string text = std::to_string(registers_[index]);
          infoText(std::string(3 - std::min<std::size_t>(3, text.size()), '0') + text);
        }
        break;
      }
      case '&': {
        const char which = i < line.size() ? upper(line[i++]) : '\0';
        if (which == 'F') {
          ok = accept(0);
          if (ok) resetSettings();
        } else if (which == 'C' || which == 'D' || which == 'K' || which == 'W') {
          ok = accept(9);
        } else {
          ok = false;
        }
        break;
      }
      default:
        ok = false;
    }
    if (!ok) return result(ResultCode::error);
  }
  result(ResultCode::ok);
}

bool HayesInterpreter::setRegister(int index, int value) {
  registers_[index] = value;
  if (index != 0) return true;
  if (value == 0) {
    stopListening();
    return true;
  }
  if (listening_ || call_ != Call::idle || ringingCaller_) return true;
  if (!startListening(true)) {
    registers_[0] = 0;  // not answering after all
    return false;
  }
  return true;
}

// A fresh wait gets a fresh code; listening again after a caller that left before it was
// answered keeps it, since the friend may have it already.
bool HayesInterpreter::startListening(bool freshWait) {
  if (freshWait) makeWaitCode();
  transport_.expectCallCode(waitCode_);
  if (transport_.listen(config_.answerPort)) return false;
  listening_ = true;
  return true;
}

void HayesInterpreter::makeWaitCode() {
  waitCode_.reset();
  if (registers_[kCallCodeRegister] != 0 && config_.makeCallCode) {
    waitCode_ = config_.makeCallCode();
  }
}

void HayesInterpreter::stopListening() {
  if (ringingCaller_) {
    transport_.refuse(*ringingCaller_);
    stopRinging();
  }
  if (listening_) transport_.stopListening();
  listening_ = false;
}

void HayesInterpreter::stopRinging() {
  ringingCaller_.reset();
  registers_[1] = 0;
}

void HayesInterpreter::dialCommand(std::string_view number, Millis now) {
  if (call_ != Call::idle) return result(ResultCode::error);
  auto trim = [](std::string_view& text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == ';')) text.remove_suffix(1);
  };
  trim(number);
  // Tone or pulse dialling make no difference on the network.
  if (!number.empty() && (upper(number.front()) == 'T' || upper(number.front()) == 'P')) {
    number.remove_prefix(1);
    trim(number);
  }
  std::optional<std::string> listed;
  if (config_.phonebook) listed = config_.phonebook(number);
  auto address = parseDialAddress(listed ? std::string_view(*listed) : number);
  if (!address) {
    transport_.numberNotDialled();
    return result(ResultCode::noCarrier);
  }
  stopListening();
  call_ = Call::dialling;
  dialDeadline_ = now + std::chrono::seconds(std::max(1, registers_[7]));
  // A number with a code is dialled with it even when this modem asks for none itself.
  std::optional<std::string> greeting;
  if (!address->code.empty() || registers_[kCallCodeRegister] != 0) greeting = address->code;
  transport_.greetWith(greeting);
  transport_.dial(address->host, address->port);
}

void HayesInterpreter::answerCaller(Millis now) {
  int caller = *ringingCaller_;
  stopRinging();
  transport_.answer(caller);
  connected(now);
  answered_ = true;
  resumable_ = ringingResumable_;
}

void HayesInterpreter::connected(Millis now) {
  call_ = Call::connected;
  online_ = true;
  answered_ = false;
  portSpoke_ = false;
  escape_ = Escape::none;
  held_.clear();
  lastDataByte_ = now;
  result(ResultCode::connect);
}

void HayesInterpreter::endCall() {
  if (call_ == Call::connected) transport_.hangUp();
  if (call_ == Call::dialling) transport_.cancelDial();
  dropCall();
}

void HayesInterpreter::dropCall() {
  call_ = Call::idle;
  resumable_ = callDown_ = false;
  returnsTaken_ = returns_;
  online_ = false;
  escape_ = Escape::none;
  held_.clear();
}

// Network side and timers ----------------------------------------------------------------------

void HayesInterpreter::transportEvent(TransportEvent event, Millis now) {
  tick(now);
  using Kind = TransportEvent::Kind;
  switch (event.kind) {
    case Kind::dialConnected:
      if (call_ == Call::dialling) {
        connected(now);
        resumable_ = event.resumable;
      }
      break;
    case Kind::callDropped:
      if (call_ == Call::connected && resumable_) callDown_ = true;
      break;
    case Kind::callReturned:
      if (call_ != Call::connected || !callDown_) break;
      callDown_ = false;
      ++returns_;
      break;
    case Kind::dialFailed:
      if (call_ != Call::dialling) break;
      call_ = Call::idle;
      switch (event.failure) {
        case DialFailure::busy:
          result(ResultCode::busy);
          break;
        case DialFailure::wrongCode:
        case DialFailure::silent:
          result(ResultCode::noAnswer);
          break;
        default:
          result(ResultCode::noCarrier);
      }
      break;
    case Kind::callerArrived:
      // One call at a time: anyone else is refused before the port hears of them.
      if (!listening_ || call_ != Call::idle || ringingCaller_) {
        transport_.refuse(event.caller);
        break;
      }
      transport_.stopListening();
      listening_ = false;
      ringingCaller_ = event.caller;
      ringingResumable_ = event.resumable;
      registers_[1] = 0;
      nextRing_ = now;
      tick(now);
      break;
    case Kind::callerLeft:
      if (ringingCaller_ != event.caller) break;
      stopRinging();
      // That was no call: go on waiting for one.
      if (registers_[0] > 0) startListening(false);
      break;
    case Kind::callCodeSpent:
      // Someone is guessing: the code the friend has is replaced, and the friend is given the
      // new one. A caller ringing meanwhile gave the old one right, and rings on; in a call the
      // network takes no code until the next wait, a call that is down coming back included.
      if (!waitCode_) break;
      makeWaitCode();
      if (listening_) transport_.expectCallCode(waitCode_);
      break;
    case Kind::listenEnded:
      if (!listening_) break;
      listening_ = false;
      registers_[0] = 0;
      result(ResultCode::noCarrier);
      break;
    case Kind::callEnded: {
      if (call_ != Call::connected) break;
      // A caller that hung up before this side said a word was never noticed by whoever waits
      // at the port (the game answers the carrier with a line end at once): go on waiting,
      // with a fresh code, as every wait has, since that one was given and used.
      // A call that dropped and was not taken back was a call, noticed or not.
      bool unnoticed = answered_ && !portSpoke_ && !callDown_;
      dropCall();  // the network has already let go of it
      scan_ = Scan::seekA;
      result(ResultCode::noCarrier);
      if (unnoticed && registers_[0] > 0) startListening(true);
      break;
    }
  }
}

void HayesInterpreter::tick(Millis now) {
  if (dataState()) expireEscape(now);
  if (call_ == Call::dialling && now >= dialDeadline_) {
    transport_.dialTimedOut();
    transport_.cancelDial();
    call_ = Call::idle;
    result(ResultCode::noCarrier);
  }
  if (ringingCaller_ && now >= nextRing_) {
    ++registers_[1];
    result(ResultCode::ring);
    if (registers_[0] > 0 && registers_[1] >= registers_[0]) {
      answerCaller(now);
    } else {
      nextRing_ = now + kRingInterval;
    }
  }
}

std::optional<Millis> HayesInterpreter::nextDeadline() const {
  std::optional<Millis> next;
  auto consider = [&](Millis when) { next = next ? std::min(*next, when) : when; };
  if (dataState() && escape_ != Escape::none) consider(lastDataByte_ + guardTime());
  if (call_ == Call::dialling) consider(dialDeadline_);
  if (ringingCaller_) consider(nextRing_);
  return next;
}

}  // namespace riverlink::hayes
