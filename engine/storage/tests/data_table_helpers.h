#pragma once
// Shared tables for tests: a session that records the lock loops' sleeps, a sample table with records, an index page and a BLOB block on
// disk, and the operating system's view of the locks on a file.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"

namespace lumora::testing {

// One session with one database (the directory directoryName, with its
// trailing "/"; "Memory" when empty) and one table object on tableName.
// The lock loops' sleeps are recorded instead of slept; OnSleep runs after
// each recording.
struct TTableSession {
  TTableSession(const std::string& directoryName, std::string_view tableName, bool exclusive = false,
                bool inMemory = false, bool remote = false);

  // Sleeps of exactly this many milliseconds.
  int SleepsOf(std::uint32_t milliseconds) const;

  std::vector<std::uint32_t> Sleeps;
  std::function<void(std::uint32_t milliseconds)> OnSleep;
  molvex::TDataSession Session;
  molvex::TDataDirectory* Database;
  molvex::TDataTable Table;
};

// ID (integer, the primary index), Title (string 20, secondary "ByTitle"),
// Year; with BLOB fields also Notes (memo) and Photo (graphic), and the
// full-text index over Title and Notes.
molvex::TTableCreateParams SampleTableParams(bool withBlobs);

// Creates the table in directoryName (with its trailing "/"; empty in
// memory) with records 1 to records, one index page of the primary index
// and, with BLOB fields, one BLOB block, all written.
void CreateSampleTable(const std::string& directoryName, std::string_view tableName, bool withBlobs,
                       int records, bool inMemory = false);

// The whole content of a disk file.
std::string FileBytes(const std::string& path);

// The byte ranges [first, last] of the open-file-description locks that
// /proc/locks lists on the file at path, sorted; the file layer's
// share-mode byte above 2^32 is left out.
std::vector<std::pair<std::uint64_t, std::uint64_t>> OfdLocksOn(const std::string& path);

}  // namespace lumora::testing
