#pragma once
// The Draft tab's selection of outline rows and the main frame's Find
// over the composition, without the window.
//
// Find is a small state machine over two values the workspace keeps: the
// last Find text and the direction of the last search.
//  1. A call in the direction of the last search, or with a new text,
//     walks: it searches pane 1 from its cursor and, while nothing is
//     found, loads the next (prior) outline row of the outline query's
//     order into pane 1 and searches it. At the last (first) row it asks
//     whether to go on from the other end; No stops the walk and leaves the
//     last text, the direction and the history as they were.
//  2. A call with the last text in the other direction searches pane 1
//     once from its cursor and turns the direction; no walk.
//  3. After a walk that was not stopped, the Find text is the last text and
//     stands at the top of the Find box's history.
//  4. With pane 2 active a call searches pane 2 once and changes nothing
//     of the state.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/notes/composition/composition_outline.h"

namespace lumora::ui {
class IDialogs;
}

namespace lumora::notes {

inline constexpr const char* kFindEndQuestion =
    "The end of the outline is reached. Do you want to start from the begining of the outline?";
inline constexpr const char* kFindStartQuestion =
    "The begining of the outline is reached. Do you want to start from the end of the outline?";

// --- Draft selection --------------------------------------------------------------------------

enum class DraftMode { All, AllExportable, AllUnExportable, Selected };
// "All", "All Exportable", "All UnExportable", "Selected"; nullopt else.
std::optional<DraftMode> DraftModeOf(std::string_view text);

// Selects or unselects each child of node (nullopt: the top level) by its
// own Exclude_exp for "All Exportable" (selected unless "T") and "All
// UnExportable" (selected exactly when "T"); with wholeSubtree the same
// below every child. Any other mode text only walks.
void ProcessChildrenCheckSel(const CompositionOutline& outline, std::optional<int> node, bool wholeSubtree,
                             std::string_view mode, std::set<int>& selection);
// The rows the draft places, in outline order.
std::vector<int> DraftRows(const CompositionOutline& outline, DraftMode mode, const std::vector<int>& userSelection);
// Their notes, in the same order (a note on two rows is placed twice).
std::vector<int> DraftNoteIds(const CompositionOutline& outline, const std::vector<int>& rows);

// --- Find ---------------------------------------------------------------------------------

enum class FindDirection { Forward, Backward };

// A note pane as Find drives it.
class FindPane {
 public:
  virtual ~FindPane() = default;
  // Searches the pane's note from its cursor; a hit is selected and the
  // cursor put after it (before it backward).
  virtual bool search(const std::string& text, FindDirection direction) = 0;
  // Loads the row's note into the pane with the cursor at its start, or at
  // its end.
  virtual void load(int linkId, bool cursorAtEnd) = 0;
};

struct FindResult {
  bool found = false;
  bool stopped = false;            // the user answered No at an end
  std::optional<int> row;          // the outline row pane 1 shows afterwards
};

class CompFind {
 public:
  explicit CompFind(ui::IDialogs& dialogs) : dialogs_(dialogs) {}

  // Find next and find prior with pane 1 active; current: the row pane 1
  // shows. history: the Find box's entries.
  FindResult find(FindDirection direction, const CompositionOutline& outline, std::optional<int> current,
                  FindPane& pane1, const std::string& text, std::vector<std::string>& history);
  // With pane 2 active: one search, no walk, no state.
  bool findInPane2(FindDirection direction, FindPane& pane2, const std::string& text) {
    return pane2.search(text, direction);
  }

  const std::string& lastText() const { return lastText_; }
  FindDirection lastDirection() const { return lastDirection_; }

 private:
  ui::IDialogs& dialogs_;
  std::string lastText_;
  FindDirection lastDirection_ = FindDirection::Forward;
};

}  // namespace lumora::notes
