#include "app/importexport/import_run.h"

#include "app/importexport/field_posting.h"
#include "app/importexport/import_state.h"
#include "app/importexport/record_sink.h"

namespace lumora::importexport {

namespace {

// Ends the sink's run however the run ends.
class RunScope {
 public:
  RunScope(RecordSink& sink, const ImportRunContext& context) : sink_(sink) { sink_.BeginRun(context); }
  ~RunScope() {
    try {
      sink_.EndRun();
    } catch (...) {
      // Resetting the run's values cannot fail in a way the caller could
      // act on; the run's own outcome is what is reported.
    }
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

 private:
  RecordSink& sink_;
};

}  // namespace

ImportRunReport RunTaggedImport(FilterRepository& filters, ImportState& state, RecordSink& sink,
                                ImportRunContext& context, ProgressObserver* progress) {
  ImportRunReport report;
  if (!context.web && !context.createdDate.empty() && !state.CheckDate(context.createdDate)) {
    report.error = "\"" + context.createdDate + "\" is not a valid date.";
    return report;
  }
  try {
    RunScope scope(sink, context);
    const long long before = sink.RecordCount();
    FieldPosting posting(sink);
    TaggedImport engine(filters, state, posting, progress);
    engine.impByFilter(context);
    report.imported = sink.RecordCount() - before;
  } catch (const std::exception& e) {
    report.error = e.what();
  }
  report.errors = context.result.errorCount;
  report.duplicates = context.result.duplicateCount;
  report.log = context.result.log;
  // The engine's error at a record comes first; a failure after the records
  // (storing the last batch, counting) is reported when there was none.
  if (!context.result.error.empty()) report.error = context.result.error;
  return report;
}

std::string ImportCountMessage(const ImportRunReport& report) {
  if (report.duplicates != 0)
    return std::to_string(report.imported) + " references are imported. " + std::to_string(report.duplicates) +
           " duplicate references are found.";
  if (report.imported == 0)
    return "0 references are imported. Please make sure your file is in a tagged format. If so, please check if "
           "the correct import filter was used.";
  return std::to_string(report.imported) + " references are imported.";
}

}  // namespace lumora::importexport
