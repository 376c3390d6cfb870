#include "line/virtual_modem/modem_engine.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>
#include <vector>

#include "line/virtual_modem/call/call_code_random.h"
#include "line/virtual_modem/modem_network.h"
#include "line/virtual_modem/reporting_transport.h"
#include "line/virtual_modem/status/status_rows.h"
#include "line/virtual_modem/web/page_folder.h"

namespace riverlink::line::virtual_modem {

namespace {

hayes::Millis clockNow() {
  return std::chrono::duration_cast<hayes::Millis>(
      std::chrono::steady_clock::now().time_since_epoch());
}

std::optional<hayes::Millis> earliest(std::optional<hayes::Millis> a,
                                      std::optional<hayes::Millis> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

}  // namespace

class ModemEngine::Worker {
 public:
  Worker(ModemEngine& engine, hayes::ModemConfig config,
         std::function<void(const std::string&)> log,
         std::shared_ptr<const hayes::LocalAnswerer> computer)
      : log_(log),
        engine_(engine),
        transport_(std::move(computer), notice_, log, web::pageFolder(config.pageFolder),
                   config.times),
        mapping_(mappingSettings(engine, config, log, router::PortMapping::Kind::natPort)),
        firewall_(mappingSettings(engine, config, log, router::PortMapping::Kind::ipv6Pinhole)),
        reporting_(transport_, mapping_, &firewall_),
        interpreter_(reporting_, withStatusReport(std::move(config))) {}

  void run();
  // On the worker's thread, or before it starts.
  bool comeBack(const std::string& address, hayes::Millis now) {
    if (interpreter_.carrier() || interpreter_.callResumable()) return false;
    if (!transport_.comeBack(address, now)) return false;
    interpreter_.comeBack(now);
    reporting_.comingBack();
    return true;
  }
  status::ModemStatus status() const {
    status::ModemStatus status = reporting_.status();
    // What the last call to the computer came to belongs to that dial's rows alone.
    if (status.call.activity == status::CallStatus::Activity::dialFailed &&
        status.call.dialTarget.starts_with(status::kComputerDialTarget)) {
      status.call.localCallFailure = notice_.get();
    }
    return status;
  }

 private:
  static router::PortMapping::Settings mappingSettings(ModemEngine& engine,
                                                       const hayes::ModemConfig& config,
                                                       std::function<void(const std::string&)> log,
                                                       router::PortMapping::Kind kind) {
    router::PortMapping::Settings settings;
    settings.kind = kind;
    settings.enabled = config.portMapping;
    settings.changed = [&engine] {
      engine.wakeSerialSide();
      engine.signal();  // the worker tells the user's terminal the new address
    };
    settings.log = std::move(log);
    return settings;
  }
  hayes::ModemConfig withStatusReport(hayes::ModemConfig config) {
    config.statusReport = [this] {
      auto now = status();
      auto rows = status::statusRows(now);
      if (rows.empty()) rows.push_back("Not waiting for a call, not dialling");
      if (auto digits = status::digitsRow(now)) rows.push_back(*digits);
      return rows;
    };
    if (config.callCode && !config.makeCallCode) config.makeCallCode = call::makeCallCode;
    transport_.offerReturns(config.offerResume);  // the network is there already
    return config;
  }
  void step(hayes::Millis now, const std::string& received);
  void tellInvitation();

  std::function<void(const std::string&)> log_;
  std::string toldInvitation_;  // what the user's terminal was last told to give the friend

  ModemEngine& engine_;
  ModemNotice notice_;  // what the last call to the computer came to
  ModemNetwork transport_;
  router::PortMapping mapping_;   // removes its mapping before the network below it closes
  router::PortMapping firewall_;  // and this its pinhole
  ReportingTransport reporting_;
  hayes::HayesInterpreter interpreter_;
};

void ModemEngine::Worker::run() {
  std::vector<pollfd> fds;
  std::string received;
  step(clockNow(), {});
  while (!engine_.stop_) {
    std::size_t room = 0;
    {
      std::lock_guard lock(engine_.mutex_);
      // Bytes held since a return the game has not taken yet count against the same limit.
      std::size_t queued = engine_.output_.size() + engine_.afterReturn_.size();
      room = kQueueLimit - std::min(kQueueLimit, queued);
    }
    using Interest = transport::TcpTransport::CallInterest;
    Interest interest = !interpreter_.carrier()     ? Interest::hold
                        : !interpreter_.dataState() ? Interest::watch
                        : room > 0                  ? Interest::read
                                                    : Interest::hold;
    fds.clear();
    fds.push_back({engine_.signal_.get(), POLLIN, 0});
    transport_.preparePoll(fds, interest);
    int timeout = -1;
    if (auto deadline = earliest(interpreter_.nextDeadline(), transport_.nextDeadline())) {
      // One millisecond more, so the deadline has surely passed when poll returns.
      auto wait = (*deadline - clockNow()).count() + 1;
      timeout = static_cast<int>(std::clamp<long long>(wait, 0, INT_MAX));
    }
    ::poll(fds.data(), fds.size(), timeout);
    if (fds[0].revents & POLLIN) {
      std::uint64_t count = 0;
      [[maybe_unused]] auto ignored = ::read(engine_.signal_.get(), &count, sizeof count);
    }
    hayes::Millis now = clockNow();
    received.clear();
    transport_.servicePoll(fds, now, interest == Interest::read ? room : 0, received);
    step(now, received);
  }
}

void ModemEngine::Worker::step(hayes::Millis now, const std::string& received) {
  // What the network did came first; what the port sent may answer it.
  auto runEvents = [&] {
    for (auto events = transport_.takeEvents(); !events.empty(); events = transport_.takeEvents()) {
      for (const auto& event : events) {
        reporting_.observe(event);
        interpreter_.transportEvent(event, now);
      }
    }
  };
  runEvents();
  std::optional<std::string> comeBack;
  {
    std::lock_guard lock(engine_.mutex_);
    comeBack = std::exchange(engine_.comeBack_, std::nullopt);
  }
  if (comeBack) {
    bool accepted = this->comeBack(*comeBack, now);
    {
      std::lock_guard lock(engine_.mutex_);
      engine_.comeBackAccepted_ = accepted;
      engine_.comeBackDone_ = true;
    }
    engine_.comeBackSeen_.notify_all();
    runEvents();
  }
  std::string input;
  std::optional<std::size_t> takenAt;
  std::uint32_t taken = 0;
  {
    // A return the network reported in this pass comes before the call's bytes of this pass.
    std::lock_guard lock(engine_.mutex_);
    engine_.returns_ = interpreter_.callReturns();
    if (!interpreter_.callResumable() && engine_.returnsTaken_ != engine_.returns_) {
      engine_.returnsTaken_ = engine_.returns_;  // the call is over: nothing is held any more
      engine_.output_ += std::exchange(engine_.afterReturn_, {});
    }
    taken = engine_.returnsTaken_;
    transport_.setBoardDigest(engine_.boardDigest_);
    engine_.farBoardDigest_ = transport_.farBoardDigest();
    bool held = engine_.returnsTaken_ != engine_.returns_;
    (held ? engine_.afterReturn_ : engine_.output_) += received;
    // While the network takes no more, the port's bytes wait, and with them the sender.
    if (!(interpreter_.dataState() && transport_.sendQueueFull())) {
      input.swap(engine_.input_);
      takenAt = std::exchange(engine_.takenAt_, std::nullopt);
      engine_.inputBusy_ = !input.empty();
    }
  }
  if (takenAt) {
    std::size_t split = std::min(*takenAt, input.size());
    if (split) interpreter_.portBytes(std::string_view(input).substr(0, split), now);
    interpreter_.takeReturn(taken);
    input.erase(0, split);
  }
  if (!input.empty()) interpreter_.portBytes(input, now);
  runEvents();
  interpreter_.tick(now);
  std::string text = interpreter_.takePortOutput();
  engine_.resumable_ = interpreter_.callResumable();
  std::string comeBackAddress = transport_.comeBackAddress();
  bool carrierChanged = false;
  {
    // The result texts and the carrier change as one: a serial side that reads CONNECT or NO
    // CARRIER finds the carrier as they say, and one that sees the carrier change finds the
    // texts before it already waiting (a game that starts on the carrier drains them first,
    // instead of taking a late RING and CONNECT for the far side's bytes).
    std::lock_guard lock(engine_.mutex_);
    engine_.output_ += text;
    engine_.comeBackAddress_ = std::move(comeBackAddress);
    carrierChanged = engine_.carrier_.exchange(interpreter_.carrier()) != interpreter_.carrier();
    engine_.inputBusy_ = false;
  }
  if (!received.empty() || !text.empty() || carrierChanged) engine_.wakeSerialSide();
  tellInvitation();  // after the serial side was told, so its results and carrier agree
}

// While the modem waits, the user's terminal is told what to give the friend, whenever that
// changes: the router's answer, or its silence, decides the address.
void ModemEngine::Worker::tellInvitation() {
  if (!log_) return;
  auto now = status();
  std::string text;
  if (now.call.activity == status::CallStatus::Activity::listening &&
      now.mapping.state != router::MappingStatus::State::off) {
    for (const auto& row : status::statusRows(now)) text += (text.empty() ? "" : "; ") + row;
    if (auto digits = status::digitsRow(now)) text += "; " + *digits;
  }
  // Once a call over the network is up, whether it is sealed.
  std::string prefix = "waiting for a call: ";
  if (now.call.activity == status::CallStatus::Activity::connected) {
    for (const auto& row : status::statusRows(now)) text += (text.empty() ? "" : "; ") + row;
    prefix = "call: ";
  }
  if (text == toldInvitation_) return;
  toldInvitation_ = text;
  if (!text.empty()) log_(prefix + text);
}

ModemEngine::ModemEngine(hayes::ModemConfig config, std::function<void(const std::string&)> log,
                         std::shared_ptr<const hayes::LocalAnswerer> computer)
    : signal_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  // Without its wake-up the worker could not be stopped: it would hold up the end for good.
  if (!signal_) throw std::system_error(errno, std::generic_category(), "cannot set up the modem");
  worker_ = std::make_unique<Worker>(*this, std::move(config), std::move(log), std::move(computer));
  thread_ = std::thread([this] { worker_->run(); });
  ::pthread_setname_np(thread_.native_handle(), "modem");  // for a look at the running program
}

ModemEngine::~ModemEngine() {
  stop_ = true;
  signal();
  if (thread_.joinable()) thread_.join();
  worker_.reset();  // the network closes: the call ends and nothing listens any more
}

void ModemEngine::signal() {
  std::uint64_t one = 1;
  [[maybe_unused]] auto ignored = ::write(signal_.get(), &one, sizeof one);
}

void ModemEngine::wakeSerialSide() {
  wake_.call();
}

void ModemEngine::setWakeup(std::function<void()> wake) {
  wake_.set(std::move(wake));
}

std::size_t ModemEngine::fromPort(std::span<const std::uint8_t> bytes) {
  std::size_t n = 0;
  {
    std::lock_guard lock(mutex_);
    n = std::min(bytes.size(), kQueueLimit - std::min(kQueueLimit, input_.size()));
    input_.append(reinterpret_cast<const char*>(bytes.data()), n);
  }
  if (n) signal();
  return n;
}

std::size_t ModemEngine::toPort(std::span<std::uint8_t> buffer) {
  std::size_t n = 0;
  bool hadRoomBefore = false;
  {
    std::lock_guard lock(mutex_);
    n = std::min(buffer.size(), output_.size());
    hadRoomBefore = output_.size() + afterReturn_.size() < kQueueLimit;
    std::copy_n(output_.begin(), n, buffer.begin());
    output_.erase(0, n);
  }
  // A full queue had stopped the worker reading the network; now there is room again.
  if (n && !hadRoomBefore) signal();
  return n;
}

void ModemEngine::setBoardDigest(std::optional<std::uint64_t> digest) {
  {
    std::lock_guard lock(mutex_);
    if (std::exchange(boardDigest_, digest) == digest) return;
  }
  signal();  // the worker's next beat carries it
}

std::optional<std::uint64_t> ModemEngine::farBoardDigest() {
  std::lock_guard lock(mutex_);
  return farBoardDigest_;
}

std::uint32_t ModemEngine::callReturns() {
  std::lock_guard lock(mutex_);
  return returns_;
}

void ModemEngine::takeReturn(std::uint32_t returns) {
  {
    std::lock_guard lock(mutex_);
    if (returns != returns_ || returns == returnsTaken_) return;
    returnsTaken_ = returns;
    output_ = std::exchange(afterReturn_, {});
    takenAt_ = input_.size();
  }
  signal();
}

std::string ModemEngine::comeBackAddress() {
  std::lock_guard lock(mutex_);
  return comeBackAddress_;
}

bool ModemEngine::comeBack(const std::string& address) {
  {
    std::lock_guard lock(mutex_);
    comeBack_ = address;
    comeBackDone_ = false;
  }
  signal();
  // The worker takes it at its next pass, which this signal starts at once.
  std::unique_lock lock(mutex_);
  comeBackSeen_.wait(lock, [this] { return comeBackDone_; });
  return comeBackAccepted_;
}

bool ModemEngine::inputDone() {
  std::lock_guard lock(mutex_);
  return input_.empty() && !inputBusy_;
}

status::ModemStatus ModemEngine::status() const {
  return worker_->status();
}

bool ModemEngine::inputFull() {
  std::lock_guard lock(mutex_);
  return input_.size() >= kQueueLimit;
}

}  // namespace riverlink::line::virtual_modem
