// molvex_bench: the same workloads on the Molvex engine (through the cursor
// API, as an application drives it) and on SQLite (its C API with prepared
// statements), phase by phase, with each engine's time, the ratio ours /
// SQLite and the target ratio of each phase.
//
// The table: ID (integer, primary key), Num (integer, secondary index
// "ByNum"), Name (string 40, secondary index "ByName" in the table's
// language), Amount (integer) and Note (string 60). Row i holds ID = i, Num
// a permutation of 0..N-1, Name a made-up word with the row number, so
// every value of the indexed columns is unique.
//
// SQLite runs twice: in WAL mode, what its users pick for speed and the
// reference of the targets, and with journal_mode=OFF, which keeps no
// journal as our engine keeps none (the same guarantees). Every engine gets
// the same cache size, the same transaction grouping of the writes and the
// same durability (--sync: our force-flush at every commit against
// synchronous=FULL; without it neither syncs); --exclusive pairs our
// exclusive open with SQLite's locking_mode=EXCLUSIVE. In a collated
// language SQLite compares Name with an ICU collator set up as ours, so the
// engines keep the same order.
//
// Each engine runs in a child process of its own, so that its peak resident
// memory can be shown beside the others'. The parent drives the children
// phase by phase, one engine after the other (the order turns with every
// repetition), so a burst of load from the rest of the machine falls on all
// engines alike; --repeat N runs the whole sequence N times on fresh tables
// and prints each phase's median and spread, and the ratio as the median of
// the ratios of one repetition's phases.
//
// After the cursor phases come the SQL phases, on the table they leave:
// ours through the query component (TMolvexQuery, prepared once, rows read
// through its fields), SQLite through prepared statements: a SELECT with a
// WHERE on the indexed Num, a join with a second table and GROUP BY, an
// ORDER BY on the unindexed Amount and an INSERT ... SELECT of the whole
// table into an empty copy with the same indexes.
//
// Every phase sums a hash of each row it read or changed, on every engine;
// the sums must agree, otherwise the program ends with exit code 1 after
// the table is printed. Targets are printed as met or missed and never
// change the exit code.

#include <sqlite3.h>
#include <unicode/ucol.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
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

#include "engine/components/molvex_query.h"
#include "engine/components/molvex_session.h"
#include "engine/components/molvex_session_list.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/storage/table_definition_check.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/language_names.h"
#include "platform/data/fields/field.h"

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
  // For profiling one engine alone: "ours", "wal" or "off" runs only that
  // engine ("sqlite" both SQLite modes) and prints no ratios.
  std::string Only;
  int Repeat = 1;
  // The cursor phases alone, without the SQL phases after them.
  bool NoSql = false;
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

// One group row of the join phase; the groups are added up.
std::uint64_t GroupHash(std::int64_t tag, std::int64_t count, std::int64_t sum) {
  return Mix(Mix(static_cast<std::uint64_t>(tag)) ^ (static_cast<std::uint64_t>(count) << 24) ^
             Mix(static_cast<std::uint64_t>(sum) + 1));
}

// The ORDER BY phase: the sequence of Amount values (order-sensitive, so
// ties may come in any order) and the set of its rows.
struct TOrderHash {
  std::uint64_t Sequence = 0;
  std::uint64_t Rows = 0;
  void Add(std::int64_t id, std::int64_t amount) {
    Sequence = Mix(Sequence ^ static_cast<std::uint64_t>(amount));
    Rows += Mix((static_cast<std::uint64_t>(id) << 32) ^ static_cast<std::uint64_t>(amount));
  }
  std::uint64_t Sum() const { return Sequence + Rows; }
};

std::int32_t TagOf(std::int64_t k) { return static_cast<std::int32_t>(k % 100); }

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
  // Keys that are not in the table: the number of lookups that found none.
  virtual std::uint64_t LookupAbsent(const std::vector<std::int64_t>& ids) = 0;
  // The number of rows in each inclusive range of Num, summed.
  virtual std::uint64_t CountRanges(const std::vector<std::pair<std::int32_t, std::int32_t>>& ranges) = 0;

  // The SQL phases, on the table the phases above leave, through SQL
  // statements: ours through the query component, SQLite's prepared.
  // Setup (untimed target): the table tags (Num primary key, Tag) with
  // Num = 10 k and Tag = k mod 100 for k below rows / 10, and the empty
  // table bench_copy shaped and indexed like bench; the hashes of the tags.
  virtual std::uint64_t SqlSetup(std::int64_t rows) = 0;
  // SELECT every column WHERE low <= Num <= high (indexed), each range once,
  // every row read.
  virtual std::uint64_t SqlSelectRanges(const std::vector<std::pair<std::int32_t, std::int32_t>>& ranges) = 0;
  // bench joined with tags on Num, GROUP BY Tag: COUNT(*), SUM(Amount).
  virtual std::uint64_t SqlJoinGroup() = 0;
  // ID and Amount ORDER BY Amount (no index on Amount).
  virtual std::uint64_t SqlOrderBy() = 0;
  // INSERT INTO bench_copy SELECT * FROM bench: the rows inserted.
  virtual std::uint64_t SqlInsertSelect() = 0;
  // Every row of bench_copy (the check of the insert).
  virtual std::uint64_t SqlCopyScan() = 0;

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
    // indexes (primary, two secondary, "Sys Deleted"). Both caches count
    // the bytes they take; the index pages may take IndexBufferMemory for
    // each index.
    const std::uint64_t bytes = std::uint64_t{options.CacheMb} << 20;
    session_.SetRecordBufferMemory(static_cast<std::uint32_t>(bytes / 2));
    session_.SetMaxRecordBuffers(static_cast<std::uint32_t>(bytes / 2 / 64));
    session_.SetIndexBufferMemory(static_cast<std::uint32_t>(bytes / 2 / 4));
    session_.SetForceBufferFlush(options.Sync);
    database_ = session_.OpenDirectory("Bench", directory, false);
    directory_ = directory;
  }

  void Create() override {
    CreateBenchTable("bench");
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

  std::uint64_t LookupAbsent(const std::vector<std::int64_t>& ids) override {
    cursor_->SetIndexName("");
    std::uint64_t missing = 0;
    for (std::int64_t id : ids) {
      const auto value = static_cast<std::int32_t>(id);
      cursor_->SetFieldValue(kId, search_.data(), &value);
      if (!cursor_->Find(false, search_.data(), record_.data(), 0, false, 1)) ++missing;
    }
    return missing;
  }

  std::uint64_t CountRanges(const std::vector<std::pair<std::int32_t, std::int32_t>>& ranges) override {
    cursor_->SetIndexName("ByNum");
    std::vector<std::uint8_t> end(cursor_->RecordSize, 0);
    std::uint64_t sum = 0;
    for (const auto& [low, high] : ranges) {
      cursor_->SetFieldValue(kNum, search_.data(), &low);
      cursor_->SetFieldValue(kNum, end.data(), &high);
      cursor_->SetRange(false, search_.data(), 1, end.data(), 1);
      sum += static_cast<std::uint64_t>(cursor_->GetRecordCount());
    }
    cursor_->ResetRange();
    return sum;
  }


  std::uint64_t SqlSetup(std::int64_t rows) override {
    // tags and bench_copy through the cursor API, then the cursor phases'
    // session ends: the SQL phases run through the query component on the
    // process's default session, with the same cache and durability.
    std::uint64_t sum = 0;
    {
      TTableDefinition d;
      d.Fields = {Field(1, "Num", dtInteger), Field(2, "Tag", dtInteger)};
      d.PrimaryIndex.SetFieldNumber(0, 1);
      d.Overwrite = true;
      TDataCursor tags(database_);
      tags.SetTableName("tags");
      tags.SetExclusive(true);
      tags.CreateTable(d);
      tags.Open();
      std::vector<std::uint8_t> record(tags.RecordSize, 0);
      database_->StartTransaction(false);
      for (std::int64_t k = 0; k < rows / 10; ++k) {
        const auto num = static_cast<std::int32_t>(k * 10);
        const std::int32_t tag = TagOf(k);
        tags.InitRecord(record.data());
        tags.SetFieldValue(1, record.data(), &num);
        tags.SetFieldValue(2, record.data(), &tag);
        tags.AppendRecord(record.data(), false);
        sum += Mix(static_cast<std::uint64_t>(num) * 131 + static_cast<std::uint64_t>(tag));
      }
      database_->Commit(true, options_.Sync, false);
      tags.Close(false);
    }
    CreateBenchTable("bench_copy");
    Close();
    TMolvexSession& session = DefaultSession();
    std::filesystem::create_directories(directory_ + "private");
    session.SetPrivateDir(directory_ + "private");
    session.SetForceBufferFlush(options_.Sync);
    session.Open();
    const std::uint64_t bytes = std::uint64_t{options_.CacheMb} << 20;
    session.EngineSession()->SetRecordBufferMemory(static_cast<std::uint32_t>(bytes / 2));
    session.EngineSession()->SetMaxRecordBuffers(static_cast<std::uint32_t>(bytes / 2 / 64));
    session.EngineSession()->SetIndexBufferMemory(static_cast<std::uint32_t>(bytes / 2 / 4));
    return sum;
  }

  std::uint64_t SqlSelectRanges(const std::vector<std::pair<std::int32_t, std::int32_t>>& ranges) override {
    TMolvexQuery& query = Query(rangeQuery_, "SELECT ID, Num, Name, Amount, Note FROM bench WHERE Num >= :low AND Num <= :high");
    std::uint64_t sum = 0;
    for (const auto& [low, high] : ranges) {
      query.ParamByName("low").SetAsInteger(low);
      query.ParamByName("high").SetAsInteger(high);
      query.Open();
      lumora::TField* fields[5];
      for (int i = 0; i < 5; ++i) fields[i] = query.Fields()[i];
      for (; !query.Eof(); query.Next()) {
        TRow row;
        row.Id = fields[0]->AsInteger();
        row.Num = fields[1]->AsInteger();
        row.Name = fields[2]->AsString();
        row.Amount = fields[3]->AsInteger();
        row.Note = fields[4]->AsString();
        sum += row.Hash();
      }
      query.Close();
    }
    return sum;
  }

  std::uint64_t SqlJoinGroup() override {
    TMolvexQuery& query =
        Query(joinQuery_, "SELECT t.Tag, COUNT(*), SUM(b.Amount) FROM bench b, tags t WHERE b.Num = t.Num GROUP BY t.Tag");
    query.Open();
    std::uint64_t sum = 0;
    for (; !query.Eof(); query.Next()) {
      sum += GroupHash(query.Fields()[0]->AsInteger(), query.Fields()[1]->AsInteger(), query.Fields()[2]->AsLargeInt());
    }
    query.Close();
    return sum;
  }

  std::uint64_t SqlOrderBy() override {
    TMolvexQuery& query = Query(orderQuery_, "SELECT ID, Amount FROM bench ORDER BY Amount");
    query.Open();
    TOrderHash hash;
    lumora::TField* id = query.Fields()[0];
    lumora::TField* amount = query.Fields()[1];
    for (; !query.Eof(); query.Next()) hash.Add(id->AsInteger(), amount->AsInteger());
    query.Close();
    return hash.Sum();
  }

  std::uint64_t SqlInsertSelect() override {
    TMolvexQuery& query = Query(insertQuery_, "INSERT INTO bench_copy SELECT * FROM bench");
    query.ExecSQL();
    return static_cast<std::uint64_t>(query.RowsAffected());
  }

  std::uint64_t SqlCopyScan() override {
    TMolvexQuery& query = Query(scanQuery_, "SELECT ID, Num, Name, Amount, Note FROM bench_copy");
    query.Open();
    std::uint64_t sum = 0;
    for (; !query.Eof(); query.Next()) {
      TRow row;
      row.Id = query.Fields()[0]->AsInteger();
      row.Num = query.Fields()[1]->AsInteger();
      row.Name = query.Fields()[2]->AsString();
      row.Amount = query.Fields()[3]->AsInteger();
      row.Note = query.Fields()[4]->AsString();
      sum += row.Hash();
    }
    query.Close();
    return sum;
  }

  void Close() override {
    if (cursor_) cursor_->Close(false);
    cursor_.reset();
    if (database_) session_.CloseDirectory(database_, false);
    database_ = nullptr;
    for (auto* query : {&rangeQuery_, &joinQuery_, &orderQuery_, &insertQuery_, &scanQuery_}) query->reset();
  }

  ~TMolvexEngine() override { Close(); }

 private:
  void CreateBenchTable(const char* name) {
    TTableDefinition d;
    d.LanguageId = options_.LanguageId;
    d.Fields = {Field(kId, "ID", dtInteger), Field(kNum, "Num", dtInteger), Field(kName, "Name", dtString, 40),
                Field(kAmount, "Amount", dtInteger), Field(kNote, "Note", dtString, 60)};
    d.PrimaryIndex.SetFieldNumber(0, kId);
    d.SecondaryIndexes = {Index("ByNum", kNum), Index("ByName", kName)};
    d.Overwrite = true;
    TDataCursor creator(database_);
    creator.SetTableName(name);
    creator.SetExclusive(true);
    creator.CreateTable(d);
  }

  // The query of a phase, prepared once on the bench directory.
  TMolvexQuery& Query(std::unique_ptr<TMolvexQuery>& query, const char* text) {
    if (!query) {
      query = std::make_unique<TMolvexQuery>();
      query->SetDatabaseName(directory_);
      query->SetSQLText(text);
      query->Prepare();
    }
    return *query;
  }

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
  std::string directory_;
  std::unique_ptr<TMolvexQuery> rangeQuery_;
  std::unique_ptr<TMolvexQuery> joinQuery_;
  std::unique_ptr<TMolvexQuery> orderQuery_;
  std::unique_ptr<TMolvexQuery> insertQuery_;
  std::unique_ptr<TMolvexQuery> scanQuery_;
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
  // journalMode: "WAL" or "OFF".
  TSqliteEngine(const TOptions& options, const std::string& path, std::string journalMode)
      : options_(options), path_(path), journalMode_(std::move(journalMode)), collation_(options.LanguageId) {}
  ~TSqliteEngine() override { Close(); }

  void Create() override {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path_ + suffix);
    Check(sqlite3_open(path_.c_str(), &db_));
    if (collation_.Active()) {
      Check(sqlite3_create_collation(db_, "LANG", SQLITE_UTF8, &collation_, &TIcuCollation::Compare));
    }
    const std::int64_t kib = std::int64_t{options_.CacheMb} * 1024;
    Exec("PRAGMA cache_size=-" + std::to_string(kib));
    Exec(std::string("PRAGMA synchronous=") + (options_.Sync ? "FULL" : "OFF"));
    // The locking mode first: in WAL mode an exclusive connection then keeps
    // its index in its own memory instead of a shared-memory file.
    if (options_.Exclusive) Exec("PRAGMA locking_mode=EXCLUSIVE");
    Exec("PRAGMA journal_mode=" + journalMode_);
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
    count_ = Prepare("SELECT count(*) FROM bench WHERE num BETWEEN ? AND ?");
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

  std::uint64_t LookupAbsent(const std::vector<std::int64_t>& ids) override {
    std::uint64_t missing = 0;
    for (std::int64_t id : ids) {
      sqlite3_bind_int64(byId_, 1, id);
      SumRows(byId_, 0);
      ++missing;
    }
    return missing;
  }

  std::uint64_t CountRanges(const std::vector<std::pair<std::int32_t, std::int32_t>>& ranges) override {
    std::uint64_t sum = 0;
    for (const auto& [low, high] : ranges) {
      sqlite3_bind_int(count_, 1, low);
      sqlite3_bind_int(count_, 2, high);
      if (sqlite3_step(count_) != SQLITE_ROW) Check(SQLITE_ERROR);
      sum += static_cast<std::uint64_t>(sqlite3_column_int64(count_, 0));
      sqlite3_reset(count_);
    }
    return sum;
  }


  std::uint64_t SqlSetup(std::int64_t rows) override {
    Exec("CREATE TABLE tags(num INTEGER PRIMARY KEY, tag INTEGER)");
    const char* collate = collation_.Active() ? " COLLATE LANG" : "";
    Exec(std::string("CREATE TABLE bench_copy(id INTEGER PRIMARY KEY, num INTEGER, name TEXT") + collate +
         ", amount INTEGER, note TEXT)");
    Exec("CREATE INDEX copy_by_num ON bench_copy(num)");
    Exec("CREATE INDEX copy_by_name ON bench_copy(name)");
    sqlite3_stmt* insert = Prepare("INSERT INTO tags VALUES(?, ?)");
    std::uint64_t sum = 0;
    Done(begin_);
    for (std::int64_t k = 0; k < rows / 10; ++k) {
      const auto num = static_cast<std::int32_t>(k * 10);
      const std::int32_t tag = TagOf(k);
      sqlite3_bind_int(insert, 1, num);
      sqlite3_bind_int(insert, 2, tag);
      Done(insert);
      sum += Mix(static_cast<std::uint64_t>(num) * 131 + static_cast<std::uint64_t>(tag));
    }
    Done(commit_);
    sqlite3_finalize(insert);
    sqlRange_ = Prepare("SELECT id, num, name, amount, note FROM bench WHERE num >= ? AND num <= ?");
    sqlJoin_ = Prepare("SELECT t.tag, count(*), sum(b.amount) FROM bench b, tags t WHERE b.num = t.num GROUP BY t.tag");
    sqlOrder_ = Prepare("SELECT id, amount FROM bench ORDER BY amount");
    sqlInsert_ = Prepare("INSERT INTO bench_copy SELECT * FROM bench");
    sqlCopy_ = Prepare("SELECT id, num, name, amount, note FROM bench_copy");
    return sum;
  }

  std::uint64_t SqlSelectRanges(const std::vector<std::pair<std::int32_t, std::int32_t>>& ranges) override {
    std::uint64_t sum = 0;
    for (const auto& [low, high] : ranges) {
      sqlite3_bind_int(sqlRange_, 1, low);
      sqlite3_bind_int(sqlRange_, 2, high);
      sum += SumRows(sqlRange_, -1);
    }
    return sum;
  }

  std::uint64_t SqlJoinGroup() override {
    std::uint64_t sum = 0;
    int rc;
    while ((rc = sqlite3_step(sqlJoin_)) == SQLITE_ROW) {
      sum += GroupHash(sqlite3_column_int64(sqlJoin_, 0), sqlite3_column_int64(sqlJoin_, 1),
                       sqlite3_column_int64(sqlJoin_, 2));
    }
    if (rc != SQLITE_DONE) Check(rc);
    sqlite3_reset(sqlJoin_);
    return sum;
  }

  std::uint64_t SqlOrderBy() override {
    TOrderHash hash;
    int rc;
    while ((rc = sqlite3_step(sqlOrder_)) == SQLITE_ROW) {
      hash.Add(sqlite3_column_int64(sqlOrder_, 0), sqlite3_column_int64(sqlOrder_, 1));
    }
    if (rc != SQLITE_DONE) Check(rc);
    sqlite3_reset(sqlOrder_);
    return hash.Sum();
  }

  std::uint64_t SqlInsertSelect() override {
    Done(sqlInsert_);
    return static_cast<std::uint64_t>(sqlite3_changes(db_));
  }

  std::uint64_t SqlCopyScan() override { return SumRows(sqlCopy_, -1); }

  void Close() override {
    for (sqlite3_stmt* s : {insert_, byId_, byNum_, byName_, range_, scan_, update_, delete_, count_, begin_, commit_,
                            sqlRange_, sqlJoin_, sqlOrder_, sqlInsert_, sqlCopy_}) {
      sqlite3_finalize(s);
    }
    insert_ = byId_ = byNum_ = byName_ = range_ = scan_ = update_ = delete_ = count_ = begin_ = commit_ = nullptr;
    sqlRange_ = sqlJoin_ = sqlOrder_ = sqlInsert_ = sqlCopy_ = nullptr;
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
  std::string journalMode_;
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
  sqlite3_stmt* count_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* sqlRange_ = nullptr;
  sqlite3_stmt* sqlJoin_ = nullptr;
  sqlite3_stmt* sqlOrder_ = nullptr;
  sqlite3_stmt* sqlInsert_ = nullptr;
  sqlite3_stmt* sqlCopy_ = nullptr;
};

// --- The run --------------------------------------------------------------------------

struct TPhase {
  std::string Name;
  double Target;  // against SQLite in WAL mode; 0 for none
  std::function<std::uint64_t(TBenchEngine&)> Run;
};

// The engines in the order of their columns.
enum TEngineKind { ekOurs = 0, ekWal = 1, ekOff = 2, ekCount = 3 };
const char* const kEngineNames[ekCount] = {"ours", "SQLite WAL", "SQLite OFF"};
// A phase's ratio against SQLite with journal_mode=OFF may reach this.
constexpr double kOffLimit = 1.3;
// The target of the SQL phases against SQLite.
constexpr double kSqlTarget = 1.2;

bool Runs(const TOptions& options, int kind) {
  if (options.Only.empty()) return true;
  if (options.Only == "ours") return kind == ekOurs;
  if (options.Only == "wal") return kind == ekWal;
  if (options.Only == "off") return kind == ekOff;
  return kind != ekOurs;  // "sqlite"
}

// What a child reports for one phase (and once when its table is ready).
struct TReply {
  std::int32_t Ok = 0;
  double Seconds = 0;
  std::uint64_t Sum = 0;
  // The child's peak resident memory so far, in KB (VmHWM).
  long PeakKb = 0;
  char Message[200] = {};
};

void WriteAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("pipe write");
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

bool ReadAll(int fd, void* data, std::size_t size) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The calling process's peak resident memory so far in KB, 0 when the
// system does not tell.
long PeakResidentKb() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  long kb = 0;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
  }
  std::fclose(status);
  return kb;
}

// One engine in a child process: it creates its table, then runs the
// phase whose number the parent sends, until the parent sends -1.
class TChild {
 public:
  TChild(const TOptions& options, int kind, const std::string& directory, const std::vector<TPhase>& phases) {
    int toChild[2];
    int toParent[2];
    if (pipe(toChild) != 0 || pipe(toParent) != 0) throw std::runtime_error("pipe");
    std::fflush(stdout);
    std::fflush(stderr);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      close(toChild[1]);
      close(toParent[0]);
      _exit(Serve(options, kind, directory, phases, toChild[0], toParent[1]));
    }
    close(toChild[0]);
    close(toParent[1]);
    command_ = toChild[1];
    reply_ = toParent[0];
    Expect(Receive(), "creating the table");
  }
  ~TChild() { Finish(); }

  TReply Run(int phase) {
    WriteAll(command_, &phase, sizeof phase);
    return Receive();
  }

  // Ends the child; its peak resident memory in KB.
  long Finish() {
    if (pid_ <= 0) return peakKb_;
    const int stop = -1;
    try {
      WriteAll(command_, &stop, sizeof stop);
    } catch (const std::exception&) {
    }
    close(command_);
    close(reply_);
    int status = 0;
    rusage usage{};
    while (wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    pid_ = 0;
    peakKb_ = usage.ru_maxrss;
    return peakKb_;
  }

 private:
  static int Serve(const TOptions& options, int kind, const std::string& directory,
                   const std::vector<TPhase>& phases, int commands, int replies) {
    TReply reply;
    try {
      std::unique_ptr<TBenchEngine> engine;
      if (kind == ekOurs) {
        engine = std::make_unique<TMolvexEngine>(options, directory);
      } else {
        engine = std::make_unique<TSqliteEngine>(options, directory + (kind == ekWal ? "wal.sqlite" : "off.sqlite"),
                                                 kind == ekWal ? "WAL" : "OFF");
      }
      engine->Create();
      reply.Ok = 1;
      WriteAll(replies, &reply, sizeof reply);
      int phase = 0;
      while (ReadAll(commands, &phase, sizeof phase) && phase >= 0 && phase < static_cast<int>(phases.size())) {
        const auto start = std::chrono::steady_clock::now();
        reply.Sum = phases[static_cast<std::size_t>(phase)].Run(*engine);
        reply.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        reply.PeakKb = PeakResidentKb();
        WriteAll(replies, &reply, sizeof reply);
      }
      engine->Close();
      return 0;
    } catch (const std::exception& e) {
      reply.Ok = 0;
      std::snprintf(reply.Message, sizeof reply.Message, "%s: %s", kEngineNames[kind], e.what());
      try {
        WriteAll(replies, &reply, sizeof reply);
      } catch (const std::exception&) {
      }
      return 1;
    }
  }

  TReply Receive() {
    TReply reply;
    if (!ReadAll(reply_, &reply, sizeof reply)) throw std::runtime_error("a benchmark process ended early");
    if (!reply.Ok) throw std::runtime_error(reply.Message);
    return reply;
  }
  static void Expect(const TReply& reply, const char* what) {
    if (!reply.Ok) throw std::runtime_error(what);
  }

  pid_t pid_ = 0;
  int command_ = -1;
  int reply_ = -1;
  long peakKb_ = 0;
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Half the distance between the slowest and the fastest run, in per cent
// of the median.
double SpreadPercent(const std::vector<double>& v) {
  const double m = Median(v);
  if (v.size() < 2 || m <= 0) return 0;
  const auto [low, high] = std::minmax_element(v.begin(), v.end());
  return (*high - *low) / 2 / m * 100;
}

// The medians of one size, per engine and phase: seconds per row for the
// growth table at the end.
struct TSizeResult {
  std::int64_t Rows = 0;
  std::vector<std::array<double, ekCount>> Medians;
};

// Runs every phase at one size; false when a checksum differed.
bool RunSize(const TOptions& options, std::int64_t rows, const std::string& directory,
             std::vector<TSizeResult>& sizes) {
  const TRowSource source(rows);
  const std::int64_t lookups = std::min<std::int64_t>(rows, 100000);
  const std::vector<std::int64_t> ids = RandomIds(rows, lookups, 1);
  std::vector<std::int32_t> nums;
  for (std::int64_t id : RandomIds(rows, lookups, 2)) nums.push_back(source.NumOf(id));
  std::vector<std::string> names;
  for (std::int64_t id : RandomIds(rows, lookups, 3)) names.push_back(TRowSource::NameOf(id));
  const std::int32_t width = static_cast<std::int32_t>(std::min<std::int64_t>(100, rows));
  const std::int64_t rangeCount = std::max<std::int64_t>(1, std::min<std::int64_t>(2000, rows / 50));
  std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
  for (std::int64_t id : RandomIds(rows, rangeCount, 4)) {
    const auto low = static_cast<std::int32_t>((id - 1) % (rows - width + 1));
    ranges.emplace_back(low, low + width - 1);
  }
  // Counted ranges are ten times as wide: a count need not visit its rows.
  const std::int32_t countWidth = static_cast<std::int32_t>(std::min<std::int64_t>(1000, rows));
  std::vector<std::pair<std::int32_t, std::int32_t>> counted;
  for (std::int64_t id : RandomIds(rows, rangeCount, 6)) {
    const auto low = static_cast<std::int32_t>((id - 1) % (rows - countWidth + 1));
    counted.emplace_back(low, low + countWidth - 1);
  }
  std::vector<std::int64_t> updated;
  std::vector<std::int64_t> deleted;
  for (std::int64_t id = 1; id <= rows; ++id) {
    if (Updated(id)) updated.push_back(id);
    if (Deleted(id)) deleted.push_back(id);
  }
  // Absent keys lie between present ones: the deleted rows', and as many
  // past the end (a miss at the right edge of the index).
  std::vector<std::int64_t> absent;
  for (std::int64_t i : RandomIds(static_cast<std::int64_t>(deleted.size()), lookups / 2, 5)) {
    absent.push_back(deleted[static_cast<std::size_t>(i - 1)]);
  }
  for (std::int64_t id : RandomIds(rows, lookups - lookups / 2, 7)) absent.push_back(rows + id);
  const auto delta = static_cast<std::int32_t>(rows);
  // The SQL SELECT: 50 ranges of Num, each a two-hundredth of the table.
  const std::int32_t sqlWidth = static_cast<std::int32_t>(std::max<std::int64_t>(10, rows / 200));
  std::vector<std::pair<std::int32_t, std::int32_t>> sqlRanges;
  for (std::int64_t id : RandomIds(rows, 50, 8)) {
    const auto low = static_cast<std::int32_t>((id - 1) % std::max<std::int64_t>(1, rows - sqlWidth + 1));
    sqlRanges.emplace_back(low, low + sqlWidth - 1);
  }

  std::vector<TPhase> phases = {
      {"insert", 0.8, [&](TBenchEngine& e) { return e.Insert(source); }},
      {"lookup primary key", 0.8, [&](TBenchEngine& e) { return e.LookupById(ids); }},
      {"lookup integer index", 0.8, [&](TBenchEngine& e) { return e.LookupByNum(nums); }},
      {"lookup string index", 0.8, [&](TBenchEngine& e) { return e.LookupByName(names); }},
      {"range scan", 0.8, [&](TBenchEngine& e) { return e.RangeScans(ranges); }},
      {"count of a range", 0.8, [&](TBenchEngine& e) { return e.CountRanges(counted); }},
      {"full scan", 0.8, [&](TBenchEngine& e) { return e.FullScan(); }},
      {"update 10 %", 1.0, [&](TBenchEngine& e) { return e.UpdateNums(updated, delta); }},
      {"delete 10 %", 1.0, [&](TBenchEngine& e) { return e.DeleteRows(deleted); }},
      {"lookup absent keys", 0.8, [&](TBenchEngine& e) { return e.LookupAbsent(absent); }},
      // Not timed against a target: the table the engines are left with.
      {"final scan (check)", 0.0, [&](TBenchEngine& e) { return e.FullScan(); }},
      // The SQL phases on that table.
      {"sql setup", 0.0, [&](TBenchEngine& e) { return e.SqlSetup(rows); }},
      {"sql select indexed", kSqlTarget, [&](TBenchEngine& e) { return e.SqlSelectRanges(sqlRanges); }},
      {"sql join group by", kSqlTarget, [&](TBenchEngine& e) { return e.SqlJoinGroup(); }},
      {"sql order by", kSqlTarget, [&](TBenchEngine& e) { return e.SqlOrderBy(); }},
      {"sql insert select", kSqlTarget, [&](TBenchEngine& e) { return e.SqlInsertSelect(); }},
      {"sql copy (check)", 0.0, [&](TBenchEngine& e) { return e.SqlCopyScan(); }},
  };
  if (options.NoSql) {
    phases.erase(std::find_if(phases.begin(), phases.end(), [](const TPhase& p) { return p.Name == "sql setup"; }),
                 phases.end());
  }
  const std::size_t phaseCount = phases.size();

  std::printf("\n%lld rows, lookups %lld, range scans %zu x %d rows, counts %zu x %d rows, batch %lld, cache %u MB, "
              "%s, %s, %s, %d repetition(s)\n",
              static_cast<long long>(rows), static_cast<long long>(lookups), ranges.size(), width, counted.size(),
              countWidth, static_cast<long long>(options.Batch), options.CacheMb, options.Sync ? "sync" : "no sync",
              options.Exclusive ? "exclusive" : "shared", options.LanguageId == 0 ? "byte order" : "collated",
              options.Repeat);
  std::fflush(stdout);

  // times[kind][phase] over the repetitions; ratios[against][phase] the
  // ratio ours / SQLite of each repetition.
  std::vector<std::vector<std::vector<double>>> times(ekCount, std::vector<std::vector<double>>(phaseCount));
  std::vector<std::vector<std::vector<double>>> ratios(2, std::vector<std::vector<double>>(phaseCount));
  std::vector<std::array<std::uint64_t, ekCount>> sums(phaseCount);
  std::vector<bool> differs(phaseCount, false);
  std::array<long, ekCount> peakKb{};
  // The peak when the cursor phases end (before the SQL phases, whose
  // canned results and sorts are not a cache).
  std::array<long, ekCount> cursorPeakKb{};
  std::size_t cursorPhases = phaseCount;
  for (std::size_t p = 0; p < phaseCount; ++p) {
    if (phases[p].Name == "sql setup") {
      cursorPhases = p;
      break;
    }
  }
  std::vector<int> kinds;
  for (int k = 0; k < ekCount; ++k) {
    if (Runs(options, k)) kinds.push_back(k);
  }

  for (int rep = 0; rep < options.Repeat; ++rep) {
    std::vector<std::unique_ptr<TChild>> children(ekCount);
    for (int k : kinds) children[static_cast<std::size_t>(k)] = std::make_unique<TChild>(options, k, directory, phases);
    // The order turns with each repetition.
    std::vector<int> order = kinds;
    std::rotate(order.begin(), order.begin() + rep % static_cast<int>(order.size()), order.end());
    for (std::size_t p = 0; p < phaseCount; ++p) {
      std::array<double, ekCount> seconds{};
      for (int k : order) {
        const TReply r = children[static_cast<std::size_t>(k)]->Run(static_cast<int>(p));
        seconds[static_cast<std::size_t>(k)] = r.Seconds;
        times[static_cast<std::size_t>(k)][p].push_back(r.Seconds);
        if (p < cursorPhases) {
          cursorPeakKb[static_cast<std::size_t>(k)] = std::max(cursorPeakKb[static_cast<std::size_t>(k)], r.PeakKb);
        }
        if (rep == 0 && k == kinds.front()) {
          sums[p][0] = r.Sum;
        } else if (r.Sum != sums[p][0]) {
          differs[p] = true;
        }
      }
      for (int against : {ekWal, ekOff}) {
        if (Runs(options, ekOurs) && Runs(options, against) && seconds[static_cast<std::size_t>(against)] > 0) {
          ratios[static_cast<std::size_t>(against - 1)][p].push_back(seconds[ekOurs] /
                                                                     seconds[static_cast<std::size_t>(against)]);
        }
      }
    }
    for (int k : kinds) {
      peakKb[static_cast<std::size_t>(k)] =
          std::max(peakKb[static_cast<std::size_t>(k)], children[static_cast<std::size_t>(k)]->Finish());
    }
  }

  std::printf("%-22s %9s %5s %9s %5s %6s %6s %9s %5s %6s  %s\n", "phase", "ours s", "+-%", "WAL s", "+-%",
              "ratio", "target", "OFF s", "+-%", "ratio", "result");
  bool agree = true;
  TSizeResult result;
  result.Rows = rows;
  for (std::size_t p = 0; p < phaseCount; ++p) {
    const TPhase& phase = phases[p];
    std::array<double, ekCount> median{};
    for (int k = 0; k < ekCount; ++k) median[static_cast<std::size_t>(k)] = Median(times[static_cast<std::size_t>(k)][p]);
    result.Medians.push_back(median);
    const double walRatio = Median(ratios[0][p]);
    const double offRatio = Median(ratios[1][p]);
    std::string verdict;
    if (differs[p]) {
      agree = false;
      verdict = "CHECKSUM DIFFERS";
    } else if (!Runs(options, ekOurs) || kinds.size() < 2) {
      verdict = "(no comparison)";
    } else if (phase.Target > 0) {
      if (Runs(options, ekWal)) verdict = walRatio <= phase.Target ? "met" : "missed";
      if (Runs(options, ekOff)) {
        verdict += verdict.empty() ? "" : ", ";
        verdict += offRatio <= kOffLimit ? "OFF met" : "OFF missed";
      }
    }
    char target[16] = "-";
    if (phase.Target > 0) std::snprintf(target, sizeof target, "%.2f", phase.Target);
    std::printf("%-22s %9.3f %5.0f %9.3f %5.0f %6.2f %6s %9.3f %5.0f %6.2f  %s\n", phase.Name.c_str(), median[ekOurs],
                SpreadPercent(times[ekOurs][p]), median[ekWal], SpreadPercent(times[ekWal][p]), walRatio, target,
                median[ekOff], SpreadPercent(times[ekOff][p]), offRatio, verdict.c_str());
  }
  std::printf("peak resident memory, cursor phases:");
  for (int k : kinds) {
    std::printf(" %s %.1f MB", kEngineNames[k], static_cast<double>(cursorPeakKb[static_cast<std::size_t>(k)]) / 1024);
  }
  std::printf("\npeak resident memory, whole run:");
  for (int k : kinds) {
    std::printf(" %s %.1f MB", kEngineNames[k], static_cast<double>(peakKb[static_cast<std::size_t>(k)]) / 1024);
  }
  std::printf("\n");
  std::fflush(stdout);
  sizes.push_back(std::move(result));
  return agree;
}

// From the first size to the last: how much each engine's cost per row
// grew, and ours against SQLite's (WAL).
void PrintGrowth(const TOptions& options, const std::vector<TSizeResult>& sizes) {
  if (sizes.size() < 2 || !Runs(options, ekOurs) || !Runs(options, ekWal)) return;
  const TSizeResult& a = sizes.front();
  const TSizeResult& b = sizes.back();
  static const char* const kNames[] = {"insert",      "lookup primary key", "lookup integer index",
                                       "lookup string index", "range scan", "count of a range", "full scan",
                                       "update 10 %", "delete 10 %", "lookup absent keys"};
  // Lookups, range scans and counts do the same number of operations at
  // every size above 100,000 rows; the other phases one per row (or per
  // tenth of the rows).
  const double rowFactor = static_cast<double>(b.Rows) / static_cast<double>(a.Rows);
  std::printf("\ncost per operation, %lld rows against %lld rows\n", static_cast<long long>(b.Rows),
              static_cast<long long>(a.Rows));
  std::printf("%-22s %8s %8s %8s\n", "phase", "ours", "WAL", "ours/WAL");
  for (std::size_t p = 0; p < std::size(kNames) && p < a.Medians.size(); ++p) {
    const bool perRow = p == 0 || p == 6 || p == 7 || p == 8;
    const double scale = perRow ? rowFactor : 1.0;
    const double ours = a.Medians[p][ekOurs] > 0 ? b.Medians[p][ekOurs] / a.Medians[p][ekOurs] / scale : 0;
    const double wal = a.Medians[p][ekWal] > 0 ? b.Medians[p][ekWal] / a.Medians[p][ekWal] / scale : 0;
    std::printf("%-22s %8.2f %8.2f %8.2f\n", kNames[p], ours, wal, wal > 0 ? ours / wal : 0);
  }
}

[[noreturn]] void Usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s [--rows N[,N...]] [--sync] [--exclusive] [--cache-mb MB] [--batch N] [--language ID] [--dir DIR]\n"
               "       [--repeat N] [--only ours|wal|off|sqlite] [--no-sql]\n"
               "  --rows      table sizes, one run each (default 100000,1000000)\n"
               "  --sync      fsync at every commit: our force-flush against synchronous=FULL\n"
               "  --exclusive our exclusive open against SQLite's locking_mode=EXCLUSIVE\n"
               "  --cache-mb  cache of each engine in MB (default 32)\n"
               "  --batch     rows per transaction of the writing phases (default 1000)\n"
               "  --language  language id of the table (default 1033, English (USA); 0 byte order)\n"
               "  --dir       where the files go (default: a new folder in the temporary directory)\n"
               "  --repeat    runs of every phase; the table shows medians and spreads (default 1)\n"
               "  --only      run one engine alone (for profiling; sqlite: both SQLite modes)\n"
               "  --no-sql    the cursor phases alone, without the SQL phases\n",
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
      } else if (a == "--no-sql") {
        o.NoSql = true;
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
        if (o.Only != "ours" && o.Only != "wal" && o.Only != "off" && o.Only != "sqlite") Usage(argv[0]);
      } else if (a == "--repeat") {
        o.Repeat = std::stoi(value());
        if (o.Repeat < 1 || o.Repeat > 100) Usage(argv[0]);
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
  // A child that dies must not take the parent with it through a pipe.
  signal(SIGPIPE, SIG_IGN);
  bool agree = true;
  try {
    std::vector<TSizeResult> sizes;
    for (std::int64_t rows : options.Rows) agree = RunSize(options, rows, directory.string() + "/", sizes) && agree;
    PrintGrowth(options, sizes);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    agree = false;
  }
  if (removeDirectory) std::filesystem::remove_all(directory);
  if (!agree) std::fprintf(stderr, "the engines disagree: a checksum differs\n");
  return agree ? 0 : 1;
}
