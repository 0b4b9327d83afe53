// rtf2text: see rtf2text.h.
#include <iostream>
#include <string>
#include <vector>

#include "tools/rtf2text/rtf2text.h"

// Passes the arguments after the program name, together with the standard streams, to Rtf2Text and
// returns its exit code.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return lumora::tools::Rtf2Text(args, std::cin, std::cout, std::cerr);
}
