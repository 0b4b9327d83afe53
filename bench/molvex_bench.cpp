// molvex_bench: the same workloads on the Molvex engine (through the cursor
// API, as an application drives it) and on SQLite (its C API with prepared
// statements), phase by phase, with our time, SQLite's time, their ratio and
// the target ratio of each phase.
//
// The table: ID (integer, primary key), Num (integer, secondary index
// "ByNum"), Name (string 40, secondary index "ByName" in the table's
// language), Amount (integer) and Note (string 60). Row i holds ID = i, Num
// a permutation of 0..N-1, Name a made-up word with the row number, so
// every value of the indexed columns is unique.
//
// Both engines get the same cache size, the same transaction grouping of
// the writes and the same durability (--sync: our force-flush at every
// commit against synchronous=FULL; without it neither syncs). In a collated
// language SQLite compares Name with an ICU collator set up as ours, so both
// engines keep the same order.
//
// Every phase sums a hash of each row it read or changed, on both engines;
// the sums must agree, otherwise the program ends with exit code 1 after
// the table is printed. Targets are printed as met or missed and never
// change the exit code.

#include <sqlite3.h>
#include <unicode/ucol.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/storage/table_definition_check.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/language_names.h"

namespace {

using namespace molvex;

struct TOptions {
  std::vector<std::int64_t> Rows{100000, 1000000};
  bool Sync = false;
  // Our cursor opens the table exclusively, SQLite keeps its file lock
  // (locking_mode=EXCLUSIVE): neither checks for other processes per call.
  bool Exclusive = false;
  std::uint32_t CacheMb = 32;
  std::int64_t Batch = 1000;
  std::uint16_t LanguageId = 0x0409;  // English (USA)
  std::string Directory;
  // For profiling one engine alone: "ours" or "sqlite" runs only that
  // engine, prints its times and compares no checksums.
  std::string Only;
};

// --- The rows -----------------------------------------------------------------

std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

std::uint64_t HashText(std::string_view s) {
  std::uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ULL;
  return h;
}

struct TRow {
  std::int32_t Id = 0;
  std::int32_t Num = 0;
  std::string Name;
  std::int32_t Amount = 0;
  std::string Note;

  // Order-free: phases add the hashes of their rows.
  std::uint64_t Hash() const {
    return Mix(Mix(static_cast<std::uint32_t>(Id)) ^ Mix(static_cast<std::uint64_t>(Num) << 1) ^ HashText(Name) ^
               Mix(static_cast<std::uint64_t>(Amount) << 2) ^ (HashText(Note) << 1));
  }
};

class TRowSource {
 public:
  explicit TRowSource(std::int64_t rows) : rows_(rows) {
    // Num = (i * step) mod N is a permutation when step and N are coprime.
    step_ = 1000003 % rows;
    while (step_ == 0 || std::gcd(step_, rows) != 1) ++step_;
  }
  std::int64_t Count() const { return rows_; }
  std::int32_t NumOf(std::int64_t id) const { return static_cast<std::int32_t>((id * step_) % rows_); }
  // Syllables with a few accented letters, so the collator's slower paths
  // take part.
  static std::string NameOf(std::int64_t id) {
    static const char* const kSyllables[] = {"ka", "lo", "mi", "ne", "ru", "sé", "ta", "vo", "zi", "bö",
                                             "dra", "fen", "gul", "hap", "jor", "qui"};
    std::uint64_t h = Mix(static_cast<std::uint64_t>(id));
    std::string name;
    const int parts = 2 + static_cast<int>(h % 3);
    for (int i = 0; i < parts; ++i) {
      h = Mix(h + 1);
      name += kSyllables[h % 16];
    }
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name + " " + std::to_string(id);
  }
  TRow Row(std::int64_t id) const {
    TRow r;
    r.Id = static_cast<std::int32_t>(id);
    r.Num = NumOf(id);
    r.Name = NameOf(id);
    r.Amount = static_cast<std::int32_t>(Mix(static_cast<std::uint64_t>(id) * 7) % 1000000);
    r.Note = "Reference note " + std::to_string(id * 31);
    return r;
  }

 private:
  std::int64_t rows_;
  std::int64_t step_;
};

// The keys a read phase asks for, the same on both engines.
std::vector<std::int64_t> RandomIds(std::int64_t rows, std::int64_t count, std::uint64_t seed) {
  std::vector<std::int64_t> ids(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    ids[static_cast<std::size_t>(i)] = 1 + static_cast<std::int64_t>(Mix(seed + static_cast<std::uint64_t>(i)) %
                                                                      static_cast<std::uint64_t>(rows));
  }
  return ids;
}

bool Updated(std::int64_t id) { return id % 10 == 3; }
bool Deleted(std::int64_t id) { return id % 10 == 7; }

// --- One engine ---------------------------------------------------------------

// The phases every engine runs; each returns the sum of its row hashes.
class TBenchEngine {
 public:
  virtual ~TBenchEngine() = default;
  virtual void Create() = 0;
  virtual std::uint64_t Insert(const TRowSource& rows) = 0;
  virtual std::uint64_t LookupById(const std::vector<std::int64_t>& ids) = 0;
  virtual std::uint64_t LookupByNum(const std::vector<std::int32_t>& nums) = 0;
  virtual std::uint64_t LookupByName(const std::vector<std::string>& names) = 0;
  // Inclusive ranges of Num, each read in index order.
  virtual std::uint64_t RangeScans(const std::vector<std::pair<std::int32_t, std::int32_t>>& ranges) = 0;
  virtual std::uint64_t FullScan() = 0;
  // Num of the chosen rows += N; the hashes of the changed rows.
  virtual std::uint64_t UpdateNums(const std::vector<std::int64_t>& ids, std::int32_t delta) = 0;
  // The hashes of the deleted rows.
  virtual std::uint64_t DeleteRows(const std::vector<std::int64_t>& ids) = 0;
  virtual void Close() = 0;

 protected:
  static void Expect(bool condition, const char* what) {
    if (!condition) throw std::runtime_error(what);
  }
};

// -- Molvex ---------------------------------------------------------------------

constexpr std::uint16_t kId = 1;
constexpr std::uint16_t kNum = 2;
constexpr std::uint16_t kName = 3;
constexpr std::uint16_t kAmount = 4;
constexpr std::uint16_t kNote = 5;

TFieldDesc Field(std::uint16_t number, std::string_view name, std::uint8_t type, std::uint8_t size = 0) {
  TFieldDesc d;
  d.SetFieldNumber(number);
  d.SetFieldName(name);
  d.SetDataType(type);
  d.SetFieldSize(size);
  d.SetPhysicalSize(static_cast<std::uint8_t>(PhysicalSizeOfType(type, size)));
  return d;
}

TIndexDesc Index(std::string_view name, std::uint16_t field) {
  TIndexDesc d;
  d.SetName(name);
  d.SetFieldNumber(0, field);
  return d;
}

class TMolvexEngine : public TBenchEngine {
 public:
  TMolvexEngine(const TOptions& options, const std::string& directory) : options_(options) {
    // The cache budget: half for records, half for the pages of the four
    // indexes (primary, two secondary, "Sys Deleted"). A slot caches
    // IndexBufferMemory / 8,192 pages of 4,096 bytes.
    const std::uint64_t bytes = std::uint64_t{options.CacheMb} << 20;
    session_.SetRecordBufferMemory(static_cast<std::uint32_t>(bytes / 2));
    session_.SetMaxRecordBuffers(static_cast<std::uint32_t>(bytes / 2 / 64));
    session_.SetIndexBufferMemory(static_cast<std::uint32_t>(bytes / 2 / 4 * 2));
    session_.SetForceBufferFlush(options.Sync);
    database_ = session_.OpenDirectory("Bench", directory, false);
  }

  void Create() override {
    TTableDefinition d;
    d.LanguageId = options_.LanguageId;
    d.Fields = {Field(kId, "ID", dtInteger), Field(kNum, "Num", dtInteger), Field(kName, "Name", dtString, 40),
                Field(kAmount, "Amount", dtInteger), Field(kNote, "Note", dtString, 60)};
    d.PrimaryIndex.SetFieldNumber(0, kId);
    d.SecondaryIndexes = {Index("ByNum", kNum), Index("ByName", kName)};
    d.Overwrite = true;
    TDataCursor creator(database_);
    creator.SetTableName("bench");
    creator.SetExclusive(true);
    creator.CreateTable(d);
    cursor_ = std::make_unique<TDataCursor>(database_);
    cursor_->SetTableName("bench");
    cursor_->SetExclusive(options_.Exclusive);
    cursor_->Open();
    record_.assign(cursor_->RecordSize, 0);
    search_.assign(cursor_->RecordSize, 0);
  }

  std::uint64_t Insert(const TRowSource& rows) override {
    std::uint64_t sum = 0;
    Batched(rows.Count(), [&](std::int64_t i) {
      const TRow row = rows.Row(i + 1);
      Store(row, record_.data());
      cursor_->AppendRecord(record_.data(), false);
      sum += row.Hash();
    });
    return sum;
  }

  std::uint64_t LookupById(const std::vector<std::int64_t>& ids) override {
    cursor_->SetIndexName("");
    std::uint64_t sum = 0;
    for (std::int64_t id : ids) {
      const auto value = static_cast<std::int32_t>(id);
      cursor_->SetFieldValue(kId, search_.data(), &value);
      Expect(cursor_->Find(false, search_.data(), record_.data(), 0, false, 1), "primary key not found");
      sum += Load(record_.data()).Hash();
    }
    return sum;
  }

  std::uint64_t LookupByNum(const std::vector<std::int32_t>& nums) override {
    cursor_->SetIndexName("ByNum");
    std::uint64_t sum = 0;
    for (std::int32_t num : nums) {
      cursor_->SetFieldValue(kNum, search_.data(), &num);
      cursor_->Find(false, search_.data(), record_.data(), 0, false, 1);
      const TRow row = Load(record_.data());
      Expect(row.Num == num, "Num not found");
      sum += row.Hash();
    }
    return sum;
  }

  std::uint64_t LookupByName(const std::vector<std::string>& names) override {
    cursor_->SetIndexName("ByName");
    std::uint64_t sum = 0;
    for (const std::string& name : names) {
      cursor_->SetFieldValue(kName, search_.data(), name.c_str());
      cursor_->Find(false, search_.data(), record_.data(), 0, false, 1);
      const TRow row = Load(record_.data());
      Expect(row.Name == name, "Name not found");
      sum += row.Hash();
    }
    return sum;
  }

  std::uint64_t RangeScans(const std::vector<std::pair<std::int32_t, std::int32_t>>& ranges) override {
    cursor_->SetIndexName("ByNum");
    std::vector<std::uint8_t> end(cursor_->RecordSize, 0);
    std::uint64_t sum = 0;
    for (const auto& [low, high] : ranges) {
      cursor_->SetFieldValue(kNum, search_.data(), &low);
      cursor_->SetFieldValue(kNum, end.data(), &high);
      cursor_->SetRange(false, search_.data(), 1, end.data(), 1);
      cursor_->SetToBegin();
      while (cursor_->GetNextRecord(record_.data()) == 0) sum += Load(record_.data()).Hash();
    }
    cursor_->ResetRange();
    return sum;
  }

  std::uint64_t FullScan() override {
    cursor_->SetIndexNumber(kNoIndex);
    cursor_->SetToBegin();
    std::uint64_t sum = 0;
    while (cursor_->GetNextRecord(record_.data()) == 0) sum += Load(record_.data()).Hash();
    return sum;
  }

  std::uint64_t UpdateNums(const std::vector<std::int64_t>& ids, std::int32_t delta) override {
    cursor_->SetIndexName("");
    std::uint64_t sum = 0;
    Batched(static_cast<std::int64_t>(ids.size()), [&](std::int64_t i) {
      FindId(ids[static_cast<std::size_t>(i)]);
      TRow row = Load(record_.data());
      row.Num += delta;
      cursor_->SetFieldValue(kNum, record_.data(), &row.Num);
      cursor_->ModifyRecord(record_.data(), false, false);
      sum += row.Hash();
    });
    return sum;
  }

  std::uint64_t DeleteRows(const std::vector<std::int64_t>& ids) override {
    cursor_->SetIndexName("");
    std::uint64_t sum = 0;
    Batched(static_cast<std::int64_t>(ids.size()), [&](std::int64_t i) {
      FindId(ids[static_cast<std::size_t>(i)]);
      sum += Load(record_.data()).Hash();
      cursor_->DeleteRecord(record_.data(), false);
    });
    return sum;
  }

  void Close() override {
    if (cursor_) cursor_->Close(false);
    cursor_.reset();
    if (database_) session_.CloseDirectory(database_, false);
    database_ = nullptr;
  }

  ~TMolvexEngine() override { Close(); }

 private:
  // count steps, a transaction around every Batch of them.
  void Batched(std::int64_t count, const std::function<void(std::int64_t)>& step) {
    for (std::int64_t first = 0; first < count; first += options_.Batch) {
      database_->StartTransaction(false);
      const std::int64_t last = std::min(count, first + options_.Batch);
      for (std::int64_t i = first; i < last; ++i) step(i);
      database_->Commit(true, options_.Sync, false);
    }
  }

  void FindId(std::int64_t id) {
    const auto value = static_cast<std::int32_t>(id);
    cursor_->SetFieldValue(kId, search_.data(), &value);
    Expect(cursor_->Find(false, search_.data(), record_.data(), 0, false, 1), "primary key not found");
  }

  void Store(const TRow& row, std::uint8_t* record) {
    cursor_->InitRecord(record);
    cursor_->SetFieldValue(kId, record, &row.Id);
    cursor_->SetFieldValue(kNum, record, &row.Num);
    cursor_->SetFieldValue(kName, record, row.Name.c_str());
    cursor_->SetFieldValue(kAmount, record, &row.Amount);
    cursor_->SetFieldValue(kNote, record, row.Note.c_str());
  }

  TRow Load(const std::uint8_t* record) const {
    TRow row;
    bool isNull = false;
    char text[64];
    cursor_->GetFieldValue(kId, record, &row.Id, isNull);
    cursor_->GetFieldValue(kNum, record, &row.Num, isNull);
    cursor_->GetFieldValue(kName, record, text, isNull);
    row.Name.assign(text, strnlen(text, 41));
    cursor_->GetFieldValue(kAmount, record, &row.Amount, isNull);
    cursor_->GetFieldValue(kNote, record, text, isNull);
    row.Note.assign(text, strnlen(text, 61));
    return row;
  }

  const TOptions& options_;
  TDataSession session_;
  TDataDirectory* database_ = nullptr;
  std::unique_ptr<TDataCursor> cursor_;
  std::vector<std::uint8_t> record_;
  std::vector<std::uint8_t> search_;
};

// -- SQLite ------------------------------------------------------------------------

// Name's collation in SQLite: an ICU collator of the table's language with
// our settings (primary strength with the case level, punctuation counted,
// normalisation on).
class TIcuCollation {
 public:
  explicit TIcuCollation(std::uint16_t languageId) {
    const int position = LanguageIndexOfId(languageId);
    const char* locale = position >= 0 ? CollationLocaleName(position, 0) : nullptr;
    if (locale == nullptr) return;
    UErrorCode status = U_ZERO_ERROR;
    collator_ = ucol_open(locale, &status);
    ucol_setStrength(collator_, UCOL_PRIMARY);
    ucol_setAttribute(collator_, UCOL_CASE_LEVEL, UCOL_ON, &status);
    ucol_setAttribute(collator_, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    ucol_setAttribute(collator_, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU collator");
  }
  ~TIcuCollation() {
    if (collator_) ucol_close(collator_);
  }
  bool Active() const { return collator_ != nullptr; }
  static int Compare(void* self, int n1, const void* s1, int n2, const void* s2) {
    UErrorCode status = U_ZERO_ERROR;
    return ucol_strcollUTF8(static_cast<TIcuCollation*>(self)->collator_, static_cast<const char*>(s1), n1,
                            static_cast<const char*>(s2), n2, &status);
  }

 private:
  UCollator* collator_ = nullptr;
};

class TSqliteEngine : public TBenchEngine {
 public:
  TSqliteEngine(const TOptions& options, const std::string& path)
      : options_(options), path_(path), collation_(options.LanguageId) {}
  ~TSqliteEngine() override { Close(); }

  void Create() override {
    std::filesystem::remove(path_);
    Check(sqlite3_open(path_.c_str(), &db_));
    if (collation_.Active()) {
      Check(sqlite3_create_collation(db_, "LANG", SQLITE_UTF8, &collation_, &TIcuCollation::Compare));
    }
    const std::int64_t kib = std::int64_t{options_.CacheMb} * 1024;
    Exec("PRAGMA cache_size=-" + std::to_string(kib));
    Exec(std::string("PRAGMA synchronous=") + (options_.Sync ? "FULL" : "OFF"));
    if (options_.Exclusive) Exec("PRAGMA locking_mode=EXCLUSIVE");
    const char* collate = collation_.Active() ? " COLLATE LANG" : "";
    Exec(std::string("CREATE TABLE bench(id INTEGER PRIMARY KEY, num INTEGER, name TEXT") + collate +
         ", amount INTEGER, note TEXT)");
    Exec("CREATE INDEX by_num ON bench(num)");
    Exec("CREATE INDEX by_name ON bench(name)");
    const char* columns = "id, num, name, amount, note";
    insert_ = Prepare("INSERT INTO bench VALUES(?, ?, ?, ?, ?)");
    byId_ = Prepare(std::string("SELECT ") + columns + " FROM bench WHERE id = ?");
    byNum_ = Prepare(std::string("SELECT ") + columns + " FROM bench WHERE num = ?");
    byName_ = Prepare(std::string("SELECT ") + columns + " FROM bench WHERE name = ?");
    range_ = Prepare(std::string("SELECT ") + columns + " FROM bench WHERE num BETWEEN ? AND ? ORDER BY num");
    scan_ = Prepare(std::string("SELECT ") + columns + " FROM bench");
    update_ = Prepare(std::string("UPDATE bench SET num = num + ? WHERE id = ? RETURNING ") + columns);
    delete_ = Prepare(std::string("DELETE FROM bench WHERE id = ? RETURNING ") + columns);
    begin_ = Prepare("BEGIN");
    commit_ = Prepare("COMMIT");
  }

  std::uint64_t Insert(const TRowSource& rows) override {
    std::uint64_t sum = 0;
    Batched(rows.Count(), [&](std::int64_t i) {
      const TRow row = rows.Row(i + 1);
      sqlite3_bind_int(insert_, 1, row.Id);
      sqlite3_bind_int(insert_, 2, row.Num);
      sqlite3_bind_text(insert_, 3, row.Name.data(), static_cast<int>(row.Name.size()), SQLITE_STATIC);
      sqlite3_bind_int(insert_, 4, row.Amount);
      sqlite3_bind_text(insert_, 5, row.Note.data(), static_cast<int>(row.Note.size()), SQLITE_STATIC);
      Done(insert_);
      sum += row.Hash();
    });
    return sum;
  }

  std::uint64_t LookupById(const std::vector<std::int64_t>& ids) override {
    std::uint64_t sum = 0;
    for (std::int64_t id : ids) {
      sqlite3_bind_int64(byId_, 1, id);
      sum += SumRows(byId_, 1);
    }
    return sum;
  }

  std::uint64_t LookupByNum(const std::vector<std::int32_t>& nums) override {
    std::uint64_t sum = 0;
    for (std::int32_t num : nums) {
      sqlite3_bind_int(byNum_, 1, num);
      sum += SumRows(byNum_, 1);
    }
    return sum;
  }

  std::uint64_t LookupByName(const std::vector<std::string>& names) override {
    std::uint64_t sum = 0;
    for (const std::string& name : names) {
      sqlite3_bind_text(byName_, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
      sum += SumRows(byName_, 1);
    }
    return sum;
  }

  std::uint64_t RangeScans(const std::vector<std::pair<std::int32_t, std::int32_t>>& ranges) override {
    std::uint64_t sum = 0;
    for (const auto& [low, high] : ranges) {
      sqlite3_bind_int(range_, 1, low);
      sqlite3_bind_int(range_, 2, high);
      sum += SumRows(range_, -1);
    }
    return sum;
  }

  std::uint64_t FullScan() override { return SumRows(scan_, -1); }

  std::uint64_t UpdateNums(const std::vector<std::int64_t>& ids, std::int32_t delta) override {
    std::uint64_t sum = 0;
    Batched(static_cast<std::int64_t>(ids.size()), [&](std::int64_t i) {
      sqlite3_bind_int(update_, 1, delta);
      sqlite3_bind_int64(update_, 2, ids[static_cast<std::size_t>(i)]);
      sum += SumRows(update_, 1);
    });
    return sum;
  }

  std::uint64_t DeleteRows(const std::vector<std::int64_t>& ids) override {
    std::uint64_t sum = 0;
    Batched(static_cast<std::int64_t>(ids.size()), [&](std::int64_t i) {
      sqlite3_bind_int64(delete_, 1, ids[static_cast<std::size_t>(i)]);
      sum += SumRows(delete_, 1);
    });
    return sum;
  }

  void Close() override {
    for (sqlite3_stmt* s : {insert_, byId_, byNum_, byName_, range_, scan_, update_, delete_, begin_, commit_}) {
      sqlite3_finalize(s);
    }
    insert_ = byId_ = byNum_ = byName_ = range_ = scan_ = update_ = delete_ = begin_ = commit_ = nullptr;
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
  }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK) throw std::runtime_error(std::string("SQLite: ") + (db_ ? sqlite3_errmsg(db_) : "open"));
  }
  void Exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      const std::string text = message ? message : "?";
      sqlite3_free(message);
      throw std::runtime_error("SQLite: " + text);
    }
  }
  sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    Check(sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr));
    return s;
  }
  void Done(sqlite3_stmt* s) {
    if (sqlite3_step(s) != SQLITE_DONE) Check(SQLITE_ERROR);
    sqlite3_reset(s);
  }
  // Steps s to its end; expected rows unless -1.
  std::uint64_t SumRows(sqlite3_stmt* s, int expected) {
    std::uint64_t sum = 0;
    int rows = 0;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      TRow row;
      row.Id = sqlite3_column_int(s, 0);
      row.Num = sqlite3_column_int(s, 1);
      row.Name.assign(reinterpret_cast<const char*>(sqlite3_column_text(s, 2)),
                      static_cast<std::size_t>(sqlite3_column_bytes(s, 2)));
      row.Amount = sqlite3_column_int(s, 3);
      row.Note.assign(reinterpret_cast<const char*>(sqlite3_column_text(s, 4)),
                      static_cast<std::size_t>(sqlite3_column_bytes(s, 4)));
      sum += row.Hash();
      ++rows;
    }
    if (rc != SQLITE_DONE) Check(rc);
    sqlite3_reset(s);
    Expect(expected < 0 || rows == expected, "SQLite: unexpected row count");
    return sum;
  }
  void Batched(std::int64_t count, const std::function<void(std::int64_t)>& step) {
    for (std::int64_t first = 0; first < count; first += options_.Batch) {
      Done(begin_);
      const std::int64_t last = std::min(count, first + options_.Batch);
      for (std::int64_t i = first; i < last; ++i) step(i);
      Done(commit_);
    }
  }

  const TOptions& options_;
  std::string path_;
  TIcuCollation collation_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* byId_ = nullptr;
  sqlite3_stmt* byNum_ = nullptr;
  sqlite3_stmt* byName_ = nullptr;
  sqlite3_stmt* range_ = nullptr;
  sqlite3_stmt* scan_ = nullptr;
  sqlite3_stmt* update_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
};

// --- The run --------------------------------------------------------------------------

struct TPhase {
  std::string Name;
  double Target;
  std::function<std::uint64_t(TBenchEngine&)> Run;
};

double Seconds(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs every phase at one size; false when a checksum differed.
bool RunSize(const TOptions& options, std::int64_t rows, const std::string& directory) {
  const TRowSource source(rows);
  const std::int64_t lookups = std::min<std::int64_t>(rows, 100000);
  const std::vector<std::int64_t> ids = RandomIds(rows, lookups, 1);
  std::vector<std::int32_t> nums;
  for (std::int64_t id : RandomIds(rows, lookups, 2)) nums.push_back(source.NumOf(id));
  std::vector<std::string> names;
  for (std::int64_t id : RandomIds(rows, lookups, 3)) names.push_back(TRowSource::NameOf(id));
  const std::int32_t width = static_cast<std::int32_t>(std::min<std::int64_t>(100, rows));
  std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
  for (std::int64_t id : RandomIds(rows, std::max<std::int64_t>(1, std::min<std::int64_t>(2000, rows / 50)), 4)) {
    const auto low = static_cast<std::int32_t>((id - 1) % (rows - width + 1));
    ranges.emplace_back(low, low + width - 1);
  }
  std::vector<std::int64_t> updated;
  std::vector<std::int64_t> deleted;
  for (std::int64_t id = 1; id <= rows; ++id) {
    if (Updated(id)) updated.push_back(id);
    if (Deleted(id)) deleted.push_back(id);
  }
  const auto delta = static_cast<std::int32_t>(rows);

  const std::vector<TPhase> phases = {
      {"insert", 0.8, [&](TBenchEngine& e) { return e.Insert(source); }},
      {"lookup primary key", 0.8, [&](TBenchEngine& e) { return e.LookupById(ids); }},
      {"lookup integer index", 0.8, [&](TBenchEngine& e) { return e.LookupByNum(nums); }},
      {"lookup string index", 0.8, [&](TBenchEngine& e) { return e.LookupByName(names); }},
      {"range scan", 0.8, [&](TBenchEngine& e) { return e.RangeScans(ranges); }},
      {"full scan", 0.8, [&](TBenchEngine& e) { return e.FullScan(); }},
      {"update 10 %", 1.0, [&](TBenchEngine& e) { return e.UpdateNums(updated, delta); }},
      {"delete 10 %", 1.0, [&](TBenchEngine& e) { return e.DeleteRows(deleted); }},
      // Not timed against a target: the table both engines are left with.
      {"final scan (check)", 0.0, [&](TBenchEngine& e) { return e.FullScan(); }},
  };

  TMolvexEngine ours(options, directory);
  TSqliteEngine theirs(options, directory + "bench.sqlite");
  if (options.Only != "sqlite") ours.Create();
  if (options.Only != "ours") theirs.Create();

  std::printf("\n%lld rows, lookups %lld, range scans %zu x %d rows, batch %lld, cache %u MB, %s, %s, %s\n",
              static_cast<long long>(rows), static_cast<long long>(lookups), ranges.size(), width,
              static_cast<long long>(options.Batch), options.CacheMb, options.Sync ? "sync" : "no sync",
              options.Exclusive ? "exclusive" : "shared",
              options.LanguageId == 0 ? "byte order" : "collated");
  std::printf("%-22s %10s %10s %7s %7s  %s\n", "phase", "ours s", "SQLite s", "ratio", "target", "result");
  bool agree = true;
  for (const TPhase& phase : phases) {
    std::uint64_t ourSum = 0;
    std::uint64_t theirSum = 0;
    const double ourTime = options.Only == "sqlite" ? 0 : Seconds([&] { ourSum = phase.Run(ours); });
    const double theirTime = options.Only == "ours" ? 0 : Seconds([&] { theirSum = phase.Run(theirs); });
    const double ratio = theirTime > 0 ? ourTime / theirTime : 0;
    std::string result;
    if (!options.Only.empty()) {
      result = "(one engine)";
    } else if (ourSum != theirSum) {
      agree = false;
      result = "CHECKSUM DIFFERS";
    } else if (phase.Target > 0) {
      result = ratio <= phase.Target ? "met" : "missed";
    }
    char target[16] = "-";
    if (phase.Target > 0) std::snprintf(target, sizeof target, "%.2f", phase.Target);
    std::printf("%-22s %10.3f %10.3f %7.2f %7s  %s\n", phase.Name.c_str(), ourTime, theirTime, ratio, target,
                result.c_str());
    std::fflush(stdout);
  }
  ours.Close();
  theirs.Close();
  return agree;
}

[[noreturn]] void Usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s [--rows N[,N...]] [--sync] [--exclusive] [--cache-mb MB] [--batch N] [--language ID] [--dir DIR]\n"
               "       [--only ours|sqlite]\n"
               "  --rows      table sizes, one run each (default 100000,1000000)\n"
               "  --sync      fsync at every commit: our force-flush against synchronous=FULL\n"
               "  --exclusive our exclusive open against SQLite's locking_mode=EXCLUSIVE\n"
               "  --cache-mb  cache of each engine in MB (default 32)\n"
               "  --batch     rows per transaction of the writing phases (default 1000)\n"
               "  --language  language id of the table (default 1033, English (USA); 0 byte order)\n"
               "  --dir       where the files go (default: a new folder in the temporary directory)\n"
               "  --only      run one engine alone (for profiling): no ratios, no checksum compare\n",
               program);
  std::exit(2);
}

TOptions ParseOptions(int argc, char** argv) {
  TOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage(argv[0]);
      return argv[++i];
    };
    try {
      if (a == "--rows") {
        o.Rows.clear();
        std::string list = value();
        for (std::size_t at = 0; at <= list.size();) {
          const std::size_t comma = std::min(list.find(',', at), list.size());
          o.Rows.push_back(std::stoll(list.substr(at, comma - at)));
          if (o.Rows.back() < 10 || o.Rows.back() > 100000000) Usage(argv[0]);
          at = comma + 1;
        }
      } else if (a == "--sync") {
        o.Sync = true;
      } else if (a == "--exclusive") {
        o.Exclusive = true;
      } else if (a == "--cache-mb") {
        o.CacheMb = static_cast<std::uint32_t>(std::stoul(value()));
        if (o.CacheMb < 1 || o.CacheMb > 4000) Usage(argv[0]);
      } else if (a == "--batch") {
        o.Batch = std::stoll(value());
        if (o.Batch < 1) Usage(argv[0]);
      } else if (a == "--language") {
        o.LanguageId = static_cast<std::uint16_t>(std::stoul(value(), nullptr, 0));
      } else if (a == "--dir") {
        o.Directory = value();
      } else if (a == "--only") {
        o.Only = value();
        if (o.Only != "ours" && o.Only != "sqlite") Usage(argv[0]);
      } else {
        Usage(argv[0]);
      }
    } catch (const std::logic_error&) {
      Usage(argv[0]);
    }
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const TOptions options = ParseOptions(argc, argv);
  std::filesystem::path directory;
  bool removeDirectory = false;
  if (options.Directory.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "molvex-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      return 2;
    }
    directory = pattern;
    removeDirectory = true;
  } else {
    directory = options.Directory;
    std::filesystem::create_directories(directory);
  }
  bool agree = true;
  try {
    for (std::int64_t rows : options.Rows) agree = RunSize(options, rows, directory.string() + "/") && agree;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    agree = false;
  }
  if (removeDirectory) std::filesystem::remove_all(directory);
  if (!agree) std::fprintf(stderr, "the engines disagree: a checksum differs\n");
  return agree ? 0 : 1;
}
