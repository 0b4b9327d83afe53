// molvex-sql: see molvex_sql.h.
#include <iostream>
#include <string>
#include <vector>

#include "tools/molvex-sql/molvex_sql.h"

int main(int argc, char** argv) {
  // argv[0] is dropped, so args holds only what follows the program name, as RunMolvexSql expects.
  std::vector<std::string> args(argv + 1, argv + argc);
  return molvex::tools::RunMolvexSql(args, std::cout, std::cerr);
}
