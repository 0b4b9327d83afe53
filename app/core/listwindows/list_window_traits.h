#pragma once
// The two list windows of the application core that share one frame: the
// Links window over link_rec and the recycle bin over deleted. Everything
// that differs between them is a row of this table, so the frame's logic
// (list_window_frame.h) is written once.
//
// | item                 | Links ("form_link")               | recycle bin ("form_deleted")          |
// |----------------------|-----------------------------------|---------------------------------------|
// | list table           | link_rec                          | deleted                               |
// | preview fields       | Global/linkFldName.txt            | Global/deletedFldName.txt             |
// | fast-search history  | Global/link_fastSrch.txt          | Global/deleted_fastSrch.txt           |
// | view list, view kind | Global/view_link.txt, "link"      | Global/view_deleted.txt, "deleted"    |
// | preview page         | temp/linkHypLnks.htm              | temp/deletedHypLnks.htm               |
// | calendar setting     | "form_link linkSrchCalDateFld"    | "form_deleted delSrchCalDateFld"      |
// | second date field    | Date_modified                     | Date_deleted                          |
// | tabs-pane setting    | "form_link panelTabsWidth"        | "form_deleted panelTabsWidth"         |
// | view setting         | "form_link linkGridView"          | "form_deleted deletedGridView"        |
// | grid, layout section | dxDBGrid_link, "task"             | dxDBGrid_deleted,                     |
// |                      |                                   | "form_deleted_dxDBGrid_deleted"       |
// | statement head       | "select link_rec.* from link_rec" | "select deleted.* from deleted"       |
//
// The calendar setting holds "Date_created" for the first radio button;
// the window stores "Date_modified" for the second in both windows, and
// reads any value but "Date_created" as the second.

#include <string>
#include <vector>

namespace lumora::core {

enum class ListWindowKind { kLink, kDeleted };

struct ListWindowTraits {
  ListWindowKind Kind;
  const char* FormName;
  const char* Table;
  const char* FieldListFile;
  const char* HistoryFile;
  const char* ViewListFile;
  const char* ViewKind;
  const char* PageFile;
  const char* CalendarKey;
  const char* SecondDateField;
  const char* TabsKey;
  const char* ViewKey;
  const char* GridName;
  const char* LayoutSection;
  const char* StatementHead;
  // The text columns a search without the data module's text-search
  // statement looks in.
  std::vector<const char*> TextColumns;
};

const ListWindowTraits& LinkWindowTraits();
const ListWindowTraits& DeletedWindowTraits();
const ListWindowTraits& ListWindowTraitsOf(ListWindowKind kind);

inline constexpr const char* kDefaultGridView = "Simple List";
inline constexpr const char* kCalendarFirstField = "Date_created";
// What the window stores for the second radio button, in both windows.
inline constexpr const char* kCalendarSecondStored = "Date_modified";

}  // namespace lumora::core
