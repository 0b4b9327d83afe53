#include "engine/storage/tests/data_cursor_helpers.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/storage/data_file.h"
#include "engine/storage/index_file.h"
#include "engine/storage/key_maintenance.h"
#include "engine/storage/record.h"
#include "engine/storage/tests/data_file_helpers.h"
#include "engine/storage/tests/index_file_helpers.h"
#include "engine/support/data_types.h"
#include "engine/support/key_encoding.h"
#include "engine/support/little_endian.h"

namespace lumora::testing {

using namespace molvex;

TTableCreateParams CursorTableParams(bool withBlobs) {
  TTableCreateParams params;
  params.Fields = IndexTestFields();
  if (!withBlobs) params.Fields.resize(3);
  LayOutFields(params.Fields);
  params.PrimaryIndex = MakeIndexDesc(params.Fields, "", {1}, true);
  params.SecondaryIndexes.push_back(MakeIndexDesc(params.Fields, "ByTitle", {2}, false));
  if (withBlobs) {
    params.TextIndex = MakeIndexDesc(params.Fields, kSysTextName, {2, 4}, false, kSysTextCompression);
    params.TextIndex.SetKeyLength(kSysTextKeyLength);
  }
  return params;
}

TCursorBench::TCursorBench(bool inMemory)
    : InMemory(inMemory),
      Database(inMemory ? Session.OpenDirectory(kMemoryDatabaseName, "", false)
                        : Session.OpenDirectory("", Dir.path().string() + "/", false)) {
  Session.SetSleepFunction([](std::uint32_t) {});
}

TCursorBench::~TCursorBench() = default;

void TCursorBench::CreateTable(std::string_view name, const TTableCreateParams& params, int records,
                               const std::vector<int>& deleted) {
  TDataTable table(*Database);
  table.SetTableName(name);
  table.SetExclusive(true);
  table.SetInMemory(InMemory);
  table.CreateTable(params);
  TDataFile& data = table.DataFile();
  TKeyMaintenance keys(table.IndexFile());
  keys.SelectIndex(kSysDeletedSlot);
  std::int32_t active = 0;
  for (int n = 1; n <= records; ++n) {
    TRecord* record = data.GetRecord(nullptr, data.Header().NextRecordNumber(), rdForward, false, false);
    record->InitRecord(true);
    std::uint8_t* bytes = record->GetBuffer();
    const TFieldDesc& id = params.Fields[0];
    const TFieldDesc& title = params.Fields[1];
    const TFieldDesc& year = params.Fields[2];
    bytes[id.FieldOffset()] = 1;
    PutLEInt32(bytes + id.FieldOffset() + 1, n);
    const std::string text = "Title " + std::to_string(n);
    bytes[title.FieldOffset()] = 1;
    std::memcpy(bytes + title.FieldOffset() + 1, text.data(), text.size());
    bytes[year.FieldOffset()] = 1;
    PutLEInt16(bytes + year.FieldOffset() + 1, static_cast<std::int16_t>(1990 + n));
    const bool gone = std::find(deleted.begin(), deleted.end(), n) != deleted.end();
    if (gone) {
      data.FreeRecord(*record);
    } else {
      ++active;
    }
    std::array<std::uint8_t, kSysDeletedKeyLength> key{};
    key[0] = record->GetStatus();
    IntegerToKey(record->GetUniqueId(), key.data() + 1);
    keys.InsertKey(key.data(), static_cast<std::uint32_t>(n));
    record->Modified = true;
    data.ReleaseRecord(record);
  }
  table.IndexFile().SetRecordCount(active);
  table.Close(false);
}

std::unique_ptr<TDataCursor> TCursorBench::NewCursor(std::string_view name) {
  auto cursor = std::make_unique<TDataCursor>(Database);
  cursor->SetTableName(name);
  cursor->SetInMemory(InMemory);
  return cursor;
}

std::unique_ptr<TDataCursor> TCursorBench::OpenCursor(std::string_view name, bool exclusive) {
  auto cursor = NewCursor(name);
  cursor->SetExclusive(exclusive);
  cursor->Open();
  return cursor;
}

std::string TCursorBench::FilePath(std::string_view fileName) const { return Dir.file(std::string(fileName)); }

}  // namespace lumora::testing
