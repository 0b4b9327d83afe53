#pragma once
// A small references database in a temporary folder, made and read
// through the query component: a bib table with a text index over Title
// and Abstract, and a few rows (among them an author O'Brien).

#include <memory>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace lumora::references::testing {

class TFixtureDatabase {
 public:
  TFixtureDatabase();
  // The database name for components: the folder's absolute path and "/".
  const std::string& Name() const { return name_; }
  // Runs any statement.
  void Exec(const std::string& statement) const;
  // The Title of every row a select gives, in row order.
  std::vector<std::string> Titles(const std::string& statement) const;

 private:
  lumora::testing::TempDir dir_;
  std::string name_;
};

}  // namespace lumora::references::testing
