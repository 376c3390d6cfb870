/*
 * Reads one line from the keyboard with echo and reduces it to a single field. readLine prints the
 * prompt, has typeLine collect the characters until Enter, and passes the result to readField;
 * when that finds more than one field, the whole round starts again.
 */
#include "device/read_line.h"

#include <vector>

#include "device/pc.h"

namespace riverlink::device {

namespace {

constexpr std::size_t kMaxLine = 255;

bool isSpace(char c) {
  return c == ' ';
}

// The characters typed, echoed at the cursor. Each remembers its cell, so Backspace can blank
// it wherever the line wrapped.
std::string typeLine(Pc& pc) {
  Screen& screen = pc.screen;
  std::string line;
  std::vector<std::pair<int, int>> cells;
  for (;;) {
    int key = pc.keyboard.waitKey();
    if (key == 0) {
      // The scan code must be consumed here, or the next round would take it for an ordinary key.
      pc.keyboard.waitKey();  // extended keys do nothing here
      continue;
    }
    if (key == 13) return line;
    if (key == 8) {
      if (line.empty()) continue;
      auto [row, column] = cells.back();
      line.pop_back();
      cells.pop_back();
      const TextState& text = screen.textState();
      if (row < text.windowTop || row > screen.textRows()) continue;  // scrolled away
      screen.setTextPosition(row, column);
      // Printing the blank moves the cursor on, so it is set back to the cell afterwards for the
      // next character.
      screen.printText(" ", Ending::none);
      screen.setTextPosition(row, column);
      continue;
    }
    // Codes from 128 up are accepted; once the line is full, further characters are dropped
    // without echo, while Enter and Backspace still work.
    if (key < 32 || key == 127 || line.size() >= kMaxLine) continue;
    screen.printText(std::string(1, static_cast<char>(key)), Ending::none);
    const TextState& text = screen.textState();
    line += static_cast<char>(key);
    // The cursor now stands just after the character, possibly one past the last column, so its
    // cell is one to the left.
    cells.emplace_back(text.row, text.column - 1);
  }
}

}  // namespace

// The typed text a, b gives nothing, while the same text inside double quotes gives a, b with its
// comma. An empty line gives an empty field, not nothing.
std::optional<std::string> readField(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && isSpace(line[i])) ++i;
  if (i < line.size() && line[i] == '"') {
    std::size_t close = line.find('"', i + 1);
    // Without a closing quote the field runs to the end of the line, trailing spaces included.
    if (close == std::string_view::npos) return std::string(line.substr(i + 1));
    std::string field(line.substr(i + 1, close - i - 1));
    std::size_t rest = close + 1;
    while (rest < line.size() && isSpace(line[rest])) ++rest;
    // Only spaces may follow the closing quote.
    if (rest < line.size()) return std::nullopt;
    return field;
  }
  std::size_t comma = line.find(',', i);
  if (comma != std::string_view::npos) return std::nullopt;
  std::string_view field = line.substr(i);
  while (!field.empty() && (field.front() == ' ' || field.front() == '\t')) field.remove_prefix(1);
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  return std::string(field);
}

std::string readLine(Pc& pc, std::string_view prompt) {
  // Held across all retries; its destructor tells the host that typing has ended even when an
  // exception leaves the wait.
  Keyboard::LineTyping typing(pc.keyboard);
  for (;;) {
    pc.screen.printText(prompt, Ending::none);
    std::string typed = typeLine(pc);
    pc.screen.printText("", Ending::lineEnd);
    if (auto field = readField(typed)) return *field;
    pc.screen.printText("Redo from start", Ending::lineEnd);
  }
}

}  // namespace riverlink::device
