// Several processes on one table at once: random appends, modifies,
// deletes and reads, some of them inside transactions that commit or roll
// back, on a table with secondary indexes, BLOB fields and a text index.
// Each process logs what it committed; afterwards the table must verify
// and hold exactly the last committed state of every record.
//
// The bounded run does a fixed number of operations per process, so its
// amount of work is the same on every machine. LUMORA_STRESS_SECONDS=N
// runs each process for N seconds instead; LUMORA_STRESS_SEED picks other
// random sequences. A failure prints the seed of every process.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/tests/stress_client_helpers.h"
#include "engine/support/engine_error.h"
#include "testing/forked_child.h"
#include "testing/temp_dir.h"

namespace lumora::testing {
namespace multi_process_stress {

using namespace molvex;

struct TStressPlan {
  int Processes = 4;
  // Operations per process (a transaction's count as one each).
  int Operations = 300;
  // When above 0: run for this long instead.
  double Seconds = 0;
  std::uint64_t Seed = 20240611;
};

TStressPlan PlanFromEnvironment() {
  TStressPlan plan;
  if (const char* seconds = std::getenv("LUMORA_STRESS_SECONDS")) plan.Seconds = std::atof(seconds);
  if (const char* seed = std::getenv("LUMORA_STRESS_SEED")) plan.Seed = std::strtoull(seed, nullptr, 0);
  return plan;
}

std::uint64_t ProcessSeed(const TStressPlan& plan, int process) { return plan.Seed * 1000003u + process; }

// Another process holds what the operation needs: it is tried again.
bool IsBusy(std::uint16_t code) {
  return code == MOLVEX_LOCKTIMEOUT || code == MOLVEX_RECLOCKFAILED || code == MOLVEX_LOCKED;
}

// Attempts of one operation before the process gives up (a lock nobody
// releases).
constexpr int kMaxAttempts = 20000;

// Records that a stress process found wrong: the message goes to stderr,
// the result to the parent.
constexpr std::int32_t kMismatch = -1;

class TStressProcess {
 public:
  TStressProcess(const std::string& folder, const std::string& logPath, int process, std::uint64_t seed)
      : process_(process), seed_(seed), random_(seed), client_(folder), log_(logPath),
        next_(process * kIdsPerProcess + 1) {
    // The processes differ in how they lock and look for changes: odd ones
    // edit optimistically, process 2 detects changes strictly.
    if (process % 2 == 1) client_.Session.SetLockProtocol(lpOptimistic);
    if (process == 2) client_.Session.SetStrictChangeDetection(true);
  }

  std::int32_t Run(const TStressPlan& plan) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(plan.Seconds > 0 ? plan.Seconds : 0);
    while (plan.Seconds > 0 ? std::chrono::steady_clock::now() < deadline : done_ < plan.Operations) {
      try {
        if (random_.Chance(15)) {
          Transaction();
        } else {
          std::vector<std::string> lines;
          if (!Operation(lines)) return kMismatch;
          if (!lines.empty()) log_.Write(lines);
          committed_ = view_;
        }
      } catch (const EMolvexEngineError& e) {
        return Fail("engine error " + std::to_string(e.ErrorCode()) + ": " + e.what(), e.ErrorCode());
      } catch (const std::exception& e) {
        return Fail(e.what(), kMismatch);
      }
    }
    std::fprintf(stderr, "stress process %d: %d operations, %d transactions committed, %d rolled back, %d retries\n",
                 process_, done_, commits_, rollbacks_, retries_);
    return 0;
  }

 private:
  std::int32_t Fail(const std::string& what, std::int32_t code) {
    std::fprintf(stderr, "stress process %d (seed %llu), operation %d (%s): %s\n", process_,
                 static_cast<unsigned long long>(seed_), done_, current_.c_str(), what.c_str());
    return code;
  }

  template <typename Op>
  void Retrying(Op op) {
    for (int attempt = 1;; ++attempt) {
      try {
        op();
        return;
      } catch (const EMolvexEngineError& e) {
        client_.Recover();
        if (!IsBusy(e.ErrorCode()) || attempt >= kMaxAttempts) throw;
        ++retries_;
      }
    }
  }

  // A live record of this process in the current view; 0 when none.
  std::int32_t PickOwn() {
    if (view_.empty()) return 0;
    auto it = view_.begin();
    std::advance(it, random_.Below(static_cast<std::uint32_t>(view_.size())));
    return it->first;
  }

  // One operation, its log lines added to lines. False after a mismatch.
  bool Operation(std::vector<std::string>& lines) {
    ++done_;
    const std::uint32_t kind = random_.Below(100);
    const std::int32_t own = PickOwn();
    if (kind < 30 || own == 0) {
      const TStressRow row = RandomRow(random_, next_++);
      current_ = "append " + std::to_string(row.Id);
      Retrying([&] { client_.Append(row); });
      view_[row.Id] = row;
      lines.push_back(WrittenLine(row));
    } else if (kind < 52) {
      TStressRow row = RandomRow(random_, own);
      if (random_.Chance(50)) row.Notes = view_[own].Notes;
      if (random_.Chance(50)) row.Photo = view_[own].Photo;
      current_ = "modify " + std::to_string(own);
      Retrying([&] { client_.Modify(row); });
      view_[own] = row;
      lines.push_back(WrittenLine(row));
    } else if (kind < 65) {
      current_ = "delete " + std::to_string(own);
      Retrying([&] { client_.Remove(own); });
      view_.erase(own);
      lines.push_back(DeletedLine(own));
    } else if (kind < 85) {
      // Any id this process ever used: live, deleted or never committed.
      const std::int32_t first = process_ * kIdsPerProcess + 1;
      const std::int32_t id = random_.Chance(70) ? own : first + static_cast<std::int32_t>(random_.Below(next_ - first));
      current_ = "read " + std::to_string(id);
      std::optional<TStressRow> stored;
      Retrying([&] { stored = client_.Read(id); });
      const auto expected = view_.find(id);
      if (expected == view_.end() && stored) return Mismatch(id, "a record that should not exist");
      if (expected != view_.end() && !stored) return Mismatch(id, "no record");
      if (stored && !(*stored == expected->second)) return Mismatch(id, "other values");
    } else if (kind < 92) {
      const std::int32_t id = OtherId();
      current_ = "read other " + std::to_string(id);
      std::optional<TStressRow> stored;
      Retrying([&] { stored = client_.ReadFixed(id); });
      if (stored && stored->Id != id) return Mismatch(id, "the record of id " + std::to_string(stored->Id));
    } else if (kind < 97) {
      // Another process's record under its lock, which that process may
      // hold: taking turns is fine.
      const std::int32_t id = OtherId();
      current_ = "locked read " + std::to_string(id);
      TStressRow row;
      try {
        if (client_.ReadLocked(id, row) && row.Id != id) {
          return Mismatch(id, "the record of id " + std::to_string(row.Id));
        }
      } catch (const EMolvexEngineError& e) {
        client_.Recover();
        if (!IsBusy(e.ErrorCode()) && e.ErrorCode() != MOLVEX_KEYORRECDELETED) throw;
      }
    } else {
      current_ = "scan";
      const char* index = random_.Chance(50) ? "ByTitle" : "ByYear";
      Retrying([&] { client_.Scan(index, 30); });
    }
    return true;
  }

  std::int32_t OtherId() {
    const int other = static_cast<int>(random_.Below(4));
    return other * kIdsPerProcess + 1 + static_cast<std::int32_t>(random_.Below(next_ - process_ * kIdsPerProcess + 20));
  }

  bool Mismatch(std::int32_t id, const std::string& what) {
    Fail("record " + std::to_string(id) + " read back as " + what, kMismatch);
    return false;
  }

  // A few operations inside a transaction, then a commit or a rollback.
  void Transaction() {
    current_ = "start transaction";
    Retrying([&] { client_.Database->StartTransaction(false); });
    std::vector<std::string> lines;
    const std::uint32_t count = 2 + random_.Below(6);
    for (std::uint32_t i = 0; i < count; ++i) {
      if (!Operation(lines)) throw std::runtime_error("mismatch inside a transaction");
    }
    if (random_.Chance(70)) {
      current_ = "commit";
      try {
        client_.Database->Commit(true, false, false);
      } catch (const EMolvexEngineError& e) {
        // A commit that could not get its locks wrote nothing and threw its
        // changes away.
        if (!IsBusy(e.ErrorCode())) throw;
        view_ = committed_;
        ++rollbacks_;
        return;
      }
      if (!lines.empty()) log_.Write(lines);
      committed_ = view_;
      ++commits_;
    } else {
      current_ = "rollback";
      client_.Database->Rollback(false);
      view_ = committed_;
      ++rollbacks_;
    }
  }

  const int process_;
  const std::uint64_t seed_;
  TStressRandom random_;
  TStressClient client_;
  TCommitLog log_;
  std::int32_t next_;
  int done_ = 0;
  int commits_ = 0;
  int rollbacks_ = 0;
  int retries_ = 0;
  std::string current_;
  // This process's records: as committed, and as it sees them now (inside a
  // transaction with its changes).
  std::map<std::int32_t, TStressRow> committed_;
  std::map<std::int32_t, TStressRow> view_;
};

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

TEST(MultiProcessStress, ProcessesWritingAtOnceLeaveATableThatVerifiesAndMatchesTheirLogs) {
  const TStressPlan plan = PlanFromEnvironment();
  TempDir dir;
  const std::string folder = dir.path().string() + "/";
  CreateStressTable(folder);

  std::vector<std::string> logs;
  std::vector<std::unique_ptr<TForkedChild>> children;
  std::string seeds;
  const unsigned alarm = static_cast<unsigned>(plan.Seconds) + 240;
  for (int p = 0; p < plan.Processes; ++p) {
    const std::uint64_t seed = ProcessSeed(plan, p);
    seeds += " " + std::to_string(seed);
    logs.push_back(folder + "process" + std::to_string(p) + ".log");
    const std::string log = logs.back();
    children.push_back(std::make_unique<TForkedChild>(
        [&folder, log, p, seed, &plan](const TForkedChild::TReport&) {
          TStressProcess process(folder, log, p, seed);
          return process.Run(plan);
        },
        alarm));
  }
  SCOPED_TRACE("base seed " + std::to_string(plan.Seed) + ", process seeds" + seeds);
  bool allDone = true;
  for (int p = 0; p < plan.Processes; ++p) {
    const TForkedChild::TEnd end = children[p]->Wait();
    const bool done = end.Exited && end.HasResult && end.Result == 0;
    EXPECT_TRUE(done) << "process " << p << ": " << end.Describe();
    allDone = allDone && done;
  }
  ASSERT_TRUE(allDone);

  const std::map<std::int32_t, TStressRow> expected = ReplayCommitLogs(logs);
  {
    TStressClient reader(folder);
    EXPECT_EQ(DescribeDifferences(expected, reader.ReadAll()), "");
    EXPECT_EQ(reader.Cursor->GetActiveRecordCount(), static_cast<std::int32_t>(expected.size()));
  }
  std::vector<std::string> log;
  EXPECT_TRUE(RunTableRepair(folder, true, log)) << Lines(log);
}

}  // namespace multi_process_stress
}  // namespace lumora::testing
