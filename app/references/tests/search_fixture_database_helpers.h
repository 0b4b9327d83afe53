#pragma once
// A references database for the search statements, in a temporary folder,
// made and read through the query component: bib with its folder and a
// text index over Title and Abstract, the look-up tables au_x, jn_x,
// kw_x, link_rec, folder, category and the recycle store deleted.
//
//  Ref_ID  Authors              Folder_ID   notes
//  1       Smith, J.; Doe, A.   7 (F1)      also in collection 9; links to 3
//  2       O'Brien, J.          7 (F2)      journal Child's World
//  3       Doe, A.              none        unread
//  4       Smith, J.            8           in the recycle bin
//  5       Smith, J.            99 (none)   no year
// Folder 7 is "F1", 8 "F2", 9 the collection "C9".

#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace lumora::references::testing {

class TSearchFixtureDatabase {
 public:
  TSearchFixtureDatabase();
  // The database name for components: the folder's absolute path and "/".
  const std::string& Name() const { return name_; }
  const std::string& Folder() const { return folder_; }
  void Exec(const std::string& statement) const;
  // The Ref_ID of every row, sorted.
  std::vector<int> RefIDs(const std::string& statement) const;
  // The text of column in every row, in row order.
  std::vector<std::string> Column(const std::string& statement, const std::string& column) const;

 private:
  lumora::testing::TempDir dir_;
  std::string folder_;
  std::string name_;
};

}  // namespace lumora::references::testing
