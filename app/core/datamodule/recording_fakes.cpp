/*
 * Implements the recording window fakes declared in the header. Each method appends one entry to
 * the shared log it was given. The three main-frame setters also keep their argument in a public
 * field, so a test can read the last caption, title or menu state directly. Module windows prefix
 * their entries with the name passed at construction.
 */
#include "app/core/datamodule/recording_fakes.h"

namespace lumora::core {

void RecordingMainFrame::SetCaption(const std::string& caption) {
  Caption = caption;
  log_.push_back("form_center.SetCaption " + caption);
}

void RecordingMainFrame::SetApplicationTitle(const std::string& title) {
  ApplicationTitle = title;
  log_.push_back("Application.Title " + title);
}

// Keeps the state so a test can read the last one, for example "sql" after a remote open and
// "local" after a local one.
void RecordingMainFrame::localSqlChange(const std::string& state) {
  FileMenuState = state;
  log_.push_back("form_center.localSqlChange " + state);
}

void RecordingMainFrame::fldRefresh() { log_.push_back("form_center.fldRefresh"); }

void RecordingReferencesWindow::StoreDynamicSearchFilter() { log_.push_back("form_main.StoreDynamicSearchFilter"); }
void RecordingReferencesWindow::loadTabCat() { log_.push_back("form_main.loadTabCat"); }
void RecordingReferencesWindow::loadRefTypeFieldLists() { log_.push_back("form_main.loadRefTypeFieldLists"); }
void RecordingReferencesWindow::runBibSQL(const std::string& sql) { log_.push_back("form_main.runBibSQL " + sql); }
// The prefix is the constructor's name, so the Note, Task and Chart fakes of RecordingWindows log
// as form_note, form_task and form_chart into the same log.
void RecordingModuleWindow::loadTabCat() { log_.push_back(name_ + ".loadTabCat"); }
void RecordingModuleWindow::runListSQL(const std::string& sql) { log_.push_back(name_ + ".runListSQL " + sql); }
void RecordingCitationPreview::ClearRecordLists() { log_.push_back("form_scan_rtf.ClearRecordLists"); }
void RecordingCompositionWindow::DetachNoteInspector() { log_.push_back("form_comp.DetachNoteInspector"); }

}  // namespace lumora::core
