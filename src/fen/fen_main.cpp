// riverlink-fen: saved games as Xiangqi FEN and back.
#include <iostream>
#include <string_view>
#include <vector>

#include "fen/fen_command.h"

int main(int argc, char** argv) {
  // A listing of a long record is millions of lines: no need to keep C's stdio in step.
  std::ios::sync_with_stdio(false);
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  return riverlink::fen::runFenCommand(arguments, std::cout, std::cerr);
}
