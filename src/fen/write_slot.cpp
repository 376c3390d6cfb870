// --write SLOT FEN: a FEN position into a save slot, for the game to load with F3.
#include "fen/commands.h"
#include "fen/save_slot.h"

namespace riverlink::fen {

int writeSlot(const Request& request, std::ostream& err) {
  if (auto refusal = checkSlot(request)) return refuse(err, refusal->message);
  if (request.positional.empty()) return refuse(err, "--write needs a FEN position");
  // A FEN typed without quotes arrives as several words.
  std::string text;
  for (auto word : request.positional) {
    if (!text.empty()) text += ' ';
    text += word;
  }
  auto parsed = record::parseFen(text);
  if (auto* error = std::get_if<record::FenError>(&parsed)) return refuse(err, error->message);
  const auto& position = std::get<record::FenPosition>(parsed);
  return writePosition(request, position.grid, position.blackToMove,
                       request.description.value_or(""), err);
}

}  // namespace riverlink::fen
