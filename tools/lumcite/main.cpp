// lumcite: see lumcite.h.
#include <iostream>
#include <string>
#include <vector>

#include "tools/lumcite/lumcite.h"

// Passes every argument after the program name to Lumcite; its return is the exit code.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return lumora::tools::Lumcite(args, std::cout, std::cerr);
}
