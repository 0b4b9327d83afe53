// Verify over mutated table files: whatever the damage, a verify ends with
// a result or an engine error, never a crash or a bad memory access, and
// it never writes a byte to any of the table's files.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/storage/data_cursor.h"
#include "engine/storage/tests/data_cursor_helpers.h"
#include "engine/support/engine_error.h"
#include "testing/mutation_fuzz.h"

namespace molvex {
namespace {

using lumora::testing::CursorTableParams;
using lumora::testing::TCursorBench;
using Bytes = std::vector<std::uint8_t>;

// Reads the whole file; a file that cannot be opened yields an empty vector.
Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// trunc, so a shorter input leaves no tail of the previous contents.
void WriteAll(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Mutates one of the table's files (by extension) and verifies the table.
void FuzzVerifyOver(const std::string& ext) {
  TCursorBench bench;
  // Six records with record 3 deleted, so the sound files also hold a deleted record.
  bench.CreateTable("t", CursorTableParams(), 6, {3});
  const std::string dat = bench.FilePath("t.DAT");
  const std::string idx = bench.FilePath("t.IDX");
  // The sound copies are taken once, and every iteration starts again from them.
  const Bytes soundDat = ReadAll(dat);
  const Bytes soundIdx = ReadAll(idx);
  const std::string target = ext == "DAT" ? dat : idx;

  lumora::testing::FuzzOptions options;
  // 300 mutated inputs of at most 1 << 14 = 16384 bytes each.
  options.iterations = 300;
  options.maxSize = 1 << 14;
  std::size_t verified = 0;
  lumora::testing::RunMutationFuzz({ext == "DAT" ? soundDat : soundIdx},
                                   [&](const std::uint8_t* data, std::size_t size) {
                                     // Both files are restored before the mutated one replaces the
                                     // target, so one iteration's damage never carries into the
                                     // next.
                                     WriteAll(dat, soundDat);
                                     WriteAll(idx, soundIdx);
                                     WriteAll(target, Bytes(data, data + size));
                                     // Compared against what actually landed on disk, not against
                                     // the input buffer.
                                     const Bytes before = ReadAll(target);
                                     auto cursor = bench.NewCursor("t");
                                     // Verify needs a closed exclusive cursor, so this cursor is
                                     // never opened.
                                     cursor->SetExclusive(true);
                                     try {
                                       // First argument true: verify only.
                                       cursor->RepairTable(true, false, false, false, false);
                                       ++verified;
                                     } catch (const EMolvexEngineError&) {
                                     }
                                     // With a result or an engine error, the run leaves the cursor
                                     // closed.
                                     ASSERT_FALSE(cursor->Active);
                                     ASSERT_EQ(ReadAll(target), before) << "a verify wrote to t." << ext;
                                     // The file that was not mutated must still match its sound
                                     // copy.
                                     ASSERT_EQ(ReadAll(ext == "DAT" ? idx : dat),
                                               ext == "DAT" ? soundIdx : soundDat);
                                   },
                                   options);
  // At least one input must get through to a result instead of every run ending in an error.
  EXPECT_GT(verified, 0u);
}

TEST(MaintenanceFuzz, VerifyOfAMutatedDataFileNeitherCrashesNorWrites) { FuzzVerifyOver("DAT"); }

TEST(MaintenanceFuzz, VerifyOfAMutatedIndexFileNeitherCrashesNorWrites) { FuzzVerifyOver("IDX"); }

}  // namespace
}  // namespace molvex
