/*
 * Records each toolbar-facing call as one line in a shared log, so a test can check the order of
 * calls across the module, writer, preview, composition and library fakes. RecordingToolbarWindows
 * treats a window as existing from Open until Close, and its accessors return null otherwise,
 * which drives the existence checks that ToolbarBoxes makes. SpyGlobalFiles serves file text from
 * memory and records every name asked for, whether found or not.
 */
#include "app/core/toolbars/toolbar_fakes.h"

#include "platform/data/strings.h"
#include "platform/ui/model/grid/grid_layout.h"

namespace lumora::core {

namespace {

// Joins with "|" and no separator before the first item; e.g. {"a","b"} gives "a|b". An empty
// first item leaves out empty, so {"","b"} gives "b".
std::string Items(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& i : items) out += (out.empty() ? "" : "|") + i;
  return out;
}

}  // namespace

void RecordingToolbarModule::runFastSrch(const std::string& text) { log_.push_back(name_ + ".runFastSrch " + text); }
void RecordingToolbarModule::retrieveAll() { log_.push_back(name_ + ".retrieveAll"); }
void RecordingToolbarModule::SetFastSearchBox(const std::vector<std::string>& items, const std::string& text) {
  // Keeps the last items and text, so tests can check the box contents directly as well as through
  // the log.
  BoxItems = items;
  BoxText = text;
  log_.push_back(name_ + ".SetFastSearchBox " + Items(items) + " " + text);
}
void RecordingToolbarModule::runIdxSrch(const std::string& text) { log_.push_back(name_ + ".runIdxSrch " + text); }
void RecordingToolbarModule::markExecute(const std::string& item) { log_.push_back(name_ + ".markExecute " + item); }
void RecordingToolbarModule::setPriorityExecute(const std::string& item) {
  log_.push_back(name_ + ".setPriorityExecute " + item);
}
void RecordingToolbarModule::ActivatePage(const std::string& page) {
  ActivePage = page;
  log_.push_back(name_ + ".ActivatePage " + page);
}
void RecordingToolbarModule::LoadGridView(const std::string& grid, const sys::IniFile& view) {
  log_.push_back(name_ + ".LoadGridView " + grid);
  // Grids[grid] creates the column set if it is absent; e.g. window "form_note" with grid "grid"
  // loads section "form_note_grid".
  ui::LoadLayout(Grids[grid], view, name_ + "_" + grid);
}

void RecordingWriter::SetFontName(const std::string& name) { log_.push_back("form_writer.SetFontName " + name); }
void RecordingWriter::SetFontSize(int points) { log_.push_back("form_writer.SetFontSize " + std::to_string(points)); }
void RecordingWriter::SetTextColour(std::uint32_t rgb) {
  log_.push_back("form_writer.SetTextColour " + std::to_string(rgb));
}
void RecordingWriter::SetBackgroundColour(std::uint32_t rgb) {
  log_.push_back("form_writer.SetBackgroundColour " + std::to_string(rgb));
}
void RecordingWriter::Action_ln_zoomExecute(const std::string& zoom) {
  log_.push_back("form_writer.Action_ln_zoomExecute " + zoom);
}

void RecordingStylePreview::menu_view_formattedClick(const std::string& style) {
  log_.push_back("form_main.menu_view_formattedClick " + style);
}

void RecordingComposition::Action_findNextExecute(const std::string& text) {
  log_.push_back("form_comp.Action_findNextExecute " + text);
}
void RecordingComposition::PrintActivePane() { log_.push_back("form_comp.PrintActivePane"); }
void RecordingComposition::SetDraftScope(int index) {
  log_.push_back("form_comp.SetDraftScope " + std::to_string(index));
}
void RecordingComposition::SpeedButton_compDraftGenClick() { log_.push_back("form_comp.SpeedButton_compDraftGenClick"); }
void RecordingComposition::SpeedButton_compDraftPrintClick() {
  log_.push_back("form_comp.SpeedButton_compDraftPrintClick");
}

void RecordingLibraryPages::ShowPage(int moduleNumber) {
  log_.push_back("form_lib.ShowPage " + std::to_string(moduleNumber));
}

RecordingToolbarWindows::RecordingToolbarWindows(TCallLog& log)
    : writer(log), preview(log), composition(log), library(log), log_(log) {}

RecordingToolbarModule& RecordingToolbarWindows::Open(const std::string& name) {
  open_.insert(name);
  // try_emplace keeps an existing module when a window is reopened, so its box items, page and
  // grids survive a Close followed by Open.
  return modules_.try_emplace(name, log_, name).first->second;
}

IFastSearchWindow* RecordingToolbarWindows::FastSearch(const std::string& name) {
  const auto it = modules_.find(name);
  // Both checks are needed, because Close leaves the module in modules_ and removes only the name
  // from open_.
  return Exists(name) && it != modules_.end() ? &it->second : nullptr;
}

IViewWindow* RecordingToolbarWindows::Views(const std::string& name) {
  const auto it = modules_.find(name);
  return Exists(name) && it != modules_.end() ? &it->second : nullptr;
}

std::optional<sys::IniFile> SpyGlobalFiles::ReadIni(const std::string& name) {
  Asked.push_back(name);
  const auto it = Files.find(name);
  // A missing name yields nullopt but has already been recorded in Asked.
  if (it == Files.end()) return std::nullopt;
  return sys::IniFile::FromText(it->second);
}

std::vector<std::string> SpyGlobalFiles::ReadLines(const std::string& name) {
  Asked.push_back(name);
  const auto it = Files.find(name);
  std::vector<std::string> out;
  if (it == Files.end()) return out;
  TStringList lines;
  lines.SetText(it->second);
  // Lines are split by TStringList::SetText; a missing file gives an empty vector.
  for (int i = 0; i < lines.Count(); ++i) out.push_back(lines[i]);
  return out;
}

}  // namespace lumora::core
