/*
 * Holds the modem program's help text and turns its command line into a ModemOptions, or into a
 * ModemUsageError for the first argument that does not fit. The cursor splits the arguments into
 * names and values, and the parser checks each value before storing it. Asking for help or the
 * version only sets a flag, so the caller has to act on it, and a bad argument after it still
 * gives an error.
 */
#include "modem/modem_options.h"

#include <charconv>

#include "app/option_cursor.h"

namespace riverlink::modem {

// The defaults are typed out in this text, not taken from ModemOptions, so a changed default has
// to be carried over by hand.
std::string modemUsageText() {
  return "Usage: riverlink-modem [--link NAME] [--port N] [--dir DIR] [--no-port-mapping]\n"
         "                       [--no-call-code] [--engine PATH] [--help] [--version]\n"
         "The Riverlink virtual Hayes modem on a pseudo-terminal: it prints the terminal's path\n"
         "on the first line and serves it until interrupted. ATD host:port dials over TCP;\n"
         "ATS0=1 answers calls, and while it waits asks the home router (UPnP, NAT-PMP) to\n"
         "open the port to the internet until a call is answered; ATI8 and standard error tell\n"
         "the address to give the friend, with the wait's call code (203.0.113.7:2400/K7P4QX):\n"
         "only a caller that gives the code rings. A terminal program that calls types the code\n"
         "and Enter as its first line. S60=0 turns the code off, S60=1 on again.\n"
         "ATD ENGINE (or ENGINE1 to ENGINE8) calls the computer.\n"
         "\n"
         "  --link NAME    also make NAME a symbolic link to the terminal (removed at exit)\n"
         "  --port N       the TCP port that ATS0=n answers calls on (default 2400)\n"
         "  --dir DIR      the folder of phonebook.txt (default: $XDG_DATA_HOME/riverlink)\n"
         "  --no-port-mapping  leave the home router alone: no port is opened on it\n"
         "  --no-call-code let any caller ring (S60=0 from the start): anybody who finds the\n"
         "                 open port, a scanner or a stranger's script, can take the call\n"
         "  --engine PATH  the UCI engine that answers ENGINE (default: "
         "/usr/games/fairy-stockfish)\n"
         "  --help         show this help and exit\n"
         "  --version      show the version and exit\n";
}

// An option given twice keeps its last value: --port 2400 followed by --port 2500 gives 2500.
std::variant<ModemOptions, ModemUsageError> parseModemOptions(
    std::span<const std::string_view> arguments) {
  ModemOptions options;
  app::OptionCursor cursor(arguments);
  while (cursor.next()) {
    std::string_view argument = cursor.argument();
    std::string_view name = cursor.name();
    // Called only in the branches that take a value, so a plain flag does not ask the cursor for
    // one.
    auto value = [&] { return cursor.value(); };
    if (name == "--help" || name == "--version" || name == "--no-port-mapping" ||
        name == "--no-call-code") {
      // A value attached to a flag is refused rather than ignored, so nobody believes it had an
      // effect.
      if (cursor.hasInlineValue())
        return ModemUsageError{"option " + std::string(name) + " takes no value"};
      if (name == "--no-port-mapping") {
        options.portMapping = false;
      } else if (name == "--no-call-code") {
        options.callCode = false;
      } else {
        (name == "--help" ? options.help : options.version) = true;
      }
    } else if (name == "--engine") {
      auto text = value();
      // A missing value and an empty one are both refused, so an engine path set here is not
      // empty.
      if (!text || text->empty()) return ModemUsageError{"option --engine needs a program"};
      options.engine = std::filesystem::path(std::string(*text));
    } else if (name == "--link" || name == "--dir") {
      auto text = value();
      if (!text || text->empty()) {
        return ModemUsageError{"option " + std::string(name) +
                               (name == "--link" ? " needs a file name" : " needs a folder")};
      }
      (name == "--link" ? options.link : options.dir) = std::filesystem::path(std::string(*text));
    } else if (name == "--port") {
      auto text = value();
      if (!text) return ModemUsageError{"option --port needs a number"};
      int port = 0;
      auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), port);
      // The whole text has to be the number: 80x stops at the x and is refused, 70000 parses but
      // is out of range, and a number too big for an int comes back as an error. Text with no
      // digits fails as well, and the port then keeps its earlier value because the function
      // returns first.
      if (error != std::errc() || end != text->data() + text->size() || port < 1 || port > 65535) {
        return ModemUsageError{"bad --port '" + std::string(*text) +
                               "': give a TCP port from 1 to 65535"};
      }
      options.port = port;
    } else {
      // The message quotes the whole argument, not just the name, so the user sees what was typed.
      return ModemUsageError{"unknown option '" + std::string(argument) + "'"};
    }
  }
  return options;
}

}  // namespace riverlink::modem
