// riverlink: reads the command line, opens the window and runs the system.
#include <iostream>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/folders.h"
#include "app/options.h"
#include "app/test_times.h"
#include "device/pc.h"
#include "device/run_system.h"
#include "engine/modem_answerer.h"
#include "flow/start_system.h"
#include "host/sdl/sdl_host.h"
#include "line/modem_line.h"
#include "line/tty_line.h"
#include "riverlink_version.h"

namespace {

using namespace riverlink;

// A choice of kind device becomes a TtyLine; every other kind falls through to a ModemLine. The
// modem lines of one run share the same computer answerer, and their web pages come from the asset
// folder, not from the data folder that holds the phonebook.
std::unique_ptr<device::SerialLine> makeLine(
    const app::LineChoice& choice, const std::filesystem::path& dir, const app::Options& options,
    const std::shared_ptr<const hayes::LocalAnswerer>& computer, const hayes::CallTimes& times) {
  if (choice.kind == app::LineChoice::Kind::device) {
    return std::make_unique<line::TtyLine>(choice.devicePath);
  }
  return std::make_unique<line::ModemLine>(
      line::ModemSettings{.answerPort = choice.tcpPort,
                          .phonebookFolder = dir,
                          .computer = computer,
                          .portMapping = options.portMapping,
                          .pageFolder = app::assetFolder() / "web",
                          .callCode = options.callCode,
                          .times = times});
}

// Exit code 2 marks a bad command line or setting; main itself returns 1 for other failures.
int usageError(const std::string& message) {
  std::cerr << "riverlink: " << message << " (see riverlink --help)\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // The views point into argv, which lasts as long as main, so no text is copied.
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  auto parsed = app::parseOptions(arguments);
  if (auto* error = std::get_if<app::UsageError>(&parsed)) return usageError(error->message);
  const auto& options = std::get<app::Options>(parsed);
  // Help and version return before the environment is read or a folder is made.
  if (options.help) {
    std::cout << app::usageText();
    return 0;
  }
  if (options.version) {
    std::cout << "riverlink " << RIVERLINK_VERSION << "\n";
    return 0;
  }
  auto times = app::callTimesFromEnvironment("riverlink", std::cerr);
  if (auto* error = std::get_if<app::UsageError>(&times)) return usageError(error->message);

  auto dir = options.dir ? options.dir : app::defaultDataFolder();
  if (!dir) return usageError("no data folder: set HOME or XDG_DATA_HOME, or give --dir");
  std::error_code error;
  std::filesystem::create_directories(*dir, error);
  // A folder that exists already is no error. If something else has the name and no error was set,
  // the message falls back to "not a folder".
  if (error || !std::filesystem::is_directory(*dir)) {
    std::cerr << "riverlink: cannot use the folder " << *dir << ": "
              << (error ? error.message() : "not a folder") << "\n";
    return 1;
  }

  try {
    host::sdl::SdlHostOptions hostOptions{options.scale, options.fullscreen, options.mute, *dir};
    hostOptions.keptCallFile = *dir / "kept-call.txt";
    host::sdl::SdlHost host(hostOptions);
    auto computer = engine::modemAnswerer(options.engine.value_or("").string());
    // std::get cannot fail here, because a UsageError in times has already ended main.
    auto line = [&](const app::LineChoice& choice) {
      return makeLine(choice, *dir, options, computer, std::get<hayes::CallTimes>(times));
    };
    // The braces evaluate left to right, so the lines are made in the order com1 to com4. The host
    // is declared first and so outlives pc, which uses it.
    device::Pc pc(host, {*dir, app::assetFolder()},
                  {line(options.com1), line(options.com2), line(options.com3), line(options.com4)});
    return device::runSystem(pc, [&] { flow::startSystem(pc); });
  } catch (const std::exception& failure) {
    // A standard exception from the window, a line or the running system ends here as one message.
    std::cerr << "riverlink: " << failure.what() << "\n";
    return 1;
  }
}
