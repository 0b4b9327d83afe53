#pragma once
// A small database for the citation texts and the note scan, made through
// the query component: bib with the columns the choice grid reads and a
// text index over Authors and Title, link_rec with its six-field primary
// key, and note. Two references share the words "growth rate", one
// deleted reference alone holds "obsolete", one alone "singular".

#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace lumora::references::testing {

class TCiteTextDatabase {
 public:
  TCiteTextDatabase();
  // The database name for components: the folder's absolute path and "/".
  const std::string& Name() const { return name_; }
  const std::string& Folder() const { return folder_; }
  void Exec(const std::string& statement) const;
  // Each row of a select as its values joined by "|".
  std::vector<std::string> Rows(const std::string& statement) const;

 private:
  lumora::testing::TempDir dir_;
  std::string folder_;
  std::string name_;
};

}  // namespace lumora::references::testing
