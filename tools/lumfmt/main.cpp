// lumfmt: see lumfmt.h.
#include <iostream>
#include <string>
#include <vector>

#include "tools/lumfmt/lumfmt.h"

// Passes every argument after the program name to Lumfmt; its return is the exit code.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return lumora::tools::Lumfmt(args, std::cout, std::cerr);
}
