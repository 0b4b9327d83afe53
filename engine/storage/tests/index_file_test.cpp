#include "engine/storage/index_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/index_page.h"
#include "engine/storage/key_maintenance.h"
#include "engine/storage/tests/index_file_helpers.h"
#include "engine/storage/tests/table_owner_helpers.h"
#include "engine/support/collation.h"
#include "engine/support/engine_error.h"
#include "engine/support/little_endian.h"
#include "engine/support/table_cipher.h"
#include "testing/file_io_counter.h"
#include "testing/raised_code.h"
#include "testing/temp_dir.h"

using lumora::testing::RaisedCode;

namespace molvex {
namespace index_file_test {

using lumora::testing::IndexTestFields;
using lumora::testing::MakeIndexDesc;
using lumora::testing::TFakeTableOwner;

std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void PatchFile(const std::string& path, std::uint64_t offset, const void* bytes, std::size_t n) {
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(n));
}

// A key of length bytes whose leading bytes hold value, most significant
// first, so that keys sort like their values.
std::vector<std::uint8_t> Key(std::uint32_t value, std::uint16_t length) {
  std::vector<std::uint8_t> key(length, 0);
  const int n = std::min<int>(length, 4);
  for (int i = 0; i < n; ++i) key[i] = static_cast<std::uint8_t>(value >> (8 * (n - 1 - i)));
  return key;
}

class IndexFileTest : public ::testing::Test {
 protected:
  IndexFileTest() {
    owner.Fields = IndexTestFields();
    owner.SessionSettings.PrivateDirectory = dir.file("private");
    std::filesystem::create_directory(owner.SessionSettings.PrivateDirectory);
  }

  std::string Path() const { return dir.file("refs.IDX"); }

  // A new file with a primary index on ID, written to disk and opened
  // again for shared use.
  std::unique_ptr<TIndexFile> Create(std::uint16_t languageId = 0) {
    {
      TIndexFile file(&owner);
      file.FileName = Path();
      file.SetCollation(languageId, 0);
      file.CreateFile();
      file.DefinePrimaryIndex(MakeIndexDesc(owner.Fields, "", {1}, true));
      file.WriteHeader(true);
    }
    return Open();
  }

  std::unique_ptr<TIndexFile> Open() {
    auto file = std::make_unique<TIndexFile>(&owner);
    file->FileName = Path();
    file->OpenFile();
    return file;
  }

  lumora::testing::TempDir dir;
  TFakeTableOwner owner;
};

TEST_F(IndexFileTest, NewFileHeaderAndFirstPage) {
  auto file = Create();
  EXPECT_EQ(std::filesystem::file_size(Path()), kIndexHeaderSize);
  const auto bytes = FileBytes(Path());
  const std::size_t deleted = TIndexHeader::kSlotsAt + kSysDeletedSlot * kIndexDescSize;
  const std::size_t text = TIndexHeader::kSlotsAt + kSysTextSlot * kIndexDescSize;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[deleted + 1]), bytes[deleted]), "Sys Deleted");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[text + 1]), bytes[text]), "Sys Text");
  EXPECT_EQ(GetLE32(&bytes[TIndexHeader::kNextPageAt]), 1u);
  EXPECT_EQ(GetLE32(&bytes[TIndexHeader::kCollatorVersionAt]), 0u);  // language 0
  EXPECT_EQ(GetLE32(&bytes[0]), 1u);  // counted before the write

  TPage* page = nullptr;
  EXPECT_EQ(RaisedCode([&] { file->ReadPage(0, nullptr, 0, page, false); }), MOLVEX_INDEXCORRUPT);
  EXPECT_EQ(RaisedCode([&] { file->ReadPage(0, nullptr, 2, page, false); }), MOLVEX_INDEXCORRUPT);

  // The next page number makes a page without reading anything.
  ASSERT_TRUE(file->ReadPage(0, nullptr, 1, page, false));
  EXPECT_EQ(page->Number(), 1u);
  EXPECT_EQ(file->NextPageNumber(0), 2u);
  EXPECT_EQ(file->PageCounts().PagesRead, 0u);
  EXPECT_TRUE(file->HeaderModified());
  page->SetKind(pkRootLeaf);
  int p = 0;
  const auto key = Key(7, 5);
  page->InsertEntry(key.data(), p);
  page->SetReference(p, 7);
  file->SetRootPage(0, 1);
  file->ReleasePage(page);
  EXPECT_TRUE(file->FlushPages(false));
  file->WriteHeader(false);
  EXPECT_EQ(std::filesystem::file_size(Path()), 2 * kIndexFilePageSize);
  EXPECT_EQ(FileBytes(Path())[kIndexFilePageSize], pkRootLeaf);  // page 1 at 4096
  EXPECT_EQ(file->LastPageNumber(), 1u);
}

TEST_F(IndexFileTest, CollatorVersionOfTheTableLanguage) {
  constexpr std::uint16_t kGerman = 0x0407;
  auto file = Create(kGerman);
  const std::uint32_t expected = CollatorVersion(kGerman, 0);
  EXPECT_NE(expected, 0u);
  EXPECT_EQ(GetLE32(&FileBytes(Path())[3980]), expected);
  file->CloseFile();
  EXPECT_EQ(Open()->StoredCollatorVersion(), expected);
}

TEST_F(IndexFileTest, IndexDefinitions) {
  auto file = Create();
  const auto& f = owner.Fields;
  struct Case {
    const char* name;
    TIndexDesc definition;
    std::uint16_t code;
  } cases[] = {
      {"empty name", MakeIndexDesc(f, "  ", {2}, false), MOLVEX_INDEXNAMEREQUIRED},
      {"digit first", MakeIndexDesc(f, "1abc", {2}, false), MOLVEX_INVALIDINDEXNAME},
      {"BLOB field", MakeIndexDesc(f, "ByPhoto", {5}, false), MOLVEX_SEARCHCOLREQD},
      {"memo field", MakeIndexDesc(f, "ByNotes", {4}, false), MOLVEX_SEARCHCOLREQD},
      {"unknown field", MakeIndexDesc(f, "ByNothing", {9}, false), MOLVEX_SEARCHCOLREQD},
      {"no fields", MakeIndexDesc(f, "Empty", {}, false), MOLVEX_INDEXLIMIT},
      {"UTF-8 letter first", MakeIndexDesc(f, "Ärger", {2}, false), 0},
      {"ByTitle", MakeIndexDesc(f, "ByTitle", {2}, false), 0},
      {"same name in other case and blanks", MakeIndexDesc(f, " BYTITLE ", {3}, false), MOLVEX_INDEXEXISTS},
  };
  for (const Case& c : cases) EXPECT_EQ(RaisedCode([&] { file->AddIndex(c.definition); }), c.code) << c.name;
  EXPECT_EQ(file->IndexCount(), 2);
  EXPECT_TRUE(file->IndexNameExists("bytitle"));
  EXPECT_FALSE(file->IndexNameExists(" bytitle"));  // as stored, untrimmed

  // The key length follows from the fields, whatever the definition says.
  TIndexDesc odd = MakeIndexDesc(f, "ByYear", {3, 2}, false);
  odd.SetKeyLength(3);
  file->AddIndex(odd);
  EXPECT_EQ(file->GetIndexDescriptor(3).KeyLength(), 3 + 22 + 4);

  EXPECT_EQ(RaisedCode([&] { file->DefinePrimaryIndex(MakeIndexDesc(f, "", {2}, true)); }),
            MOLVEX_PRIMARYKEYREDEFINE);

  // Thirty secondary indexes at most.
  for (int i = 4; i <= kMaxSecondaryIndexes; ++i)
    file->AddIndex(MakeIndexDesc(f, "I" + std::to_string(i), {2}, false));
  EXPECT_EQ(RaisedCode([&] { file->AddIndex(MakeIndexDesc(f, "One31", {2}, false)); }), MOLVEX_INDEXLIMIT);
  EXPECT_EQ(file->IndexCount(), kMaxSecondaryIndexes);
  file->WriteHeader(false);
  file->CloseFile();
  file = Open();
  file->CheckHeader();
}

TEST_F(IndexFileTest, DeletingAnIndexMovesTheOthersAndTheirPages) {
  auto file = Create();
  for (int i = 1; i <= 5; ++i)
    file->AddIndex(MakeIndexDesc(owner.Fields, "I" + std::to_string(i), {3}, true));
  // A key in each index, so that each slot has a cached page.
  for (std::uint8_t slot = 1; slot <= 5; ++slot) {
    TKeyMaintenance keys(*file);
    keys.SelectIndex(slot);
    const auto key = Key(slot, 3);
    keys.InsertKey(key.data(), slot);
  }
  const std::uint32_t firstRoot = file->RootPageNumber(1);
  file->DeleteIndex(1, true);
  ASSERT_EQ(file->IndexCount(), 4);
  for (int slot = 1; slot <= 4; ++slot) {
    EXPECT_EQ(file->GetIndexDescriptor(slot).Name(), "I" + std::to_string(slot + 1));
    TKeyMaintenance keys(*file);
    keys.SelectIndex(static_cast<std::uint8_t>(slot));
    const auto key = Key(static_cast<std::uint32_t>(slot + 1), 3);
    EXPECT_TRUE(keys.LocateKeyWithRecord(key.data(), static_cast<std::uint32_t>(slot + 1))) << slot;
  }
  // The removed descriptor waits past the new last one.
  EXPECT_EQ(file->GetIndexDescriptor(5).Name(), "I1");
  EXPECT_EQ(file->RootPageNumber(5), firstRoot);
  file->FlushPages(false);
  file->WriteHeader(false);
  file->CloseFile();
  file = Open();
  file->CheckHeader();
}

TEST_F(IndexFileTest, OpenRefusesIndexCountsThatReachTheSystemSlots) {
  Create()->CloseFile();
  for (std::uint8_t count : {31, 32, 33}) {
    PatchFile(Path(), TIndexHeader::kIndexCountAt, &count, 1);
    EXPECT_EQ(RaisedCode([&] { Open(); }), MOLVEX_HEADERCORRUPT) << int(count);
  }
  const std::uint8_t version = 4;
  const std::uint8_t count = 0;
  PatchFile(Path(), TIndexHeader::kIndexCountAt, &count, 1);
  PatchFile(Path(), TIndexHeader::kVersionAt, &version, 1);
  EXPECT_EQ(RaisedCode([&] { Open(); }), MOLVEX_OLDVERSION);
  std::filesystem::resize_file(Path(), 100);
  EXPECT_EQ(RaisedCode([&] { Open(); }), MOLVEX_READERR);
}

TEST_F(IndexFileTest, TemporaryIndexes) {
  auto file = Create();
  file->AddIndex(MakeIndexDesc(owner.Fields, "ByTitle", {2}, false));
  TIndexDesc temp = MakeIndexDesc(owner.Fields, "Query1", {3}, true);
  temp.SetTemporary(true);
  file->AddIndex(temp);
  ASSERT_EQ(file->IndexCount(), 2);
  ASSERT_NE(file->TemporaryIndexFile(), nullptr);
  const std::string tempName = file->TemporaryIndexFile()->FileName;
  EXPECT_EQ(std::filesystem::path(tempName).parent_path(), owner.SessionSettings.PrivateDirectory);
  EXPECT_EQ(std::filesystem::path(tempName).extension(), ".IDX");

  // The table's own temporary index is no fault of its header.
  file->CheckHeader();
  EXPECT_TRUE(file->VerifyHeader(nullptr, true));
  EXPECT_TRUE(owner.LogLines.empty());

  // A permanent index would come to lie above the temporary one.
  EXPECT_EQ(RaisedCode([&] { file->AddIndex(MakeIndexDesc(owner.Fields, "ByYear", {3}, false)); }),
            MOLVEX_TABLEOPEN);
  EXPECT_EQ(file->IndexCount(), 2);

  TKeyMaintenance keys(*file);
  keys.SelectIndex(2);
  for (std::uint32_t r = 1; r <= 300; ++r) keys.InsertKey(Key(r, 3).data(), r);
  EXPECT_TRUE(file->FlushPages(true));
  EXPECT_GT(std::filesystem::file_size(tempName), kIndexFilePageSize);
  file->WriteHeader(true);
  EXPECT_EQ(std::filesystem::file_size(Path()), kIndexHeaderSize);  // no page of it here

  // The written header holds the permanent index only.
  TIndexHeader written;
  written.Load(FileBytes(Path()).data());
  EXPECT_EQ(written.IndexCount(), 1);
  EXPECT_TRUE(written.Slot(2) == TIndexDesc());

  // Another session writes the table: the refresh keeps the temporary index,
  // whose pages stay in their file.
  {
    auto other = Open();
    other->SetRecordCount(42);
    other->WriteHeader(false);
  }
  file->DropPages(true);
  EXPECT_TRUE(file->RefreshHeader());
  EXPECT_EQ(file->GetRecordCount(), 42);
  ASSERT_EQ(file->IndexCount(), 2);
  EXPECT_EQ(file->GetIndexDescriptor(2).Name(), "Query1");
  for (std::uint32_t r = 1; r <= 300; ++r) ASSERT_TRUE(keys.LocateKeyWithRecord(Key(r, 3).data(), r)) << r;
  EXPECT_FALSE(file->RefreshHeader());  // nothing new

  // The re-read after a rollback keeps it too.
  file->ReadHeader();
  EXPECT_EQ(file->IndexCount(), 2);

  file->RemoveTemporaryIndexes();
  EXPECT_EQ(file->IndexCount(), 1);
  EXPECT_EQ(file->TemporaryIndexFile(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(tempName));
  file->AddIndex(MakeIndexDesc(owner.Fields, "ByYear", {3}, false));
  EXPECT_EQ(file->IndexCount(), 2);
}

TEST_F(IndexFileTest, RollbackPutsTemporaryIndexesBackAsTheirFileHoldsThem) {
  auto file = Create();
  TIndexDesc temp = MakeIndexDesc(owner.Fields, "Query1", {3}, true);
  temp.SetTemporary(true);
  file->AddIndex(temp);
  TKeyMaintenance keys(*file);
  keys.SelectIndex(1);
  for (std::uint32_t r = 1; r <= 500; r += 2) keys.InsertKey(Key(r, 3).data(), r);

  // A transaction starts: the temporary pages are written, then nothing is.
  file->FlushPages(false);
  file->WriteHeader(false);
  file->FlushPages(true);
  owner.HeaderIsLocked = true;
  for (std::uint32_t r = 2; r <= 3000; r += 2) keys.InsertKey(Key(r, 3).data(), r);
  keys.RemoveKey(Key(1, 3).data());

  // Rollback: the buffered changes go and the header is read again.
  file->DropPages(false);
  file->ReadHeader();
  file->DropPages(true);
  owner.HeaderIsLocked = false;
  ASSERT_EQ(file->IndexCount(), 1);
  TPage* root = nullptr;
  bool retry = false;
  ASSERT_TRUE(file->GetRootPage(1, nullptr, root, retry));
  EXPECT_TRUE(keys.VerifyIndexSubtree(root, nullptr, 3000));
  EXPECT_EQ(root->KeyCount(), 250u);
  file->ReleasePage(root);
  for (std::uint32_t r = 1; r <= 500; r += 2) ASSERT_TRUE(keys.LocateKeyWithRecord(Key(r, 3).data(), r)) << r;
  EXPECT_FALSE(keys.LocateKey(Key(2, 3).data()));
  // And it goes on working.
  for (std::uint32_t r = 2; r <= 600; r += 2) keys.InsertKey(Key(r, 3).data(), r);
  ASSERT_TRUE(file->GetRootPage(1, nullptr, root, retry));
  EXPECT_TRUE(keys.VerifyIndexSubtree(root, nullptr, 3000));
  file->ReleasePage(root);
}

TEST_F(IndexFileTest, RefreshRefusesADamagedHeaderAndKeepsItsImage) {
  auto file = Create();
  file->AddIndex(MakeIndexDesc(owner.Fields, "abc", {2}, false));
  file->WriteHeader(false);
  const TIndexHeader before = file->Header();
  // Another process writes a header whose index name is not one.
  const std::uint32_t counter = before.ChangeCount() + 1;
  std::uint8_t bytes[4];
  PutLE32(bytes, counter);
  PatchFile(Path(), 0, bytes, 4);
  const std::uint8_t digit = '1';
  PatchFile(Path(), TIndexHeader::kSlotsAt + kIndexDescSize + 1, &digit, 1);
  EXPECT_EQ(RaisedCode([&] { file->RefreshHeader(); }), MOLVEX_HEADERCORRUPT);
  EXPECT_TRUE(file->Header() == before);
}

TEST_F(IndexFileTest, FullCacheGrowsUnderTheHeaderLockAndWritesRunsAfterwards) {
  auto file = Create();
  // 2 pages of 8,192 bytes for each of the primary index and "Sys Deleted".
  EXPECT_EQ(file->PageBudget(), 4u);
  EXPECT_EQ(file->CacheCapacity(), 4u * TIndexFile::kBudgetPageBytes);
  owner.HeaderIsLocked = true;  // a transaction
  TKeyMaintenance keys(*file);
  keys.SelectIndex(0);
  for (std::uint32_t r = 1; r <= 3000; ++r) keys.InsertKey(Key(r, 5).data(), r);
  const std::size_t cached = file->CachedPageCount(0);
  EXPECT_GT(cached, 4u);
  EXPECT_GT(file->CacheCapacity(), file->ByteBudget());
  EXPECT_GE(file->CacheCapacity(), file->CachedBytes());
  EXPECT_EQ(file->PageCounts().WriteCalls, 0u);
  EXPECT_EQ(std::filesystem::file_size(Path()), kIndexHeaderSize);

  owner.HeaderIsLocked = false;
  EXPECT_TRUE(file->FlushPages(false));
  const auto& counts = file->PageCounts();
  EXPECT_EQ(counts.PagesWritten, cached);
  EXPECT_LT(counts.WriteCalls, counts.PagesWritten);
  file->TrimCache();
  EXPECT_LT(file->CachedPageCount(0), cached);
  EXPECT_LE(file->CachedBytes(), file->ByteBudget());
  EXPECT_EQ(file->CacheCapacity(), file->ByteBudget());
  file->WriteHeader(false);
  file->CloseFile();

  file = Open();
  TKeyMaintenance again(*file);
  again.SelectIndex(0);
  for (std::uint32_t r = 1; r <= 3000; r += 7) ASSERT_TRUE(again.LocateKeyWithRecord(Key(r, 5).data(), r));
}

// The indexes of a table share one budget (2 pages of 8,192 bytes for each
// index in use here) and one recency order: a large index fills the room
// small ones leave, and reading another index's pages pushes out the oldest
// pages whichever index they belong to.
TEST_F(IndexFileTest, OneBudgetAndOneRecencyOrderServeEveryIndex) {
  auto file = Create();
  EXPECT_EQ(file->PageBudget(), 4u);
  file->AddIndex(MakeIndexDesc(owner.Fields, "abc", {2}, false));
  EXPECT_EQ(file->PageBudget(), 6u);
  {
    TKeyMaintenance keys(*file);
    keys.SelectIndex(0);
    for (std::uint32_t r = 1; r <= 3000; ++r) keys.InsertKey(Key(r, 5).data(), r);
  }
  file->FlushPages(false);
  file->TrimCache();
  const std::size_t primaryPages = file->CachedPageCount(0);
  EXPECT_EQ(file->CachedPageCount(), primaryPages) << "the primary index takes the whole budget";
  EXPECT_GE(primaryPages, 6u);
  EXPECT_LE(file->CachedBytes(), file->ByteBudget());
  EXPECT_GT(file->CachedBytes() + file->PageBytesEstimate(0), file->ByteBudget());

  TKeyMaintenance other(*file);
  other.SelectIndex(1);
  const std::uint16_t length = file->GetIndexDescriptor(1).KeyLength();
  // Keys of the other index until its pages need room the primary index
  // holds.
  for (std::uint32_t r = 1; r <= 2000 && file->CachedPageCount(0) == primaryPages; ++r) {
    other.InsertKey(Key(r, length).data(), r);
  }
  file->FlushPages(false);
  file->TrimCache();
  EXPECT_GE(file->CachedPageCount(1), 1u);
  EXPECT_LT(file->CachedPageCount(0), primaryPages);
  EXPECT_LE(file->CachedBytes(), file->ByteBudget());
  const auto reads = file->PageCounts().PagesRead;
  TKeyMaintenance primary(*file);
  primary.SelectIndex(0);
  for (std::uint32_t r = 1; r <= 3000; r += 37) ASSERT_TRUE(primary.LocateKeyWithRecord(Key(r, 5).data(), r));
  EXPECT_GT(file->PageCounts().PagesRead, reads);
  EXPECT_LE(file->CachedBytes(), file->ByteBudget());
  EXPECT_EQ(file->CachedPageCount(1), 0u) << "the other index's pages were the oldest";
}

// The budget counts bytes: IndexBufferMemory / 8192 pages of 8,192 bytes
// per index, whatever the pages take. Pages read back from the file are
// sized for the entries they hold, so the half-full leaves that rising keys
// leave take about half a full leaf, and more of them fit than the budget's
// page count; the cache never holds more bytes than the budget.
TEST_F(IndexFileTest, TheBudgetBoundsTheBytesOfThePagesNotTheirNumber) {
  owner.SessionSettings.IndexBufferMemory = 8 * 8192;
  auto file = Create();
  ASSERT_EQ(file->PageBudget(), 16u);
  ASSERT_EQ(file->ByteBudget(), 16u * 8192);
  {
    TKeyMaintenance keys(*file);
    keys.SelectIndex(0);
    for (std::uint32_t r = 1; r <= 20000; ++r) {
      keys.InsertKey(Key(r, 5).data(), r);
      ASSERT_LE(file->CachedBytes(), file->CacheCapacity()) << r;
    }
  }
  file->FlushPages(false);
  file->TrimCache();
  EXPECT_LE(file->CachedBytes(), file->ByteBudget());
  file->WriteHeader(false);
  file->CloseFile();

  file = Open();
  TKeyMaintenance keys(*file);
  keys.SelectIndex(0);
  for (std::uint32_t r = 1; r <= 20000; r += 3) {
    ASSERT_TRUE(keys.LocateKeyWithRecord(Key(r, 5).data(), r));
    ASSERT_LE(file->CachedBytes(), file->ByteBudget()) << r;
  }
  EXPECT_GT(file->CachedPageCount(), file->PageBudget());
  EXPECT_GT(file->CachedBytes() + file->PageBytesEstimate(0), file->ByteBudget()) << "the cache is full";
}

// A page read again while it is cached stays when pages read only once go
// for room, also when it was the first of them to come in.
TEST_F(IndexFileTest, APageReadAgainOutlivesPagesReadOnce) {
  owner.SessionSettings.IndexBufferMemory = 8 * 8192;
  auto file = Create();
  {
    TKeyMaintenance keys(*file);
    keys.SelectIndex(0);
    for (std::uint32_t r = 1; r <= 40000; ++r) keys.InsertKey(Key(r, 5).data(), r);
  }
  file->FlushPages(false);
  file->WriteHeader(false);
  file->CloseFile();

  file = Open();
  TKeyMaintenance keys(*file);
  keys.SelectIndex(0);
  auto locate = [&](std::uint32_t r) { ASSERT_TRUE(keys.LocateKeyWithRecord(Key(r, 5).data(), r)) << r; };
  locate(1);
  // Leaves from the far end (about 230 keys each: rising keys split a leaf
  // in the middle), each read once, fill the cache up to its budget.
  std::uint32_t next = 40000;
  while (file->CachedBytes() + file->PageBytesEstimate(0) <= file->ByteBudget()) {
    ASSERT_GT(next, 300u) << "the keys ran out before the cache was full";
    locate(next);
    next -= 300;
  }
  const auto beforeHit = file->PageCounts().PagesRead;
  locate(1);
  ASSERT_EQ(file->PageCounts().PagesRead, beforeHit) << "the first leaf is still cached";
  // Half a cache of leaves not read before.
  const auto start = file->PageCounts().PagesRead;
  while (file->PageCounts().PagesRead - start < file->CachedPageCount() / 2) {
    ASSERT_GT(next, 300u) << "the keys ran out before half the cache was read";
    locate(next);
    next -= 300;
  }
  const auto reads = file->PageCounts().PagesRead;
  locate(1);
  EXPECT_EQ(file->PageCounts().PagesRead, reads) << "the leaf read again was kept";
  EXPECT_LE(file->CachedBytes(), file->ByteBudget());
}

// Pages 1 to 3 go out as one run. When page 2 cannot be encoded (more
// entries than a page holds) or the run's write fails, every page of the
// run stays modified in the cache, and the flush after the fault writes
// them all.
TEST_F(IndexFileTest, AFailedRunLeavesEveryUnwrittenPageModified) {
  for (bool failWrite : {false, true}) {
    SCOPED_TRACE(failWrite ? "write fails" : "page 2 cannot be encoded");
    auto file = Create();
    TPage* pages[3] = {};
    for (std::uint32_t n = 1; n <= 3; ++n) {
      ASSERT_TRUE(file->ReadPage(0, nullptr, n, pages[n - 1], false));
      TPage* page = pages[n - 1];
      page->SetKind(pkLeaf);
      const int entries = n == 2 && !failWrite ? page->Capacity() + 1 : 1;
      int p = 0;
      for (int i = 1; i <= entries; ++i) {
        page->InsertEntry(Key(n * 1000 + std::uint32_t(i), 5).data(), p);
        page->SetReference(p, std::uint32_t(i));
      }
    }
    for (TPage* page : pages) file->ReleasePage(page);
    lumora::testing::TFileIoCounter io;
    if (failWrite) io.FailWrite(Path(), 1);
    EXPECT_EQ(RaisedCode([&] { file->FlushPages(false); }),
              failWrite ? MOLVEX_WRITEERR : MOLVEX_INDEXCORRUPT);
    for (std::uint32_t n = 1; n <= 3; ++n) {
      TPage* page = nullptr;
      ASSERT_TRUE(file->ReadPage(0, nullptr, n, page, false));
      EXPECT_TRUE(page->Modified()) << "page " << n;
      if (n == 2 && page->EntryCount() > 1) {
        int p = page->EntryCount();
        page->RemoveEntry(p);  // it fits again
      }
      file->ReleasePage(page);
    }
    EXPECT_EQ(std::filesystem::file_size(Path()), kIndexHeaderSize) << "nothing written yet";
    EXPECT_TRUE(file->FlushPages(false));
    EXPECT_FALSE(file->FlushPages(false));
    const auto bytes = FileBytes(Path());
    ASSERT_EQ(bytes.size(), 4 * kIndexFilePageSize);
    for (std::uint32_t n = 1; n <= 3; ++n) {
      EXPECT_EQ(bytes[n * kIndexFilePageSize], pkLeaf) << n;
      EXPECT_EQ(GetLE32(&bytes[n * kIndexFilePageSize + kPageHeaderSize + 5]), 1u) << n;
    }
    file->CloseFile();
    std::filesystem::remove(Path());
  }
}

TEST_F(IndexFileTest, RepairLogsAndMendsTheHeader) {
  auto file = Create();
  file->AddIndex(MakeIndexDesc(owner.Fields, "abc", {2}, false));
  file->WriteHeader(false);
  file->CloseFile();
  const std::uint8_t digit = '1';
  PatchFile(Path(), TIndexHeader::kSlotsAt + kIndexDescSize + 1, &digit, 1);  // "1bc"

  file = Open();
  EXPECT_EQ(RaisedCode([&] { file->CheckHeader(); }), MOLVEX_HEADERCORRUPT);
  EXPECT_FALSE(file->VerifyHeader(nullptr, true));
  EXPECT_EQ(owner.LogLines, std::vector<std::string>{"Invalid index name for index 1bc"});
  EXPECT_FALSE(file->HeaderModified());
  owner.LogLines.clear();
  EXPECT_FALSE(file->VerifyHeader(nullptr, false));
  EXPECT_EQ(owner.LogLines, std::vector<std::string>{"Invalid index name for index 1bc, error fixed"});
  EXPECT_TRUE(file->HeaderModified());
  file->WriteHeader(false);
  file->CloseFile();
  file = Open();
  file->CheckHeader();
  EXPECT_EQ(file->GetIndexDescriptor(1).Name(), "_1bc");
}

TEST_F(IndexFileTest, LocksOfTheFile) {
  owner.SessionSettings.ShortLockAttempts = 3;
  auto file = Create();
  auto other = Open();
  ASSERT_TRUE(file->WriteLock());
  EXPECT_FALSE(other->WriteLock());
  EXPECT_EQ(owner.Sleeps, (std::vector<std::uint32_t>{3, 3}));
  std::uint16_t r = 0;
  EXPECT_FALSE(other->ReadLock(r));  // the writer range covers the reader bytes
  file->WriteUnlock();

  std::uint16_t r1 = 0, r2 = 0;
  ASSERT_TRUE(file->ReadLock(r1));
  ASSERT_TRUE(other->ReadLock(r2));
  EXPECT_GE(r1, 1);
  EXPECT_FALSE(other->WriteLock());
  file->ReadUnlock(r1);
  other->ReadUnlock(r2);
  EXPECT_TRUE(other->WriteLock());
  other->WriteUnlock();
}

TEST_F(IndexFileTest, EncryptedHeaderAndPages) {
  auto file = std::make_unique<TIndexFile>(&owner);
  file->FileName = Path();
  file->SetEncrypted(true);
  file->CreateFile();
  file->DefinePrimaryIndex(MakeIndexDesc(owner.Fields, "", {1}, true));
  TKeyMaintenance keys(*file);
  keys.SelectIndex(0);
  for (std::uint32_t r = 1; r <= 50; ++r) keys.InsertKey(Key(r, 5).data(), r);
  file->FlushPages(false);
  file->WriteHeader(false);
  file->CloseFile();

  auto bytes = FileBytes(Path());
  EXPECT_NE(bytes[TIndexHeader::kVersionAt], kIndexFileVersion);
  DecryptBuffer(bytes.data(), kIndexHeaderSize, DataKeyBytes);
  EXPECT_EQ(bytes[TIndexHeader::kVersionAt], kIndexFileVersion);

  file = std::make_unique<TIndexFile>(&owner);
  file->FileName = Path();
  file->SetEncrypted(true);
  file->OpenFile();
  file->CheckHeader();
  TKeyMaintenance again(*file);
  again.SelectIndex(0);
  for (std::uint32_t r = 1; r <= 50; ++r) EXPECT_TRUE(again.LocateKeyWithRecord(Key(r, 5).data(), r));
}

TEST_F(IndexFileTest, EmptyFileAndFreePages) {
  auto file = Create();
  TKeyMaintenance keys(*file);
  keys.SelectIndex(0);
  for (std::uint32_t r = 1; r <= 1000; ++r) keys.InsertKey(Key(r, 5).data(), r);
  const std::uint32_t pages = file->LastPageNumber();
  // Deleting every key frees every page onto the index's chain, which new
  // pages come from before the file grows.
  for (std::uint32_t r = 1; r <= 1000; ++r) keys.DeleteKey(Key(r, 5).data());
  EXPECT_EQ(file->RootPageNumber(0), 0u);
  EXPECT_NE(file->NextAllocation(0), file->NextPageNumber(0));
  for (std::uint32_t r = 1; r <= 1000; ++r) keys.InsertKey(Key(r, 5).data(), r);
  EXPECT_EQ(file->LastPageNumber(), pages);
  file->FlushPages(false);
  file->WriteHeader(false);

  file->DropPages(false);
  file->EmptyFile();
  file->WriteHeader(false);
  EXPECT_EQ(std::filesystem::file_size(Path()), kIndexHeaderSize);
  EXPECT_EQ(file->NextPageNumber(0), 1u);
  EXPECT_EQ(file->RootPageNumber(0), 0u);
  EXPECT_EQ(file->NextAllocation(0), 1u);
  EXPECT_FALSE(keys.LocateKey(Key(5, 5).data()));
}

TEST_F(IndexFileTest, ChangeFoundBeforeAReadAsksForARestart) {
  auto file = Create();
  TKeyMaintenance keys(*file);
  keys.SelectIndex(0);
  for (std::uint32_t r = 1; r <= 2000; ++r) keys.InsertKey(Key(r, 5).data(), r);
  file->FlushPages(false);
  file->DropPages(false);

  // The first read from disk learns of a change: the search starts again.
  int checks = 0;
  owner.OnChangeCheck = [&] { return ++checks == 1; };
  EXPECT_TRUE(keys.LocateKeyWithRecord(Key(1234, 5).data(), 1234));
  EXPECT_GT(checks, 1);

  // A table that never settles.
  file->DropPages(false);
  owner.OnChangeCheck = [] { return true; };
  EXPECT_EQ(RaisedCode([&] { keys.LocateKey(Key(1, 5).data()); }), MOLVEX_LOCKTIMEOUT);

  // The table drops its caches when it learns of a change; a page a caller
  // still holds stays alive until released.
  owner.OnChangeCheck = nullptr;
  owner.ChangedAnswer = false;
  TPage* held = nullptr;
  ASSERT_TRUE(file->ReadPage(0, nullptr, file->RootPageNumber(0), held, false));
  owner.OnChangeCheck = [&] {
    file->DropPages(false);
    return true;
  };
  TPage* other = nullptr;
  EXPECT_FALSE(file->ReadPage(0, nullptr, file->LastPageNumber(), other, false));
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(file->CachedPageCount(0), 0u);
  EXPECT_GT(held->EntryCount(), 0);
  file->ReleasePage(held);
  owner.OnChangeCheck = nullptr;

  // With strict change detection the check is not made here.
  owner.SessionSettings.StrictChangeDetection = true;
  EXPECT_TRUE(keys.LocateKey(Key(1, 5).data()));
}

}  // namespace index_file_test
}  // namespace molvex
