// kx-tool: see kx_tool.h.
#include <iostream>
#include <string>
#include <vector>

#include "tools/kx-tool/kx_tool.h"

// Drops the program name and returns the tool's status as the exit status.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return lumora::tools::KxTool(args, std::cin, std::cout, std::cerr);
}
