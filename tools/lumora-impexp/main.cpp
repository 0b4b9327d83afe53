// lumora-impexp: see impexp_tool.h.
#include <iostream>
#include <string>
#include <vector>

#include "tools/lumora-impexp/impexp_tool.h"

int main(int argc, char** argv) {
  // Drops argv[0], the program name; the tool's return value becomes the process exit status.
  std::vector<std::string> args(argv + 1, argv + argc);
  return lumora::tools::ImpexpTool(args, std::cout, std::cerr);
}
