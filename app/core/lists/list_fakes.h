#pragma once
// Recording fakes of the list windows and of the main frame's list side:
// every call is appended to one shared log as "<window>.<method>" with its
// arguments after a blank, so a test checks calls and order in one place.
// What the windows answer is set through their public fields.

#include <string>

#include "app/core/datamodule/recording_fakes.h"
#include "app/core/lists/list_windows.h"

namespace lumora::core {

class RecordingListFrame : public IListFrame {
 public:
  explicit RecordingListFrame(TCallLog& log) : log_(log) {}
  void showModListStatus(const std::string& listWord) override;
  void SetFolderDragAutomatic(bool automatic) override;
  void moveWpCursorHome(const std::string& editor) override;
  bool CompletedTasksDown() const override { return CompletedDown; }

  bool CompletedDown = false;
  bool DragAutomatic = true;

 private:
  TCallLog& log_;
};

// One fake for every list window, the references window included.
class RecordingListWindow : public IReferencesList {
 public:
  RecordingListWindow(TCallLog& log, std::string name) : log_(log), name_(std::move(name)) {}

  TListWindowValues& ListValues() override { return Values; }
  TPreviewState Preview() override { return PreviewState; }
  void DeselectFocused() override;
  void SelectFocused() override;
  void SelectFirstRowOnly() override;
  void ExpandAllRows() override;
  void SetTreeKeys(const std::string& key, const std::string& parent, const std::string& chartOrder) override;
  void SetCategoryTreeKeys(const std::string& key, const std::string& parent) override;
  void SetHeaderLabels(const TRecordLabels& labels) override;
  void ClearHeaderLabels() override;
  void ShowHypLnks() override;
  void DispHypLnks(const std::string& viewer) override;
  void SetLinksCaption(const std::string& caption) override;
  void SetWebCapturePage(bool visible) override;
  void loadNoteWeb() override;
  bool NoteEditorFocused() const override { return EditorFocused; }
  void FocusNoteEditor() override;
  bool ChartLoadingAllowed() const override { return ChartLoading; }
  void SetChartFileActions(bool enabled) override;
  void BeginChartUpdate() override;
  void ClearChart() override;
  void LoadChart(const std::string& drawing) override;
  void SetChartColor(int color) override;
  void EndChartUpdate() override;
  void ClearChartNotes() override;
  std::string getCatLinkFiltTxt() override { return CatLinkFilter; }
  void showCatRec() override;
  int ActivePane() const override { return Pane; }
  void wpHeaderDisplay(int pane) override;
  void ClearPaneHeaders(int pane) override;
  void circulBrowse() override;
  void showCatToCirculButtons() override;
  void SetSerialLabels(const std::string& catalogID, const std::string& serialID, const std::string& dateCreated,
                       const std::string& title) override;

  TReferencesPanes Panes() override { return PanesState; }
  void DetachRecordWindowDoc() override;
  void PrevRecLabelChange() override;
  void ShowUrlPage(const std::string& address) override;
  void loadPrevPdf() override;
  void BindRichTextPreview(bool bound) override;
  void SetPageCaption(const std::string& page, const std::string& caption) override;
  void Action_gRelatedExecute() override;
  void formatPrepSingle() override;
  void ClearDisplayLists() override;
  void mainDisplayRTF() override;
  void mainDisplayRtfCit() override;
  void ShowStatButtons() override;
  void SetToggleMarkChecked(bool checked) override;
  void SetTypeLabelWidth(int width) override;
  void AttachInspector(bool attached) override;
  void ClearFormattedViews() override;
  void ClearHypLnkViewers() override;
  void SetHistoryActions(bool backEnabled, bool forwardEnabled) override;
  std::string SearchBoxText() override { return SearchText; }

  TListWindowValues Values;
  TPreviewState PreviewState;
  TReferencesPanes PanesState;
  bool EditorFocused = false;
  bool ChartLoading = true;
  std::string CatLinkFilter;
  int Pane = 0;
  std::string SearchText;
  // The last labels and captions set, by page name for the captions.
  TRecordLabels Labels;
  std::string LinksCaption;
  std::string PageCaptions[3];  // URL, PDF, RichText

 private:
  void Log(const std::string& call);
  TCallLog& log_;
  std::string name_;
};

// The main frame's list side and every list window, over one log.
struct RecordingListWindowSet {
  explicit RecordingListWindowSet(TCallLog& log) : Frame(log), Main(log, "form_main"), Note(log, "form_note"),
      Task(log, "form_task"), Chart(log, "form_chart"), Cat(log, "form_categories"), Link(log, "form_link"),
      Deleted(log, "form_deleted"), Comp(log, "form_comp"), Lib(log, "form_lib") {}
  RecordingListFrame Frame;
  RecordingListWindow Main, Note, Task, Chart, Cat, Link, Deleted, Comp, Lib;

  TListWindows Windows() { return {&Frame, &Main, &Note, &Task, &Chart, &Cat, &Link, &Deleted, &Comp, &Lib}; }
};

}  // namespace lumora::core
