#pragma once
// Recording fakes of the windows the toolbar boxes act on, and a spy over
// the Global/ files. Each fake logs its calls as "<window>.<method>
// <argument>" into one shared TCallLog, so tests see the order across
// windows.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/core/datamodule/recording_fakes.h"
#include "app/core/toolbars/toolbar_windows.h"
#include "app/core/toolbars/view_boxes.h"
#include "platform/ui/model/grid/column_set.h"

namespace lumora::core {

// A module window: fast search, marks, views (with a real column set, so a
// view's layout load can be checked).
class RecordingToolbarModule : public IFastSearchWindow, public IViewWindow {
 public:
  RecordingToolbarModule(TCallLog& log, std::string name) : log_(log), name_(std::move(name)) {}
  void runFastSrch(const std::string& text) override;
  void retrieveAll() override;
  void SetFastSearchBox(const std::vector<std::string>& items, const std::string& text) override;
  void runIdxSrch(const std::string& text) override;
  void markExecute(const std::string& item) override;
  void setPriorityExecute(const std::string& item) override;
  bool PageActive(const std::string& page) const override { return page == ActivePage; }
  void ActivatePage(const std::string& page) override;
  void LoadGridView(const std::string& grid, const sys::IniFile& view) override;

  std::vector<std::string> BoxItems;
  std::string BoxText;
  std::string ActivePage;
  // The grids by name; LoadGridView loads the view's "<window>_<grid>"
  // section into them.
  std::map<std::string, ui::ColumnSet> Grids;

 private:
  TCallLog& log_;
  std::string name_;
};

class RecordingWriter : public IWriterWindow {
 public:
  explicit RecordingWriter(TCallLog& log) : log_(log) {}
  bool UpdatingBoxes() const override { return Updating; }
  void SetFontName(const std::string& name) override;
  void SetFontSize(int points) override;
  void SetTextColour(std::uint32_t rgb) override;
  void SetBackgroundColour(std::uint32_t rgb) override;
  void Action_ln_zoomExecute(const std::string& zoom) override;
  bool Updating = false;

 private:
  TCallLog& log_;
};

class RecordingStylePreview : public IStylePreview {
 public:
  explicit RecordingStylePreview(TCallLog& log) : log_(log) {}
  bool FormattedSheetShown() const override { return Formatted; }
  void menu_view_formattedClick(const std::string& style) override;
  bool Formatted = false;

 private:
  TCallLog& log_;
};

class RecordingComposition : public ICompositionBoxes {
 public:
  explicit RecordingComposition(TCallLog& log) : log_(log) {}
  void Action_findNextExecute(const std::string& text) override;
  int SelectedOutlineCount() const override { return Selected; }
  void PrintActivePane() override;
  void SetDraftScope(int index) override;
  void SpeedButton_compDraftGenClick() override;
  void SpeedButton_compDraftPrintClick() override;
  int Selected = 0;

 private:
  TCallLog& log_;
};

class RecordingLibraryPages : public ILibraryPages {
 public:
  explicit RecordingLibraryPages(TCallLog& log) : log_(log) {}
  void ShowPage(int moduleNumber) override;

 private:
  TCallLog& log_;
};

// The windows by name; a window exists while its name is in Open.
class RecordingToolbarWindows : public IToolbarWindows {
 public:
  explicit RecordingToolbarWindows(TCallLog& log);
  // Makes the module window of that name exist.
  RecordingToolbarModule& Open(const std::string& name);
  bool Exists(const std::string& name) const override { return open_.count(name) > 0; }
  IFastSearchWindow* FastSearch(const std::string& name) override;
  IViewWindow* Views(const std::string& name) override;
  IWriterWindow* Writer() override { return Exists("form_writer") ? &writer : nullptr; }
  IStylePreview* StylePreview() override { return Exists("form_main") ? &preview : nullptr; }
  ICompositionBoxes* Composition() override { return Exists("form_comp") ? &composition : nullptr; }
  ILibraryPages* Library() override { return Exists("form_lib") ? &library : nullptr; }
  void Close(const std::string& name) { open_.erase(name); }

  RecordingWriter writer;
  RecordingStylePreview preview;
  RecordingComposition composition;
  RecordingLibraryPages library;

 private:
  TCallLog& log_;
  std::set<std::string> open_;
  std::map<std::string, RecordingToolbarModule> modules_;
};

// Global/ files held in memory; every name asked for is kept.
class SpyGlobalFiles : public IGlobalFiles {
 public:
  std::optional<sys::IniFile> ReadIni(const std::string& name) override;
  std::vector<std::string> ReadLines(const std::string& name) override;
  std::map<std::string, std::string> Files;
  std::vector<std::string> Asked;
};

}  // namespace lumora::core
