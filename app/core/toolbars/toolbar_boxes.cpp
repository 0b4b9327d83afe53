/*
 * Routes toolbar box events to module windows, looking each window up through IToolbarWindows on
 * every call, so a handler whose window is gone does nothing. A fast-search box and its button
 * resolve to the same table row, so they share one history list keyed by the box name and one
 * highlight entry keyed by the module number. The word-processor handlers pass through
 * WriterBoxesApply first. The style box feeds OutputStyleChange, which stores the style even when
 * no preview can show it. The constructor creates every history up front, so later at() lookups on
 * known boxes cannot throw.
 */
#include "app/core/toolbars/toolbar_boxes.h"

#include <cstdint>

#include "app/core/toolbars/toolbar_windows.h"
#include "platform/data/format_settings.h"
#include "platform/ui/model/dialogs.h"

namespace lumora::core {

// Each row pairs a search box with its run button, the window that searches and the module number
// that keys the highlight text; FastSearchOf matches either name, so a button press finds the same
// row as its box.
const std::array<FastSearchRow, 6> kFastSearchBoxes = {{
    {"dxBarCombo_ref_fastSrch", "dxBarButton_ref_fastSrch", "form_main", 1},
    {"dxBarCombo_note_fastSrch", "dxBarButton_note_fastSrch", "form_note", 4},
    {"dxBarCombo_task_fastSrch", "dxBarButton_task_fastSrch", "form_task", 5},
    {"dxBarCombo_chart_fastSrch", "dxBarButton_chart_fastSrch", "form_chart", 6},
    {"dxBarCombo_cat_fastSrch", "dxBarButton_cat_fastSrch", "form_categories", 15},
    {"dxBarCombo_deleted_fastSrch", "dxBarButton_deleted_fastSrch", "form_deleted", 17},
}};

// The Priority flag makes MarkBoxClosed call setPriorityExecute instead of markExecute; a box name
// not in this table is ignored.
const std::array<MarkBoxRow, 10> kMarkBoxes = {{
    {"dxBarImageCombo_refMark", "Ref Mark", "form_main", false},
    {"dxBarImageCombo_ref_priority", "Ref Priority", "form_main", true},
    {"dxBarImageCombo_note_mark", "Note Mark", "form_note", false},
    {"dxBarImageCombo_note_priority", "Note Priority", "form_note", true},
    {"dxBarImageCombo_task_mark", "Task Mark", "form_task", false},
    {"dxBarImageCombo_task_priority", "Task Priority", "form_task", true},
    {"dxBarImageCombo_chart_mark", "Chart Mark", "form_chart", false},
    {"dxBarImageCombo_chart_priority", "Chart Priority", "form_chart", true},
    {"dxBarImageCombo_cat_mark", "Category Mark", "form_categories", false},
    {"dxBarImageCombo_cat_priority", "Category Priority", "form_categories", true},
}};

// The trailing empty item reaches MarkBoxClosed as an empty string and is forwarded like any other
// choice.
const std::array<const char*, 9> kMarkItems = {"Red",     "Green",  "Blue",   "White", "Magenta",
                                               "Yellow", "Cyan",   "Silver", ""};
const std::array<const char*, 13> kPriorityItems = {"Level 0", "Level 1", "Level 2", "Level 3", "Level 4",
                                                    "Level 5", "Level 6", "Level 7", "Level 8", "Level 9",
                                                    "High",    "Low",     ""};
const std::array<const char*, 16> kFontSizeItems = {"8",  "9",  "10", "11", "12", "14", "16", "18",
                                                    "20", "22", "24", "26", "28", "36", "48", "72"};
// "Page Width" is forwarded to Action_ln_zoomExecute as text, like the percentages; nothing here
// parses these items.
const std::array<const char*, 9> kZoomItems = {"500%", "200%", "150%", "100%", "75%",
                                               "50%",  "25%",  "10%",  "Page Width"};

namespace {

constexpr const char* kWriterWindow = "form_writer";

// Linear scan of six rows; returns a pointer into the static table, valid for the program's
// lifetime, or null when the name is neither a box nor a button.
const FastSearchRow* FastSearchOf(const std::string& name) {
  for (const FastSearchRow& row : kFastSearchBoxes)
    if (name == row.Box || name == row.Button) return &row;
  return nullptr;
}

}  // namespace

ToolbarBoxes::ToolbarBoxes(IToolbarWindows& windows, ui::IDialogs& dialogs) : windows_(windows), dialogs_(dialogs) {
  // Only the six fast-search boxes and the indexed-search box get histories; FastSearch and
  // IndexedSearch rely on this by using at(), which throws for a missing key.
  for (const FastSearchRow& row : kFastSearchBoxes) histories_.emplace(row.Box, ui::HistoryList(ui::HistoryList::kLongCap));
  histories_.emplace(kIndexedSearchBox, ui::HistoryList(ui::HistoryList::kLongCap));
}

const ui::HistoryList& ToolbarBoxes::History(const std::string& box) const {
  // A function-local static empty list lets an unknown name get a reference back without inserting
  // into histories_, which keeps the method const.
  static const ui::HistoryList kNone;
  const FastSearchRow* row = FastSearchOf(box);
  // A button name is mapped to its box, so a button reports its box's history; names outside the
  // table, such as kIndexedSearchBox, are looked up as given.
  const auto it = histories_.find(row ? row->Box : box);
  return it == histories_.end() ? kNone : it->second;
}

std::string ToolbarBoxes::HighlightText(int module) const {
  const auto it = highlight_.find(module);
  // A module that was never searched gives an empty string, and nothing is inserted.
  return it == highlight_.end() ? std::string() : it->second;
}

void ToolbarBoxes::FastSearch(const std::string& box, const std::string& text) {
  const FastSearchRow* row = FastSearchOf(box);
  if (!row) return;
  IFastSearchWindow* window = windows_.FastSearch(row->Window);
  if (!window) return;
  // 1.
  if (text.empty()) {
    // The empty text touches neither the highlight nor the history, so the previous highlight text
    // stays.
    window->retrieveAll();
    return;
  }
  // 2, 3.
  highlight_[row->Module] = text;
  // The highlight is stored before runFastSrch, so a HighlightText read made during the search
  // already sees the new text.
  window->runFastSrch(text);
  // 4.
  ui::HistoryList& history = histories_.at(row->Box);
  // at() cannot throw here, because row->Box comes from the same table the constructor used.
  history.Add(text);
  // 5.
  window->SetFastSearchBox(history.Items(), text);
}

void ToolbarBoxes::IndexedSearch(const std::string& text) {
  // The indexed search always goes to the notes window; it sets no highlight text and does not
  // update the window's box.
  IFastSearchWindow* window = windows_.FastSearch("form_note");
  if (!window) return;
  window->runIdxSrch(text);
  histories_.at(kIndexedSearchBox).Add(text);
}

void ToolbarBoxes::MarkBoxClosed(const std::string& box, const std::optional<std::string>& chosen) {
  // Closing without a choice does nothing; an empty string is still a choice and is forwarded.
  if (!chosen) return;
  for (const MarkBoxRow& row : kMarkBoxes) {
    if (box != row.Box) continue;
    IFastSearchWindow* window = windows_.FastSearch(row.Window);
    // Box names in kMarkBoxes are unique, so returning on a closed window skips no other matching
    // row.
    if (!window) return;
    if (row.Priority) window->setPriorityExecute(*chosen);
    else window->markExecute(*chosen);
    return;
  }
}

// Returns false while the editor reports UpdatingBoxes, so box changes made during that update are
// not sent back to the editor.
bool ToolbarBoxes::WriterBoxesApply() {
  if (!windows_.Exists(kWriterWindow)) return false;
  IWriterWindow* writer = windows_.Writer();
  return writer && !writer->UpdatingBoxes();
}

void ToolbarBoxes::FontNameChange(const std::string& name) {
  // Calling Writer() a second time is covered by WriterBoxesApply, which returned true only for a
  // non-null writer.
  if (WriterBoxesApply()) windows_.Writer()->SetFontName(name);
}

void ToolbarBoxes::FontSizeChange(const std::string& text) {
  if (!WriterBoxesApply()) return;
  std::int32_t size = 0;
  // Text that TryStrToInt rejects shows the message and leaves the size alone; e.g. "abc" gives
  // "'abc' is not a valid integer value".
  if (!TryStrToInt(text, size)) {
    dialogs_.MessageDlg("'" + text + "' is not a valid integer value", ui::TMsgDlgType::mtError, ui::mbOK);
    return;
  }
  windows_.Writer()->SetFontSize(size);
}

void ToolbarBoxes::TextColourChange(std::uint32_t rgb) {
  if (WriterBoxesApply()) windows_.Writer()->SetTextColour(rgb);
}

void ToolbarBoxes::BackgroundColourChange(std::uint32_t rgb) {
  if (WriterBoxesApply()) windows_.Writer()->SetBackgroundColour(rgb);
}

void ToolbarBoxes::ZoomChange(const std::string& text) {
  // Zoom skips the UpdatingBoxes check that the other writer boxes make.
  if (!windows_.Exists(kWriterWindow)) return;
  if (IWriterWindow* writer = windows_.Writer()) writer->Action_ln_zoomExecute(text);
}

void ToolbarBoxes::StyleChange(const std::string& style) {
  // The widget callback is optional; the stored style and the preview update run whether or not it
  // is set.
  if (OnOutputStyleText) OnOutputStyleText(style);
  OutputStyleChange(style);
}

void ToolbarBoxes::OutputStyleChange(const std::string& style) {
  // The style is stored before the existence check, so OutputStyle() returns the last choice even
  // with no main window.
  outputStyle_ = style;
  if (!windows_.Exists("form_main")) return;
  IStylePreview* preview = windows_.StylePreview();
  // The preview is re-rendered only while its formatted sheet is showing.
  if (preview && preview->FormattedSheetShown()) preview->menu_view_formattedClick(style);
}

void ToolbarBoxes::FindChange(const std::string& text) {
  if (ICompositionBoxes* comp = windows_.Composition()) comp->Action_findNextExecute(text);
}

void ToolbarBoxes::PrintClick() {
  ICompositionBoxes* comp = windows_.Composition();
  if (!comp) return;
  // Exactly one selected outline prints the active pane; zero or several selections instead scope
  // the draft to the selection, generate it and print it, in that order.
  if (comp->SelectedOutlineCount() == 1) {
    comp->PrintActivePane();
    return;
  }
  comp->SetDraftScope(kDraftScopeSelected);
  comp->SpeedButton_compDraftGenClick();
  comp->SpeedButton_compDraftPrintClick();
}

void ToolbarBoxes::LibraryPageClick(int moduleNumber) {
  // Only module numbers 8 to 14 are library pages; other numbers are ignored.
  if (moduleNumber < 8 || moduleNumber > 14) return;
  if (ILibraryPages* lib = windows_.Library()) lib->ShowPage(moduleNumber);
}

}  // namespace lumora::core
