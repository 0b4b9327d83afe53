#pragma once
// The walk over the references list's selection that every record export
// shares (tagged text, RTF, HTML, the handheld file), and the tagged-text
// run expSaveTxt on top of it.
//
// The walk:
//   1. the list's controls are disabled (no repaint per record);
//   2. with 0 or 1 selected rows every row of the active view is selected
//      first, so the export writes the whole list in view order; with two
//      or more exactly those, in selection order;
//   3. the progress maximum is the count minus 1;
//   4. row i is reached by its bookmark and handed over by its Ref_ID; then
//      the progress is set to i and pending window messages run once;
//   5. with the stop test on, the walk ends before the next row once
//      expContinue is false (the Stop button clears it);
//   6. the controls are enabled again, also after an error.

#include <functional>
#include <string>
#include <vector>

#include "app/importexport/export/export_file.h"

namespace lumora::importexport {

class ImportState;
class RecordSource;

// The references list's selection, as the references window gives it.
class Selection {
 public:
  virtual ~Selection();
  virtual int SelectedCount() = 0;
  // Moves the list to the n-th selected row (from 0) and gives its Ref_ID.
  virtual long long SelectedRefId(int index) = 0;
  // Selects every row of the active view (table or tree).
  virtual void SelectAll() = 0;
};

// A selection over a list of Ref_IDs in view order: the rows selected by
// their positions, in selection order.
class ListSelection : public Selection {
 public:
  explicit ListSelection(std::vector<long long> view, std::vector<int> selected = {})
      : view_(std::move(view)), selected_(std::move(selected)) {}
  int SelectedCount() override { return static_cast<int>(selected_.size()); }
  long long SelectedRefId(int index) override;
  void SelectAll() override;

 private:
  std::vector<long long> view_;
  std::vector<int> selected_;
};

// What a run tells the window and asks of it.
class RunObserver {
 public:
  virtual ~RunObserver();
  // The references list's controls (disabled during the walk).
  virtual void SetListControlsEnabled(bool enabled);
  // Start disabled and Stop enabled while running; both back at the end.
  virtual void SetRunning(bool running);
  virtual void SetProgressMax(int max);
  virtual void SetProgress(int position);
  // Lets pending window messages run (once per record); Stop arrives here.
  virtual void ProcessPendingMessages();

  // The stop flag shared by the tagged, RTF and HTML exports; a run sets it
  // when it starts, Stop clears it.
  bool expContinue = true;
};

// Walks the selection (steps above), calling each with the row's index and
// Ref_ID; with stopTest the walk honours expContinue. Gives the number of
// rows handed over.
int WalkSelection(Selection& selection, RunObserver& observer, bool stopTest,
                  const std::function<void(int index, long long refId)>& each);

// What the export page gives the tagged-text run.
struct TaggedExportRequest {
  std::string format;                       // ComboBox_exp_txt
  std::string path;                         // Edit_export_path
  std::string keywords;                     // Memo_keywords
  std::vector<std::string> excludedLabels;  // ListBox_DstList: field labels
  ExportEncoding encoding = ExportEncoding::kUtf8;
};

struct ExportReport {
  int records = 0;       // records written
  int missing = 0;       // selected rows whose Ref_ID was not found
  int unencodable = 0;   // characters written as "?"
  bool stopped = false;  // Stop ended the run before the last row
};

// expSaveTxt: the records of the walk through expGenTxt, the excluded
// fields (labels turned into columns by state's returnTabFldName) reading
// as empty, the lines saved in one write at the end, also when Stop ended
// the walk. A save failure raises with the file named.
ExportReport expSaveTxt(const TaggedExportRequest& request, Selection& selection, RecordSource& records,
                        ImportState& state, RunObserver& observer);

}  // namespace lumora::importexport
