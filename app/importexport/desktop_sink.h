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
// Posts go in batches: the first post of a batch starts a transaction of
// the references' database, which a commit ends after kBatchRecords posts,
// after kBatchTime, when the record count is read and when the run ends
// (also after an error: what was posted before it stays, as it did when
// each post was written at once). A transaction the caller holds already
// is left to the caller, and every post then goes into it. Each commit
// writes the records, then the index pages they changed (each once, not
// once per record) and the headers last, and another program sees the
// batch from then on; while a batch is open other writers wait for it, at
// most about the batch time (kBatchTime unless SetBatchTime changed it:
// instruction counts of a run need batches that do not depend on the
// clock). For the run the engine session keeps at least
// kImportIndexBufferMemory bytes of index pages per index (the word index
// of a record touches some seventy leaves); the setting goes back to what
// it was at the end.
//
// Values are written as the engine's fields take them: a date text in the
// user's short date format, numbers as integer text. A value longer than
// its character field, a date or number that does not convert and a
// column the table does not have are refused with an error, so a record is
// never stored cut short.

#include <chrono>
#include <cstdint>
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

namespace molvex {
class TMolvexDatabase;
class TDataSession;
}  // namespace molvex

namespace lumora::importexport {

struct ImportRunContext;

class DesktopSink : public RecordSink {
 public:
  static constexpr int kBatchRecords = 1000;
  static constexpr std::chrono::milliseconds kBatchTime{100};
  static constexpr std::uint32_t kImportIndexBufferMemory = 1u << 20;

  // links: the collection rule for a duplicate kept in a collection (none:
  // duplicates are never added to a collection).
  DesktopSink(core::TDataModule1& module, core::LinkRules* links, sys::FormatSettings format,
              sys::Clock* clock = nullptr);

  void SetBatchTime(std::chrono::milliseconds time) { batchTime_ = time; }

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
  // Opens the references table and starts a batch when none is open.
  void BeginBatch();
  // Counts a post of the batch and commits when the batch is full.
  void PostDone();
  void CommitBatch();
  // The engine session of the references table, or null.
  molvex::TDataSession* EngineSession() const;

  core::TDataModule1& module_;
  core::LinkRules* links_;
  sys::FormatSettings format_;
  sys::Clock* clock_;
  unsigned savedOptions_ = 0;
  bool running_ = false;
  bool openedTypes_ = false;  // the run opened Table_bib_type
  // The transaction of the open batch (null: none, or the caller's).
  molvex::TMolvexDatabase* batch_ = nullptr;
  int batchPosts_ = 0;
  std::chrono::milliseconds batchTime_ = kBatchTime;
  std::chrono::steady_clock::time_point batchStart_;
  std::optional<std::uint32_t> savedIndexBufferMemory_;
};

// Every column of the dataset's current row as text (dates 'yyyy-mm-dd').
ColumnValues RowValues(TDataSet* dataset);

}  // namespace lumora::importexport
