// The Hayes command interpreter of the built-in modem. Pure: it owns no socket, thread or clock.
// It is fed the bytes the port sends, the time and what happened on the network, and answers
// with bytes for the port and requests to the network.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hayes/call_code.h"
#include "hayes/call_times.h"

namespace riverlink::hayes {

// Time on any monotonic clock; only differences matter.
using Millis = std::chrono::milliseconds;

// What the interpreter asks of the network. Results that take time come back as events.
class TransportRequests {
 public:
  virtual ~TransportRequests() = default;
  virtual void dial(const std::string& host, int port) = 0;  // later: dialConnected or dialFailed
  virtual void cancelDial() = 0;
  // Starts listening for callers; a reason for the user when the port cannot be had.
  virtual std::optional<std::string> listen(int port) = 0;
  virtual void stopListening() = 0;
  virtual void answer(int caller) = 0;  // the caller becomes the call
  virtual void refuse(int caller) = 0;  // the caller is cut off at once
  virtual void hangUp() = 0;            // ends the call
  virtual void send(std::string_view bytes) = 0;
  // The code the next dial greets the far side with, before any line byte (empty: a greeting
  // with no code); none: no greeting, the connection alone is the call. Set before each dial.
  virtual void greetWith(std::optional<std::string> code) { (void)code; }
  // The code a caller must give to ring, from the next listen on, or at once while listening
  // (a fresh code for a wait whose code was spent); none: any caller rings.
  virtual void expectCallCode(std::optional<CallCode> code) { (void)code; }
  // For the player's screen only: the dial ran out of time (cancelDial follows), or the number
  // was no address at all and nothing was dialled.
  virtual void dialTimedOut() {}
  virtual void numberNotDialled() {}
};

// Why a dial did not get through, as far as the network can tell.
enum class DialFailure {
  noAnswer,
  refused,
  unknownHost,
  timedOut,
  busy,        // the far side is in a call already
  wrongCode,   // the far side waits for another code
  silent,      // connected, but nothing answered the greeting as a Riverlink does
  noSuchPage,  // the page's call: something other than a Riverlink answered the address
};

// How a call came to its end, for the player's words (callEnded).
enum class CallEnd {
  broke,        // the connection ended or broke, and the call could not come back
  farHungUp,    // the far side hung up
  farCallOver,  // while the call was down, the far side said its player had hung up
  notBack,      // the call stayed down for the whole hold
};

struct TransportEvent {
  enum class Kind {
    dialConnected,
    dialFailed,
    callerArrived,  // `caller` waits to be answered or refused
    callerLeft,     // `caller` went away before it was answered
    callEnded,      // the far side hung up or the connection broke
    // A call both modems said can come back broke without a hang-up: the network dials again
    // or waits for the same caller, and says callReturned when it has the call back.
    callDropped,
    callReturned,
    listenEnded,  // no caller can reach this modem after all (a browser cannot take calls)
    // So many wrong call codes came in this wait that the code could fall: the network takes
    // none until it is given a fresh one (expectCallCode).
    callCodeSpent,
  };
  Kind kind;
  int caller = 0;
  DialFailure failure = DialFailure::noAnswer;  // dialFailed
  bool triedIpv4 = false, triedIpv6 = false;    // dialFailed: the address families tried
  // dialConnected, callerArrived: both modems can bring the call back after a drop.
  bool resumable = false;
  // dialConnected, callerArrived: the call goes over the network (not to this machine's
  // computer), and whether its bytes go in sealed records or plain, as a terminal's do.
  bool overNetwork = false, sealed = false;
  // callDropped: the number of the dial the network makes again next; 0 on the side that waits
  // for the caller to come back. A call down sees this event again at each new dial.
  int attempt = 0;
  CallEnd end = CallEnd::broke;  // callEnded
};

struct ModemConfig {
  int answerPort = 2400;
  // The web page's installed folder, whose files the answer port serves (empty: none).
  std::filesystem::path pageFolder;
  // The address a dialled number stands for, if the phonebook lists it.
  std::function<std::optional<std::string>(std::string_view number)> phonebook;
  // Whether the answer port is opened on the home router while the modem listens.
  bool portMapping = true;
  // Whether each wait asks callers for a fresh call code, and a dial greets the far side (the
  // default of register S60); `makeCallCode` makes the codes (none: no code is asked for).
  bool callCode = true;
  std::function<CallCode()> makeCallCode;
  // The lines ATI8 answers with: what the modem is doing, the address to give a caller.
  std::function<std::vector<std::string>()> statusReport;
  // Whether a call this modem makes or answers may come back after a drop: only where the port's
  // side takes each return (the game does; a terminal program would not know to).
  bool offerResume = false;
  // How long the modem waits on the network in a call.
  CallTimes times;
};

// The usual result codes with their numbers. A far Riverlink's reply to the greeting tells BUSY
// (in a call) and NO ANSWER (a wrong code, or no reply); a refused connection is NO CARRIER.
enum class ResultCode {
  ok = 0,
  connect = 1,
  ring = 2,
  noCarrier = 3,
  error = 4,
  busy = 7,
  noAnswer = 8,
};

class HayesInterpreter {
 public:
  static constexpr std::size_t kMaxCommandLine = 255;  // characters after "AT"
  static constexpr Millis kRingInterval{2000};
  // S60: 1 asks callers for the call code and greets the far side when dialling; 0 neither.
  static constexpr int kCallCodeRegister = 60;

  HayesInterpreter(TransportRequests& transport, ModemConfig config);

  void portBytes(std::string_view bytes, Millis now);
  void transportEvent(TransportEvent event, Millis now);
  // Runs the timers due by `now`: escape guard times, rings, the dial time limit.
  void tick(Millis now);
  std::optional<Millis> nextDeadline() const;

  // Bytes for the port (echo, result texts), taken by the caller.
  std::string takePortOutput();
  bool carrier() const { return call_ == Call::connected && !callDown_; }
  // In data state bytes from the network go straight to the port.
  bool dataState() const { return call_ == Call::connected && online_; }

  // A call that can come back after a drop. From the drop until the port's side takes the
  // return, the port's data bytes are thrown away (an escape still counts).
  bool callResumable() const { return call_ == Call::connected && resumable_; }
  std::uint32_t callReturns() const { return returns_; }
  void takeReturn(std::uint32_t returns);
  // The port's program started again in a call it had dialled that can come back: the call is
  // taken as up in data state and dropped, with no result text (the program is on its board
  // already), and the network brings it back as it does any dropped call.
  void comeBack(Millis now);
  // Whether the call's bytes from the network are still to be held from the port.
  bool returnUntaken() const { return returnsTaken_ != returns_; }

 private:
  enum class Call { idle, dialling, connected };
  enum class Scan { seekA, seekT, line };  // where command-state input stands
  enum class Escape { none, tildes, plus1, plus2, plus3 };

  void sendData(std::string_view bytes);
  void commandByte(char byte, Millis now);
  void escapeByte(char byte, Millis now);
  void expireEscape(Millis now);
  void flushHeld();
  void executeLine(const std::string& line, Millis now);
  void dialCommand(std::string_view number, Millis now);
  bool setRegister(int index, int value);
  void answerCaller(Millis now);
  void endCall();   // hangs up or cancels the dial
  void dropCall();  // forgets the call
  void connected(Millis now);
  void stopRinging();
  void stopListening();
  bool startListening(bool freshWait);
  void makeWaitCode();
  void resetSettings();

  void result(ResultCode code);
  void infoText(std::string_view text);
  Millis guardTime() const;

  TransportRequests& transport_;
  ModemConfig config_;

  std::array<int, 256> registers_{};
  bool echo_ = true, verbose_ = true, quiet_ = false;

  Call call_ = Call::idle;
  bool online_ = false;  // data state while connected
  Millis dialDeadline_{0};
  bool listening_ = false;
  std::optional<CallCode> waitCode_;  // the code of the current wait
  std::optional<int> ringingCaller_;
  bool ringingResumable_ = false;
  bool answered_ = false;   // the call is a caller this modem answered
  bool portSpoke_ = false;  // the port has sent data into the call
  bool resumable_ = false;  // the call can come back after a drop
  bool callDown_ = false;   // dropped, not back yet
  std::uint32_t returns_ = 0, returnsTaken_ = 0;
  Millis nextRing_{0};

  Scan scan_ = Scan::seekA;
  std::string line_, lastLine_;
  bool lineTooLong_ = false;

  Escape escape_ = Escape::none;
  std::string held_;  // data bytes held back while an escape may be starting
  Millis lastDataByte_{0};

  std::string portOutput_;
};

}  // namespace riverlink::hayes
