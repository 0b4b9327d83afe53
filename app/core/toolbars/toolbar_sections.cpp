/*
 * Decides which toolbar categories, items and bars show for a module number, and saves and
 * restores bar state in a toolbars ini file under per-section "Hidden" and "Visible" sections.
 * UpdateToolBar works inside a BeginUpdate/EndUpdate pair: it hides every bar except bar 0, writes
 * the ini to disk, then applies the section's flags. saveToolbarsToIni writes the same two
 * sections for the first visible panel in kPanelSections. The IToolbarFrame supplies panel
 * visibility and the library page.
 */
#include "app/core/toolbars/toolbar_sections.h"

#include <algorithm>
#include <array>
#include <exception>

#include "platform/sys/ini_file.h"
#include "platform/ui/model/bars/bar_layout.h"
#include "platform/ui/model/bars/bar_model.h"

namespace lumora::core {

namespace {

// Sections of module numbers 1 to 18.
constexpr std::array<const char*, 18> kSections = {
    "References", "Lumoscribe", "Web",       "Notes",    "Tasks",   "Charts",     "Library",  "Catalog",     "Serials",
    "Circulation", "Interlibrary Loan", "Borrowers", "Lenders", "Suppliers", "Categories", "Links", "Deleted",
    "Composition"};

// Module numbers 8 to 14 are the library's pages; they share category 15 and the library menu
// items.
constexpr int kFirstLibraryPage = 8;
constexpr int kLastLibraryPage = 14;

// The panels in the order that decides the active section; the library's
// section follows its page.
struct PanelSection {
  FramePanel Panel;
  const char* Section;
};
// The first visible panel wins; e.g. with Panel_main and Panel_main_record both visible,
// GetActSecName returns "References".
constexpr PanelSection kPanelSections[] = {
    {FramePanel::Panel_main, "References"},
    {FramePanel::Panel_main_record, kReferenceEditorSection},
    {FramePanel::Panel_writer, "Lumoscribe"},
    {FramePanel::Panel_main_browser, "Web"},
    {FramePanel::Panel_note, "Notes"},
    {FramePanel::Panel_task, "Tasks"},
    {FramePanel::Panel_lib, nullptr},
    {FramePanel::Panel_chart, "Charts"},
    {FramePanel::Panel_categories, "Categories"},
    {FramePanel::Panel_link, "Links"},
    {FramePanel::Panel_deleted, "Deleted"},
    {FramePanel::Panel_comp, "Composition"},
};

}  // namespace

IToolbarFrame::~IToolbarFrame() = default;

std::string ToolbarSectionOf(int m) {
  // Out-of-range numbers, including 0 and -1, give an empty section, which UpdateToolBar and
  // saveToolbarsToIni treat as no section.
  if (m < 1 || m > static_cast<int>(kSections.size())) return {};
  return kSections[static_cast<std::size_t>(m - 1)];
}

std::vector<int> VisibleCategoriesOf(int m) {
  // Categories 0 to 6 always show, and the module adds its own: e.g. m = 4 adds 12, m = 10 adds 15
  // and 18, m = 2 adds 8, 9 and 10, and m outside 1 to 18 adds nothing.
  std::vector<int> out = {0, 1, 2, 3, 4, 5, 6};
  if (m == 1) out.push_back(7);
  else if (m == 2) out.insert(out.end(), {8, 9, 10});
  else if (m >= 3 && m <= 7) out.push_back(8 + m);
  else if (m >= kFirstLibraryPage && m <= kLastLibraryPage) out.insert(out.end(), {15, 8 + m});
  else if (m >= 15 && m <= 18) out.push_back(8 + m);
  return out;
}

ToolbarSections::ToolbarSections(ui::BarModel& bars, sys::IniFile& toolbarsIni, const IToolbarFrame& frame)
    : bars_(bars), ini_(toolbarsIni), frame_(frame) {}

void ToolbarSections::UpdateToolBar(int m) {
  bars_.BeginUpdate();
  // The guard's destructor pairs EndUpdate with BeginUpdate even when a later step throws,
  // including the rethrow at the end.
  struct EndUpdate {
    ui::BarModel& bars;
    ~EndUpdate() { bars.EndUpdate(); }
  } end{bars_};
  // 1.
  const std::vector<int> categories = VisibleCategoriesOf(m);
  for (int c = 0; c < bars_.CategoryCount(); ++c)
    bars_.SetCategoryVisible(c, std::find(categories.begin(), categories.end(), c) != categories.end());
  // 2. The folder list (-1) and "no module" (0) leave only the items of
  // every module.
  for (int i = 0; i < bars_.ItemCount(); ++i) {
    const int tag = bars_.ItemAt(i).tag;
    // E.g. with m = 5 an item tagged 5 shows and one tagged 4 hides.
    bars_.SetItemVisible(i, tag == 0 || (m > 0 && tag == m));
  }
  // 3.
  if (m == 2)
    for (const char* name : kWriterHiddenEditItems)
      if (const int i = bars_.FindItem(name); i >= 0) bars_.SetItemVisible(i, false);
  // 4.
  for (int b = 1; b < bars_.BarCount(); ++b) {
    // Bar 0 is never changed here; every other bar starts hidden and invisible before the ini
    // flags are applied.
    bars_.SetBarHidden(b, true);
    bars_.SetBarVisible(b, false);
  }
  // 5. A file that cannot be written still leaves the module its bars;
  // the error follows once they are applied.
  std::exception_ptr unwritten;
  try {
    ini_.UpdateFile();
  } catch (...) {
    // The exception is held so that steps 6 to 8 still run; it is rethrown only at the end.
    unwritten = std::current_exception();
  }
  // 6, 7.
  const std::string section =
      frame_.PanelVisible(FramePanel::Panel_main_record) ? std::string(kReferenceEditorSection) : ToolbarSectionOf(m);
  // An empty section applies no ini flags, so the bars stay as step 4 left them.
  if (!section.empty()) {
    ui::ApplyBarFlags(bars_, ini_, section + " Hidden", ui::BarFlag::Hidden);
    ui::ApplyBarFlags(bars_, ini_, section + " Visible", ui::BarFlag::Visible);
  }
  // 8.
  if (m >= kFirstLibraryPage && m <= kLastLibraryPage) {
    // These steps run last, so for library pages these items end up visible whatever the earlier
    // steps set.
    if (const int i = bars_.FindItem(kLibraryMenuItem); i >= 0) bars_.SetItemVisible(i, true);
    for (const char* name : kLibraryPageItems)
      if (const int i = bars_.FindItem(name); i >= 0) bars_.SetItemVisible(i, true);
  }
  if (unwritten) std::rethrow_exception(unwritten);
}

std::string ToolbarSections::GetActSecName() const {
  for (const PanelSection& p : kPanelSections) {
    if (!frame_.PanelVisible(p.Panel)) continue;
    if (p.Section) return p.Section;
    const int page = frame_.LibraryModuleNumber();
    // The library panel maps to its page's section; a page outside 8 to 14 falls back to page 8,
    // "Catalog".
    return ToolbarSectionOf(page >= kFirstLibraryPage && page <= kLastLibraryPage ? page : kFirstLibraryPage);
  }
  // With no visible panel the name is empty, and saveToolbarsToIni then writes nothing.
  return {};
}

void ToolbarSections::saveToolbarsToIni() {
  const std::string s = GetActSecName();
  if (s.empty()) return;
  for (int b = 1; b < bars_.BarCount(); ++b) {
    const ui::Bar& bar = bars_.BarAt(b);
    // Hidden bars are skipped, so their ini entries keep whatever was stored before.
    if (bar.hidden) continue;
    std::string key = bar.name;
    if (bar.userMade) {
      const int owner = bars_.FindBar(bar.caption);
      // A user-made bar takes its caption as its name only when the caption is non-empty and
      // FindBar finds no other bar for it; otherwise it keeps its own name as the key.
      if (!bar.caption.empty() && (owner < 0 || owner == b)) {
        key = bar.caption;
        bars_.SetBarName(b, key);
      }
    }
    const bool visible = bars_.BarAt(b).visible;
    // Every saved bar is recorded as not hidden, together with its current visibility.
    ini_.WriteString(s + " Hidden", key, "false");
    ini_.WriteString(s + " Visible", key, ui::BoolToStr(visible));
  }
  // The file is written on every save (only when something changed).
  ini_.UpdateFile();
}

}  // namespace lumora::core
