#pragma once
// The drag hand-over: what a module list leaves on the main frame when a
// drag of its records starts, read by the folder tree's drop handler
// (folders/folder_drop_handler.h).
//
// | module     | dragged IDs      | kind       | key field   |
// |------------|------------------|------------|-------------|
// | references | DraggedRefIDs    | Reference  | Ref_ID      |
// | notes      | DraggedNoteIDs   | Note       | Note_ID     |
// | tasks      | DraggedTaskIDs   | Task       | Task_ID     |
// | charts     | DraggedChartIDs  | Chart      | Chart_ID    |
// | categories | DraggedCatIDs    | Category   | Category_ID |
// Per module also the return folder (the folder query's Folder_ID when the
// drag started, -1 for none) and the list position (the focused row's
// place in the list); for all modules DragSourceFolderID.
//
// beginRecordDrag (on MainFrameController) fills one module's values,
// empties the other modules' IDs and names the list the drag came from;
// a drop acts only on a payload of that list carrying those keys, and
// clears the values once it has acted (Clear), so IDs left from an earlier
// drag are never used again.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace lumora::core {

enum class DragModule { References, Notes, Tasks, Charts, Categories };
inline constexpr int kDragModuleCount = 5;

struct DragModuleRow {
  DragModule Module;
  const char* Kind;      // "Reference": the payload's kind and the link kind
  const char* KeyField;  // "Ref_ID"
};
const DragModuleRow& DragModuleRowOf(DragModule module);

struct DragHandOver {
  std::vector<std::string> DraggedRefIDs;
  std::vector<std::string> DraggedNoteIDs;
  std::vector<std::string> DraggedTaskIDs;
  std::vector<std::string> DraggedChartIDs;
  std::vector<std::string> DraggedCatIDs;
  std::array<int, kDragModuleCount> DragReturnFolderID{-1, -1, -1, -1, -1};
  std::array<int, kDragModuleCount> DragListPosition{0, 0, 0, 0, 0};
  int DragSourceFolderID = -1;
  // The list control the drag started from ("" when no drag is pending)
  // and its module.
  std::string SourceList;
  DragModule Module = DragModule::References;

  std::vector<std::string>& IDs(DragModule module);
  int& ReturnFolderID(DragModule module) { return DragReturnFolderID[static_cast<std::size_t>(module)]; }
  int& ListPosition(DragModule module) { return DragListPosition[static_cast<std::size_t>(module)]; }
  // Whether the drop of a payload from list with keys is the pending drag.
  bool Matches(const std::string& list, const std::vector<std::int64_t>& keys);
  // No drag pending: every module's IDs emptied, the list forgotten.
  void Clear();
};

}  // namespace lumora::core
