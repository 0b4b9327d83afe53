#pragma once
// CategoryRules: the dataset events of the category queries (Query_cat of
// the categories window, the category-tab query Query_catTab, and the
// record windows' category datasets, which forward theirs here with their
// own dataset), creating categories named in records, and the folder
// name copied into records.
//
// Before post of a category, in this order:
//  A. unique names: when the name is not empty and the row is not being
//     deleted, and another category has the name, ask "The category name
//     "<name>" has been used already. Do you want to use another name?"
//     when an import runs, the category is new, or its name changed; Yes
//     asks for the new name (input box "Input Box", "New category name: ")
//     and stores it unchecked;
//  B. stamps, Last_post, Parent_order (Cat_order), the import target's
//     folder, Cat_type_ID (category_text.h);
//  C. the name rewritten in the Categories of bib, note, task and chart
//     when it changed, or removed when the category is being deleted and
//     delCatFromRecs is set. The rows come from a text search, collected
//     first and then rewritten once each by key; only whole names change,
//     and a row without the name as a whole name stays as it is (so a
//     rename that changes only letter case ends);
//  then the web publishing flag from the category's folder.
//
// After post: the lookup rows and the collection rule. Before delete: the
// category's links and lookup rows. A new record gets the categories
// module's new-record parent (RecordRules::NewRecordParents.Category).
//
// addCatIfNeeded: each name of a record's normalised Categories that no
// live category has is inserted by a plain INSERT under the folder
// "New Categories" (Parent -1, no stamps, no Parent_order).
//
// Query_folderAfterPost: a folder's name copied into Folder of the records
// of its type ("References", "Notes", "Tasks", "Charts", "Categories").
//
// SQL built here carries integers from integer fields and names as quoted
// literals with their quotes doubled. An engine error in A, C, D or E
// reaches the window that posted; rows already rewritten in C stay so.

#include <string>

namespace lumora {
class TDataSet;
}

namespace lumora::core {

class LookupTables;
class RecordRules;
class TDataModule1;

class CategoryRules {
 public:
  CategoryRules(TDataModule1& module, RecordRules& rules, LookupTables& lookups);

  // Sets the handlers on Query_cat, Query_catTab and Query_folder, and the
  // record rules' addCatIfNeeded. Bind after the record rules and the
  // link rules.
  void Bind();

  // The answer to the delete question of the category delete commands.
  bool delCatFromRecs = false;
  // The folder "New Categories" (the main frame finds or makes it).
  int NewCategoriesFolderID = -1;

  void Query_catNewRecord(TDataSet* DataSet);
  void Query_catAfterInsert(TDataSet* DataSet);
  void Query_catBeforeEdit(TDataSet* DataSet);
  void Query_catBeforePost(TDataSet* DataSet);
  void Query_catAfterPost(TDataSet* DataSet);
  void Query_catBeforeDelete(TDataSet* DataSet);
  void addCatIfNeeded(const std::string& categories);
  void Query_folderAfterPost(TDataSet* DataSet);

 private:
  void UniqueName(TDataSet* d);
  void RewriteInRecords(const std::string& oldName, const std::string& newName);

  TDataModule1& module_;
  RecordRules& rules_;
  LookupTables& lookups_;
};

}  // namespace lumora::core
