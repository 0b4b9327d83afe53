#pragma once
// Recording fakes of the folder commands' windows: the properties dialog
// (RecordingPropertiesView, which keeps its logic as the real dialog does
// and runs FormClose when it closes), the windows the commands call
// (RecordingFolderCommandWindows) and the filter dialog with a condition
// builder model (RecordingFilterView).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/folders/folder_commands.h"
#include "app/core/folders/folder_filters.h"
#include "platform/ui/model/controls/condition_model.h"

namespace lumora::core {

class RecordingPropertiesView : public IFolderPropertiesView {
 public:
  explicit RecordingPropertiesView(std::unique_ptr<FolderProperties> logic) : logic_(std::move(logic)) {}
  FolderProperties& Logic() { return *logic_; }

  void SetSearchPageVisible(bool visible) override { SearchPage = visible; }
  void SetTypeEnabled(bool enabled) override { TypeEnabled = enabled; }
  void SetCollectionBoxVisible(bool visible) override { CollectionBox = visible; }
  void SetKindText(const std::string& text) override { Kind = text; }
  void SetWebHideVisible(bool visible) override { WebHide = visible; }
  void SetLocation(const std::string& path) override { Path = path; }
  std::string Location() const override { return Path; }
  void FocusName() override { Focus = "dxDBEdit_Fld_name"; }
  void FocusMarkColour() override { Focus = "dxDBImageEdit_Fld_mark"; }
  // As the window's close: FormClose runs.
  void Close() override;

  bool SearchPage = false;
  bool TypeEnabled = false;
  bool CollectionBox = true;
  std::string Kind;
  bool WebHide = false;
  std::string Path;
  std::string Focus;
  bool Modal = false;
  bool Shown = false;
  bool IsClosed = false;

 private:
  std::unique_ptr<FolderProperties> logic_;
};

class RecordingFolderCommandWindows : public IFolderCommandWindows {
 public:
  bool TreeFocused() const override { return Focused; }
  void EditFolderName() override { ++NameEdits; }
  std::string StatusText() const override { return Status; }
  IFolderPropertiesView& CreateFolderProperties(std::unique_ptr<FolderProperties> logic) override;
  void ShowFolderProperties(IFolderPropertiesView& dialog, bool modal) override;

  // The dialog made last.
  RecordingPropertiesView& Last() { return *Dialogs.back(); }

  // Runs as a dialog is shown (what the database holds at that moment).
  std::function<void(RecordingPropertiesView&)> OnShow;
  bool Focused = true;
  int NameEdits = 0;
  std::string Status;
  std::vector<std::unique_ptr<RecordingPropertiesView>> Dialogs;
};

class RecordingFilterView : public IFolderFilterView {
 public:
  RecordingFilterView(FolderFilters& logic, std::vector<ui::TConditionField> fields);
  ui::ConditionModel& Model() { return model_; }

  std::string ConditionText() const override { return model_.expression(); }
  void SetConditionText(const std::string& text) override;
  int ConditionCount() const override { return model_.RowCount(); }
  void AddCondition() override { Selected = model_.AddRow(); }
  bool RemoveSelectedCondition() override;
  // As the window's close: FormClose runs.
  void Close() override;

  int Selected = -1;
  bool IsClosed = false;

 private:
  FolderFilters& logic_;
  ui::ConditionModel model_;
};

}  // namespace lumora::core
