/*
 * Keeps the hand-over of a record drag: which IDs of which module were dragged, from which list,
 * and the folder and list position at the start. beginRecordDrag clears the whole hand-over and
 * stores the new IDs as decimal strings in that module's vector. When a StartRecordDrag callback
 * is set, it then sends a payload with the module's kind and key field. Matches later compares a
 * dropped payload with the stored list name and IDs.
 */
#include "app/core/mainframe/drag_hand_over.h"

#include "app/core/datamodule/data_module.h"
#include "app/core/mainframe/main_frame_controller.h"
#include "engine/components/molvex_query.h"
#include "platform/data/fields/field.h"
#include "platform/ui/model/tree/drag_payload.h"

namespace lumora::core {

namespace {

// Rows are in DragModule order, because DragModuleRowOf indexes this array by the enum's value.
constexpr DragModuleRow kRows[kDragModuleCount] = {
    {DragModule::References, "Reference", "Ref_ID"}, {DragModule::Notes, "Note", "Note_ID"},
    {DragModule::Tasks, "Task", "Task_ID"},           {DragModule::Charts, "Chart", "Chart_ID"},
    {DragModule::Categories, "Category", "Category_ID"},
};

}  // namespace

const DragModuleRow& DragModuleRowOf(DragModule module) { return kRows[static_cast<std::size_t>(module)]; }

std::vector<std::string>& DragHandOver::IDs(DragModule module) {
  switch (module) {
    case DragModule::References: return DraggedRefIDs;
    case DragModule::Notes: return DraggedNoteIDs;
    case DragModule::Tasks: return DraggedTaskIDs;
    case DragModule::Charts: return DraggedChartIDs;
    case DragModule::Categories: return DraggedCatIDs;
  }
  // Reached only for a value outside the enum, which falls back to the references list.
  return DraggedRefIDs;
}

bool DragHandOver::Matches(const std::string& list, const std::vector<std::int64_t>& keys) {
  // An empty SourceList means no drag is pending, so nothing matches, not even a payload from a
  // list with an empty name.
  if (SourceList.empty() || list != SourceList) return false;
  const std::vector<std::string>& ids = IDs(Module);
  // Keys must match in count and order: keys {12, 7} do not match stored {"7", "12"}.
  if (ids.size() != keys.size()) return false;
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (ids[i] != std::to_string(keys[i])) return false;
  return true;
}

void DragHandOver::Clear() {
  // Return folders, list positions and DragSourceFolderID keep their values; only the IDs and the
  // list name are emptied.
  for (int m = 0; m < kDragModuleCount; ++m) IDs(static_cast<DragModule>(m)).clear();
  SourceList.clear();
}

void MainFrameController::beginRecordDrag(DragModule module, const std::vector<std::int64_t>& ids, int listPosition,
                                          const std::string& listName, const std::string& text) {
  DragHandOver& d = DragValues;
  d.Clear();
  int folderID = -1;
  molvex::TMolvexQuery* folder = s_.DataModule->Query_folder;
  // The folder ID is the first field of the folder query's current row, or -1 when the query is
  // missing, closed or empty.
  if (folder && folder->Active() && !folder->IsEmpty()) folderID = folder->Fields()[0]->AsInteger();
  std::vector<std::string>& out = d.IDs(module);
  for (std::int64_t id : ids) out.push_back(std::to_string(id));
  d.ReturnFolderID(module) = folderID;
  d.ListPosition(module) = listPosition;
  d.DragSourceFolderID = folderID;
  d.SourceList = listName;
  d.Module = module;
  // The hand-over is filled even when no drag callback is set, so a later Matches can still
  // succeed.
  if (!StartRecordDrag) return;
  const DragModuleRow& row = DragModuleRowOf(module);
  ui::DragPayload payload;
  payload.source = listName;
  payload.kind = row.Kind;
  payload.keyField = row.KeyField;
  payload.keys = ids;
  payload.selectedCount = ids.size();
  payload.text = text;
  StartRecordDrag(payload);
}

}  // namespace lumora::core
