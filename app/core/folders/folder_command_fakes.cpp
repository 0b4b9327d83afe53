/*
 * Recording fakes for the folder command windows. The properties view owns its logic and calls its
 * FormClose once, on the first Close. The windows fake keeps every dialog it makes, marks it shown
 * with its modal flag, then calls OnShow. The filter view wraps a condition model, resets the
 * selected row after a parse or removal, and calls FormClose once.
 */
#include "app/core/folders/folder_command_fakes.h"

namespace lumora::core {

void RecordingPropertiesView::Close() {
  if (IsClosed) return;
  IsClosed = true;
  logic_->FormClose();
}

IFolderPropertiesView& RecordingFolderCommandWindows::CreateFolderProperties(std::unique_ptr<FolderProperties> logic) {
  Dialogs.push_back(std::make_unique<RecordingPropertiesView>(std::move(logic)));
  return *Dialogs.back();
}

void RecordingFolderCommandWindows::ShowFolderProperties(IFolderPropertiesView& dialog, bool modal) {
  // This cast holds because every dialog passed here was made by CreateFolderProperties.
  auto& view = static_cast<RecordingPropertiesView&>(dialog);
  view.Shown = true;
  view.Modal = modal;
  if (OnShow) OnShow(view);
}

RecordingFilterView::RecordingFilterView(FolderFilters& logic, std::vector<ui::TConditionField> fields)
    : logic_(logic), model_(std::move(fields), FolderFilterOptions()) {
  model_.SetTypedDates(FolderFilterDates(sys::FormatSettings()));
}

void RecordingFilterView::SetConditionText(const std::string& text) {
  model_.parse(text);
  Selected = -1;
}

bool RecordingFilterView::RemoveSelectedCondition() {
  // -1 (nothing selected) and any row out of range remove nothing and return false.
  if (Selected < 0 || Selected >= model_.RowCount()) return false;
  model_.RemoveRow(Selected);
  Selected = -1;
  return true;
}

void RecordingFilterView::Close() {
  if (IsClosed) return;
  IsClosed = true;
  logic_.FormClose();
}

}  // namespace lumora::core
