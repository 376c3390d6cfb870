/*
 * Turns the command line into a Request, or into the Refusal that says why it cannot be read, and
 * gives a refusal its one line and exit status. Parsing stops at the first bad option and looks
 * only at the shape of the options; whether a slot, game or move makes sense is left to the code
 * that uses the Request. The positional words are views into the caller's argument text, which
 * must outlive the Request, while option values are copied.
 */
#include "fen/fen_request.h"

namespace riverlink::fen {

std::variant<Request, Refusal> parseArguments(std::span<const std::string_view> arguments) {
  Request request;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view argument = arguments[i];
    if (argument == "-h" && !optionsEnded) argument = "--help";
    // Words with a single dash, such as the lone - fields of a FEN, are positional. After the
    // first -- everything is, a second -- included.
    if (optionsEnded || !argument.starts_with("--") || argument == "--") {
      if (argument == "--" && !optionsEnded) {
        optionsEnded = true;
      } else {
        request.positional.push_back(argument);
      }
      continue;
    }
    std::string_view name = argument;
    std::optional<std::string_view> value;
    if (auto eq = argument.find('='); eq != std::string_view::npos) {
      name = argument.substr(0, eq);
      value = argument.substr(eq + 1);
    }
    if (name == "--help" || name == "--version") {
      if (value) return Refusal{"option " + std::string(name) + " takes no value"};
      (name == "--help" ? request.help : request.version) = true;
      continue;
    }
    std::optional<std::string>* target = name == "--write"         ? &request.slot
                                         : name == "--description" ? &request.description
                                         : name == "--dir"         ? &request.dir
                                         : name == "--game"        ? &request.game
                                         : name == "--move"        ? &request.move
                                         : name == "--letters"     ? &request.letters
                                                                   : nullptr;
    if (!target) return Refusal{"unknown option " + record::inQuotes(argument)};
    if (!value) {
      if (i + 1 == arguments.size())
        return Refusal{"option " + std::string(name) + " needs a value"};
      // The next argument is the value whatever it looks like: --write --dir makes the slot
      // "--dir".
      value = arguments[++i];
    }
    *target = std::string(*value);
  }
  return request;
}

int refuse(std::ostream& err, const std::string& message) {
  err << "riverlink-fen: " << message << "\n";
  return kRefused;
}

std::optional<record::PieceLetters> lettersOf(const Request& request) {
  if (!request.letters || *request.letters == "nb") return record::PieceLetters::nb;
  if (*request.letters == "he") return record::PieceLetters::he;
  return std::nullopt;
}

}  // namespace riverlink::fen
