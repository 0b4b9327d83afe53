#pragma once
// Where an import stores its records. Field mapping builds each new record
// in memory (column -> text, MemoryImportRecord) and reaches the database
// only through a RecordSink: the desktop program's sink posts on the data
// module's reference table (desktop_sink.h), the web server posts through
// its own, and tests record what they are given.
//
// A sink raises an exception when the engine refuses a post (a value too
// long, a locked table); the run ends with that message (import_run.h).

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/importexport/import_record.h"

namespace lumora::importexport {

// Columns and their texts, in the order written.
using ColumnValues = std::vector<std::pair<std::string, std::string>>;

// The text of a column among values (without regard to case); empty when
// it is not there.
std::string ColumnText(const ColumnValues& values, std::string_view column);

// One condition of the duplicate search: the column equals the value.
struct DuplicateCondition {
  enum class Kind { kNumber, kDate, kText };
  std::string column;
  Kind kind = Kind::kText;
  // An integer text (kNumber), 'yyyy-mm-dd' (kDate) or the text itself.
  std::string value;
  bool operator==(const DuplicateCondition&) const = default;
};

// A stored record that an import found again.
struct ExistingRecord {
  long long refId = 0;
  ColumnValues values;  // every column of the row
  std::string Get(std::string_view column) const { return ColumnText(values, column); }
};

struct ImportRunContext;

class RecordSink {
 public:
  virtual ~RecordSink();
  // Around one run (EndRun also after an error).
  virtual void BeginRun(const ImportRunContext& context);
  virtual void EndRun();
  // What a newly appended row holds before mapping (the desktop: the
  // creator and the creation date of its after-insert handler).
  virtual void StartRecord(MemoryImportRecord& record);
  // Stores the record as a new row.
  virtual void PostNew(const MemoryImportRecord& record) = 0;
  // The first stored record, outside the recycle bin, whose columns equal
  // every condition (texts without regard to case); nothing when there is
  // none. Never called without conditions.
  virtual std::optional<ExistingRecord> FindDuplicate(const std::vector<DuplicateCondition>& conditions) = 0;
  // The same search with the records in the recycle bin counted like any
  // other (the handheld import's duplicate test). The default searches as
  // FindDuplicate does, for sinks that keep no recycle bin.
  virtual std::optional<ExistingRecord> FindStored(const std::vector<DuplicateCondition>& conditions);
  // Writes the columns given into the stored record and posts it.
  virtual void UpdateExisting(long long refId, const ColumnValues& values) = 0;
  // A duplicate kept in the collection the import goes into (the collection
  // rule of the desktop; nothing elsewhere).
  virtual void KeepInCollection(const ExistingRecord& existing);
  // The number of stored references.
  virtual long long RecordCount() = 0;
};

// Whether a stored row meets every condition: numbers and dates equal,
// texts equal without regard to case.
bool MeetsConditions(const ColumnValues& row, const std::vector<DuplicateCondition>& conditions);

// A sink that keeps the records in memory: the tests' sink, and with
// allocateIds the web server's fake, which numbers its records itself
// (Ref_ID from 1) the way the web server allocates IDs.
class RecordingSink : public RecordSink {
 public:
  explicit RecordingSink(bool allocateIds = false) : allocateIds_(allocateIds) {}
  void PostNew(const MemoryImportRecord& record) override;
  std::optional<ExistingRecord> FindDuplicate(const std::vector<DuplicateCondition>& conditions) override;
  std::optional<ExistingRecord> FindStored(const std::vector<DuplicateCondition>& conditions) override;
  void UpdateExisting(long long refId, const ColumnValues& values) override;
  void KeepInCollection(const ExistingRecord& existing) override;
  long long RecordCount() override { return static_cast<long long>(Rows.size()); }

  // A stored row; Ref_ID is its first column, "Deleted" "T" puts it into
  // the recycle bin.
  long long Add(ColumnValues values);

  std::vector<ColumnValues> Rows;
  std::vector<std::vector<DuplicateCondition>> Searches;
  std::vector<long long> Collected;  // Ref_IDs kept in the collection
  // Raised by the post with this number (from 1), to test failures.
  int FailAtPost = 0;

 private:
  std::optional<ExistingRecord> Find(const std::vector<DuplicateCondition>& conditions, bool recycled);
  bool allocateIds_;
  long long nextId_ = 1;
  int posts_ = 0;
};

}  // namespace lumora::importexport
