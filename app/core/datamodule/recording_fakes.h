#pragma once
// Recording fakes of the windows the data module calls up into: each call
// is appended to one shared log as "<window>.<method>" (with its argument
// after a blank where it has one), so a test checks the calls and their
// order in one place.
//
//   RecordingWindows windows;
//   config.MainFrame = &windows.MainFrame;
//   config.Windows = windows.Windows();
//   ...
//   EXPECT_EQ(windows.Calls, (std::vector<std::string>{"form_main.loadTabCat"}));

#include <string>
#include <vector>

#include "app/core/datamodule/module_windows.h"

namespace lumora::core {

using TCallLog = std::vector<std::string>;

class RecordingMainFrame : public IMainFrame {
 public:
  explicit RecordingMainFrame(TCallLog& log) : log_(log) {}
  void SetCaption(const std::string& caption) override;
  void SetApplicationTitle(const std::string& title) override;
  void localSqlChange(const std::string& state) override;
  void fldRefresh() override;

  std::string Caption;
  std::string ApplicationTitle;
  std::string FileMenuState;

 private:
  TCallLog& log_;
};

class RecordingReferencesWindow : public IReferencesWindow {
 public:
  explicit RecordingReferencesWindow(TCallLog& log) : log_(log) {}
  TReferencesWindowValues& Values() override { return values_; }
  void StoreDynamicSearchFilter() override;
  void loadTabCat() override;
  void loadRefTypeFieldLists() override;
  void runBibSQL(const std::string& sql) override;

 private:
  TCallLog& log_;
  TReferencesWindowValues values_;
};

class RecordingModuleWindow : public IModuleWindow {
 public:
  RecordingModuleWindow(TCallLog& log, std::string name) : log_(log), name_(std::move(name)) {}
  void loadTabCat() override;
  void runListSQL(const std::string& sql) override;

 private:
  TCallLog& log_;
  std::string name_;
};

class RecordingCitationPreview : public ICitationPreview {
 public:
  explicit RecordingCitationPreview(TCallLog& log) : log_(log) {}
  void ClearRecordLists() override;

 private:
  TCallLog& log_;
};

class RecordingCompositionWindow : public ICompositionWindow {
 public:
  explicit RecordingCompositionWindow(TCallLog& log) : log_(log) {}
  void DetachNoteInspector() override;

 private:
  TCallLog& log_;
};

// The main frame and every module window, over one log.
struct RecordingWindows {
  TCallLog Calls;
  RecordingMainFrame MainFrame{Calls};
  RecordingReferencesWindow Main{Calls};
  RecordingModuleWindow Note{Calls, "form_note"};
  RecordingModuleWindow Task{Calls, "form_task"};
  RecordingModuleWindow Chart{Calls, "form_chart"};
  RecordingCitationPreview ScanRtf{Calls};
  RecordingCompositionWindow Comp{Calls};

  TModuleWindows Windows() { return TModuleWindows{&Main, &Note, &Task, &Chart, &ScanRtf, &Comp}; }
};

}  // namespace lumora::core
