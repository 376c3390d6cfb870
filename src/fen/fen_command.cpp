// riverlink-fen's command line: which of its three commands it asks for, its help and version.
#include "fen/fen_command.h"

#include <cctype>

#include "fen/commands.h"
#include "fen/fen_request.h"
#include "riverlink_version.h"

namespace riverlink::fen {

namespace {

// Tells a game record from a saved game by the last four characters of its name, in either case:
// GAMES.PGN and games.pgn both pass, CC0.SAV does not. The file itself is not opened.
bool isRecordName(std::string_view name) {
  // For a shorter name, size() - 4 would wrap round to a huge offset and substr would throw.
  if (name.size() < 4) return false;
  std::string end(name.substr(name.size() - 4));
  // tolower is undefined for negative values, which a plain char above 127 may have, hence the
  // cast to unsigned char.
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".pgn";
}

}  // namespace

std::string fenUsageText() {
  return "Usage: riverlink-fen [--letters nb|he] FILE\n"
         "       riverlink-fen --write SLOT [--description TEXT] [--dir DIR] FEN\n"
         "       riverlink-fen [--letters nb|he] RECORD.pgn\n"
         "       riverlink-fen RECORD.pgn --game K [--move N] [--letters nb|he] [--write SLOT "
         "...]\n"
         "Xiangqi FEN for Riverlink's saved games and game records. Red is the left side, in\n"
         "capitals. FEN is printed with N for the horse and B for the elephant, as engines\n"
         "write it; the game records' FEN tags have H and E, as XBoard reads it. Both are read.\n"
         "\n"
         "  FILE                print the board of a saved game file (such as CC0.SAV) as FEN\n"
         "  --write SLOT        write the FEN position into save slot SLOT (0 to 9), to be\n"
         "                      loaded in the game with F3\n"
         "  RECORD.pgn          list the games of a game record with their moves and comments\n"
         "  --game K            game K of the record: print the FEN after its move N, or with\n"
         "                      --write put that position into a save slot\n"
         "  --move N            the move of game K (0 its start; default: its last move)\n"
         "  --description TEXT  the slot's description: up to 40 characters, codes 32 to 126\n"
         "                      (default: empty; from a record, the game and move)\n"
         "  --dir DIR           the game's folder of saved games\n"
         "                      (default: $XDG_DATA_HOME/riverlink)\n"
         "  --letters LL        the horse and elephant letters of the FEN printed: nb (N and\n"
         "                      B, the default) or he (H and E, as XBoard's xiangqi mode)\n"
         "  --help              show this help and exit\n"
         "  --version           show the version and exit\n"
         "\n"
         "Refusals end with exit status 2, one line on standard error and nothing written.\n";
}

// The order of the tests decides which command runs. Help and version come before the letters are
// checked, so they answer even beside bad letters, but not when the arguments fail to parse.
int runFenCommand(std::span<const std::string_view> arguments, std::ostream& out,
                  std::ostream& err) {
  auto parsed = parseArguments(arguments);
  if (auto* refusal = std::get_if<Refusal>(&parsed)) {
    return refuse(err, refusal->message + " (see riverlink-fen --help)");
  }
  const auto& request = std::get<Request>(parsed);
  if (request.help) {
    out << fenUsageText();
    return 0;
  }
  if (request.version) {
    out << "riverlink-fen " << RIVERLINK_VERSION << "\n";
    return 0;
  }
  // Checked once for all three commands, though writeSlot prints no FEN; the dereference in the
  // last line relies on it.
  if (!lettersOf(request)) {
    return refuse(err, "bad letters " + record::inQuotes(*request.letters) +
                           ": give nb (horse N, elephant B) or he (horse H, elephant E)");
  }
  // A game or move number selects the record command whatever the file is called. Without one, a
  // single argument ending in .pgn does.
  bool recordGiven = request.game || request.move ||
                     (request.positional.size() == 1 && isRecordName(request.positional[0]));
  // Comes before the slot test because a record may also be given with --write: GAMES.PGN --game 2
  // --write 3 must not have its file name taken for a FEN.
  if (recordGiven) return recordCommand(request, out, err);
  if (request.slot) return writeSlot(request, err);
  // No slot was given by this point, so these options would otherwise be dropped without a word.
  if (request.description || request.dir) {
    return refuse(err, "--description and --dir go with --write (see riverlink-fen --help)");
  }
  // Catches both no file at all and several.
  if (request.positional.size() != 1) {
    return refuse(err, "give one saved game file, or --write SLOT FEN (see riverlink-fen --help)");
  }
  return printFile(request.positional[0], *lettersOf(request), out, err);
}

}  // namespace riverlink::fen
