#pragma once
// The desktop program's record sink: new records are appended, posted or
// cancelled on the data module's Table_bib_main, so its before- and
// after-post handlers run (stamps, the import folder and categories forced
// in, lookup rows, the collection rule); the duplicate search runs on
// Table_bib_main_scan with a filter that compares without regard to case.
//
// BeginRun sets the data module's ImportFolderName, ImportFolderID and the
// import categories for the run and makes the scan table's filter
// case-insensitive; EndRun puts "-1", -1 and empty back and removes the
// filter (import_run.h calls both, EndRun also after an error). The
// reference-type table, which the before-post handler looks each record's
// type up in, stays open for the run (opened and closed around every
// record otherwise), and is closed again at the end when the run opened
// it.
//
// Values are written as the engine's fields take them: a date text in the
// user's short date format, numbers as integer text. A value longer than
// its character field, a date or number that does not convert and a
// column the table does not have are refused with an error, so a record is
// never stored cut short.

#include <optional>
#include <string>

#include "app/importexport/record_sink.h"
#include "platform/sys/format_settings.h"

namespace lumora {
class TDataSet;
}
namespace lumora::sys {
class Clock;
}
namespace lumora::core {
class LinkRules;
class TDataModule1;
}  // namespace lumora::core

namespace lumora::importexport {

struct ImportRunContext;

class DesktopSink : public RecordSink {
 public:
  // links: the collection rule for a duplicate kept in a collection (none:
  // duplicates are never added to a collection).
  DesktopSink(core::TDataModule1& module, core::LinkRules* links, sys::FormatSettings format,
              sys::Clock* clock = nullptr);

  void BeginRun(const ImportRunContext& context) override;
  void EndRun() override;
  void StartRecord(MemoryImportRecord& record) override;
  void PostNew(const MemoryImportRecord& record) override;
  std::optional<ExistingRecord> FindDuplicate(const std::vector<DuplicateCondition>& conditions) override;
  std::optional<ExistingRecord> FindStored(const std::vector<DuplicateCondition>& conditions) override;
  void UpdateExisting(long long refId, const ColumnValues& values) override;
  void KeepInCollection(const ExistingRecord& existing) override;
  long long RecordCount() override;

 private:
  void Write(TDataSet* table, const std::string& column, const std::string& value);
  void PostTable();
  std::optional<ExistingRecord> Find(const std::vector<DuplicateCondition>& conditions, bool recycled);

  core::TDataModule1& module_;
  core::LinkRules* links_;
  sys::FormatSettings format_;
  sys::Clock* clock_;
  unsigned savedOptions_ = 0;
  bool running_ = false;
  bool openedTypes_ = false;  // the run opened Table_bib_type
};

// Every column of the dataset's current row as text (dates 'yyyy-mm-dd').
ColumnValues RowValues(TDataSet* dataset);

}  // namespace lumora::importexport
