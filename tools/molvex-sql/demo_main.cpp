// molvex-sql-demo DIR: makes the demonstration database of scripts/run.sh
// in DIR unless it is there already.
#include <exception>
#include <iostream>

#include "tools/molvex-sql/molvex_sql.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: molvex-sql-demo DIR\n";
    return 2;
  }
  try {
    molvex::tools::CreateDemoDatabase(argv[1]);
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  return 0;
}
