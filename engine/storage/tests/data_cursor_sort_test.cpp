// The cursor's record sort: the records in key order, and the keys that
// name record numbers ("Sys Deleted", the word index) built again.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/data_cursor.h"
#include "engine/storage/index_header.h"
#include "engine/storage/record_sort.h"
#include "engine/storage/tests/data_cursor_helpers.h"
#include "engine/storage/tests/index_file_helpers.h"
#include "engine/support/engine_error.h"

namespace molvex {
namespace {

using lumora::testing::CursorTableParams;
using lumora::testing::MakeIndexDesc;
using lumora::testing::PutInteger;
using lumora::testing::PutString;
using lumora::testing::TCursorBench;

std::string TitleOf(TDataCursor& c, const std::uint8_t* r) {
  const char* at = reinterpret_cast<const char*>(r + c.FieldDesc(2).FieldOffset() + 1);
  return std::string(at, strnlen(at, c.FieldDesc(2).PhysicalSize()));
}

TEST(DataCursorSort, SortedRecordsKeepConsistentDeletedAndWordKeys) {
  TCursorBench bench;
  // ID, Title, Year; no index of its own, a word index over Title.
  TTableCreateParams params = CursorTableParams();
  params.PrimaryIndex = TIndexDesc();
  params.SecondaryIndexes.clear();
  params.TextIndex = MakeIndexDesc(params.Fields, kSysTextName, {2}, false, kSysTextCompression);
  params.TextIndex.SetKeyLength(kSysTextKeyLength);
  bench.CreateTable(
      "result", params, 6,
      [&](std::uint8_t* r, int n) {
        PutInteger(params.Fields[0], r, n);
        PutString(params.Fields[1], r, "word" + std::to_string(7 - n));
      },
      {2});

  auto cursor = bench.OpenCursor("result", true);
  TSortParams sort;
  sort.KeyFields = {cursor->FieldDesc(2)};
  ASSERT_TRUE(cursor->SortRecords(sort));
  EXPECT_TRUE(cursor->Bof);
  std::vector<std::string> titles;
  std::vector<std::uint8_t> r(cursor->RecordSize);
  while (cursor->GetNextRecord(r.data()) == 0) titles.push_back(TitleOf(*cursor, r.data()));
  EXPECT_EQ(titles, (std::vector<std::string>{"word1", "word2", "word3", "word4", "word6"}));
  cursor->Close(false);

  // Every key names the record it belongs to again.
  auto verify = bench.NewCursor("result");
  verify->SetExclusive(true);
  EXPECT_TRUE(verify->RepairTable(true, false, false, false, false));

  // A shared cursor may not sort.
  auto shared = bench.OpenCursor("result");
  std::uint16_t code = 0;
  try {
    shared->SortRecords(sort);
  } catch (const EMolvexEngineError& e) {
    code = e.ErrorCode();
  }
  EXPECT_EQ(code, MOLVEX_NEEDEXCLACCESS);
}

}  // namespace
}  // namespace molvex
