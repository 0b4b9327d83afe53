#pragma once
// FolderCommands: the folder pane's commands that create, rename, move
// and delete folders (the main frame's action handlers), on the current
// row of Query_folder.
//
// New child folder (Action_Fld_newChildExecute):
//  1. no focused folder: "Please select an item first." and stop;
//  2. the folder query's controls suspended, the new-folder marker set;
//  3. folderNewParent the focused folder's Folder_ID; the type the focused
//     folder's Fld_type when it is an accepted type (kNewFolderTypes),
//     else "References";
//  4. a folder row inserted, typed and posted: the folder exists, without
//     a name, before the dialog opens;
//  5. the properties dialog made (its set-up runs), its location the
//     parent's path ("A > B");
//  6. the row put into edit state, the type set and the dialog's
//     type-change rule applied;
//  7. the dialog shown without waiting, the focus in its name box; the
//     folder query refreshed (a pending edit posted, the new row current
//     again, located by its Folder_ID) and its controls resumed, also when
//     a step fails; the OK marker set.
// A failure before the dialog is shown deletes the row it posted, so no
// half-made folder remains.
// The sibling variant (Action_Fld_newExecute): no focused-folder check;
// the parent is the current folder's Parent (-1 for an empty query); the
// new row's Fld_order is the current folder's plus 1; the location label
// keeps the dialog's own text. The collection variants set
// NewFolderIsCollection first and store Fld_search "L" afterwards;
// pop_fldAdd_refsClick makes a child of the item's type.
//
// Delete (Action_Fld_deleteExecute):
//  1. no focused folder: "Select a folder first.";
//  2. a folder with child folders asks first; they keep their Parent and
//     show at the top level once their parent has left the folder query;
//  3. the system types "Deleted", "Links", "Library", "Internet" cannot
//     be deleted (a message; on to 6);
//  4./5. the question by kind; Yes soft-deletes the folder (recycle row,
//     link rows marked, Deleted "T");
//  6. the focused folder selected when nothing is, and the folder click.
// A plain folder's records are the rows of its type's table whose
// Folder_ID is the folder's and that are not deleted, listed at the moment
// of the delete: never the rows some module list happens to show (after a
// search, or for a folder reached by the keyboard and never opened, that
// list holds other records). Their number chooses the question (none: the
// short one, and no record is deleted); after Yes they go, as one list of
// IDs, to the delete command of the module registered for the type, or to
// the recycle store's soft delete while no module is registered.
// Collections and smart collections delete no record; for them the status
// text ("Items: 0 ...") chooses between the short question and theirs.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/folders/folder_command_services.h"
#include "app/core/folders/folder_properties.h"

namespace lumora::core {

struct FolderModule;

// --- Texts ----------------------------------------------------------------------------------
inline constexpr const char* kSelectItemFirstMessage = "Please select an item first.";
inline constexpr const char* kSelectFolderFirstMessage = "Select a folder first.";
inline constexpr const char* kPleaseSelectFolderFirstMessage = "Please select a folder first.";
inline constexpr const char* kChildFoldersQuestion =
    "The current folder has child folder(s), deleting it will cause all its child folder(s) go to the root level. "
    "Do you want to continue?";
// The status text of an empty module list begins with this.
inline constexpr const char* kEmptyListStatusPrefix = "Items: 0 ";
std::string UndeletableFolderMessage(const std::string& fldType);
std::string DeleteFolderQuestion(const std::string& name);
std::string DeleteFolderAndRecordsQuestion(const std::string& name);
std::string DeleteCollectionQuestion(const std::string& name);
std::string DeleteSmartCollectionQuestion(const std::string& name);

// The types a new folder takes from the focused folder; any other gives
// "References".
const std::vector<std::string>& NewFolderTypes();
std::string NewFolderType(const std::string& focusedType);
// The folder types that cannot be deleted.
bool IsSystemFolderType(const std::string& fldType);

// The items of PopupMenu_fldAdd ("New Project"): caption, Fld_type and
// Fld_type_ID, in menu order.
struct ProjectItem {
  const char* Caption;
  const char* FldType;
  int FldTypeID;
};
const std::vector<ProjectItem>& ProjectItems();

// --- What the commands need of the windows --------------------------------------------
class IFolderCommandWindows {
 public:
  virtual ~IFolderCommandWindows();
  // The folder tree has the keyboard focus.
  virtual bool TreeFocused() const = 0;
  // Opens the tree's in-place editor on the focused folder's name.
  virtual void EditFolderName() = 0;
  // The main frame's status text.
  virtual std::string StatusText() const = 0;
  // Makes the properties dialog over its logic, which it keeps; the dialog
  // frees itself (and the logic) some time after it has closed.
  virtual IFolderPropertiesView& CreateFolderProperties(std::unique_ptr<FolderProperties> logic) = 0;
  // Shows it, modally or without waiting.
  virtual void ShowFolderProperties(IFolderPropertiesView& dialog, bool modal) = 0;
};

// A module's delete command for the records of a folder, registered by the
// module window: it keeps its own questions and extras and deletes exactly
// the records given.
class IFolderRecordDeleter {
 public:
  virtual ~IFolderRecordDeleter();
  virtual void DeleteFolderRecords(const FolderModule& module, const std::vector<int>& ids) = 0;
};

class FolderCommands {
 public:
  explicit FolderCommands(const TFolderCommandServices& services);
  ~FolderCommands();
  FolderCommands(const FolderCommands&) = delete;
  FolderCommands& operator=(const FolderCommands&) = delete;

  // A module's delete command for folders of fldType ("References" ...);
  // nullptr: the recycle store's soft delete again.
  void SetRecordDeleter(const std::string& fldType, IFolderRecordDeleter* deleter);

  // --- Action handlers ------------------------------------------------------------------
  void Action_Fld_newChildExecute();
  void Action_Fld_newExecute();
  void Action_collection_newChildExecute();
  void Action_collection_newExecute();
  // One of ProjectItems() by its caption ("Notes Project").
  void pop_fldAdd_refsClick(const std::string& caption);
  void Action_Fld_renameExecute();
  void Action_fldLeftExecute();
  void Action_Fld_deleteExecute();
  void Action_Fld_propExecute();

  // --- State --------------------------------------------------------------------------------
  TFolderCommandState& State() { return state_; }
  int folderNewParent() const { return state_.folderNewParent; }
  // The logic of the properties dialog shown last (nullptr: none yet).
  FolderProperties* LastDialog() const { return lastDialog_; }

  // The live records of a plain folder in its type's table, by key; empty
  // for a type without records.
  std::vector<int> FolderRecordIDs(const std::string& fldType, std::int64_t folderID);

 private:
  // The create commands; child: a child of the focused folder, else a
  // sibling of the current folder. False when nothing was made.
  bool NewFolder(bool child);
  // Edit when browsing, then the field.
  void SetFolderField(const char* name, const std::string& value);
  // Posts a pending edit, reopens the folder query and makes folderID
  // current again.
  void RefreshFolderQuery(std::int64_t folderID);
  void SoftDeleteFolder();
  void DeleteRecords(const FolderModule& module, const std::vector<int>& ids);
  bool Ask(const std::string& question);
  void Inform(const std::string& text);

  TFolderCommandServices s_;
  TFolderCommandState state_;
  std::map<std::string, IFolderRecordDeleter*> deleters_;
  FolderProperties* lastDialog_ = nullptr;
  std::int64_t lastNewFolderID_ = -1;
};

}  // namespace lumora::core
