#pragma once
// The texts the references module's windows share: one object per
// program (the desktop program's references window owns it), handed to
// each controller that reads or sets them.

#include <string>
#include <vector>

namespace lumora::references {

struct TReferencesState {
  // The list statement as last opened.
  std::string RefListSQL;
  // The user's sort: terms of a field name and " ASC" or " DESC", joined
  // by ", ".
  std::string RefSortField;
  // The filter of the filter window.
  std::string RefFilterText;
  // The text of the last search box search that found at least one record.
  std::string LastSearchText;
  std::string LastGlanceSQL;
  // The phrase of the last text-search statement built.
  std::string LastTextSearchPhrase;
  // The words the previews mark: a fast search's typed text.
  std::string HitWords;
  bool PreviewHold = false;
  std::string LastFormattedText;
  // The list row to return to after a command that reopens the list.
  int ReturnRefID = 0;
  // The drag hand-over of the list.
  std::vector<int> DragRefIDs;
  std::vector<int> DragLinkIDs;
  int DragSourceFolderID = 0;
  int DragFolderID = 0;
  bool DragCtrlDown = false;
  bool InsertAccepted = false;
};

}  // namespace lumora::references
