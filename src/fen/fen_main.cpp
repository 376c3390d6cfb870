// riverlink-fen: saved games as Xiangqi FEN and back.
#include <iostream>
#include <string_view>
#include <vector>

#include "fen/fen_command.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  return riverlink::fen::runFenCommand(arguments, std::cout, std::cerr);
}
