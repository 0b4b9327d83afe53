#pragma once
// ListWindowFrame: what the Links window and the recycle bin share, without
// Qt. The window (IListWindowView) only shows and forwards; this class keeps
// the settings, the files, the fast-search history, the tabs pane, the
// highlight text and the two flags, and runs the list's statements.
//
// Creation (FormCreate), in order:
//  1. the preview field list from the traits's field file (blank lines and
//     "#" comments left out); the fast-search history when its file exists;
//  2. the calendar's latest day and start day: today;
//  3. the calendar setting read (inserted as "Date_created" when missing):
//     "Date_created" selects the first radio button, anything else the
//     second;
//  4. the tabs-pane setting read (inserted as "226" when missing): below 28
//     the pane opens collapsed (width 27, remembered 226), else at that
//     width; the toggle button is down exactly when collapsed and the main
//     frame's tabs-pane button the other way round;
//  5. the "WebHelp" tab hidden.
// Show (FormShow): the window-shown flag set; the list's after-open work
// once; the view box filled from the view list (a list that exists but
// cannot be read is reported); then the view setting: present with its
// layout file, that view (the first when it is not in the box); present
// without the file, the first view; missing, "Simple List" inserted and
// the first view. Selecting a view loads its layout.
// Close (FormClose): the history saved; the calendar setting stored when
// present ("Date_created" or "Date_modified"); the view box's names saved
// when there are any; the view setting, when present, takes the view box's
// text and the grid layout goes to that view's file; the tabs-pane
// setting, when present, takes the pane's width (27 when collapsed).
//
// Searches replace the list's statement and open it (the Links list with
// the links of deleted records left out). A statement the
// engine refuses is reported with the engine's message and the list goes
// back to its last statement. The calendar range includes both its first
// and its last day.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/listwindows/list_window_traits.h"
#include "platform/ui/model/kit/history_list.h"
#include "platform/ui/model/kit/pane_width.h"

namespace lumora {
class TDataSet;
}
namespace lumora::sys {
class IniFile;
class InstallPaths;
}  // namespace lumora::sys
namespace lumora::ui {
class IDialogs;
}
namespace molvex {
class TMolvexQuery;
}

namespace lumora::core {

class Settings;

inline constexpr const char* kEmptySearchMessage = "Please enter your search string first.";
inline constexpr const char* kNoConditionMessage = "Please select a search condition first.";
inline constexpr int kFastSearchHistoryCap = 20;

// What the frame asks of the window.
class IListWindowView {
 public:
  virtual ~IListWindowView();
  // ComboBox_fastSrch's items and text.
  virtual void SetFastSearchBox(const std::vector<std::string>& items, const std::string& text) = 0;
  // The calendar's latest selectable day and its start day (day numbers).
  virtual void SetCalendarToday(std::int32_t day) = 0;
  // The calendar's radio buttons: the first ("Date created") or the second.
  virtual void SetCalendarFirstField(bool first) = 0;
  virtual bool CalendarFirstField() const = 0;
  // The tabs pane Panel_right at the rule's width, its toggle button down
  // when collapsed, the main frame's tabs-pane button up when collapsed.
  virtual void ApplyTabsPane(const ui::PaneWidth& pane) = 0;
  virtual void HideWebHelpTab() = 0;
  // The main frame's view box.
  virtual void SetViewBox(const std::vector<std::string>& names, int selected) = 0;
  virtual std::vector<std::string> ViewBoxItems() const = 0;
  virtual std::string ViewBoxText() const = 0;
  // The grid's layout in a view file, under a section.
  virtual void LoadGridLayout(const sys::IniFile& view, const std::string& section) = 0;
  virtual void SaveGridLayout(sys::IniFile& view, const std::string& section) = 0;
  // The list's statement ran: the grid, the status texts and the preview
  // follow (the after-open work).
  virtual void ListOpened() = 0;
};

struct TListWindowServices {
  Settings* Ini = nullptr;                      // required
  const sys::InstallPaths* Paths = nullptr;     // required
  ui::IDialogs* Dialogs = nullptr;              // required
  molvex::TMolvexQuery* List = nullptr;         // required: Query_link or Query_deleted
  // Today as a day number.
  std::function<std::int32_t()> Today;
  // The data module's text-search statement (phrase, table, flag); empty:
  // the window's own search over its text columns.
  std::function<std::string(const std::string& phrase, const std::string& table, int flag)> TextSearch;
};

class ListWindowFrame {
 public:
  ListWindowFrame(const ListWindowTraits& traits, TListWindowServices services);

  const ListWindowTraits& Traits() const { return traits_; }
  void SetView(IListWindowView* view) { view_ = view; }

  // --- Life of the window -----------------------------------------------------------
  void FormCreate();
  void FormShow();
  void FormClose();

  // --- Preview and flags ---------------------------------------------------------------
  const std::vector<std::string>& PreviewFields() const { return previewFields_; }
  const std::string& HighlightText() const { return highlight_; }
  void SetHighlightText(std::string text) { highlight_ = std::move(text); }
  bool WindowShown() const { return shown_; }
  bool ShiftHold() const { return shiftHold_; }
  // A key went down in the grid: Shift alone sets the flag.
  void GridKeyDown(bool shift, bool ctrl, bool alt) {
    if (shift && !ctrl && !alt) shiftHold_ = true;
  }
  // Any key release clears it.
  void GridKeyUp() { shiftHold_ = false; }
  // Whether a change of the current row refreshes the preview.
  bool RowChangeRefreshes(bool gridFocused) const { return !shiftHold_ && shown_ && gridFocused; }

  // --- Tabs pane -----------------------------------------------------------------------
  const ui::PaneWidth& TabsPane() const { return tabs_; }
  // "Tabs Pane", the toggle button and a click on the collapsed tabs.
  void ToggleTabsPane();
  void ExpandTabsPane();
  // The user dragged the pane's splitter.
  void TabsPaneResized(int width) { tabs_.Resized(width); }

  // --- Searches ------------------------------------------------------------------------
  // The fast search; false when the box was empty (the message shown).
  bool FastSearch(const std::string& text);
  const ui::HistoryList& History() const { return history_; }
  // The history as the main frame's toolbar box has it after its own
  // search (the recycle bin's box shares the window's history).
  void SetHistoryItems(const std::vector<std::string>& items);
  // runLinkFastSrch / runDeletedFastSrch: the text-search statement run.
  void runFastSrch(const std::string& text);
  // runLinkSQL / runDeletedSQL: false when the engine refused it (the
  // message shown, the last statement back).
  bool runSQL(const std::string& sql);
  // "Start Searching": the condition builder's expression under the
  // statement head.
  bool StartSearching(const std::string& expression);
  // "Delete Condition": false and the message when none is selected.
  bool CanDeleteCondition(int selectedRow);
  // The calendar's selection (day numbers); nothing for no selection.
  void CalendarSearch(std::optional<std::int32_t> first, std::optional<std::int32_t> last);
  // Retrieve all: the statement head alone.
  void RetrieveAll() { runSQL(traits_.StatementHead); }

  // --- Views ---------------------------------------------------------------------------
  // A view chosen in the view box: its layout loaded when its file exists.
  bool LoadView(const std::string& name);

 private:
  std::string Resolve(const std::string& name, bool forWriting) const;

  const ListWindowTraits& traits_;
  TListWindowServices s_;
  IListWindowView* view_ = nullptr;
  std::vector<std::string> previewFields_;
  ui::HistoryList history_{kFastSearchHistoryCap};
  ui::PaneWidth tabs_;
  std::string highlight_;
  bool shown_ = false;
  bool shiftHold_ = false;
};

// The calendar statement of a window: one day "F = 'day'", a range
// "(F >= 'first') AND (F <= 'last')", days written yyyy-mm-dd.
std::string CalendarSearchSql(const ListWindowTraits& traits, const std::string& field, std::int32_t first,
                              std::int32_t last);
// The window's own text search: every text column holding the phrase,
// without regard to case, the phrase a literal with its quotes doubled.
std::string ColumnTextSearchSql(const ListWindowTraits& traits, const std::string& phrase);

}  // namespace lumora::core

namespace lumora::core {

// "Open Link from Record" / "Open Link to Record": the kind (Link_from or
// Link_to) and the ID (Link_from_ID or Link_to_ID) of the current link;
// false when the list has no row.
bool LinkEndOf(TDataSet* links, bool from, std::string& kind, std::string& id);

}  // namespace lumora::core
