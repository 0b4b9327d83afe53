/*
 * Chooses which outline rows a draft places, and walks Find through the composition outline one
 * row at a time. DraftModeOf turns the mode box's text into a DraftMode. DraftRows picks the rows
 * for that mode, using ProcessChildrenCheckSel's tree walk for the two export modes, and
 * DraftNoteIds maps those rows to notes. CompFind::find searches pane 1 and, on a miss, loads the
 * outline query's rows in turn; its stored last text and direction decide whether the next call
 * walks or searches once.
 */
#include "app/notes/composition/draft_find.h"

#include <algorithm>

#include "platform/ui/model/dialogs.h"

namespace lumora::notes {

// An exact, case-sensitive match of the four box texts; any other text, including one that differs
// only in case, gives nullopt.
std::optional<DraftMode> DraftModeOf(std::string_view text) {
  if (text == "All") return DraftMode::All;
  if (text == "All Exportable") return DraftMode::AllExportable;
  if (text == "All UnExportable") return DraftMode::AllUnExportable;
  if (text == "Selected") return DraftMode::Selected;
  return std::nullopt;
}

void ProcessChildrenCheckSel(const CompositionOutline& outline, std::optional<int> node, bool wholeSubtree,
                             std::string_view mode, std::set<int>& selection) {
  // An explicit stack: depth is bounded by the rows, not by the C++ stack.
  std::vector<std::optional<int>> pending = {node};
  // Each child is handled once even when the outline reaches it from two parents, which also ends
  // the walk on a Link_parent cycle.
  std::set<int> seen;
  while (!pending.empty()) {
    const std::optional<int> at = pending.back();
    pending.pop_back();
    for (int child : outline.children(at)) {
      if (!seen.insert(child).second) continue;
      const OutlineRow* row = outline.row(child);
      // A row missing from the outline counts as exportable.
      const bool excluded = row && row->excludeExp == "T";
      if (mode == "All Exportable" || mode == "All UnExportable") {
        // Example: for "All UnExportable" a row with "T" gives true == true and is inserted; for
        // "All Exportable" the same row gives true == false and is erased.
        if (excluded == (mode == "All UnExportable"))
          selection.insert(child);
        else
          selection.erase(child);
      }
      if (wholeSubtree && !outline.children(child).empty()) pending.push_back(child);
    }
  }
}

std::vector<int> DraftRows(const CompositionOutline& outline, DraftMode mode, const std::vector<int>& userSelection) {
  std::set<int> selection;
  switch (mode) {
    case DraftMode::All:
      return outline.fullOrder();
    case DraftMode::AllExportable:
      ProcessChildrenCheckSel(outline, std::nullopt, true, "All Exportable", selection);
      break;
    case DraftMode::AllUnExportable:
      ProcessChildrenCheckSel(outline, std::nullopt, true, "All UnExportable", selection);
      break;
    case DraftMode::Selected:
      return outline.outlineOrder(userSelection);
  }
  // The set yields rows by ascending ID; outlineOrder puts them back in outline order.
  return outline.outlineOrder(std::vector<int>(selection.begin(), selection.end()));
}

std::vector<int> DraftNoteIds(const CompositionOutline& outline, const std::vector<int>& rows) {
  std::vector<int> notes;
  for (int id : rows)
    if (const OutlineRow* row = outline.row(id)) notes.push_back(row->noteId);
  return notes;
}

FindResult CompFind::find(FindDirection direction, const CompositionOutline& outline, std::optional<int> current,
                          FindPane& pane1, const std::string& text, std::vector<std::string>& history) {
  FindResult result;
  result.row = current;
  // Reversing with the same text only turns the direction; the history stays as it was.
  if (text == lastText_ && direction != lastDirection_) {
    result.found = pane1.search(text, direction);
    lastDirection_ = direction;
    return result;
  }
  const std::vector<OutlineRow>& rows = outline.queryRows();
  const int n = static_cast<int>(rows.size());
  int at = -1;
  // There is no break, so with a duplicate Link_ID the last index wins; at stays -1 when current
  // is unset or absent, so a forward walk starts at row 0 and a backward walk at the last row.
  for (int i = 0; current && i < n; ++i)
    if (rows[static_cast<std::size_t>(i)].linkId == *current) at = i;
  const bool forward = direction == FindDirection::Forward;
  while (!(result.found = pane1.search(text, direction))) {
    if (n == 0) break;
    // Example with rows 10, 20, 30 and current 20: at is 1, so forward loads 30; after another
    // miss next is 3, which asks whether to wrap and then loads 10.
    int next = forward ? at + 1 : (at < 0 ? n - 1 : at - 1);
    if (next >= n || next < 0) {
      const char* question = forward ? kFindEndQuestion : kFindStartQuestion;
      if (dialogs_.MessageDlg(question, ui::TMsgDlgType::mtConfirmation, ui::mbYesNo) != ui::mrYes) {
        result.stopped = true;
        return result;
      }
      next = forward ? 0 : n - 1;
    }
    at = next;
    result.row = rows[static_cast<std::size_t>(at)].linkId;
    // A backward load puts the cursor at the note's end so the search runs toward its start.
    pane1.load(*result.row, !forward);
  }
  lastDirection_ = direction;
  lastText_ = text;
  // Earlier copies of the text are removed before it goes on top; no length limit applies here.
  history.erase(std::remove(history.begin(), history.end(), text), history.end());
  history.insert(history.begin(), text);
  return result;
}

}  // namespace lumora::notes
