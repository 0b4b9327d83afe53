#pragma once
// FolderTree: the folder pane's logic, the main frame's IFolderPane. The
// Qt tree (dxDBTreeList_folder) shows the nodes of a DbTreeModel over
// Query_folder and forwards its clicks, keys and header clicks here.
//
// The folder click (dxDBTreeList_folderClick):
//  1. no folders: nothing;
//  2. the focused folder at the sibling position opened last keeps the
//     focus in the tree (keepFolderTreeFocus);
//  3. one folder selected: openFolder; several: openMultiFolder;
//  4. FolderHistory: the folder's entry ("ID=name----type") on top, once,
//     at most ten entries;
//  5. LastFolderPerModule: a plain folder of a record module becomes its
//     module's last folder; collections and other types change nothing.
//
// Keys: Right and Left expand and collapse one level; Alt alone held sets
// folderAndMode, Ctrl alone folderMoveMode, any key up clears both. A
// typed character (not while a name is edited in place) extends the
// type-ahead prefix, or starts a new one after a pause of 2 seconds or
// more, and moves to the first folder whose name starts with it in any
// case; Backspace shortens the prefix; Enter opens the current folder.
//
// Column sorting: a column already ascending, or a header click while
// folderMoveMode is set, is refused: no column stays sorted and the rows
// show in stored order.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/core/folders/folder_opener.h"
#include "app/core/folders/folder_windows.h"
#include "app/core/mainframe/main_frame_view.h"
#include "platform/ui/model/grid/column_set.h"
#include "platform/ui/model/kit/type_ahead.h"

namespace lumora::sys {
class Clock;
}
namespace lumora::ui {
class IKeyState;
}

namespace lumora::core {

// The keys the tree's key-down handler tells apart.
enum class FolderTreeKey { Right, Left, Other };

class FolderTree : public IFolderPane {
 public:
  // keys: the modifier state of the bars; clock: the type-ahead's time.
  FolderTree(const TFolderServices& services, ui::IKeyState& keys, sys::Clock& clock);
  ~FolderTree() override;
  FolderTree(const FolderTree&) = delete;
  FolderTree& operator=(const FolderTree&) = delete;

  FolderOpener& Opener() { return *opener_; }
  // The tree's columns, for the sorting rule (nullptr: no columns).
  void SetColumns(ui::ColumnSet* columns);

  // --- IFolderPane --------------------------------------------------------------------
  void FolderClick() override { dxDBTreeList_folderClick(); }
  // The tree follows: the folder opened is the one selected.
  void openFolder() override;
  bool FolderOpened() const override { return opener_->OpenedAFolder; }
  void fillLastFldList() override;
  void fldRefresh() override;
  void loadFldTabs() override;
  std::string FolderPath() override;

  // --- Handlers of the tree ---------------------------------------------------------
  void dxDBTreeList_folderClick();
  void dxDBTreeList_folderKeyDown(FolderTreeKey key);
  void dxDBTreeList_folderKeyUp();
  // A typed character (UTF-8); "\r" is Enter and "\b" Backspace. Answers
  // whether the key was consumed.
  bool dxDBTreeList_folderKeyPress(const std::string& character);
  void dxDBTreeList_folderExit();
  // The header asks for a sort state; false refuses it.
  bool dxDBTreeList_folderColumnSorting(int column, ui::SortState newState);
  // The image of a selected node: its normal image.
  int dxDBTreeList_folderGetSelectedIndex(int node) const;
  // The focused folder changed (the tree's change-node event).
  void FocusedFolderChanged();
  void Action_Fld_removeSortExecute();
  void Action_Fld_chooserExecute();
  void TabControl_folderChange(int index);
  int TabControl_folderGetImageIndex(int index) const;

  // --- Routines -------------------------------------------------------------------------
  void setFolderPathVar();
  void updateLastFldList();

  // --- State ----------------------------------------------------------------------------
  std::string CurrentFolderPath;
  bool folderAndMode = false;
  bool folderMoveMode = false;
  const std::string& folderSearchPrefix() const { return typeAhead_.Prefix(); }
  std::vector<std::string>& FolderHistory();
  TStrings& LastFolderPerModule();

 private:
  TFolderServices s_;
  ui::IKeyState& keys_;
  ui::TypeAhead typeAhead_;
  std::unique_ptr<FolderOpener> opener_;
  ui::ColumnSet* columns_ = nullptr;
  std::int64_t focusedID_ = -1;
};

}  // namespace lumora::core
