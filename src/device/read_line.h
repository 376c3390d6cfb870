// Line input with echo, and the cutting of a typed line into one field.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace riverlink::device {

class Pc;

// The field of a typed line, or nothing when the line holds more than one field.
std::optional<std::string> readField(std::string_view line);

// Prints the prompt, lets the user type a line (Backspace deletes, Enter ends) and returns its
// one field; a line of more than one field gets "Redo from start" and the prompt again.
std::string readLine(Pc& pc, std::string_view prompt);

}  // namespace riverlink::device
