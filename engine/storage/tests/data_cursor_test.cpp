/*
 * Checks TDataCursor beyond record navigation: settable options and their guards, and open and
 * close bookkeeping. It also covers encrypted tables, the rebuild of a missing index file, header
 * reads on open and closed tables, clones and temporary tables. Further tests cover field
 * descriptors with computed columns, change detection across sessions, and the text-index
 * parameters kept in the index file. Each test builds its own TCursorBench; ErrorOf turns an
 * engine exception into its code, and PatchFile damages bytes of a table file so the open-time
 * checks can be reached. Where a second view of the files is needed, a separate TDataSession opens
 * the same directory.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/blob_buffer.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/data_file.h"
#include "engine/storage/index_file.h"
#include "engine/storage/index_page.h"
#include "engine/storage/record.h"
#include "engine/storage/tests/data_cursor_helpers.h"
#include "engine/storage/tests/data_file_helpers.h"
#include "engine/storage/tests/data_table_helpers.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_codes.h"
#include "engine/support/expression_pool.h"
#include "engine/support/expression_tree.h"
#include "engine/support/key_encoding.h"
#include "engine/support/little_endian.h"
#include "engine/support/word_split.h"

namespace molvex {
namespace data_cursor_test {

using lumora::testing::CursorTableParams;
using lumora::testing::FileBytes;
using lumora::testing::TCursorBench;

// The error a call raises, 0 for none; with its context when asked.
std::uint16_t ErrorOf(const std::function<void()>& f, std::string* table = nullptr,
                      std::string* database = nullptr) {
  // Only EMolvexEngineError is caught; any other exception reaches the test. The table and
  // database strings are written only when an error was raised.
  try {
    f();
  } catch (const EMolvexEngineError& e) {
    if (table != nullptr) *table = e.TableName();
    if (database != nullptr) *database = e.DatabaseName();
    return e.ErrorCode();
  }
  return 0;
}

// Writes bytes into a disk file at an offset.
void PatchFile(const std::string& path, std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
  // in | out keeps the file's contents, where out alone would truncate, so only the given bytes
  // change.
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// --- Options --------------------------------------------------------------------

TEST(DataCursor, SetTableNameKeepsTheFileNameWithoutDat) {
  TCursorBench bench;
  const struct {
    const char* given;
    const char* stored;
  } cases[] = {
      {"C:\\data\\Orders.dat", "Orders"}, {"/data/Orders.DAT", "Orders"}, {"Orders", "Orders"},
      {"dir/a.b.Dat", "a.b"},             {"Orders.idx", "Orders.idx"},   {"", ""},
  };
  auto cursor = bench.NewCursor("x");
  // Each case checks that a directory part is dropped with either slash and that only a final .dat
  // (any case) is cut, as in "a.b.Dat" becoming "a.b". Another extension is kept, and an empty
  // name stays empty.
  for (const auto& c : cases) {
    cursor->SetTableName(c.given);
    EXPECT_EQ(cursor->TableName, c.stored) << c.given;
  }
}

TEST(DataCursor, OptionsAreFixedWhileOpen) {
  TCursorBench bench;
  bench.CreateTable("refs", CursorTableParams());
  auto cursor = bench.OpenCursor("refs");
  const std::vector<std::function<void()>> setters = {
      [&] { cursor->SetTableName("other"); }, [&] { cursor->SetExclusive(true); },
      [&] { cursor->SetShareExclusive(true); }, [&] { cursor->SetReadOnly(true); },
      [&] { cursor->SetInMemory(true); },     [&] { cursor->SetQuerySource(true); },
      [&] { cursor->SetTemporary(true); },
  };
  // Every setter is refused with MOLVEX_TABLEOPEN naming the table, and none of the flags changed.
  for (const auto& set : setters) {
    std::string table;
    EXPECT_EQ(ErrorOf(set, &table), MOLVEX_TABLEOPEN);
    EXPECT_EQ(table, "refs");
  }
  EXPECT_EQ(cursor->TableName, "refs");
  EXPECT_FALSE(cursor->Exclusive || cursor->ShareExclusive || cursor->ReadOnly || cursor->InMemory ||
               cursor->QuerySource || cursor->Temporary);
  cursor->SetQueryResult(true);  // allowed on an open cursor
  EXPECT_TRUE(cursor->QueryResult);
  cursor->SetQueryResult(false);

  cursor->Close(false);
  // Once closed, the same setter is accepted.
  cursor->SetExclusive(true);
  EXPECT_TRUE(cursor->Exclusive);
}

TEST(DataCursor, GuardsNameTheTableAndDatabase) {
  TCursorBench bench;
  bench.CreateTable("refs", CursorTableParams());
  auto cursor = bench.NewCursor("refs");
  cursor->SetReadOnly(true);
  cursor->Open();
  std::string table, database;
  // The cursor is open read-only and shared, so it fails both the exclusive and the writable
  // guard. Each error carries the table and database names.
  EXPECT_EQ(ErrorOf([&] { cursor->CheckExclusive(); }, &table, &database), MOLVEX_NEEDEXCLACCESS);
  EXPECT_EQ(table, "refs");
  EXPECT_EQ(database, cursor->GetDatabaseName());
  EXPECT_FALSE(database.empty());
  EXPECT_EQ(ErrorOf([&] { cursor->CheckWritable(); }), MOLVEX_OSEACCES);
  EXPECT_EQ(ErrorOf([&] { cursor->CheckInactive(); }), MOLVEX_TABLEOPEN);
  // CheckResult raises only for a nonzero code, and raises with that code.
  EXPECT_EQ(ErrorOf([&] { cursor->CheckResult(0, "x"); }), 0);
  EXPECT_EQ(ErrorOf([&] { cursor->CheckResult(MOLVEX_INDEXCORRUPT, "x"); }), MOLVEX_INDEXCORRUPT);
  EXPECT_EQ(ErrorOf([&] { cursor->CheckBlobResult(MOLVEX_INVALIDBLOBHANDLE, "Notes"); }),
            MOLVEX_INVALIDBLOBHANDLE);
  cursor->Close(false);
  EXPECT_EQ(ErrorOf([&] { cursor->CheckInactive(); }), 0);
}

// A query source starts in physical order; any other cursor on the primary
// index, which is physical order too when the table has only the internal
// primary index.
TEST(DataCursor, StartingIndex) {
  TCursorBench bench;
  bench.CreateTable("keyed", CursorTableParams(), 3);
  TTableCreateParams internal = CursorTableParams();
  internal.PrimaryIndex = TIndexDesc();
  bench.CreateTable("heap", internal, 3);

  auto source = bench.NewCursor("keyed");
  source->SetQuerySource(true);
  source->Open();
  EXPECT_EQ(source->IndexNumber, kNoIndex);
  EXPECT_TRUE(source->IsPhysicalOrder());
  // In physical order, the cursor has no key.
  EXPECT_EQ(source->KeySize, 0);

  auto keyed = bench.OpenCursor("keyed");
  EXPECT_EQ(keyed->IndexNumber, kPrimarySlot);
  EXPECT_FALSE(keyed->IsPhysicalOrder());
  EXPECT_EQ(keyed->KeySize, 5);
  EXPECT_TRUE(keyed->KeyUnique);
  ASSERT_EQ(keyed->KeyFields.size(), 1u);
  EXPECT_EQ(keyed->KeyFields[0].FieldName(), "ID");

  auto heap = bench.OpenCursor("heap");
  EXPECT_EQ(heap->IndexNumber, kPrimarySlot);
  EXPECT_TRUE(heap->IsPhysicalOrder());
}

// --- Open and close ---------------------------------------------------------------

TEST(DataCursor, OpenSetsUpAndCloseGivesBack) {
  TCursorBench bench;
  bench.CreateTable("refs", CursorTableParams(), 5, {2});
  auto cursor = bench.OpenCursor("refs");
  EXPECT_TRUE(cursor->Active);
  ASSERT_NE(cursor->Table, nullptr);
  EXPECT_EQ(cursor->FieldCount, 3);
  EXPECT_EQ(cursor->RecordSize, cursor->Table->DataFile().GetRecordSize());
  // Five records with record 2 deleted leave four active ones, so the range runs from 1 to 4.
  EXPECT_EQ(cursor->RangeFirst, 1);
  EXPECT_EQ(cursor->RangeLast, 4);
  EXPECT_EQ(cursor->RangeStartKey.size(), kKeyBufferSize);
  EXPECT_EQ(cursor->RangeEndKey.size(), kKeyBufferSize);
  EXPECT_NE(cursor->CurrentRecord, nullptr);
  EXPECT_NE(cursor->CurrentPage, nullptr);
  EXPECT_EQ(cursor->SequenceNumber, 1);
  EXPECT_EQ(cursor->DataChangeCount, cursor->Table->DataFile().GetChangeCount());

  // Set only to show that Close clears the callback along with the rest of the open state.
  cursor->PasswordCallback = [](TDataCursor*) { return false; };
  cursor->Open();  // nothing: already open
  cursor->Close(false);
  EXPECT_FALSE(cursor->Active);
  EXPECT_EQ(cursor->Table, nullptr);
  EXPECT_TRUE(cursor->FieldDescs.empty());
  EXPECT_EQ(cursor->FieldCount, 0);
  EXPECT_EQ(cursor->CurrentRecord, nullptr);
  EXPECT_EQ(cursor->CurrentPage, nullptr);
  EXPECT_TRUE(cursor->RangeStartKey.empty());
  // Close gives back the table object, the buffers and the range keys, and resets the callback.
  EXPECT_FALSE(cursor->PasswordCallback);
  cursor->Close(false);  // nothing: already closed

  // An open of a table that does not exist names the table and leaves the
  // cursor closed.
  auto missing = bench.NewCursor("nothere");
  std::string table;
  EXPECT_EQ(ErrorOf([&] { missing->Open(); }, &table), MOLVEX_OSENOENT);
  EXPECT_EQ(table, "nothere");
  EXPECT_FALSE(missing->Active);
}

TEST(DataCursor, ExclusiveOpenKeepsOthersOutUntilItCloses) {
  TCursorBench bench;
  bench.CreateTable("refs", CursorTableParams());
  auto first = bench.OpenCursor("refs", true);
  auto second = bench.NewCursor("refs");
  // The exclusive holder keeps the second cursor out with MOLVEX_OSEACCES, and that cursor stays
  // closed.
  EXPECT_EQ(ErrorOf([&] { second->Open(); }), MOLVEX_OSEACCES);
  EXPECT_FALSE(second->Active);
  first.reset();  // destroying an open cursor closes it
  second->Open();
  EXPECT_TRUE(second->Active);
}

// --- Passwords --------------------------------------------------------------------

TEST(DataCursor, EncryptedTableNeedsThePassword) {
  TCursorBench bench;
  TTableCreateParams params = CursorTableParams();
  params.Encrypted = true;
  params.Password = "Secret1";
  params.Description = "Private notes";
  bench.CreateTable("vault", params, 2);

  // Without the password and without a callback: 10498, closed, and the
  // table object is given back (an exclusive open gets in afterwards).
  auto cursor = bench.NewCursor("vault");
  std::string table;
  EXPECT_EQ(ErrorOf([&] { cursor->Open(); }, &table), MOLVEX_NOTSUFFTABLERIGHTS);
  EXPECT_EQ(table, "vault");
  EXPECT_FALSE(cursor->Active);
  EXPECT_EQ(cursor->Table, nullptr);

  // Closed accessors read the header, which asks for the password too; the
  // encrypted flag alone is no secret.
  EXPECT_TRUE(cursor->IsEncrypted());
  EXPECT_EQ(ErrorOf([&] { cursor->GetPassword(); }), MOLVEX_NOTSUFFTABLERIGHTS);
  EXPECT_EQ(ErrorOf([&] { cursor->GetDescription(); }), MOLVEX_NOTSUFFTABLERIGHTS);

  // A password that differs in case is another password.
  int calls = 0;
  // The first call adds a lowercase password and asks for a retry; the second declines. The open
  // therefore fails after two calls, which shows that case matters.
  cursor->PasswordCallback = [&](TDataCursor*) {
    ++calls;
    if (calls > 1) return false;
    bench.Session.AddPassword("secret1");
    return true;
  };
  EXPECT_EQ(ErrorOf([&] { cursor->Open(); }), MOLVEX_NOTSUFFTABLERIGHTS);
  EXPECT_EQ(calls, 2);

  // The right one: the open succeeds after one retry.
  calls = 0;
  cursor->PasswordCallback = [&](TDataCursor* asking) {
    EXPECT_EQ(asking, cursor.get());
    ++calls;
    bench.Session.AddPassword("Secret1");
    return true;
  };
  // Exclusive, so the open only succeeds if the failed attempts gave the table object back.
  cursor->SetExclusive(true);
  cursor->Open();
  EXPECT_TRUE(cursor->Active);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(cursor->IsEncrypted());
  // Once the right password is in the session, the header is readable whether the cursor is open
  // or closed.
  EXPECT_EQ(cursor->GetPassword(), "Secret1");
  EXPECT_EQ(cursor->GetDescription(), "Private notes");
  cursor->Close(false);

  // Closed, with the password in the session.
  EXPECT_EQ(cursor->GetPassword(), "Secret1");
  EXPECT_EQ(cursor->GetDescription(), "Private notes");
}

// --- The recreated index file -----------------------------------------------------

TEST(DataCursor, MissingIndexFileIsRebuiltWithDeletedKeys) {
  TCursorBench bench;
  bench.CreateTable("refs", CursorTableParams(), 12, {3, 7, 12});
  // The index file is removed so the next open must create it anew from the data file.
  std::filesystem::remove(bench.FilePath("refs.IDX"));

  auto cursor = bench.OpenCursor("refs");
  TIndexFile& index = cursor->Table->IndexFile();
  EXPECT_TRUE(cursor->Table->IndexRecreated());
  // The recreated file holds only the internal primary index; the secondary index is not rebuilt.
  EXPECT_EQ(cursor->GetIndexCount(), 0);  // the secondary index is gone
  EXPECT_TRUE(index.InternalPrimary());
  EXPECT_TRUE(cursor->IsPhysicalOrder());
  // Twelve records less the three deleted ones (3, 7 and 12) leaves nine.
  EXPECT_EQ(cursor->GetActiveRecordCount(), 9);
  EXPECT_EQ(cursor->RangeLast, 9);

  // Every record has its key, deleted or not.
  auto checkKeys = [&](TDataCursor& c) {
    // The "Sys Deleted" key is the record's status byte followed by its unique id. Every record,
    // deleted or not, must be found under its own key and record number.
    const std::uint8_t saved = c.IndexNumber;
    c.IndexNumber = kSysDeletedSlot;
    for (std::int32_t n = 1; n <= 12; ++n) {
      TRecord* record = c.ReadRecord(n, false, false, false);
      ASSERT_NE(record, nullptr);
      std::array<std::uint8_t, kSysDeletedKeyLength> key{};
      key[0] = record->GetStatus();
      IntegerToKey(record->GetUniqueId(), key.data() + 1);
      EXPECT_EQ(key[0] != 0, n == 3 || n == 7 || n == 12) << n;
      c.ReleaseRecord(record);
      EXPECT_TRUE(c.LocateKeyWithRecord(key.data(), static_cast<std::uint32_t>(n))) << n;
    }
    TPage* root = nullptr;
    bool restart = false;
    ASSERT_TRUE(c.FetchRootPage(root, restart));
    EXPECT_TRUE(c.VerifyIndexSubtree(root, nullptr));
    // The root holds all twelve keys, including those of deleted records.
    EXPECT_EQ(root->KeyCount(), 12u);
    c.ReleasePage(root);
    c.IndexNumber = saved;
  };
  checkKeys(*cursor);

  // A second cursor of the same table object does not rebuild again.
  auto second = bench.OpenCursor("refs");
  EXPECT_EQ(second->GetActiveRecordCount(), 9);
  checkKeys(*second);
  second.reset();
  cursor.reset();

  // The rebuild reached the file.
  TDataSession other;
  // A separate session builds its own table object from the files, so this shows the rebuilt index
  // file was written out.
  TDataDirectory* database = other.OpenDirectory("", bench.Dir.path().string() + "/", false);
  TDataCursor reopened(database);
  reopened.SetTableName("refs");
  reopened.Open();
  // The index file now exists, so this open does not recreate it.
  EXPECT_FALSE(reopened.Table->IndexRecreated());
  EXPECT_EQ(reopened.GetActiveRecordCount(), 9);
  checkKeys(reopened);
}

// The first open checks the headers in depth; verify and repair open
// without those checks and stop after the descriptors.
TEST(DataCursor, FirstOpenChecksHeadersUnlessRepairing) {
  TCursorBench bench;
  bench.CreateTable("refs", CursorTableParams(), 2);
  // Descriptor slots follow one another from kSlotsAt, so adding one descriptor size reaches slot
  // 1, and kKeyLengthAt selects its key length. The two bytes are written low byte first.
  const std::uint64_t keyLengthOfSlot1 = TIndexHeader::kSlotsAt + kIndexDescSize + TIndexDesc::kKeyLengthAt;
  PatchFile(bench.FilePath("refs.IDX"), keyLengthOfSlot1, {0x58, 0x02});  // 600
  auto cursor = bench.NewCursor("refs");
  std::string table;
  EXPECT_EQ(ErrorOf([&] { cursor->Open(); }, &table), MOLVEX_HEADERCORRUPT);
  EXPECT_EQ(table, "refs");
  EXPECT_FALSE(cursor->Active);

  // Repair mode skips the depth checks, opens without any index (kNoIndex), and still reads the
  // field descriptors.
  cursor->RepairMode = true;
  cursor->Open();
  EXPECT_TRUE(cursor->Active);
  EXPECT_EQ(cursor->FieldCount, 3);
  EXPECT_EQ(cursor->IndexNumber, kNoIndex);
  cursor->Close(false);

  // Repair mode does not rebuild a recreated index file either.
  std::filesystem::remove(bench.FilePath("refs.IDX"));
  // Without the index file and in repair mode, no internal primary index is made and no active
  // records are counted.
  cursor->Open();
  EXPECT_FALSE(cursor->Table->IndexFile().InternalPrimary());
  EXPECT_EQ(cursor->GetActiveRecordCount(), 0);
}

TEST(DataCursor, MissingIndexFileOfAnEmptyTable) {
  TCursorBench bench;
  bench.CreateTable("empty", CursorTableParams());
  std::filesystem::remove(bench.FilePath("empty.IDX"));
  auto cursor = bench.OpenCursor("empty", true);
  EXPECT_TRUE(cursor->Table->IndexFile().InternalPrimary());
  EXPECT_EQ(cursor->GetActiveRecordCount(), 0);
  // With no records, the "Sys Deleted" key gets no root page.
  EXPECT_EQ(cursor->Table->IndexFile().RootPageNumber(kSysDeletedSlot), 0u);
}

// --- Header accessors -----------------------------------------------------------

TEST(DataCursor, HeaderAccessorsOnOpenAndClosedTables) {
  TCursorBench bench;
  TTableCreateParams params = CursorTableParams();
  params.BlobBlockSize = 0;
  params.Description = "Lit refs";
  params.UserMajorVersion = 3;
  params.UserMinorVersion = 4;
  bench.CreateTable("refs", params, 4);

  auto cursor = bench.NewCursor("refs");
  // Closed, the cursor reports the stored block size of 0; open, it reports 512.
  EXPECT_EQ(cursor->GetBlobBlockSize(), 0u);
  EXPECT_EQ(cursor->GetBlobDataSize(), 494u);
  EXPECT_EQ(cursor->GetLastAutoIncValue(), 4);
  EXPECT_EQ(cursor->GetDescription(), "Lit refs");
  EXPECT_EQ(cursor->GetUserMajorVersion(), 3);
  EXPECT_EQ(cursor->GetUserMinorVersion(), 4);
  EXPECT_EQ(cursor->GetLanguageId(), 0);
  EXPECT_FALSE(cursor->IsEncrypted());
  EXPECT_EQ(cursor->GetPassword(), "");

  cursor->Open();
  EXPECT_EQ(cursor->GetBlobBlockSize(), 512u);
  EXPECT_EQ(cursor->GetBlobDataSize(), 494u);
  EXPECT_EQ(cursor->GetLastAutoIncValue(), 4);
  EXPECT_EQ(cursor->GetDescription(), "Lit refs");
  EXPECT_EQ(cursor->GetUserMajorVersion(), 3);
  EXPECT_EQ(cursor->GetUserMinorVersion(), 4);
  TDataHeader open;
  cursor->GetDataHeader(open);
  EXPECT_EQ(open.Version(), kDataFileVersion);
  cursor->Close(false);

  // A header of another version means nothing but its version byte.
  PatchFile(bench.FilePath("refs.DAT"), TDataHeader::kVersionAt, {4});
  TDataHeader closed;
  cursor->GetDataHeader(closed);
  TDataHeader expected;
  expected.SetVersion(4);
  EXPECT_TRUE(closed == expected);

  auto missing = bench.NewCursor("nothere");
  std::string table;
  // Reading the header of a table that does not exist raises MOLVEX_OSENOENT naming it.
  EXPECT_EQ(ErrorOf([&] { missing->GetDataHeader(closed); }, &table), MOLVEX_OSENOENT);
  EXPECT_EQ(table, "nothere");
}

// --- Clone --------------------------------------------------------------------------

TEST(DataCursor, CloneOfAnExclusiveCursorSharesTheTable) {
  TCursorBench bench;
  bench.CreateTable("refs", CursorTableParams(), 3);
  auto source = bench.NewCursor("refs");
  source->SetExclusive(true);
  source->SetReadOnly(true);
  source->Open();

  // The clone shares the table object, so the open count rises to 2 and the exclusive lock stays
  // held. ShareExclusive marks the clone as sharing the source's exclusive access.
  auto clone = source->Clone();
  ASSERT_TRUE(clone->Active);
  EXPECT_EQ(clone->Table, source->Table);
  EXPECT_TRUE(clone->Exclusive);
  EXPECT_TRUE(clone->ShareExclusive);
  EXPECT_TRUE(clone->ReadOnly);
  EXPECT_EQ(clone->TableName, "refs");
  ASSERT_EQ(clone->FieldCount, source->FieldCount);
  for (std::uint16_t n = 1; n <= source->FieldCount; ++n) EXPECT_TRUE(clone->FieldDesc(n) == source->FieldDesc(n));
  EXPECT_EQ(clone->RecordSize, source->RecordSize);
  EXPECT_EQ(source->Table->OpenCount(), 2);

  // Anyone else is still kept out.
  auto other = bench.NewCursor("refs");
  EXPECT_EQ(ErrorOf([&] { other->Open(); }), MOLVEX_OSEACCES);
  clone.reset();
  // Dropping the clone closes it and gives back its share of the table.
  EXPECT_EQ(source->Table->OpenCount(), 1);
}

// --- Temporary tables ---------------------------------------------------------------

// Changes cached by an exclusive temporary table are dropped when its last
// cursor closes with discard, and written otherwise.
TEST(DataCursor, TemporaryTableDropsItsBuffersOnDiscard) {
  const struct {
    bool temporary;
    bool discard;
    bool written;
  } cases[] = {{true, true, false}, {true, false, true}, {false, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.temporary) + std::to_string(c.discard));
    TCursorBench bench;
    bench.CreateTable("result", CursorTableParams(), 3);
    const std::string before = FileBytes(bench.FilePath("result.DAT"));

    auto cursor = bench.NewCursor("result");
    cursor->SetExclusive(true);
    cursor->SetTemporary(c.temporary);
    cursor->Open();
    const TFieldDesc title = cursor->FieldDesc(2);
    TRecord* record = cursor->ReadRecord(2, false, false, false);
    ASSERT_NE(record, nullptr);
    // Byte 0 of a field is its null flag, so the text goes in one byte later. The 8 bytes include
    // the terminator.
    std::memcpy(record->GetBuffer() + title.FieldOffset() + 1, "Changed", 8);
    // Marking the buffer modified is what makes Close either write it or drop it.
    record->Modified = true;
    cursor->ReleaseRecord(record);
    cursor->Close(c.discard);

    const std::string after = FileBytes(bench.FilePath("result.DAT"));
    // "Changed" must appear in the file exactly when the case expects the change to be written.
    EXPECT_EQ(after.find("Changed") != std::string::npos, c.written);
    if (!c.written) {
      EXPECT_EQ(after, before);
    }
  }
}

// --- Descriptors --------------------------------------------------------------------

TEST(DataCursor, FieldDescriptorsCarryTheirSource) {
  TCursorBench bench;
  TTableCreateParams params = CursorTableParams();
  params.Fields[0].SetSubType(stAutoInc);
  params.Fields[1].SetRequired(true);
  params.Fields[2].SetDefaultValue("2000");
  lumora::testing::LayOutFields(params.Fields);
  bench.CreateTable("refs", params, 1);

  auto cursor = bench.OpenCursor("refs");
  // Each flag follows one change above: the auto-increment subtype, the required field and the
  // default value.
  EXPECT_TRUE(cursor->HasAutoInc);
  EXPECT_TRUE(cursor->HasChecks);
  EXPECT_TRUE(cursor->HasDefaults);
  EXPECT_FALSE(cursor->HasComputedFields);
  const TFieldDesc& title = cursor->FieldDesc(2);
  EXPECT_EQ(title.QualifiedName(), "refs.Title");
  EXPECT_EQ(title.SourceFieldNumber(), 2);
  EXPECT_EQ(title.DatabaseName(), bench.Database->DirectoryName());
  std::string table;
  // Field numbers run from 1 to FieldCount (3 here); both ends outside that range raise
  // MOLVEX_OUTOFRANGE.
  EXPECT_EQ(ErrorOf([&] { cursor->FieldDesc(0); }, &table), MOLVEX_OUTOFRANGE);
  EXPECT_EQ(ErrorOf([&] { cursor->FieldDesc(4); }), MOLVEX_OUTOFRANGE);
  cursor->SetSuppressAutoInc(true);
  EXPECT_TRUE(cursor->SuppressAutoInc);

  // A query result that is no query source only gets source numbers.
  auto result = bench.NewCursor("refs");
  result->SetQueryResult(true);
  result->Open();
  EXPECT_EQ(result->FieldDesc(3).QualifiedName(), "");
  EXPECT_EQ(result->FieldDesc(3).SourceFieldNumber(), 3);

  // Without an auto-increment field the flag stays off.
  bench.CreateTable("plain", CursorTableParams(), 1);
  auto plain = bench.OpenCursor("plain");
  // SetSuppressAutoInc is ignored when the table has no auto-increment field.
  plain->SetSuppressAutoInc(true);
  EXPECT_FALSE(plain->SuppressAutoInc);
}

// A tree "ID + addend" over the table's ID column.
TExpToken* IdPlus(std::int32_t addend) {
  // Every node comes from NewExpressionNode and is linked both ways through Left, Right and
  // Parent. The caller frees the whole tree with FreeExpressionTree.
  TExpToken* column = NewExpressionNode();
  column->Kind = nkColumn;
  column->ColumnName = "ID";
  column->FieldNumber = 1;
  column->DataType = dtInteger;
  column->ValueSize = 4;
  TExpToken* constant = NewExpressionNode();
  constant->Kind = nkConstant;
  constant->DataType = dtInteger;
  constant->SetValueSize(4);
  // The constant's value bytes are little-endian.
  PutLEInt32(constant->Value, addend);
  TExpToken* sum = NewExpressionNode();
  sum->Kind = nkBinary;
  sum->Code = ocAdd;
  sum->DataType = dtInteger;
  sum->ValueSize = 4;
  sum->Left = column;
  sum->Right = constant;
  column->Parent = sum;
  constant->Parent = sum;
  return sum;
}

TFieldDesc ComputedField(std::string_view name, std::uint8_t type, std::uint8_t size = 0) {
  // Field number 0 and the calculated flag mark a field with no stored column.
  TFieldDesc field = lumora::testing::MakeField(0, name, type, size);
  field.SetCalculated(true);
  return field;
}

TEST(DataCursor, ComputedFieldsFollowTheRecord) {
  TCursorBench bench;
  bench.CreateTable("refs", CursorTableParams(), 3);
  auto cursor = bench.OpenCursor("refs");
  const std::uint16_t tableSize = cursor->RecordSize;

  std::vector<TFieldDesc> view = {cursor->FieldDesc(1), cursor->FieldDesc(2), ComputedField("Next", dtInteger),
                                  ComputedField("Short", dtString, 4), ComputedField("Nothing", dtInteger)};
  view[1].SetFieldNumber(2);
  TExpToken* next = IdPlus(1);
  TExpToken* title = NewExpressionNode();
  title->Kind = nkColumn;
  title->FieldNumber = 2;
  title->DataType = dtString;
  title->ValueSize = 21;
  const std::vector<const TExpToken*> trees = {nullptr, nullptr, next, title, nullptr};
  cursor->SetFieldDescriptors(view, trees);
  EXPECT_TRUE(cursor->HasComputedFields);
  EXPECT_EQ(cursor->FieldCount, 5);
  // Computed fields are appended after the table's record. The integer takes 5 bytes (flag and
  // value) and the 4-character string takes 6 (flag, text and terminator), so the record grows by
  // 5 + 6 + 5 = 16.
  EXPECT_EQ(cursor->FieldDesc(3).FieldOffset(), tableSize);
  EXPECT_EQ(cursor->FieldDesc(4).FieldOffset(), tableSize + 5);
  EXPECT_EQ(cursor->RecordSize, tableSize + 5 + 6 + 5);
  EXPECT_EQ(cursor->FieldExpression(3), next);
  EXPECT_EQ(cursor->FieldExpression(1), nullptr);

  // Installing the view again does not grow the record again.
  const std::vector<TFieldDesc> same = cursor->FieldDescs;
  // Offsets are taken from the table's record size, so reinstalling the same view gives the same
  // size.
  cursor->SetFieldDescriptors(same, trees);
  EXPECT_EQ(cursor->RecordSize, tableSize + 5 + 6 + 5);

  TRecord* stored = cursor->ReadRecord(2, false, false, false);
  // Filled with 0xAA so that every computed byte checked below must have been written by
  // ComputeFields.
  std::vector<std::uint8_t> record(cursor->RecordSize, 0xAA);
  std::memcpy(record.data(), stored->GetBuffer(), tableSize);
  cursor->ReleaseRecord(stored);
  cursor->ComputeFields(record.data());

  const std::uint8_t* at = record.data() + cursor->FieldDesc(3).FieldOffset();
  // Record 2 has ID 2, so ID + 1 gives 3 with the flag set.
  EXPECT_EQ(at[0], 1);
  EXPECT_EQ(GetLEInt32(at + 1), 3);
  at = record.data() + cursor->FieldDesc(4).FieldOffset();
  EXPECT_EQ(at[0], 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(at + 1), "Titl");  // a string of 4 and its terminator
  at = record.data() + cursor->FieldDesc(5).FieldOffset();
  // A computed field without a tree comes out null with a zeroed value.
  EXPECT_EQ(at[0], 0);
  EXPECT_EQ(GetLEInt32(at + 1), 0);

  // The clone takes the view.
  auto clone = cursor->Clone();
  EXPECT_EQ(clone->RecordSize, cursor->RecordSize);
  EXPECT_EQ(clone->FieldExpression(3), next);

  // A stored field outside the table's record is refused.
  std::vector<TFieldDesc> bad = {cursor->FieldDesc(1)};
  // A 5-byte field starting 2 bytes before the end of the table record would run past it.
  bad[0].SetFieldOffset(static_cast<std::uint16_t>(tableSize - 2));
  std::string field;
  EXPECT_EQ(ErrorOf([&] { cursor->SetFieldDescriptors(bad); }), MOLVEX_INVALIDFLDTYPE);
  // The refused view leaves the installed one as it was.
  EXPECT_EQ(cursor->FieldCount, 5);

  clone.reset();
  cursor->Close(false);
  // The trees are freed by the test only after the clone and the cursor are gone; the cursor only
  // pointed at them.
  FreeExpressionTree(next);
  FreeExpressionTree(title);
}

TEST(DataCursor, ComputedFieldsReadMemoColumnsWhole) {
  TCursorBench bench;
  // The true argument adds a fourth field, a memo, stored in the BLOB file.
  bench.CreateTable("notes", CursorTableParams(true), 1);
  auto cursor = bench.OpenCursor("notes", true);
  const TFieldDesc notes = cursor->FieldDesc(4);

  // A memo stored in the BLOB file and referenced by record 1.
  TRecord* record = cursor->ReadRecord(1, false, false, false);
  TBlobBuffer value(cursor.get(), &cursor->Table->BlobFile());
  value.BlobId = cursor->NextBlobId();
  value.RecordNumber = 1;
  value.FieldNumber = 4;
  const std::string text(700, 'm');  // more than one block
  value.SetSize(static_cast<std::int32_t>(text.size()));
  std::memcpy(value.GetBuffer(), text.data(), text.size());
  value.Save();
  std::uint8_t* bytes = record->GetBuffer();
  // The field holds a non-null flag, the first BLOB block, and the BLOB id set by SetBlobId.
  bytes[notes.FieldOffset()] = 1;
  PutLEInt32(bytes + notes.FieldOffset() + 1, static_cast<std::int32_t>(value.FirstBlock));
  TDataCursor::SetBlobId(notes, bytes, value.BlobId);
  record->Modified = true;

  TExpToken* column = NewExpressionNode();
  column->Kind = nkColumn;
  column->FieldNumber = 4;
  TDataCursor::ReadColumnValue(cursor.get(), bytes, column);
  EXPECT_FALSE(column->IsNull);
  // The whole 700-character memo comes back, plus its terminator.
  ASSERT_EQ(column->ValueSize, 701);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(column->Value)), text);

  // A null memo.
  bytes[notes.FieldOffset()] = 0;
  TDataCursor::ReadColumnValue(cursor.get(), bytes, column);
  EXPECT_TRUE(column->IsNull);
  // A handle that is none of the cursor's open BLOBs.
  bytes[notes.FieldOffset()] = 1;
  // A negative block number matches no open BLOB and is refused with MOLVEX_INVALIDBLOBHANDLE.
  PutLEInt32(bytes + notes.FieldOffset() + 1, -5);
  EXPECT_EQ(ErrorOf([&] { TDataCursor::ReadColumnValue(cursor.get(), bytes, column); }),
            MOLVEX_INVALIDBLOBHANDLE);
  // A field the table does not have.
  column->FieldNumber = 9;
  EXPECT_EQ(ErrorOf([&] { TDataCursor::ReadColumnValue(cursor.get(), bytes, column); }), MOLVEX_OUTOFRANGE);
  cursor->ReleaseRecord(record);
  ReleaseExpressionNode(column);
}

// --- Change detection ---------------------------------------------------------------

TEST(DataCursor, ChangesOfOtherSessionsAreNoticed) {
  TCursorBench bench;
  bench.CreateTable("refs", CursorTableParams(), 3);
  auto reader = bench.OpenCursor("refs");

  TDataSession otherSession;
  // A sleep that does nothing, so lock waits in the writing session cost no time.
  otherSession.SetSleepFunction([](std::uint32_t) {});
  TDataDirectory* otherDatabase = otherSession.OpenDirectory("", bench.Dir.path().string() + "/", false);
  TDataCursor writer(otherDatabase);
  writer.SetTableName("refs");
  writer.Open();

  EXPECT_FALSE(reader->BeginNavigationRead());
  reader->EndNavigationRead();

  // The other session writes a record under its table's write lock.
  writer.Table->BeginWrite();
  TRecord* record = writer.ReadRecord(1, false, false, false);
  record->GetBuffer()[writer.FieldDesc(2).FieldOffset() + 1] = 'X';
  record->Modified = true;
  writer.ReleaseRecord(record);
  // The flush writes the change to disk, where the reader's session can see it.
  writer.Table->FlushTable(false, true, false, false, false);
  writer.Table->EndWrite();

  const std::uint32_t before = reader->DataChangeCount;
  // The reader notices the other session's write once and takes the new change count. Its next
  // check finds nothing new.
  EXPECT_TRUE(reader->BeginNavigationRead());
  reader->EndNavigationRead();
  EXPECT_NE(reader->DataChangeCount, before);
  EXPECT_FALSE(reader->TableChanged());
  EXPECT_FALSE(reader->BeginNavigationRead());
  reader->EndNavigationRead();

  // Two cursors of one table object: the other's write shows in the shared
  // counters.
  auto sibling = bench.OpenCursor("refs");
  // Both cursors use one table object, so a mark made through one shows in the other's
  // TableChanged.
  sibling->Table->MarkChanged(true, false, false);
  EXPECT_TRUE(reader->TableChanged());
  // RefreshIfChanged returns true only while a change is pending.
  EXPECT_TRUE(reader->RefreshIfChanged());
  EXPECT_FALSE(reader->RefreshIfChanged());
  reader->Refresh();
  EXPECT_FALSE(reader->TableChanged());
}

TEST(DataCursor, ExclusiveCursorsSeeNoChanges) {
  TCursorBench bench;
  bench.CreateTable("refs", CursorTableParams(), 1);
  auto cursor = bench.OpenCursor("refs", true);
  cursor->Table->MarkChanged(true, true, false);
  // An exclusive cursor reports no change, even after its own table was marked.
  EXPECT_FALSE(cursor->TableChanged());
  EXPECT_FALSE(cursor->SyncWithTable());
  auto clone = cursor->Clone();
  cursor->Table->MarkChanged(true, false, false);
  EXPECT_TRUE(clone->TableChanged());  // a clone shares the table with its source
}

// --- Text-index parameters ----------------------------------------------------------

TEST(DataCursor, TextIndexParametersLiveInTheIndexFile) {
  TCursorBench bench;
  bench.CreateTable("notes", CursorTableParams(true));
  {
    auto cursor = bench.OpenCursor("notes", true);
    // A new table starts with the default stop words and separator characters.
    EXPECT_EQ(cursor->GetStopWords().Count(), DefaultStopWords.size());
    TCharSet space;
    cursor->GetSpaceChars(space);
    EXPECT_EQ(space, DefaultSpaceChars);

    TLanguageStringList words;
    // The 80 words are each 61 characters long, written as one parameter chain.
    for (int i = 0; i < 80; ++i) words.Add("stopword" + std::to_string(100 + i) + std::string(50, 'z'));
    cursor->SetTextIndexParams(&words, StringToCharSet(" ;"), StringToCharSet("abc"));
    EXPECT_TRUE(cursor->TextParamsChanged);
  }
  // Read back in another session: more than one page of the chain.
  TDataSession other;
  TDataDirectory* database = other.OpenDirectory("", bench.Dir.path().string() + "/", false);
  TDataCursor cursor(database);
  cursor.SetTableName("notes");
  cursor.Open();
  const TLanguageStringList& read = cursor.GetStopWords();
  ASSERT_EQ(read.Count(), 80u);
  EXPECT_EQ(read.Strings(0), "stopword100" + std::string(50, 'z'));
  TCharSet space, include;
  cursor.GetSpaceChars(space);
  cursor.GetIncludeChars(include);
  EXPECT_EQ(space, StringToCharSet(" ;"));
  EXPECT_EQ(include, StringToCharSet("abc"));
  // Reading the parameters takes a read lock on the table and gives it back.
  EXPECT_FALSE(cursor.Table->CursorReadLocked());

  // With the text slot selected, FetchDataRootPage returns the chain's first raw-data page. A
  // nonzero next page shows that the chain goes on.
  cursor.IndexNumber = kSysTextSlot;
  TPage* first = nullptr;
  ASSERT_TRUE(cursor.FetchDataRootPage(first));
  EXPECT_EQ(first->Kind(), pkRawData);
  EXPECT_NE(first->NextPage(), 0u);
  const std::uint32_t firstNumber = first->Number();
  cursor.ReleasePage(first);
  cursor.IndexNumber = kPrimarySlot;

  // A nil list keeps no words; a read-only cursor may not change them.
  cursor.SetTextIndexParams(nullptr, DefaultSpaceChars, DefaultIncludeChars);
  EXPECT_EQ(cursor.GetStopWords().Count(), 0u);
  cursor.Close(false);
  cursor.SetReadOnly(true);
  cursor.Open();
  EXPECT_EQ(cursor.GetStopWords().Count(), 0u);
  // A read-only cursor is refused with MOLVEX_OSEACCES.
  EXPECT_EQ(ErrorOf([&] { cursor.SetTextIndexParams(nullptr, DefaultSpaceChars, DefaultIncludeChars); }),
            MOLVEX_OSEACCES);
  cursor.Close(false);

  // A damaged chain: a negative word count in the first page.
  PatchFile(bench.FilePath("notes.IDX"), std::uint64_t(firstNumber) * kIndexPageSize + kPageHeaderSize,
            {0xFF, 0xFF, 0xFF, 0xFF});
  TDataSession third;
  TDataCursor damaged(third.OpenDirectory("", bench.Dir.path().string() + "/", false));
  damaged.SetTableName("notes");
  damaged.Open();
  std::string table;
  EXPECT_EQ(ErrorOf([&] { damaged.GetStopWords(); }, &table), MOLVEX_INDEXCORRUPT);
  EXPECT_EQ(table, "notes");
  // The read lock is given back even when reading the damaged chain raises MOLVEX_INDEXCORRUPT.
  EXPECT_FALSE(damaged.Table->CursorReadLocked());
}

// A table without a text index keeps its parameters all the same (its
// slot 32 has the word key's length).
TEST(DataCursor, TextIndexParametersWithoutATextIndex) {
  TCursorBench bench;
  bench.CreateTable("plain", CursorTableParams(false));
  TLanguageStringList words;
  words.Add("nur");
  words.Add("und");
  {
    auto cursor = bench.OpenCursor("plain", true);
    // The parameters are stored even though this table has no text index.
    cursor->SetTextIndexParams(&words, DefaultSpaceChars, DefaultIncludeChars);
  }
  auto cursor = bench.OpenCursor("plain");
  ASSERT_EQ(cursor->GetStopWords().Count(), 2u);
  EXPECT_EQ(cursor->GetStopWords().Strings(1), "und");
}

}  // namespace data_cursor_test
}  // namespace molvex
