// Processes killed (SIGKILL) in the middle of their writes, and the repair
// that follows.
//
// The engine keeps no journal: a write outside a transaction, and a commit,
// write the data file, then the index file, then the BLOB file, each page
// and header in place. A process that dies between two of those writes
// leaves indexes that do not match the records, or records whose BLOB
// chains were not written yet; a verify then fails, and a repair is the
// way back. What the repair must give: a table that verifies, that holds
// every record as the process last committed it (its log says which), and
// that takes new writes. Only the records of the change that was under way
// may be either way, or lose the BLOB values that change was writing.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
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
namespace {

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

}  // namespace
}  // namespace lumora::testing
