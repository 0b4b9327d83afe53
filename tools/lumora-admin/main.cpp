// lumora-admin: see lumora_admin.h.
#include <iostream>
#include <string>
#include <vector>

#include "tools/lumora-admin/lumora_admin.h"

int main(int argc, char** argv) {
  // Drops argv[0], so the arguments start at the options or the command.
  std::vector<std::string> args(argv + 1, argv + argc);
  return lumora::tools::RunLumoraAdmin(args, std::cout, std::cerr);
}
