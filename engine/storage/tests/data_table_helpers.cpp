/*
 * Provides the scaffolding that the shared-table tests use: a session that records lock-retry
 * sleeps instead of sleeping, the create parameters and on-disk files of a sample table, a raw
 * byte reader and a parser of /proc/locks. TTableSession opens its database through OpenDatabase
 * in its initializer list, which works because Session is declared before Database and Table and
 * so is built first. CreateSampleTable opens an exclusive session, creates the table, appends
 * records, allocates and releases one primary index page and, with BLOB fields, one BLOB block,
 * then closes it. OfdLocksOn finds a file's entries in /proc/locks by its device numbers and
 * inode, which it takes from stat.
 */
#include "engine/storage/tests/data_table_helpers.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "engine/storage/blob_file.h"
#include "engine/storage/data_file.h"
#include "engine/storage/index_file.h"
#include "engine/storage/index_page.h"
#include "engine/storage/tests/data_file_helpers.h"
#include "engine/storage/tests/index_file_helpers.h"
#include "engine/support/data_types.h"
#include "engine/support/os_wrappers.h"

namespace lumora::testing {

using namespace molvex;

namespace {

// A remote session is switched to remote mode and opens the directory "Main" with the third
// argument true. Locally, an empty directory name opens kMemoryDatabaseName and any other name
// opens that directory.
TDataDirectory* OpenDatabase(TDataSession& session, const std::string& directoryName, bool remote) {
  if (remote) {
    session.SetRemote(true);
    return session.OpenDirectory("Main", "", true);
  }
  return directoryName.empty() ? session.OpenDirectory(kMemoryDatabaseName, "", false)
                               : session.OpenDirectory("", directoryName, false);
}

}  // namespace

TTableSession::TTableSession(const std::string& directoryName, std::string_view tableName, bool exclusive,
                             bool inMemory, bool remote)
    : Database(OpenDatabase(Session, directoryName, remote)), Table(*Database) {
  // The lambda captures this, so the recorded sleeps belong to this object. Each sleep is appended
  // to Sleeps before OnSleep runs, so the hook already sees its own sleep counted.
  Session.SetSleepFunction([this](std::uint32_t ms) {
    Sleeps.push_back(ms);
    if (OnSleep) OnSleep(ms);
  });
  Table.SetTableName(tableName);
  Table.SetExclusive(exclusive);
  Table.SetInMemory(inMemory);
}

int TTableSession::SleepsOf(std::uint32_t milliseconds) const {
  // Counts exact matches only: for Sleeps {50, 100, 50}, SleepsOf(50) is 2 and SleepsOf(75) is 0.
  return static_cast<int>(std::count(Sleeps.begin(), Sleeps.end(), milliseconds));
}

TTableCreateParams SampleTableParams(bool withBlobs) {
  TTableCreateParams params;
  params.Fields = IndexTestFields();
  if (!withBlobs) {
    // Without BLOB fields only the first three fields are kept, and LayOutFields is run again on
    // the shortened list.
    params.Fields.resize(3);
    LayOutFields(params.Fields);
  }
  params.PrimaryIndex = MakeIndexDesc(params.Fields, "", {1}, true);
  params.SecondaryIndexes.push_back(MakeIndexDesc(params.Fields, "ByTitle", {2}, false));
  // The text index keys on fields 2 and 4, so it can only be described when field 4 is still in
  // the list.
  if (withBlobs) {
    params.TextIndex = MakeIndexDesc(params.Fields, kSysTextName, {2, 4}, false, kSysTextCompression);
  }
  return params;
}

void CreateSampleTable(const std::string& directoryName, std::string_view tableName, bool withBlobs,
                       int records, bool inMemory) {
  TTableSession session(directoryName, tableName, true, inMemory);
  TDataTable& table = session.Table;
  table.CreateTable(SampleTableParams(withBlobs));
  AppendRecords(table.DataFile(), records);

  TPage* page = nullptr;
  // One page of the primary index is allocated and released, so the index file holds a page beyond
  // its header after the close.
  table.IndexFile().AllocatePage(kPrimarySlot, nullptr, page);
  table.IndexFile().ReleasePage(page);
  if (withBlobs) {
    TBlock* block = nullptr;
    table.BlobFile().AllocateBlock(nullptr, block);
    table.BlobFile().ReleaseBlock(block);
  }
  table.Close(false);
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> OfdLocksOn(const std::string& path) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  struct stat info {};
  // A path that stat cannot reach yields an empty list rather than an error.
  if (::stat(path.c_str(), &info) != 0) return ranges;
  // /proc/locks names a file as "major:minor:inode", the device numbers in
  // hex. The inode alone is not enough: another file system can hold a
  // locked file with the same inode number.
  char fileId[64];
  // For device 8:1 and inode 1234 this gives "08:01:1234". %02x pads only to two digits, so larger
  // device numbers are written in full.
  std::snprintf(fileId, sizeof fileId, "%02x:%02x:%llu", major(info.st_dev), minor(info.st_dev),
                static_cast<unsigned long long>(info.st_ino));
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    // "1: OFDLCK ADVISORY WRITE -1 08:01:1234 4294967293 4294967293"
    std::istringstream fields(line);
    std::string number, kind, mode, access, pid, device, first, last;
    // A line too short to hold a kind is skipped.
    if (!(fields >> number >> kind)) continue;
    // A lock someone waits for is listed as "-> OFDLCK ...".
    if (kind == "->") fields >> kind;
    // Only OFD entries that carry all six remaining fields are kept, so POSIX and flock entries
    // drop out here.
    if (kind != "OFDLCK" || !(fields >> mode >> access >> pid >> device >> first >> last)) continue;
    if (device != fileId) continue;
    // A lock running to end of file has no numeric last offset and is left out.
    if (last == "EOF") continue;
    const std::uint64_t start = std::stoull(first);
    // Ranges starting at or beyond kShareLockOffset are dropped, so only ranges below it are
    // returned.
    if (start >= static_cast<std::uint64_t>(kShareLockOffset)) continue;
    ranges.emplace_back(start, std::stoull(last));
  }
  // Pairs sort by start, then by end, so tests can compare the result against a fixed list.
  std::sort(ranges.begin(), ranges.end());
  return ranges;
}

}  // namespace lumora::testing
