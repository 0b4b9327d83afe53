#pragma once
// FolderProperties: the logic of the folder properties dialog
// TForm_fld_prop ("Project Properties"). The dialog's data controls are
// bound to DataSource_folder, so it edits the current row of Query_folder;
// the view (IFolderPropertiesView) shows pages, labels and boxes and
// forwards its events to the handlers here.
//
// Set-up (FormCreate):
//  1. the page " Search " only for a smart collection (Fld_search "T");
//  2. the type box enabled only while a new folder is being made (the
//     new-folder marker is 1);
//  3. the collection box hidden; the kind label "Folder", "Collection" or
//     "Smart Collection" by Fld_search, "Collection" while
//     NewFolderIsCollection is set;
//  4. the web-hide box only for a plain folder (empty Fld_search);
//  5. the location label: the folder's path.
//
// Type change (dxDBImageEdit_Fld_typeChange): Fld_type_ID follows the type
// text (FolderTypeID); "Container" clears and hides the collection box (a
// container is never a collection), "Composition" ticks it (always a
// collection); any other type hides it, the kind label "Collection" while
// NewFolderIsCollection is set, else "Folder".
//
// OK (Button_okClick): a "Composition" folder stores Fld_search "L" (also
// when the row was never put into edit state); a pending edit is posted;
// the dialog closes; the tree selects its focused folder; with the OK
// marker set (the create commands set it) the focused-folder change runs
// with that folder as the folder left and entered; the folder click opens
// it.
//
// Cancel (Button_cancelClick): while a new folder is being made its row is
// deleted, otherwise the edit is cancelled; the dialog closes.
//
// Close (FormClose): the new-folder marker and NewFolderIsCollection are
// cleared. A dialog closed any other way than OK or Cancel (its close
// button, Escape) acts as Cancel: a new folder leaves no half-made row.
//
// The dialog of a new folder is shown without waiting, so the user may
// click another folder in the tree while it is open: OK and Cancel act on
// the folder the dialog was made for (located by its Folder_ID), never on
// whatever row happens to be current.
//
// Whether the dialog makes a new folder is fixed when it is created (the
// create commands say so), not read from the shared marker later: with a
// new folder's dialog still open, "Properties" of another folder must not
// enable its type box or delete it on Cancel.
//
// Web post hide (dxDBCheckEdit_Web_post_hideClick), only for a folder that
// exists already: the flag is written at once into the folder's records of
// the table of its type ("update note set Web_post_hide = 'T' where
// Folder_ID = 7", or '' when cleared); the folder's own flag waits for OK,
// and Cancel does not undo the records' flag. Other types run nothing.

#include <cstdint>
#include <string>

#include "app/core/folders/folder_command_services.h"

namespace lumora::core {

// The values the folder commands and the dialog share: the Parent of the
// next new folder, the new-folder marker (the tag of Action_Fld_new) and
// NewFolderIsCollection.
struct TFolderCommandState {
  int folderNewParent = -1;
  int NewFolderMarker = 0;
  bool NewFolderIsCollection = false;
};

inline constexpr const char* kKindFolder = "Folder";
inline constexpr const char* kKindCollection = "Collection";
inline constexpr const char* kKindSmartCollection = "Smart Collection";
inline constexpr const char* kKindContainer = "Container";

// The Fld_type_ID of a type text ("References" 0 ... "Web Sites" 4 ...
// "Composition" 12); -1 for a text the rule leaves alone.
int FolderTypeID(const std::string& fldType);
// The kind label of a Fld_search value.
const char* FolderKindText(const std::string& fldSearch);
// The table whose records live in a folder of the type ("bib", "note",
// "task", "chart", "category"); nullptr for the other types.
const char* FolderRecordTable(const std::string& fldType);
// The statement that writes the web-hide flag into a folder's records;
// empty for a type without records.
std::string WebPostHideStatement(const std::string& fldType, std::int64_t folderID, bool hide);

class IFolderPropertiesView {
 public:
  virtual ~IFolderPropertiesView();
  // The page " Search ".
  virtual void SetSearchPageVisible(bool visible) = 0;
  // dxDBImageEdit_Fld_type.
  virtual void SetTypeEnabled(bool enabled) = 0;
  // dxDBCheckEdit_Fld_search.
  virtual void SetCollectionBoxVisible(bool visible) = 0;
  // Label_Fld_search.
  virtual void SetKindText(const std::string& text) = 0;
  // dxDBCheckEdit_Web_post_hide.
  virtual void SetWebHideVisible(bool visible) = 0;
  // Label_fldPath.
  virtual void SetLocation(const std::string& path) = 0;
  virtual std::string Location() const = 0;
  // The focus into dxDBEdit_Fld_name and into the colour box.
  virtual void FocusName() = 0;
  virtual void FocusMarkColour() = 0;
  // Closes the window; the view then runs FormClose.
  virtual void Close() = 0;
};

class FolderProperties {
 public:
  // state: the folder commands' shared values; newFolder: the dialog of a
  // folder the create commands just posted.
  FolderProperties(const TFolderCommandServices& services, TFolderCommandState& state, bool newFolder);

  void SetView(IFolderPropertiesView* view) { view_ = view; }
  // The folder the dialog edits (its Folder_ID at set-up).
  std::int64_t FolderID() const { return folderID_; }
  bool NewFolder() const { return newFolder_; }
  bool Closed() const { return closed_; }

  void FormCreate();
  void dxDBImageEdit_Fld_typeChange();
  void dxDBCheckEdit_Fld_searchClick();
  // ticked: the box's state after the click.
  void dxDBCheckEdit_Web_post_hideClick(bool ticked);
  void dxDBCheckEdit_Fld_markClick();
  // A key typed into the name box; Enter ("\r") acts as OK and answers
  // true.
  bool dxDBEdit_Fld_nameKeyPress(const std::string& key);
  void Button_okClick();
  void Button_cancelClick();
  void FormClose();

  // The OK marker (the OK button's tag).
  int OkMarker = 0;

 private:
  enum class Closing { None, Ok, Cancel };
  // The dialog's folder as the current row; false when it is gone.
  bool OnOwnFolder();
  void CancelOwnFolder();
  void SetField(const char* name, const std::string& value);
  std::string Field(const char* name) const;

  TFolderCommandServices s_;
  TFolderCommandState& state_;
  IFolderPropertiesView* view_ = nullptr;
  std::int64_t folderID_ = -1;
  bool newFolder_ = false;
  Closing closing_ = Closing::None;
  bool closed_ = false;
};

}  // namespace lumora::core
