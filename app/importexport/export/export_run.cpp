/*
 * Implements the selection walk shared by the record exports and the tagged-text run built on it.
 * ListSelection serves a plain vector of Ref_IDs, and RunObserver's no-op defaults let a window
 * override only what it shows. WalkSelection drives SelectAll, SelectedRefId and the progress
 * calls. expSaveTxt feeds each found record through expGenTxt and saves the gathered lines once at
 * the end.
 */
#include "app/importexport/export/export_run.h"

#include "app/importexport/export/record_accessor.h"
#include "app/importexport/export/tagged_export.h"
#include "app/importexport/import_state.h"

namespace lumora::importexport {

Selection::~Selection() = default;

// at() throws std::out_of_range for a bad index or position; the walk rethrows it after
// re-enabling the controls.
long long ListSelection::SelectedRefId(int index) { return view_.at(static_cast<std::size_t>(selected_.at(index))); }

void ListSelection::SelectAll() {
  // Replaces the selection with every position in view order: a view of 3 gives 0, 1, 2.
  selected_.clear();
  for (std::size_t i = 0; i < view_.size(); ++i) selected_.push_back(static_cast<int>(i));
}

RunObserver::~RunObserver() = default;
void RunObserver::SetListControlsEnabled(bool) {}
void RunObserver::SetRunning(bool) {}
void RunObserver::SetProgressMax(int) {}
void RunObserver::SetProgress(int) {}
void RunObserver::ProcessPendingMessages() {}

int WalkSelection(Selection& selection, RunObserver& observer, bool stopTest,
                  const std::function<void(int index, long long refId)>& each) {
  observer.SetListControlsEnabled(false);
  int done = 0;
  try {
    int count = selection.SelectedCount();
    if (count <= 1) {
      selection.SelectAll();
      count = selection.SelectedCount();
    }
    // An empty view gives count 0, a maximum of -1 and no rows walked.
    observer.SetProgressMax(count - 1);
    for (int i = 0; i < count; ++i) {
      // Checked before each row, so a Stop handled during row i's ProcessPendingMessages ends the
      // walk before row i + 1.
      if (stopTest && !observer.expContinue) break;
      each(i, selection.SelectedRefId(i));
      ++done;
      observer.SetProgress(i);
      observer.ProcessPendingMessages();
    }
  } catch (...) {
    observer.SetListControlsEnabled(true);
    throw;
  }
  observer.SetListControlsEnabled(true);
  return done;
}

ExportReport expSaveTxt(const TaggedExportRequest& request, Selection& selection, RecordSource& records,
                        ImportState& state, RunObserver& observer) {
  std::vector<std::string> excluded;
  for (const std::string& label : request.excludedLabels) excluded.push_back(state.returnTabFldName(label));

  ExportReport report;
  // Reset so that a Stop from an earlier run does not end this one at once.
  observer.expContinue = true;
  observer.SetRunning(true);
  try {
    std::vector<std::string> lines;
    const int walked = WalkSelection(selection, observer, true, [&](int, long long refId) {
      const RecordAccessor* record = records.Find(refId);
      if (!record) {
        // A missing row is still counted by the walk, so it never makes the run look stopped.
        ++report.missing;
        return;
      }
      expGenTxt(ExcludedFieldsAccessor(*record, excluded), request.format, request.keywords, lines);
      ++report.records;
    });
    // Compared with the count after any SelectAll: with 10 rows and Stop after 4, walked is 4 and
    // stopped is true.
    report.stopped = walked < selection.SelectedCount();
    // Saved even when stopped. A save failure raises through the catch, which gives Start back
    // first.
    SaveExportFile(request.path, ExportFileBytes(lines, request.encoding, report.unencodable));
  } catch (...) {
    observer.SetRunning(false);
    throw;
  }
  observer.SetRunning(false);
  return report;
}

}  // namespace lumora::importexport
