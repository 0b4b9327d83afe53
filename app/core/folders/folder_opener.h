#pragma once
// FolderOpener: shows the current folder's records in the module of its
// type (openFolder), several selected folders of one type together
// (openMultiFolder), a smart collection with the conditions of its
// same-type ancestors (getSrchFldParent, getParentSql), and the record each
// folder remembers between visits (dxDBTreeList_folderChangeNode).
//
// openFolder, in this order:
//  1. no current folder: nothing;
//  2. switch to the module of the type (goToMod, only when its panel is
//     hidden);
//  3. the list statement by kind (folder_statements.h): a smart collection
//     its stored or inherited statement, a collection its link statement, a
//     folder its parameterised statement (prepared only when the list did
//     not already hold it); the list opens and its control gets the focus
//     unless keepFolderTreeFocus;
//  4. lastOpenedFolderIndex, and the folder row posted with Rec_count (its
//     before-post stamps Last_post and Parent_order).
//
// Stored smart collections are data, possibly from someone else's
// database: every statement opened for one (stored, inherited or combined)
// passes the statement guard first, and a refused one shows a message and
// runs nothing, so a Fld_sql holding "delete from bib" or a script cannot
// change the database by being opened. Engine errors while a list opens
// are not caught: they reach the user action, and the list stays closed.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/folders/folder_statements.h"
#include "platform/data/strings.h"

namespace lumora {
class TDataSet;
}
namespace lumora::ui {
class DbTreeModel;
class IDialogs;
}  // namespace lumora::ui
namespace molvex {
class TMolvexQuery;
}

namespace lumora::core {

class IFolderWindows;
class IMainFrameView;
class ListQueries;
class MainFrameController;
class TDataModule1;

struct TFolderServices {
  TDataModule1* DataModule = nullptr;        // required
  MainFrameController* Frame = nullptr;      // required: goToMod, the settings
  IMainFrameView* View = nullptr;            // required: panels, status text
  ui::DbTreeModel* Tree = nullptr;           // required: the tree's nodes over Query_folder
  IFolderWindows* Windows = nullptr;         // required
  ui::IDialogs* Dialogs = nullptr;           // required
  // The list handlers, whose remembered record the folder sets; none: the
  // value is kept here only.
  ListQueries* Lists = nullptr;
};

// A folder row as the opener reads it.
struct FolderRow {
  std::int64_t FolderID = -1;
  std::string Folder;
  std::string FldType;
  std::string FldSearch;
  std::string FldSql;
};

// Moves the folder query to the row of folderID by a passing filter
// "Folder_ID=N", which is taken off again also when the engine raises; true
// when the row was found. An inactive query finds nothing.
bool LocateFolderRow(molvex::TMolvexQuery& folder, int folderID);

class FolderOpener {
 public:
  explicit FolderOpener(const TFolderServices& services);
  ~FolderOpener();
  FolderOpener(const FolderOpener&) = delete;
  FolderOpener& operator=(const FolderOpener&) = delete;

  // The folder path for the status text of containers and compositions.
  std::function<std::string()> FolderPath;
  // A module list opened on a folder ("reference", "note", "task", "chart",
  // "category", "deleted", "composition"): where the list handlers are not
  // bound, the window shows the list's status texts from here.
  std::function<void(const std::string& listWord)> OnListOpened;

  void openFolder();
  // andMode: Alt alone was held in the tree (conditions joined by AND).
  void openMultiFolder(bool andMode);
  std::string getSrchFldParent();
  // Appends the condition of node and, when recursive, of its ancestors of
  // fldType; other types contribute nothing and the walk goes on.
  void getParentSql(int node, bool recursive, std::vector<std::string>& conditions, const std::string& fldType);
  // The focused folder changes: leftID (-1: none) and enteredID are
  // Folder_IDs.
  void dxDBTreeList_folderChangeNode(std::int64_t leftID, std::int64_t enteredID);

  bool keepFolderTreeFocus = false;
  int lastOpenedFolderIndex = -1;
  // Whether openFolder has opened a folder in this run.
  bool OpenedAFolder = false;
  // Folder_ID=list key of the row current when the folder was left.
  TStringList FolderLastRecord;
  // The remembered record for the lists (the tree's tag); 0 for none.
  int RememberedRecord() const;
  void SetRememberedRecord(int value);

  // The current row of the folder query; nullopt when there is none.
  std::optional<FolderRow> CurrentFolder() const;
  // A folder row by its Folder_ID, read from the database.
  std::optional<FolderRow> ReadFolder(std::int64_t folderID);
  // The list query of a record module.
  molvex::TMolvexQuery& ListQuery(const FolderModule& module) const;
  // How many times openFolder prepared a folder statement itself.
  int ExplicitPrepares() const { return explicitPrepares_; }

 private:
  void SwitchTo(GoItem item);
  void FocusList(GoItem item);
  // The statement guard: false (and the message shown) when sql is not a
  // single SELECT.
  bool Guard(const std::string& name, const std::string& sql);
  // The list statement of a record module; false when nothing may run.
  bool SetListStatement(const FolderModule& module, const FolderRow& row, molvex::TMolvexQuery& list);
  // Step 4: the index, and the folder row posted with its count.
  void StampFolder(TDataSet* list);
  std::optional<std::string> ConditionOf(const FolderRow& row, bool forCombining);

  TFolderServices s_;
  std::unique_ptr<molvex::TMolvexQuery> scratch_;
  int remembered_ = 0;
  int explicitPrepares_ = 0;
};

// Appends, for every child of node in tree order, the child's value of
// field; with recursive, each child's own children follow it.
void getChildrenID(ui::DbTreeModel& tree, int node, bool recursive, std::vector<std::string>& out,
                   const std::string& field);

}  // namespace lumora::core
