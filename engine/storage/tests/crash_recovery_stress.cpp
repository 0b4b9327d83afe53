// Processes killed (SIGKILL) in the middle of their writes, and the verify
// and repair that follow.
//
// The engine keeps no journal. A write outside a transaction, and a commit,
// put their buffers out in an order that leaves every kill detectable: BLOB
// blocks of new values, records, the blocks the records gave up, index
// pages, and the headers last. A process that dies between two of those
// writes leaves keys without records, records without keys or headers
// behind their files; verify finds that and repair mends it.
//
// What a kill may lose: the unit under way, that is the one change outside
// a transaction, or the whole commit, whose records may land in part and
// whose records may lose the BLOB values it was writing. What it may not
// lose: anything committed before that unit (each test's log says what
// was), nor a value that the unit only replaced (its blocks are given up
// after the record that stops naming them is written).

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/tests/stress_client_helpers.h"
#include "engine/support/engine_error.h"
#include "engine/support/shared_file.h"
#include "testing/forked_child.h"
#include "testing/temp_dir.h"

namespace lumora::testing {
namespace crash_recovery_stress {

using namespace molvex;

using TRows = std::map<std::int32_t, TStressRow>;

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// What the change under way at the kill did to a record: it may have
// reached the files or not.
struct TChangeUnderWay {
  std::set<std::int32_t> Appended;
  // The new values, when known.
  std::map<std::int32_t, std::optional<TStressRow>> Modified;
  std::set<std::int32_t> Deleted;
};

// Repairs the table after the kill and checks what it holds against the
// committed rows.
void ExpectRepairedTable(const std::string& folder, const TRows& committed, const TChangeUnderWay& change) {
  std::vector<std::string> log;
  RunTableRepair(folder, false, log);
  std::vector<std::string> verifyLog;
  ASSERT_TRUE(RunTableRepair(folder, true, verifyLog)) << "repair:\n" << Lines(log) << "verify:\n" << Lines(verifyLog);

  TRows stored;
  {
    TStressClient client(folder);
    stored = client.ReadAll();
  }
  // The records the change touched are as before it, as after it, or gone
  // where it appended or deleted them; their BLOB values are not compared.
  TRows expected = committed;
  for (std::int32_t id : change.Appended) {
    const auto it = stored.find(id);
    if (it != stored.end()) stored.erase(it);
  }
  for (const auto& [id, row] : change.Modified) {
    const auto it = stored.find(id);
    ASSERT_NE(it, stored.end()) << "modified record " << id << " is gone";
    const TStressRow& old = committed.at(id);
    const bool asBefore = it->second.Title == old.Title && it->second.Year == old.Year;
    const bool asAfter = !row || (it->second.Title == row->Title && it->second.Year == row->Year);
    EXPECT_TRUE(asBefore || asAfter) << "record " << id << " has '" << it->second.Title << "' "
                                     << it->second.Year;
    stored.erase(it);
    expected.erase(id);
  }
  for (std::int32_t id : change.Deleted) {
    const auto it = stored.find(id);
    if (it != stored.end()) {
      EXPECT_EQ(it->second.Title, committed.at(id).Title) << id;
      stored.erase(it);
    }
    expected.erase(id);
  }
  EXPECT_EQ(DescribeDifferences(expected, stored), "");

  // The repaired table takes new writes and still verifies.
  {
    TStressClient client(folder);
    TStressRandom random(7);
    client.Append(RandomRow(random, 999999));
    if (!expected.empty()) client.Modify(RandomRow(random, expected.begin()->first));
  }
  verifyLog.clear();
  EXPECT_TRUE(RunTableRepair(folder, true, verifyLog)) << Lines(verifyLog);
}

// Stops the process at the n-th write that reaches a file after it was
// armed: it reports and waits there for the signal that ends it.
class TWriteStop : public TFileIoObserver {
 public:
  TWriteStop(std::int32_t stopAt, const TForkedChild::TReport& report) : stopAt_(stopAt), report_(report) {
    SetFileIoObserver(this);
  }
  ~TWriteStop() override { SetFileIoObserver(nullptr); }
  void Arm() { armed_ = true; }
  std::int32_t Disarm() {
    armed_ = false;
    return writes_;
  }
  void FileRead(const std::string&, std::int32_t) override {}
  void FileWritten(const std::string&, std::int32_t) override {
    if (!armed_ || ++writes_ != stopAt_) return;
    report_(-writes_);
    for (;;) ::pause();
  }

 private:
  const std::int32_t stopAt_;
  const TForkedChild::TReport& report_;
  bool armed_ = false;
  std::int32_t writes_ = 0;
};

// --- Killed during a loop of writes -----------------------------------------------------

// The kinds of change the writing child reports, with the id, as
// id * 4 + kind before it makes the change; every change it reported
// before the last one is done and logged. It stops at its stopAt-th write
// to a table file.
enum TChangeKind : std::int32_t { ckAppend = 0, ckModify = 1, ckDelete = 2 };
std::int32_t WriteUntilKilled(const std::string& folder, const std::string& logPath, std::uint64_t seed,
                              std::int32_t stopAt, const TForkedChild::TReport& report) {
  TStressRandom random(seed);
  TStressClient client(folder);
  TCommitLog log(logPath);
  TWriteStop stop(stopAt, report);
  stop.Arm();
  std::vector<std::int32_t> live;
  for (std::int32_t next = 1;;) {
    const std::uint32_t kind = random.Below(100);
    if (kind < 70 || live.size() < 3) {
      const TStressRow row = RandomRow(random, next++);
      report(row.Id * 4 + ckAppend);
      client.Append(row);
      log.Write({WrittenLine(row)});
      live.push_back(row.Id);
    } else if (kind < 85) {
      const TStressRow row = RandomRow(random, live[random.Below(static_cast<std::uint32_t>(live.size()))]);
      report(row.Id * 4 + ckModify);
      client.Modify(row);
      log.Write({WrittenLine(row)});
    } else {
      const std::size_t at = random.Below(static_cast<std::uint32_t>(live.size()));
      const std::int32_t id = live[at];
      report(id * 4 + ckDelete);
      client.Remove(id);
      log.Write({DeletedLine(id)});
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }
}

TEST(CrashRecovery, AProcessKilledInItsWriteLoopLeavesATableThatRepairGivesBackWhole) {
  // Kills at writes that fall into different changes and files, each on a
  // table of its own.
  for (const std::int32_t killAt : {40, 151, 262, 333, 517}) {
    SCOPED_TRACE("killed at write " + std::to_string(killAt));
    TempDir dir;
    const std::string folder = dir.path().string() + "/";
    const std::string logPath = folder + "writer.log";
    CreateStressTable(folder);

    TForkedChild child(
        [&](const TForkedChild::TReport& report) {
          return WriteUntilKilled(folder, logPath, 1000u + killAt, killAt, report);
        },
        120);
    std::int32_t underWay = 0;
    std::int32_t value = 0;
    while (child.Next(value) && value >= 0) underWay = value;
    ASSERT_EQ(value, -killAt) << child.Wait().Describe();
    child.Kill();
    ASSERT_FALSE(child.Wait().Exited);

    const TRows committed = ReplayCommitLogs({logPath});
    TChangeUnderWay change;
    const std::int32_t id = underWay / 4;
    switch (underWay % 4) {
      case ckAppend: change.Appended.insert(id); break;
      case ckModify: change.Modified[id] = std::nullopt; break;
      default: change.Deleted.insert(id); break;
    }
    ExpectRepairedTable(folder, committed, change);
  }
}

// --- Killed inside a commit -------------------------------------------------------------

// The records committed before the transaction and the transaction's
// changes, the same for every run of one seed.
struct TCommitPlan {
  std::vector<TStressRow> Before;
  std::vector<TStressRow> Appends;
  std::vector<TStressRow> Modifies;
  std::vector<std::int32_t> Deletes;
};

TCommitPlan MakeCommitPlan(std::uint64_t seed) {
  TStressRandom random(seed);
  TCommitPlan plan;
  for (std::int32_t id = 1; id <= 14; ++id) plan.Before.push_back(RandomRow(random, id));
  for (std::int32_t id = 15; id <= 18; ++id) plan.Appends.push_back(RandomRow(random, id));
  for (std::int32_t id : {2, 5, 9}) plan.Modifies.push_back(RandomRow(random, id));
  plan.Deletes = {3, 11};
  return plan;
}

// The child: the records before, logged; then the transaction, its commit
// stopped at write stopAt (never with 0). Its result: the commit's writes.
std::int32_t CommitUntilStopped(const std::string& folder, const std::string& logPath, const TCommitPlan& plan,
                                std::int32_t stopAt, const TForkedChild::TReport& report) {
  TStressClient client(folder);
  TCommitLog log(logPath);
  for (const TStressRow& row : plan.Before) {
    client.Append(row);
    log.Write({WrittenLine(row)});
  }
  client.Database->StartTransaction(false);
  for (const TStressRow& row : plan.Appends) client.Append(row);
  for (const TStressRow& row : plan.Modifies) client.Modify(row);
  for (std::int32_t id : plan.Deletes) client.Remove(id);
  TWriteStop stop(stopAt, report);
  stop.Arm();
  client.Database->Commit(true, false, false);
  return stop.Disarm();
}

TEST(CrashRecovery, AProcessKilledAtAnyWriteOfItsCommitLeavesATableThatRepairGivesBack) {
  const TCommitPlan plan = MakeCommitPlan(4242);
  TChangeUnderWay change;
  for (const TStressRow& row : plan.Appends) change.Appended.insert(row.Id);
  for (const TStressRow& row : plan.Modifies) change.Modified[row.Id] = row;
  change.Deleted.insert(plan.Deletes.begin(), plan.Deletes.end());

  // A commit that runs through: how many writes it makes, and the table it
  // leaves.
  std::int32_t writes = 0;
  {
    TempDir dir;
    const std::string folder = dir.path().string() + "/";
    CreateStressTable(folder);
    TForkedChild child(
        [&](const TForkedChild::TReport& report) {
          return CommitUntilStopped(folder, folder + "commit.log", plan, 0, report);
        },
        120);
    const TForkedChild::TEnd end = child.Wait();
    ASSERT_TRUE(end.Exited && end.HasResult) << end.Describe();
    writes = end.Result;
    ASSERT_GT(writes, 3);
    TRows after;
    for (const TStressRow& row : plan.Before) after[row.Id] = row;
    for (const TStressRow& row : plan.Appends) after[row.Id] = row;
    for (const TStressRow& row : plan.Modifies) after[row.Id] = row;
    for (std::int32_t id : plan.Deletes) after.erase(id);
    TStressClient client(folder);
    EXPECT_EQ(DescribeDifferences(after, client.ReadAll()), "");
  }

  // Killed after each of its writes in turn: every one when they are few,
  // else a spread from the first to the last.
  std::vector<std::int32_t> stops;
  const std::int32_t step = std::max(1, writes / 16);
  for (std::int32_t stopAt = 1; stopAt < writes; stopAt += step) stops.push_back(stopAt);
  stops.push_back(writes);
  for (const std::int32_t stopAt : stops) {
    SCOPED_TRACE("killed after write " + std::to_string(stopAt) + " of " + std::to_string(writes));
    TempDir dir;
    const std::string folder = dir.path().string() + "/";
    const std::string logPath = folder + "commit.log";
    CreateStressTable(folder);
    TForkedChild child(
        [&](const TForkedChild::TReport& report) {
          return CommitUntilStopped(folder, logPath, plan, stopAt, report);
        },
        120);
    std::int32_t stoppedAt = 0;
    ASSERT_TRUE(child.Next(stoppedAt)) << child.Wait().Describe();
    ASSERT_EQ(stoppedAt, -stopAt);
    child.Kill();
    ASSERT_FALSE(child.Wait().Exited);
    ExpectRepairedTable(folder, ReplayCommitLogs({logPath}), change);
  }
}

// --- Killed after each write of one change ---------------------------------------------

// LUMORA_CRASH_ROUNDS set: the kills of one change fall after every write
// instead of the first few and a spread over the rest.
bool Thorough() { return std::getenv("LUMORA_CRASH_ROUNDS") != nullptr; }

// Copies the table's files of one folder into another.
void CopyTable(const std::string& from, const std::string& to) {
  for (const char* ext : {".DAT", ".IDX", ".BLB"}) {
    std::filesystem::copy_file(from + kStressTable + ext, to + kStressTable + ext);
  }
}

// What the table holds after a kill: verify either finds it sound, or
// repair mends it and verify then does. Either way the rows equal the
// committed ones (the change under way at most may be either way), the
// record count equals the rows, and every index walks to exactly them.
void ExpectVerifiedOrRepaired(const std::string& folder, const TRows& committed, const TChangeUnderWay& change) {
  std::vector<std::string> log;
  if (!RunTableRepair(folder, true, log)) {
    std::vector<std::string> repairLog;
    RunTableRepair(folder, false, repairLog);
    std::vector<std::string> again;
    ASSERT_TRUE(RunTableRepair(folder, true, again)) << "repair:\n" << Lines(repairLog) << "verify:\n" << Lines(again);
  }
  TStressClient client(folder);
  TRows stored = client.ReadAll();
  EXPECT_EQ(client.Cursor->GetRecordCount(), static_cast<std::int32_t>(stored.size()));
  std::vector<std::uint8_t> record(client.Cursor->RecordSize, 0);
  for (const char* index : {"", "ByTitle", "ByYear"}) {
    client.Cursor->SetIndexName(index);
    client.Cursor->SetToBegin();
    std::set<std::int32_t> ids;
    while (client.Cursor->GetNextRecord(record.data()) == 0) ids.insert(TDataCursor::GetRecordId(record.data()));
    std::set<std::int32_t> want;
    for (const auto& [id, row] : stored) want.insert(id);
    EXPECT_EQ(ids, want) << "index '" << index << "'";
  }
  for (std::int32_t id : change.Appended) stored.erase(id);
  TRows expected = committed;
  for (const auto& [id, row] : change.Modified) {
    const auto it = stored.find(id);
    ASSERT_NE(it, stored.end()) << "modified record " << id << " is gone";
    EXPECT_TRUE(it->second == committed.at(id) || (row && it->second == *row))
        << "record " << id << " is neither as committed nor as changed: '" << it->second.Title << "' "
        << it->second.Year << ", notes of " << it->second.Notes.size() << " bytes (committed '"
        << committed.at(id).Title << "', " << committed.at(id).Notes.size() << " bytes)";
    stored.erase(it);
    expected.erase(id);
  }
  for (std::int32_t id : change.Deleted) {
    stored.erase(id);
    expected.erase(id);
  }
  EXPECT_EQ(DescribeDifferences(expected, stored), "");
}

// The kills of one change: after each of its first writes, then a spread
// over the rest. runOnce(stopAt) runs the child on a fresh copy of the
// table and checks it; stopAt 0 runs the change through and gives the
// number of writes it made.
void KillAfterEachWrite(std::int32_t firstEach, std::int32_t spread,
                        const std::function<std::int32_t(std::int32_t)>& runOnce) {
  const std::int32_t writes = runOnce(0);
  ASSERT_GT(writes, 0);
  const std::int32_t step = std::max<std::int32_t>(1, (writes - firstEach) / std::max(spread, 1));
  for (std::int32_t stopAt = 1; stopAt <= writes;) {
    SCOPED_TRACE("killed after write " + std::to_string(stopAt) + " of " + std::to_string(writes));
    runOnce(stopAt);
    if (::testing::Test::HasFatalFailure()) return;
    stopAt += stopAt < firstEach ? 1 : step;
  }
}

// A forked child that makes one change on a copy of the table, stopped at
// write stopAt (0: never); the parent kills it there and checks the table.
// Returns the number of writes the change made when it ran through.
std::int32_t RunChange(const std::string& source, std::int32_t stopAt,
                       const std::function<void(TStressClient&, TCommitLog&)>& change, const TRows& committed,
                       const TChangeUnderWay& underWay) {
  TempDir dir;
  const std::string folder = dir.path().string() + "/";
  CopyTable(source, folder);
  const std::string logPath = folder + "change.log";
  TForkedChild child(
      [&](const TForkedChild::TReport& report) {
        TStressClient client(folder);
        TCommitLog log(logPath);
        TWriteStop stop(stopAt, report);
        stop.Arm();
        change(client, log);
        return stop.Disarm();
      },
      120);
  if (stopAt == 0) {
    const TForkedChild::TEnd end = child.Wait();
    EXPECT_TRUE(end.Exited && end.HasResult) << end.Describe();
    return end.HasResult ? end.Result : 0;
  }
  std::int32_t value = 0;
  if (!child.Next(value)) {
    // The change made fewer writes than that.
    const TForkedChild::TEnd end = child.Wait();
    EXPECT_TRUE(end.Exited) << end.Describe();
    return 0;
  }
  EXPECT_EQ(value, -stopAt);
  child.Kill();
  EXPECT_FALSE(child.Wait().Exited);
  TRows now = committed;
  for (const auto& [id, row] : ReplayCommitLogs({logPath})) now[id] = row;
  ExpectVerifiedOrRepaired(folder, now, underWay);
  return 0;
}

// 200 records, 10 of them deleted, then 20 appends: the first ten reuse the
// deleted slots, the others go to the file's end, and the index cache (two
// pages per index) is full all the time. An append killed after its first
// index write once left keys pointing at the deleted record in the reused
// slot, which verify called sound. Whatever write the kill follows, the
// deleted records stay deleted, the count equals the rows, every index
// holds exactly the active records, and every committed append is there.
TEST(CrashRecovery, AppendsKilledAfterEachWriteLeaveDeletedRecordsDeleted) {
  TempDir base;
  const std::string source = base.path().string() + "/";
  CreateStressTable(source);
  TRows committed;
  {
    TStressClient client(source);
    TStressRandom random(77);
    for (std::int32_t id = 1; id <= 200; ++id) {
      TStressRow row = RandomRow(random, id);
      row.Notes.clear();
      row.Photo.clear();
      client.Append(row);
      committed[id] = row;
    }
    for (std::int32_t id = 15; id <= 195; id += 20) {
      client.Remove(id);
      committed.erase(id);
    }
  }
  std::vector<TStressRow> appends;
  TStressRandom random(78);
  for (std::int32_t id = 201; id <= 220; ++id) appends.push_back(RandomRow(random, id));

  // Each append in turn is the change under way; those before it are done.
  // The first append into a reused slot and the first at the file's end.
  for (std::size_t k : {std::size_t{0}, std::size_t{10}}) {
    SCOPED_TRACE("append " + std::to_string(k + 1) + " of 20");
    TRows before = committed;
    for (std::size_t i = 0; i < k; ++i) before[appends[i].Id] = appends[i];
    TChangeUnderWay underWay;
    underWay.Appended.insert(appends[k].Id);
    // The earlier appends run before the stop is armed: they are
    // committed, and the kill falls into append k.
    KillAfterEachWrite(Thorough() ? 1000 : 4, 3, [&](std::int32_t stopAt) {
      TempDir dir;
      const std::string folder = dir.path().string() + "/";
      CopyTable(source, folder);
      {
        TStressClient client(folder);
        for (std::size_t i = 0; i < k; ++i) client.Append(appends[i]);
      }
      return RunChange(folder, stopAt, [&](TStressClient& client, TCommitLog&) { client.Append(appends[k]); },
                       before, underWay);
    });
    if (HasFatalFailure()) return;
  }
}

// A record with a memo of 100 KB, modified to a longer, a shorter and an
// equally long memo, killed after each write of the modify: the record has
// its committed values with the committed memo whole, or its new values
// with the new memo whole. The modify puts the new value into blocks of its
// own and gives the old ones up only after the record is written.
TEST(CrashRecovery, AMemoModifyKilledAfterEachWriteLeavesOneWholeMemo) {
  TempDir base;
  const std::string source = base.path().string() + "/";
  CreateStressTable(source);
  TStressRandom random(91);
  TRows committed;
  {
    TStressClient client(source);
    for (std::int32_t id = 1; id <= 3; ++id) {
      TStressRow row = RandomRow(random, id);
      if (id == 2) row.Notes = random.Words(30000, 100000);
      client.Append(row);
      committed[id] = row;
    }
  }
  struct TMemoChange {
    const char* Name;
    std::size_t Bytes;
  };
  for (const TMemoChange& c : {TMemoChange{"grow", 150000}, TMemoChange{"shrink", 30000}, TMemoChange{"replace", 100000}}) {
    SCOPED_TRACE(c.Name);
    TStressRow changed = committed.at(2);
    changed.Title = std::string(c.Name) + " memo";
    changed.Year = 2001;
    changed.Notes = random.Words(static_cast<std::uint32_t>(c.Bytes / 3), c.Bytes);
    TChangeUnderWay underWay;
    underWay.Modified[2] = changed;
    KillAfterEachWrite(Thorough() ? 1000 : 3, 3, [&](std::int32_t stopAt) {
      return RunChange(source, stopAt, [&](TStressClient& client, TCommitLog&) { client.Modify(changed); },
                       committed, underWay);
    });
    if (HasFatalFailure()) return;
  }
}

// --- Killed at random ---------------------------------------------------------------------

// A child doing random appends, modifies and deletes, now and then several
// in one transaction, killed at a random write. It reports 1 when a unit
// (one change, or one transaction) starts and id * 4 + kind for each
// change of the unit; its log holds every unit it committed. After the
// kill the table verifies or is repaired, and holds every committed change;
// only the unit under way may be either way, and lose the BLOB values it
// was writing.
constexpr std::int32_t kUnitStarts = 1;

std::int32_t WriteUnitsUntilKilled(const std::string& folder, const std::string& logPath, std::uint64_t seed,
                                   std::int32_t stopAt, const TForkedChild::TReport& report) {
  TStressRandom random(seed);
  TStressClient client(folder);
  TCommitLog log(logPath);
  TWriteStop stop(stopAt, report);
  stop.Arm();
  std::vector<std::int32_t> live;
  for (std::int32_t next = 1;;) {
    const bool transaction = random.Chance(30);
    const std::uint32_t changes = transaction ? 1 + random.Below(4) : 1;
    report(kUnitStarts);
    if (transaction) client.Database->StartTransaction(false);
    std::vector<std::string> lines;
    // A unit changes each record once, so that its records are either as
    // before it or as after it.
    std::set<std::int32_t> touched;
    for (std::uint32_t i = 0; i < changes; ++i) {
      const std::uint32_t kind = random.Below(100);
      const std::size_t at = live.empty() ? 0 : random.Below(static_cast<std::uint32_t>(live.size()));
      if (kind < 60 || live.size() < 3 || touched.count(live[at]) != 0) {
        const TStressRow row = RandomRow(random, next++);
        report(row.Id * 4 + ckAppend);
        client.Append(row);
        lines.push_back(WrittenLine(row));
        live.push_back(row.Id);
        touched.insert(row.Id);
      } else if (kind < 85) {
        const TStressRow row = RandomRow(random, live[at]);
        touched.insert(row.Id);
        report(row.Id * 4 + ckModify);
        client.Modify(row);
        lines.push_back(WrittenLine(row));
      } else {
        const std::int32_t id = live[at];
        touched.insert(id);
        report(id * 4 + ckDelete);
        client.Remove(id);
        lines.push_back(DeletedLine(id));
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
      }
    }
    if (transaction) client.Database->Commit(true, false, false);
    log.Write(lines);
  }
}

// Rounds: LUMORA_CRASH_ROUNDS (default 6), each on a table of its own with
// a seed and kill point of its own.
TEST(CrashRecovery, RandomKillsWithTransactionsNeverLoseACommittedChange) {
  int rounds = 6;
  if (const char* text = std::getenv("LUMORA_CRASH_ROUNDS")) rounds = std::max(1, std::atoi(text));
  for (int round = 0; round < rounds; ++round) {
    const std::uint64_t seed = 5000u + static_cast<std::uint64_t>(round);
    TStressRandom pick(seed);
    const std::int32_t killAt = 20 + static_cast<std::int32_t>(pick.Below(600));
    SCOPED_TRACE("round " + std::to_string(round) + ", killed at write " + std::to_string(killAt));
    TempDir dir;
    const std::string folder = dir.path().string() + "/";
    const std::string logPath = folder + "writer.log";
    CreateStressTable(folder);
    TForkedChild child(
        [&](const TForkedChild::TReport& report) { return WriteUnitsUntilKilled(folder, logPath, seed, killAt, report); },
        120);
    std::vector<std::int32_t> unit;
    std::int32_t value = 0;
    while (child.Next(value) && value >= 0) {
      if (value == kUnitStarts) {
        unit.clear();
      } else {
        unit.push_back(value);
      }
    }
    ASSERT_EQ(value, -killAt) << child.Wait().Describe();
    child.Kill();
    ASSERT_FALSE(child.Wait().Exited);

    TChangeUnderWay change;
    for (std::int32_t v : unit) {
      const std::int32_t id = v / 4;
      switch (v % 4) {
        case ckAppend: change.Appended.insert(id); break;
        case ckModify: change.Modified[id] = std::nullopt; break;
        default: change.Deleted.insert(id); break;
      }
    }
    ExpectRepairedTable(folder, ReplayCommitLogs({logPath}), change);
  }
}

}  // namespace crash_recovery_stress
}  // namespace lumora::testing
