#pragma once
// TForm_deleted: the recycle bin, a list of the recycle rows over
// Query_deleted with the list-window frame (list_window_view.h), the
// preview placement ("Bottom", "Right", "Hide", "Preview Header") and the
// commands of RecycleBinController ("Restore", "&Delete Selected", "Empty
// Deleted Folder"); retrieve all shows the whole bin. "Move to Folder" has
// no command.
//
// Settings besides the frame's: "form_deleted preview show" ("bottom",
// "right", "no"; inserted as "bottom") and "form_deleted preview header"
// ("yes", "no"; inserted as "yes"), applied at creation and stored at
// close.

#include <memory>

#include "app/core/forms/list_window_view.h"
#include "app/core/listwindows/preview_placement.h"
#include "app/core/listwindows/recycle_bin_controller.h"

namespace lumora::core {

class TForm_deleted : public TListWindowForm, public IRecycleBinGrid, public IRecycleBinFrame {
 public:
  TForm_deleted(const TListWindowHost& host, QWidget* parent);
  ~TForm_deleted() override;

  // The commands.
  void Action_restoreExecute();
  void Action_delSelectedExecute();
  void Action_emptyExecute();
  void Action_prevBottomExecute();
  void Action_prevRightExecute();
  void Action_prevHideExecute();
  void Action_prevHeaderExecute();
  void runDeletedFastSrch(const std::string& text) { runFastSrch(text); }
  void runDeletedSQL(const std::string& sql) { Frame().runSQL(sql); }
  const PreviewPlacement& Placement() const { return placement_; }
  RecycleBinController* Bin() { return bin_.get(); }

  void CloseWindow() override;

  // --- IRecycleBinGrid -------------------------------------------------------------
  std::vector<TBookmark> SelectedBookmarks() override;
  void SelectAllRows() override;
  int FocusedRow() override;
  void SelectOnly(int row) override;
  void SetControlsEnabled(bool enabled) override;
  void ListReopened() override;
  // --- IRecycleBinFrame ------------------------------------------------------------
  bool WindowExists(const std::string& windowName) override;
  void goToMod(GoItem item) override;
  void SetBusy(bool busy) override;
  void ShowProgress(int maximum) override;
  void SetProgress(int position) override;
  void HideProgress() override;
  void ReopenFolderQuery() override;

 protected:
  void BuildColumns() override;
  void FillPreviewHeader() override;
  const char* TabsPaneButton() const override { return "dxBarButton_deleted_showExp"; }
  const char* ListWord() const override { return "deleted"; }

 private:
  void ApplyPlacement();
  void ApplyStoredPlacement();

  PreviewPlacement placement_;
  std::unique_ptr<RecycleBinController> bin_;
};

}  // namespace lumora::core
