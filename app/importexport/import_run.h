#pragma once
// One tagged-text import run as the Import/Export dialog's Start runs it
// on the "Tagged Plain Text" page, as plain functions the window calls:
// the sink's run set-up (the import folder and categories, the scan
// table's case-insensitive filter), the count of stored references before
// and after, the engine with field mapping and posting, the sink's run
// end (also after an error), and the counts the dialog reports.

#include <string>
#include <vector>

#include "app/importexport/tagged_import.h"

namespace lumora::importexport {

class FilterRepository;
class ImportState;
class RecordSink;

struct ImportRunReport {
  long long imported = 0;  // references stored by the run (after minus before)
  int errors = 0;
  int duplicates = 0;
  std::vector<std::string> log;
  // Empty when the run went through; else the message that ended it (the
  // file and the line where the failing record began).
  std::string error;
};

// Runs the import of context.filePath with context.filterName into the
// sink. A creation date that is not a date in the user's short date format
// is refused before anything is read.
ImportRunReport RunTaggedImport(FilterRepository& filters, ImportState& state, RecordSink& sink,
                                ImportRunContext& context, ProgressObserver* progress = nullptr);

// The message the dialog shows after a run without error (step 5.2 of
// Start): the duplicates named when there were any, the hint of a run that
// imported nothing.
std::string ImportCountMessage(const ImportRunReport& report);

}  // namespace lumora::importexport
