// riverlink-modem: the built-in Hayes modem served on a pseudo-terminal, so any serial program
// can dial and answer over TCP with it. Runs until SIGINT or SIGTERM, then ends any call.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "app/folders.h"
#include "engine/modem_answerer.h"
#include "line/virtual_modem/modem_engine.h"
#include "line/virtual_modem/phonebook.h"
#include "modem/modem_options.h"
#include "riverlink_version.h"

namespace {

using namespace riverlink;
using os::UniqueFd;

constexpr std::string_view kProgram = "riverlink-modem";

void complain(const std::string& message) {
  std::cerr << kProgram << ": " << message << std::endl;
}

struct PseudoTerminal {
  UniqueFd master;
  // Held open by the modem itself, so a client that closes and reopens the terminal finds it as
  // it left it, and the master never reports a hang-up to spin on.
  UniqueFd slave;
  std::string path;
};

std::optional<PseudoTerminal> openPseudoTerminal() {
  PseudoTerminal terminal;
  terminal.master.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  if (!terminal.master || ::grantpt(terminal.master.get()) != 0 ||
      ::unlockpt(terminal.master.get()) != 0) {
    complain(std::string("cannot open a pseudo-terminal: ") + std::strerror(errno));
    return std::nullopt;
  }
  const char* name = ::ptsname(terminal.master.get());
  if (!name) {
    complain(std::string("cannot name the pseudo-terminal: ") + std::strerror(errno));
    return std::nullopt;
  }
  terminal.path = name;
  terminal.slave.reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  termios settings{};
  if (!terminal.slave || ::tcgetattr(terminal.slave.get(), &settings) != 0) {
    complain(terminal.path + ": " + std::strerror(errno));
    return std::nullopt;
  }
  // Raw 2400 8N1, as a serial program expects of a modem's port.
  ::cfmakeraw(&settings);
  ::cfsetispeed(&settings, B2400);
  ::cfsetospeed(&settings, B2400);
  settings.c_cflag |= CS8 | CREAD | CLOCAL;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  ::tcsetattr(terminal.slave.get(), TCSANOW, &settings);
  return terminal;
}

// Makes `link` point to the terminal, replacing an old symbolic link but never a real file.
bool makeLink(const std::filesystem::path& link, const std::string& target) {
  struct stat existing {};
  if (::lstat(link.c_str(), &existing) == 0) {
    if (!S_ISLNK(existing.st_mode)) {
      complain("will not replace " + link.string() + ": it exists and is not a symbolic link");
      return false;
    }
    ::unlink(link.c_str());
  }
  if (::symlink(target.c_str(), link.c_str()) != 0) {
    complain("cannot make the link " + link.string() + ": " + std::strerror(errno));
    return false;
  }
  return true;
}

// Removes the link at exit, unless somebody has pointed it elsewhere meanwhile.
void removeLink(const std::filesystem::path& link, const std::string& target) {
  std::error_code error;
  if (std::filesystem::read_symlink(link, error) == target) std::filesystem::remove(link, error);
}

// Moves bytes between the terminal and the modem until a signal comes. Bytes the modem cannot
// take yet wait here, and the terminal is not read meanwhile.
void serve(PseudoTerminal& terminal, line::virtual_modem::ModemEngine& engine, int signals,
           int wakeup) {
  std::string toModem, toTerminal;
  std::vector<std::uint8_t> chunk(4096);
  for (;;) {
    if (!toModem.empty()) {
      auto taken = engine.fromPort(
          std::span(reinterpret_cast<const std::uint8_t*>(toModem.data()), toModem.size()));
      toModem.erase(0, taken);
    }
    if (toTerminal.empty()) {
      std::size_t n = engine.toPort(chunk);
      toTerminal.assign(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    }
    short events = 0;
    if (toModem.empty()) events |= POLLIN;
    if (!toTerminal.empty()) events |= POLLOUT;
    pollfd fds[3] = {{signals, POLLIN, 0}, {wakeup, POLLIN, 0}, {terminal.master.get(), events, 0}};
    // The modem does not say when it has room again; a full modem is looked at every 10 ms.
    int timeout = toModem.empty() ? -1 : 10;
    if (::poll(fds, 3, timeout) < 0 && errno != EINTR) return complain(std::strerror(errno));
    if (fds[0].revents & POLLIN) return;
    if (fds[1].revents & POLLIN) {
      std::uint64_t count = 0;
      [[maybe_unused]] auto ignored = ::read(wakeup, &count, sizeof count);
    }
    if (fds[2].revents & POLLIN) {
      ssize_t n = ::read(terminal.master.get(), chunk.data(), chunk.size());
      if (n > 0) toModem.assign(chunk.begin(), chunk.begin() + n);
    }
    if (fds[2].revents & POLLOUT) {
      ssize_t n = ::write(terminal.master.get(), toTerminal.data(), toTerminal.size());
      if (n > 0) toTerminal.erase(0, static_cast<std::size_t>(n));
    }
  }
}

int usageError(const std::string& message) {
  std::cerr << kProgram << ": " << message << " (see " << kProgram << " --help)\n";
  return 2;
}

int run(int argc, char** argv) {
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  auto parsed = modem::parseModemOptions(arguments);
  if (auto* error = std::get_if<modem::ModemUsageError>(&parsed)) {
    return usageError(error->message);
  }
  const auto& options = std::get<modem::ModemOptions>(parsed);
  if (options.help) {
    std::cout << modem::modemUsageText();
    return 0;
  }
  if (options.version) {
    std::cout << kProgram << " " << RIVERLINK_VERSION << "\n";
    return 0;
  }

  // The signals come through a descriptor, so they end the loop without interrupting the modem.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);  // before the modem's threads start
  UniqueFd signals(::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK));
  UniqueFd wakeup(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!signals || !wakeup) {
    complain(std::string("cannot set up: ") + std::strerror(errno));
    return 1;
  }

  auto terminal = openPseudoTerminal();
  if (!terminal) return 1;
  if (options.link && !makeLink(*options.link, terminal->path)) return 1;
  std::cout << terminal->path << std::endl;

  {
    auto folder = options.dir ? options.dir : app::defaultDataFolder();
    hayes::ModemConfig config;
    config.answerPort = options.port;
    config.portMapping = options.portMapping;
    config.callCode = options.callCode;
    config.pageFolder = app::assetFolder() / "web";
    config.phonebook = [folder](std::string_view number) -> std::optional<std::string> {
      if (!folder) return std::nullopt;
      return line::virtual_modem::lookUpPhonebook(*folder, number);
    };
    line::virtual_modem::ModemEngine engine(
        std::move(config), complain,
        engine::modemAnswerer(options.engine ? options.engine->string() : std::string()));
    engine.setWakeup([fd = wakeup.get()] {
      std::uint64_t one = 1;
      [[maybe_unused]] auto ignored = ::write(fd, &one, sizeof one);
    });
    serve(*terminal, engine, signals.get(), wakeup.get());
    engine.setWakeup({});
  }  // the modem ends its call here
  if (options.link) removeLink(*options.link, terminal->path);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& failure) {
    complain(failure.what());
    return 1;
  }
}
