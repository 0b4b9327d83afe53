#pragma once
// What the multi-process stress and crash tests share: their table, a
// process's view of it through the cursor API (one session, one cursor),
// the log of what each process committed, and the replay of those logs
// into the table the processes should have left behind.
//
// The table: ID (integer, the primary index), Title (string 20, "ByTitle"),
// Year (smallint, "ByYear"), Notes (memo) and Photo (graphic); "Sys Text"
// indexes the words of Title and Notes.
//
// Each process owns the IDs it appends (TStressRow ids of process p lie
// from p * kIdsPerProcess + 1 on), so that its own log tells the last
// committed state of every record it ever wrote, whatever the others did
// meanwhile.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"

namespace lumora::testing {

inline constexpr const char* kStressTable = "shared";
inline constexpr std::int32_t kIdsPerProcess = 1000000;

molvex::TTableCreateParams StressTableParams();
// Creates the empty table in folder (with its trailing "/").
void CreateStressTable(const std::string& folder);

// One record's values. Title and Notes hold lowercase words and blanks;
// Photo any bytes.
struct TStressRow {
  std::int32_t Id = 0;
  std::int16_t Year = 0;
  std::string Title;
  std::string Notes;
  std::string Photo;
  bool operator==(const TStressRow&) const = default;
};

// A small deterministic generator (the same sequence on every platform).
class TStressRandom {
 public:
  explicit TStressRandom(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next();
  // From 0 to bound - 1.
  std::uint32_t Below(std::uint32_t bound) { return static_cast<std::uint32_t>(Next() % bound); }
  bool Chance(std::uint32_t percent) { return Below(100) < percent; }
  // n words of the stress vocabulary, at most maxBytes bytes in all.
  std::string Words(std::uint32_t n, std::size_t maxBytes);
  std::string Bytes(std::uint32_t n);

 private:
  std::uint64_t state_;
};

// A new row for id with random values: notes from none to a few thousand
// bytes (several BLOB blocks), a photo now and then.
TStressRow RandomRow(TStressRandom& random, std::int32_t id);

// The lines a process appends to its log, and the log itself: lines are
// written with one write() each batch, after the commit they record, so a
// process killed at any point leaves only lines of committed changes.
std::string WrittenLine(const TStressRow& row);
std::string DeletedLine(std::int32_t id);
class TCommitLog {
 public:
  explicit TCommitLog(const std::string& path);
  ~TCommitLog();
  TCommitLog(const TCommitLog&) = delete;
  TCommitLog& operator=(const TCommitLog&) = delete;
  void Write(const std::vector<std::string>& lines);

 private:
  int fd_ = -1;
};
// The rows the logs leave, by id. A line that does not parse raises
// std::runtime_error naming the log.
std::map<std::int32_t, TStressRow> ReplayCommitLogs(const std::vector<std::string>& paths);

// A process's session and cursor on the table (shared open, primary
// index), with lock loops that yield instead of sleeping.
class TStressClient {
 public:
  explicit TStressClient(const std::string& folder);
  ~TStressClient();

  void Append(const TStressRow& row);
  // The stored row of id; none when no record has it.
  std::optional<TStressRow> Read(std::int32_t id);
  // Only the fixed fields (no BLOB reads): for records other processes
  // may change meanwhile.
  std::optional<TStressRow> ReadFixed(std::int32_t id);
  // Locks the record of id, reads it whole and lets it go again; false
  // when there is none.
  bool ReadLocked(std::int32_t id, TStressRow& out);
  // Replace the record of id (which must exist) under its record lock.
  void Modify(const TStressRow& row);
  void Remove(std::int32_t id);
  // Walks up to count records of index from its start.
  void Scan(std::string_view index, int count);
  // Every record, by id.
  std::map<std::int32_t, TStressRow> ReadAll();
  // After a failed operation: open BLOB values and a held record lock go.
  void Recover();

  molvex::TDataSession Session;
  molvex::TDataDirectory* Database = nullptr;
  std::unique_ptr<molvex::TDataCursor> Cursor;

 private:
  // Onto the record of id, read into record_; false when there is none.
  bool Seek(std::int32_t id);
  TStressRow RowOf(std::uint8_t* record, bool withBlobs);
  void PutBlobValue(std::uint16_t field, std::uint8_t* record, const std::string& value, bool stored);

  std::vector<std::uint8_t> record_;
};

// Verify (verifyOnly) or repair of the table on a closed, exclusive cursor
// of a session of its own; the log lines go to log.
bool RunTableRepair(const std::string& folder, bool verifyOnly, std::vector<std::string>& log);

// The differences between two sets of rows, one line each ("" when none).
std::string DescribeDifferences(const std::map<std::int32_t, TStressRow>& expected,
                                const std::map<std::int32_t, TStressRow>& actual);

}  // namespace lumora::testing
