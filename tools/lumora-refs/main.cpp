/*
 * Hands the arguments after the program name, with the standard streams, to RunLumoraRefs.
 */
#include <iostream>
#include <string>
#include <vector>

#include "tools/lumora-refs/lumora_refs.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return lumora::references::tools::RunLumoraRefs(args, std::cin, std::cout, std::cerr);
}
