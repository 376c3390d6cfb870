/*
 * Turns the argument list into an Options or the first UsageError met, and holds the help text.
 * parseOptions takes one option at a time from an OptionCursor, whose value() may use up the next
 * argument, so a branch calls it once and keeps the result. parseInt and parseLine report bad text
 * as nullopt and leave the wording of the error to parseOptions. A repeated option overwrites the
 * earlier one, and --help does not stop the loop, so a bad option after it still gives an error.
 */
#include "app/options.h"

#include <array>
#include <charconv>

#include "app/option_cursor.h"

namespace riverlink::app {

namespace {

constexpr int kMaxScale = 16;

// Both bounds are allowed values. The end check refuses "3x", where from_chars stops at the x with
// 3 already read; empty text, a leading space or plus sign and a number too large for int are
// refused too.
std::optional<int> parseInt(std::string_view text, int low, int high) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

// Text that is neither "modem" nor led by "modem:" counts as a device path, so "Modem" is a path.
// "modem:0" is refused instead of being taken for one. Whether the device exists is not checked
// here.
std::optional<LineChoice> parseLine(std::string_view text, int defaultPort) {
  if (text == "modem") return LineChoice{LineChoice::Kind::modem, defaultPort, {}};
  if (text.starts_with("modem:")) {
    auto port = parseInt(text.substr(6), 1, 65535);
    if (!port) return std::nullopt;
    return LineChoice{LineChoice::Kind::modem, *port, {}};
  }
  if (text.empty()) return std::nullopt;
  return LineChoice{LineChoice::Kind::device, 0, std::filesystem::path(std::string(text))};
}

constexpr int kFirstAnswerPort = 2400;  // port 1's; port n answers on 2399 + n

// The serial port 1 to 4 that --com1 to --com4 names, or 0.
int comOption(std::string_view name) {
  // The length test comes first so that name[5] exists; it also refuses "--com12", which then ends
  // as an unknown option.
  if (name.size() != 6 || !name.starts_with("--com") || name[5] < '1' || name[5] > '4') return 0;
  return name[5] - '0';
}

}  // namespace

// The pointer leads into this Options object, so it is good only as long as the object stays where
// it is.
LineChoice* Options::port(int number) {
  if (number < 1 || number > 4) return nullptr;
  return std::array<LineChoice*, 4>{&com1, &com2, &com3, &com4}[number - 1];
}

// The port numbers are written out in the text, so a change to kFirstAnswerPort must be repeated
// here and in the defaults of Options.
std::string usageText() {
  return "Usage: riverlink [options]\n"
         "Xiangqi for two players at one PC or two PCs joined by modems.\n"
         "\n"
         "  --dir DIR      the folder for saved games and replacement pictures\n"
         "                 (default: $XDG_DATA_HOME/riverlink)\n"
         "  --scale N      window scale of the 640 x 480 screen (default: the largest that fits, "
         "at most 3)\n"
         "  --fullscreen   start in full screen (Alt+Enter toggles it)\n"
         "  --mute         no sound\n"
         "  --com1 LINE    what serial port 1 is joined to:\n"
         "                   modem        the built-in modem (default), answering calls on TCP "
         "port 2400\n"
         "                   modem:PORT   the built-in modem, answering calls on TCP port PORT\n"
         "                   PATH         a serial device, such as /dev/ttyS0 or /dev/ttyUSB0\n"
         "  --com2 LINE    the same for serial port 2 (the built-in modem answers on port 2401)\n"
         "  --com3 LINE    the same for serial port 3 (answering on port 2402)\n"
         "  --com4 LINE    the same for serial port 4 (answering on port 2403)\n"
         "  --no-port-mapping\n"
         "                 leave the home router alone: while WAIT waits, the built-in modem\n"
         "                 otherwise asks it (UPnP, NAT-PMP) to open the answer port to the\n"
         "                 internet, for that one call, and closes it again when the call comes\n"
         "  --no-call-code let any caller ring: WAIT otherwise makes a fresh call code, shown\n"
         "                 with the address to give the friend, and only a caller that gives it\n"
         "                 rings; without one, anybody who finds the open port (a scanner, a\n"
         "                 stranger's script) can take the call, and DIAL greets no code first\n"
         "  --engine PATH  the UCI engine that answers when the built-in modem dials ENGINE\n"
         "                 (default: /usr/games/fairy-stockfish)\n"
         "  --help         show this help and exit\n"
         "  --version      show the version and exit\n"
         "\n"
         "F12 saves a screenshot in the folder of --dir.\n";
}

std::variant<Options, UsageError> parseOptions(std::span<const std::string_view> arguments) {
  Options options;
  OptionCursor cursor(arguments);
  while (cursor.next()) {
    std::string_view argument = cursor.argument();
    std::string_view name = cursor.name();
    auto value = [&] { return cursor.value(); };
    auto flag = [&](bool& target) -> std::optional<UsageError> {
      if (cursor.hasInlineValue()) {
        return UsageError{"option " + std::string(name) + " takes no value"};
      }
      target = true;
      return std::nullopt;
    };
    std::optional<UsageError> error;

    if (name == "--help" || name == "-h") {
      error = flag(options.help);
    } else if (name == "--version") {
      error = flag(options.version);
    } else if (name == "--fullscreen") {
      error = flag(options.fullscreen);
    } else if (name == "--mute") {
      error = flag(options.mute);
    } else if (name == "--no-port-mapping" || name == "--no-call-code") {
      // The fields say what is on while the options say what is off, hence the inversion:
      // --no-call-code sets off to true and callCode to false. With "=x" added, off stays false,
      // but the error return at the loop's end discards the options.
      bool off = false;
      error = flag(off);
      (name == "--no-port-mapping" ? options.portMapping : options.callCode) = !off;
    } else if (name == "--dir") {
      auto dir = value();
      // "--dir=" has a value, an empty one, so it needs its own test beside the missing value.
      if (!dir || dir->empty()) return UsageError{"option --dir needs a folder"};
      options.dir = std::filesystem::path(std::string(*dir));
    } else if (name == "--engine") {
      auto path = value();
      if (!path || path->empty()) return UsageError{"option --engine needs a program"};
      options.engine = std::filesystem::path(std::string(*path));
    } else if (name == "--scale") {
      auto text = value();
      if (!text) return UsageError{"option --scale needs a number"};
      options.scale = parseInt(*text, 1, kMaxScale);
      // An empty scale otherwise means that none was given, so a failed parse has to return here
      // before it can pass for that.
      if (!options.scale) {
        return UsageError{"bad --scale '" + std::string(*text) +
                          "': give a whole number from 1 to " + std::to_string(kMaxScale)};
      }
    } else if (int number = comOption(name)) {
      // comOption gave 1 to 4 on this branch, so options.port(number) below is not null.
      auto text = value();
      if (!text)
        return UsageError{"option " + std::string(name) +
                          " needs a line: modem, modem:PORT or a device path"};
      // For --com3 this is 2400 - 1 + 3 = 2402, used only when the text is a bare "modem".
      auto line = parseLine(*text, kFirstAnswerPort - 1 + number);
      if (!line) {
        return UsageError{"bad " + std::string(name) + " '" + std::string(*text) +
                          "': give modem, modem:PORT (1 to 65535) or a device path"};
      }
      *options.port(number) = *line;
    } else {
      return UsageError{"unknown option '" + std::string(argument) + "'"};
    }
    // Only the flag branches can leave an error here; the others return theirs at once.
    if (error) return *error;
  }
  return options;
}

}  // namespace riverlink::app
