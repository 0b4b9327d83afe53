#pragma once
// The handlers of the main frame's toolbar boxes that act on module
// windows: the fast searches, the notes' indexed search, the mark and
// priority boxes, the word processor's boxes, the style and output-style
// boxes and the composition's find box and print button. The boxes'
// widgets only forward; the history lists live here and the widgets show
// them.
//
// Toolbar fast search, given a box and its text:
//  1. an empty text runs the module's routine for an empty box (the whole
//     list) and stops;
//  2. the text becomes the module's highlight text;
//  3. the module's search routine runs with it;
//  4. history: a text equal to an entry without regard to case moves that
//     entry to the top, written as typed; a new text goes on top; past 20
//     entries the oldest drops;
//  5. the box's items and text go into the module window's own box.
// The indexed search runs steps 3 and 4 only. A handler whose window does
// not exist does nothing.
//
// | box                       | window            | highlight  | module |
// |---------------------------|-------------------|------------|--------|
// | dxBarCombo_ref_fastSrch   | "form_main"       | references | 1      |
// | dxBarCombo_note_fastSrch  | "form_note"       | notes      | 4      |
// | dxBarCombo_task_fastSrch  | "form_task"       | tasks      | 5      |
// | dxBarCombo_chart_fastSrch | "form_chart"      | charts     | 6      |
// | dxBarCombo_cat_fastSrch   | "form_categories" | categories | 15     |
// | dxBarCombo_deleted_fastSrch| "form_deleted"   | recycle bin| 17     |
// Each box's "Run Fast Search" button (dxBarButton_<module>_fastSrch) runs
// the same handler with the box's text.
//
// Mark and priority boxes act when they close, when their window exists
// and an item was chosen (the empty item is a choice: it clears).
// Word-processor boxes act while "form_writer" exists and the editor's
// update flag is clear; a font size that is no whole number shows the
// conversion error and changes nothing. The zoom box acts while
// "form_writer" exists.

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/model/kit/history_list.h"

namespace lumora::ui {
class IDialogs;
}

namespace lumora::core {

class IToolbarWindows;

struct FastSearchRow {
  const char* Box;
  const char* Button;
  const char* Window;
  int Module;
};
extern const std::array<FastSearchRow, 6> kFastSearchBoxes;
inline constexpr const char* kIndexedSearchBox = "dxBarCombo_note_idxSrch";

struct MarkBoxRow {
  const char* Box;
  const char* Caption;
  const char* Window;
  bool Priority;
};
extern const std::array<MarkBoxRow, 10> kMarkBoxes;
extern const std::array<const char*, 9> kMarkItems;       // "Red" ... "Silver", ""
extern const std::array<const char*, 13> kPriorityItems;  // "Level 0" ... "Low", ""
extern const std::array<const char*, 16> kFontSizeItems;  // "8" ... "72"
extern const std::array<const char*, 9> kZoomItems;       // "500%" ... "Page Width"
inline constexpr const char* kZoomAtStart = "100%";
// ComboBox_compDraftSel's "Selected".
inline constexpr int kDraftScopeSelected = 3;

class ToolbarBoxes {
 public:
  ToolbarBoxes(IToolbarWindows& windows, ui::IDialogs& dialogs);

  // A fast-search box's change or its button; box is the box's name.
  void FastSearch(const std::string& box, const std::string& text);
  void IndexedSearch(const std::string& text);
  // The history of a search box (empty for other names).
  const ui::HistoryList& History(const std::string& box) const;
  // The module's highlight text, by module number (1, 4, 5, 6, 15, 17).
  std::string HighlightText(int module) const;
  // The "hiwords=" of a command sets it too.
  void SetHighlightText(int module, const std::string& words) { highlight_[module] = words; }

  // A mark or priority box closed; chosen: the chosen item's value, none
  // when the box closed without a choice.
  void MarkBoxClosed(const std::string& box, const std::optional<std::string>& chosen);

  void FontNameChange(const std::string& name);
  void FontSizeChange(const std::string& text);
  void TextColourChange(std::uint32_t rgb);
  void BackgroundColourChange(std::uint32_t rgb);
  void ZoomChange(const std::string& text);

  // Style: copied into the output-style box, whose change then runs.
  void StyleChange(const std::string& style);
  void OutputStyleChange(const std::string& style);
  const std::string& OutputStyle() const { return outputStyle_; }
  // The output-style box's widget follows its text.
  std::function<void(const std::string& style)> OnOutputStyleText;

  void FindChange(const std::string& text);
  void PrintClick();
  // A page button of the "&Library" menu (8 catalog ... 14 suppliers).
  void LibraryPageClick(int moduleNumber);

 private:
  bool WriterBoxesApply();

  IToolbarWindows& windows_;
  ui::IDialogs& dialogs_;
  std::map<std::string, ui::HistoryList> histories_;
  std::map<int, std::string> highlight_;
  std::string outputStyle_;
};

}  // namespace lumora::core
