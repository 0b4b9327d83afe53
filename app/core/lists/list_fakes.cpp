/*
 * Implements the recording list fakes. Every method adds one entry, made of the window name, a
 * dot, the method name and its arguments after blanks, to the log shared by all windows and the
 * frame, so the order of calls across windows can be checked. Booleans are written as on/off. A
 * few setters also keep the last value in a public field, so a test can read state as well as the
 * log.
 */
#include "app/core/lists/list_fakes.h"

namespace lumora::core {

namespace {
// Gives "on" or "off", so boolean arguments read the same in every log entry.
const char* OnOff(bool on) { return on ? "on" : "off"; }
}  // namespace

// The frame always logs under the fixed prefix "form_center", not under a name given to it.
void RecordingListFrame::showModListStatus(const std::string& listWord) {
  log_.push_back("form_center.showModListStatus " + listWord);
}
void RecordingListFrame::SetFolderDragAutomatic(bool automatic) {
  // The last value is kept in DragAutomatic, so a test can check that busy periods turned dragging
  // back on.
  DragAutomatic = automatic;
  log_.push_back(std::string("form_center.SetFolderDragAutomatic ") + OnOff(automatic));
}
void RecordingListFrame::moveWpCursorHome(const std::string& editor) {
  log_.push_back("form_center.moveWpCursorHome " + editor);
}

// name_ comes from the constructor, for example "form_main", so each of the fakes writes under its
// own prefix.
void RecordingListWindow::Log(const std::string& call) { log_.push_back(name_ + "." + call); }

void RecordingListWindow::DeselectFocused() { Log("DeselectFocused"); }
void RecordingListWindow::SelectFocused() { Log("SelectFocused"); }
void RecordingListWindow::SelectFirstRowOnly() { Log("SelectFirstRowOnly"); }
void RecordingListWindow::ExpandAllRows() { Log("ExpandAllRows"); }
void RecordingListWindow::SetTreeKeys(const std::string& key, const std::string& parent,
                                      const std::string& chartOrder) {
  // The chart order is appended only when it is non-empty, so references log "SetTreeKeys Ref_ID
  // Parent" with no trailing blank, while notes add the order field.
  Log("SetTreeKeys " + key + " " + parent + (chartOrder.empty() ? "" : " " + chartOrder));
}
void RecordingListWindow::SetCategoryTreeKeys(const std::string& key, const std::string& parent) {
  Log("SetCategoryTreeKeys " + key + " " + parent);
}
void RecordingListWindow::SetHeaderLabels(const TRecordLabels& labels) {
  Labels = labels;
  // The four labels are joined with '|', so an empty label shows up as two bars next to each
  // other.
  Log("SetHeaderLabels " + labels.ID + "|" + labels.Type + "|" + labels.Created + "|" + labels.Modified);
}
void RecordingListWindow::ClearHeaderLabels() {
  // Resets the stored labels to their default, so a test sees the clear as well as the log entry.
  Labels = {};
  Log("ClearHeaderLabels");
}
void RecordingListWindow::ShowHypLnks() { Log("ShowHypLnks"); }
void RecordingListWindow::DispHypLnks(const std::string& viewer) {
  // An empty viewer logs the bare method name, with no trailing blank.
  Log(viewer.empty() ? std::string("DispHypLnks") : "DispHypLnks " + viewer);
}
void RecordingListWindow::SetLinksCaption(const std::string& caption) {
  LinksCaption = caption;
  Log("SetLinksCaption " + caption);
}
void RecordingListWindow::SetWebCapturePage(bool visible) { Log(std::string("SetWebCapturePage ") + OnOff(visible)); }
void RecordingListWindow::loadNoteWeb() { Log("loadNoteWeb"); }
void RecordingListWindow::FocusNoteEditor() { Log("FocusNoteEditor"); }
void RecordingListWindow::SetChartFileActions(bool enabled) {
  Log(std::string("SetChartFileActions ") + OnOff(enabled));
}
void RecordingListWindow::BeginChartUpdate() { Log("BeginChartUpdate"); }
void RecordingListWindow::ClearChart() { Log("ClearChart"); }
void RecordingListWindow::LoadChart(const std::string& drawing) { Log("LoadChart " + drawing); }
void RecordingListWindow::SetChartColor(int color) { Log("SetChartColor " + std::to_string(color)); }
void RecordingListWindow::EndChartUpdate() { Log("EndChartUpdate"); }
void RecordingListWindow::ClearChartNotes() { Log("ClearChartNotes"); }
void RecordingListWindow::showCatRec() { Log("showCatRec"); }
void RecordingListWindow::wpHeaderDisplay(int pane) { Log("wpHeaderDisplay " + std::to_string(pane)); }
void RecordingListWindow::ClearPaneHeaders(int pane) { Log("ClearPaneHeaders " + std::to_string(pane)); }
void RecordingListWindow::circulBrowse() { Log("circulBrowse"); }
void RecordingListWindow::showCatToCirculButtons() { Log("showCatToCirculButtons"); }
void RecordingListWindow::SetSerialLabels(const std::string& catalogID, const std::string& serialID,
                                          const std::string& dateCreated, const std::string& title) {
  Log("SetSerialLabels " + catalogID + "|" + serialID + "|" + dateCreated + "|" + title);
}
void RecordingListWindow::DetachRecordWindowDoc() { Log("DetachRecordWindowDoc"); }
void RecordingListWindow::PrevRecLabelChange() { Log("PrevRecLabelChange"); }
void RecordingListWindow::ShowUrlPage(const std::string& address) { Log("ShowUrlPage " + address); }
void RecordingListWindow::loadPrevPdf() { Log("loadPrevPdf"); }
void RecordingListWindow::BindRichTextPreview(bool bound) { Log(std::string("BindRichTextPreview ") + OnOff(bound)); }
void RecordingListWindow::SetPageCaption(const std::string& page, const std::string& caption) {
  // Only the three page names that are known are stored, at index 0, 1 or 2; any other page is
  // logged but not kept.
  if (page == "URL") PageCaptions[0] = caption;
  if (page == "PDF") PageCaptions[1] = caption;
  if (page == "RichText") PageCaptions[2] = caption;
  Log("SetPageCaption " + page + " " + caption);
}
void RecordingListWindow::Action_gRelatedExecute() { Log("Action_gRelatedExecute"); }
void RecordingListWindow::formatPrepSingle() { Log("formatPrepSingle"); }
void RecordingListWindow::ClearDisplayLists() { Log("ClearDisplayLists"); }
void RecordingListWindow::mainDisplayRTF() { Log("mainDisplayRTF"); }
void RecordingListWindow::mainDisplayRtfCit() { Log("mainDisplayRtfCit"); }
void RecordingListWindow::ShowStatButtons() { Log("ShowStatButtons"); }
void RecordingListWindow::SetToggleMarkChecked(bool checked) {
  Log(std::string("SetToggleMarkChecked ") + OnOff(checked));
}
void RecordingListWindow::SetTypeLabelWidth(int width) { Log("SetTypeLabelWidth " + std::to_string(width)); }
void RecordingListWindow::AttachInspector(bool attached) { Log(std::string("AttachInspector ") + OnOff(attached)); }
void RecordingListWindow::ClearFormattedViews() { Log("ClearFormattedViews"); }
void RecordingListWindow::ClearHypLnkViewers() { Log("ClearHypLnkViewers"); }
void RecordingListWindow::SetHistoryActions(bool backEnabled, bool forwardEnabled) {
  // The two flags are logged in back-then-forward order, for example "SetHistoryActions on off".
  Log(std::string("SetHistoryActions ") + OnOff(backEnabled) + " " + OnOff(forwardEnabled));
}

}  // namespace lumora::core
