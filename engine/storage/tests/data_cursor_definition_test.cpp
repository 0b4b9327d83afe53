/*
 * Tests for creating, checking, renaming, backing up and deleting tables through TDataCursor, and
 * for adding and removing their indexes. Each fixture test takes a fresh TCursorBench, which makes
 * cursors over one directory and gives the paths of table files there. A test either builds a
 * TTableDefinition from BaseDefinition and passes it to CreateTable, or has the bench create and
 * fill a table, and then inspects what CreateTable wrote back into the definition, what a reopened
 * cursor reports, and which files exist. ErrorOf turns an engine error into its code, so each
 * refused call is checked by number. The DefinitionCompare tests call FieldDefinitionChanged,
 * IndexDefinitionChanged and RenumberFields directly, without any files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_file.h"
#include "engine/storage/index_file.h"
#include "engine/storage/index_page.h"
#include "engine/storage/table_definition_check.h"
#include "engine/storage/tests/data_cursor_helpers.h"
#include "engine/storage/tests/data_file_helpers.h"
#include "engine/storage/tests/data_table_helpers.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"

namespace molvex {
namespace data_cursor_definition_test {

using lumora::testing::CursorTableParams;
using lumora::testing::FileBytes;
using lumora::testing::MakeField;
using lumora::testing::PutInteger;
using lumora::testing::PutSmallInt;
using lumora::testing::PutString;
using lumora::testing::TCursorBench;

// Runs f and returns the code of the EMolvexEngineError it throws, or 0 if it returns normally, so
// a test can compare against an expected code and read 0 as success. Exceptions of any other type
// pass through. When index is given, it receives the index name carried by the error; on success
// it is left as it was.
std::uint16_t ErrorOf(const std::function<void()>& f, std::string* index = nullptr) {
  try {
    f();
  } catch (const EMolvexEngineError& e) {
    if (index != nullptr) *index = e.IndexName();
    return e.ErrorCode();
  }
  return 0;
}

// ID (integer), Title (string 20), Year (smallint), Notes (memo), Amount
// (BCD, 2 decimals): fields numbered by position, nothing laid out; a
// primary index on ID, "ByTitle" over Title and a text index over Notes.
TTableDefinition BaseDefinition() {
  TTableDefinition d;
  d.Fields = {MakeField(1, "ID", dtInteger), MakeField(2, "Title", dtString, 20),
              MakeField(3, "Year", dtSmallInt), MakeField(4, "Notes", dtBlob, 0, stMemo),
              MakeField(5, "Amount", dtBCD)};
  // Amount sits at position 4. Only a BCD field keeps its decimals, as the creation test below
  // shows.
  d.Fields[4].SetDecimals(2);
  // The first argument is the key position and the second the field number, so position 0 of the
  // primary key is field 1 (ID).
  d.PrimaryIndex.SetFieldNumber(0, 1);
  TIndexDesc byTitle;
  byTitle.SetName("ByTitle");
  byTitle.SetFieldNumber(0, 2);
  d.SecondaryIndexes.push_back(byTitle);
  // Field 4 is the memo Notes; the test list below shows a text index over an integer is refused.
  d.TextIndex.SetFieldNumber(0, 4);
  return d;
}

// Three strings whose key bytes (size + 1 + 1 each) sum to 504 + third + 2.
TTableDefinition WideKeyDefinition(std::uint8_t third, bool unique) {
  // Worked number: third = 16 gives 252 + 252 + 18 = 522 key bytes, and a non-unique index then
  // adds 4 for the record id, making 526. With third = 17 the key is 523 bytes and is refused even
  // though the index is unique.
  TTableDefinition d;
  d.Fields = {MakeField(1, "A", dtString, 250), MakeField(2, "B", dtString, 250),
              MakeField(3, "C", dtString, third)};
  TIndexDesc wide;
  wide.SetName("Wide");
  wide.SetUnique(unique);
  // Key positions 0, 1 and 2 take fields 1, 2 and 3.
  for (int i = 0; i < 3; ++i) wide.SetFieldNumber(i, static_cast<std::uint16_t>(i + 1));
  d.SecondaryIndexes.push_back(wide);
  return d;
}

class DefinitionTest : public ::testing::Test {
 protected:
  // The cursor is made exclusive because CreateTable refuses a cursor without exclusive access
  // (MOLVEX_NEEDEXCLACCESS below). It is returned unopened, and each call makes a new one.
  std::unique_ptr<TDataCursor> CreateCursor(std::string_view name) {
    auto cursor = bench.NewCursor(name);
    cursor->SetExclusive(true);
    return cursor;
  }
  // Looks in the bench's directory, so a test can check which table files a call left behind.
  bool Exists(std::string_view file) const { return std::filesystem::exists(bench.FilePath(file)); }

  TCursorBench bench;
};

// --- Creation -------------------------------------------------------------------

TEST_F(DefinitionTest, CreateWritesBackWhatTheChecksDeriveAndTheTableOpensWithIt) {
  // Each line below changes one thing that CreateTable must correct and write back into d.
  TTableDefinition d = BaseDefinition();
  d.Fields[1].SetFieldName("  Title  ");
  d.Fields[0].SetDecimals(3);  // not BCD: dropped
  d.Fields[2].SetFieldSize(7);  // not a sized type: dropped
  // A root page passed in is not kept; the written-back descriptor has root page 0.
  d.SecondaryIndexes[0].SetRootPage(99);
  CreateCursor("Books")->CreateTable(d);

  EXPECT_EQ(d.Fields[1].FieldName(), "Title");
  EXPECT_EQ(d.Fields[0].Decimals(), 0);
  EXPECT_EQ(d.Fields[4].Decimals(), 2);
  EXPECT_EQ(d.Fields[2].FieldSize(), 0);
  // Offsets from 9, each field its physical size and a null byte.
  EXPECT_EQ(d.Fields[0].FieldOffset(), 9);
  // Worked offsets: ID starts at 9 and takes 4 bytes plus a null byte, so Title starts at 14.
  // Title takes 21 bytes plus a null byte, so Year starts at 36.
  EXPECT_EQ(d.Fields[1].FieldOffset(), 9 + 5);
  EXPECT_EQ(d.Fields[2].FieldOffset(), 9 + 5 + 22);
  EXPECT_EQ(d.SecondaryIndexes[0].KeyLength(), 22 + 4);  // string 20: 21 key bytes + null, + record id
  EXPECT_EQ(d.SecondaryIndexes[0].FieldCount(), 1);
  EXPECT_EQ(d.SecondaryIndexes[0].RootPage(), 0u);
  // 5 is ID's 4 bytes plus its null byte. The unique primary key gets no 4-byte record id, unlike
  // ByTitle's 26.
  EXPECT_EQ(d.PrimaryIndex.KeyLength(), 5);
  EXPECT_TRUE(d.PrimaryIndex.Unique());
  EXPECT_EQ(d.TextIndex.KeyLength(), kSysTextKeyLength);

  auto cursor = bench.OpenCursor("Books");
  // FieldDesc is looked up by field number, so 2 is Title and 5 is Amount.
  EXPECT_EQ(cursor->FieldDesc(2).FieldName(), "Title");
  EXPECT_EQ(cursor->FieldDesc(5).Decimals(), 2);
  // Only the secondary index is counted, not the primary.
  EXPECT_EQ(cursor->GetIndexCount(), 1);
  EXPECT_FALSE(cursor->Table->IndexFile().InternalPrimary());
  // The empty name stands for the primary index. Names are matched ignoring blanks and letter
  // case, so " bytitle " finds ByTitle.
  EXPECT_TRUE(cursor->IndexExists(""));
  EXPECT_TRUE(cursor->IndexExists(" bytitle "));
  EXPECT_FALSE(cursor->IndexExists("ByYear"));
  // The default text-index parameters were stored with the table.
  EXPECT_EQ(cursor->GetStopWords().Count(), 22u);
  // The memo field makes CreateTable write the blob file as well.
  EXPECT_TRUE(Exists("Books.BLB"));
}

TEST_F(DefinitionTest, CreateLeavesTheCursorClosedAndKeepsGivenTextIndexParameters) {
  TTableDefinition d = BaseDefinition();
  TLanguageStringList words;
  words.Add("zebra");
  words.Add("apple");
  d.StopWords = &words;
  d.SpaceChars.Include('#');
  auto cursor = CreateCursor("Books");
  cursor->CreateTable(d);
  // CreateTable does not leave the cursor open; Open must be called before the stored parameters
  // can be read.
  EXPECT_FALSE(cursor->Active);

  cursor->Open();
  const TLanguageStringList& stored = cursor->GetStopWords();
  ASSERT_EQ(stored.Count(), 2u);
  // "apple" was added after "zebra" yet is stored first, so the stored list does not keep the
  // order of insertion.
  EXPECT_EQ(stored.Strings(0), "apple");
  TCharSet space;
  cursor->GetSpaceChars(space);
  EXPECT_TRUE(space.Contains('#'));
  TCharSet include;
  cursor->GetIncludeChars(include);
  TTextIndexParams defaults;
  defaults.SetDefaults();
  // Only the space characters were given, so the include set keeps its default value.
  EXPECT_TRUE(include == defaults.IncludeChars);
}

// Each case makes one change to a fresh BaseDefinition and names the code CreateTable must raise.
// The Exists check after each case shows that no data file was written.
TEST_F(DefinitionTest, InvalidDefinitionsRaiseBeforeAnyFileIsWritten) {
  const struct {
    const char* what;
    std::function<void(TTableDefinition&)> change;
    std::uint16_t code;
  } cases[] = {
      {"blank name", [](TTableDefinition& d) { d.Fields[1].SetFieldName("   "); }, MOLVEX_INVALIDFIELDNAME},
      {"digit first", [](TTableDefinition& d) { d.Fields[1].SetFieldName("1Title"); }, MOLVEX_INVALIDFIELDNAME},
      {"name twice", [](TTableDefinition& d) { d.Fields[2].SetFieldName(" TITLE"); }, MOLVEX_INVALIDFIELDNAME},
      {"number twice", [](TTableDefinition& d) { d.Fields[2].SetFieldNumber(2); }, MOLVEX_INVALIDFLDTYPE},
      {"type 0", [](TTableDefinition& d) { d.Fields[2].SetDataType(0); }, MOLVEX_INVALIDFLDTYPE},
      {"type 77", [](TTableDefinition& d) { d.Fields[2].SetDataType(77); }, MOLVEX_INVALIDFLDTYPE},
      {"text 251", [](TTableDefinition& d) { d.Fields[1].SetFieldSize(251); }, MOLVEX_INVALIDFLDTYPE},
      {"text 0", [](TTableDefinition& d) { d.Fields[1].SetFieldSize(0); }, MOLVEX_INVALIDFLDTYPE},
      {"computed", [](TTableDefinition& d) { d.Fields[2].SetCalculated(true); }, MOLVEX_INVALIDFLDTYPE},
      {"bad default", [](TTableDefinition& d) { d.Fields[2].SetDefaultValue("abc"); }, MOLVEX_INVALIDVCHKSTRUCT},
      {"bad minimum", [](TTableDefinition& d) { d.Fields[0].SetMinValue("1.5x"); }, MOLVEX_INVALIDVCHKSTRUCT},
      {"password 16",
       [](TTableDefinition& d) {
         d.Encrypted = true;
         d.Password = std::string(16, 'p');
       },
       MOLVEX_INVALIDPASSWORD},
      {"blank password",
       [](TTableDefinition& d) {
         d.Encrypted = true;
         d.Password = "  ";
       },
       MOLVEX_INVALIDPASSWORD},
      {"language", [](TTableDefinition& d) { d.LanguageId = 0x7ABC; }, MOLVEX_CANNOTLOADLDDRV},
      {"1025 fields",
       [](TTableDefinition& d) {
         d.Fields.clear();
         for (int i = 1; i <= 1025; ++i)
           d.Fields.push_back(MakeField(static_cast<std::uint16_t>(i), "F" + std::to_string(i), dtSmallInt));
       },
       MOLVEX_FLDLIMIT},
      {"block 63", [](TTableDefinition& d) { d.BlobBlockSize = 63; }, MOLVEX_BLOBLIMIT},
      {"record too big",
       [](TTableDefinition& d) {
         for (int i = 6; i <= 270; ++i)
           d.Fields.push_back(MakeField(static_cast<std::uint16_t>(i), "S" + std::to_string(i), dtString, 250));
       },
       MOLVEX_RECTOOBIG},
      {"31 secondary",
       [](TTableDefinition& d) {
         // 1 + 30 gives 31 secondary indexes. The add-index test below shows that 30 are accepted.
         for (int i = 0; i < 30; ++i) {
           TIndexDesc more = d.SecondaryIndexes[0];
           more.SetName("By" + std::to_string(i));
           d.SecondaryIndexes.push_back(more);
         }
       },
       MOLVEX_INDEXLIMIT},
      {"index name", [](TTableDefinition& d) { d.SecondaryIndexes[0].SetName(" 9x"); }, MOLVEX_INVALIDINDEXNAME},
      {"empty index name", [](TTableDefinition& d) { d.SecondaryIndexes[0].SetName(""); }, MOLVEX_INVALIDINDEXNAME},
      {"index twice",
       [](TTableDefinition& d) {
         TIndexDesc again = d.SecondaryIndexes[0];
         again.SetName("BYTITLE ");
         d.SecondaryIndexes.push_back(again);
       },
       MOLVEX_INDEXEXISTS},
      {"gap", [](TTableDefinition& d) { d.SecondaryIndexes[0].SetFieldNumber(2, 3); }, MOLVEX_INVALIDIDXDESC},
      {"no such field", [](TTableDefinition& d) { d.SecondaryIndexes[0].SetFieldNumber(0, 9); }, MOLVEX_INVALIDIDXDESC},
      {"no fields", [](TTableDefinition& d) { d.SecondaryIndexes[0].SetFieldNumber(0, 0); }, MOLVEX_INVALIDKEY},
      {"memo in index", [](TTableDefinition& d) { d.SecondaryIndexes[0].SetFieldNumber(1, 4); }, MOLVEX_SEARCHCOLREQD},
      {"memo in primary", [](TTableDefinition& d) { d.PrimaryIndex.SetFieldNumber(1, 4); }, MOLVEX_SEARCHCOLREQD},
      {"text index over integer", [](TTableDefinition& d) { d.TextIndex.SetFieldNumber(1, 1); }, MOLVEX_SEARCHCOLREQD},
      {"text index field missing", [](TTableDefinition& d) { d.TextIndex.SetFieldNumber(1, 40); }, MOLVEX_INVALIDIDXDESC},
      {"compression 4", [](TTableDefinition& d) { d.SecondaryIndexes[0].SetCompression(4); }, MOLVEX_INDEXLIMIT},
  };
  for (const auto& c : cases) {
    // A fresh definition for each case, because change edits d in place.
    TTableDefinition d = BaseDefinition();
    c.change(d);
    EXPECT_EQ(ErrorOf([&] { CreateCursor("Bad")->CreateTable(d); }), c.code) << c.what;
    EXPECT_FALSE(Exists("Bad.DAT")) << c.what;
  }
}

TEST_F(DefinitionTest, KeyBytesUpTo522AreAcceptedAndANonUniqueKeyThenTakes526) {
  TTableDefinition fits = WideKeyDefinition(16, false);
  CreateCursor("Wide")->CreateTable(fits);
  // The non-unique 522-byte key is accepted and stored as 526, both in the definition and in index
  // file slot 1.
  EXPECT_EQ(fits.SecondaryIndexes[0].KeyLength(), 526);
  EXPECT_EQ(bench.OpenCursor("Wide")->Table->IndexFile().Header().Slot(1).KeyLength(), 526);

  TTableDefinition over = WideKeyDefinition(17, true);
  std::string index;
  // The error names the index that overflowed.
  EXPECT_EQ(ErrorOf([&] { CreateCursor("Over")->CreateTable(over); }, &index), MOLVEX_INVALIDKEY);
  EXPECT_EQ(index, "Wide");
}

TEST_F(DefinitionTest, PrimaryIndexListEndsAtAnUnknownFieldAndNoFieldsMeanTheInternalPrimary) {
  TTableDefinition d = BaseDefinition();
  // Field number 30 does not exist, so the key list ends at position 1. Field 3 at position 2 is
  // dropped rather than refused, leaving one field.
  d.PrimaryIndex.SetFieldNumber(1, 30);
  d.PrimaryIndex.SetFieldNumber(2, 3);
  CreateCursor("Cut")->CreateTable(d);
  EXPECT_EQ(d.PrimaryIndex.FieldCount(), 1);
  EXPECT_EQ(d.PrimaryIndex.FieldNumber(1), 0);

  TTableDefinition none = BaseDefinition();
  // A primary index with no fields makes the index file keep its internal primary instead.
  none.PrimaryIndex.Clear();
  CreateCursor("Internal")->CreateTable(none);
  EXPECT_TRUE(bench.OpenCursor("Internal")->Table->IndexFile().InternalPrimary());
}

TEST_F(DefinitionTest, NamesCountBytesAndAreCutAtACharacterStart) {
  TTableDefinition d = BaseDefinition();
  // 14 two-byte letters and a three-byte one: 31 bytes, cut to 28.
  std::string name;
  // 14 two-byte letters make 28 bytes, and the three-byte character brings the name to 31. The cut
  // keeps the 28 bytes in front of that character, so no character is split.
  for (int i = 0; i < 14; ++i) name += "\xC3\xA9";
  name += "\xE2\x82\xAC";
  d.Fields[1].SetText(TFieldDescText::Name, "");
  d.Fields[1].SetFieldName(name);
  // A secondary index name that starts with a two-byte letter is accepted and can be found again
  // after the table is reopened.
  d.SecondaryIndexes[0].SetName("\xC3\x89tude");
  CreateCursor("Utf")->CreateTable(d);
  EXPECT_EQ(d.Fields[1].FieldName(), name.substr(0, 28));
  EXPECT_TRUE(bench.OpenCursor("Utf")->IndexExists("\xC3\x89tude"));
}

TEST_F(DefinitionTest, FieldsNumberedOutOfOrderAreRenumberedWithTheirIndexes) {
  TTableDefinition d = BaseDefinition();
  // Title carries number 7; its index names it so.
  d.Fields[1].SetFieldNumber(7);
  d.SecondaryIndexes[0].SetFieldNumber(0, 7);
  CreateCursor("Renumbered")->CreateTable(d);
  // Fields are renumbered by position, and the index that named 7 follows its field to 2, both in
  // the definition and in the stored slot.
  EXPECT_EQ(d.Fields[1].FieldNumber(), 2);
  EXPECT_EQ(d.SecondaryIndexes[0].FieldNumber(0), 2);
  auto cursor = bench.OpenCursor("Renumbered");
  EXPECT_EQ(cursor->Table->IndexFile().Header().Slot(1).FieldNumber(0), 2);
}

TEST_F(DefinitionTest, EncryptedTableNeedsItsPasswordOfUpTo15Bytes) {
  TTableDefinition d = BaseDefinition();
  d.Encrypted = true;
  d.Password = std::string(16, 'p');
  // 16 bytes is one too many.
  EXPECT_EQ(ErrorOf([&] { CreateCursor("Secret")->CreateTable(d); }), MOLVEX_INVALIDPASSWORD);
  // Blanks around it do not count.
  d.Password = " " + std::string(15, 'p') + " ";
  CreateCursor("Secret")->CreateTable(d);
  // Without the password in the session, the encrypted table cannot be opened.
  EXPECT_EQ(ErrorOf([&] { bench.OpenCursor("Secret"); }), MOLVEX_NOTSUFFTABLERIGHTS);
  bench.Session.AddPassword(std::string(15, 'p'));
  EXPECT_TRUE(bench.OpenCursor("Secret")->IsEncrypted());
}

TEST_F(DefinitionTest, ExistingTableNeedsOverwriteAndAnOpenOneCannotBeOverwritten) {
  TTableDefinition d = BaseDefinition();
  CreateCursor("Books")->CreateTable(d);
  TTableDefinition again = BaseDefinition();
  // File names match regardless of letter case, so "books" finds the table created as "Books".
  EXPECT_EQ(ErrorOf([&] { CreateCursor("books")->CreateTable(again); }), MOLVEX_TABLEEXISTS);

  again.Overwrite = true;
  auto reader = bench.OpenCursor("Books");
  // Even with Overwrite set, the table cannot be replaced while another cursor holds it open.
  // After Close(false) it can.
  EXPECT_EQ(ErrorOf([&] { CreateCursor("Books")->CreateTable(again); }), MOLVEX_OSEACCES);
  reader->Close(false);
  CreateCursor("Books")->CreateTable(again);

  auto shared = bench.NewCursor("Other");
  TTableDefinition plain = BaseDefinition();
  // A cursor that is not exclusive is refused before the read-only check. An exclusive read-only
  // cursor gets MOLVEX_OSEACCES instead.
  EXPECT_EQ(ErrorOf([&] { shared->CreateTable(plain); }), MOLVEX_NEEDEXCLACCESS);
  auto readOnly = CreateCursor("Other");
  readOnly->SetReadOnly(true);
  EXPECT_EQ(ErrorOf([&] { readOnly->CreateTable(plain); }), MOLVEX_OSEACCES);
}

TEST_F(DefinitionTest, AFailedCreationLeavesNoFileOfTheTable) {
  // A directory where a table file belongs makes its creation fail after
  // the files before it were made.
  for (const char* blocked : {"Books.IDX", "Books.BLB"}) {
    // The directory takes the path of one table file, so creating that file fails after the
    // earlier files were made.
    std::filesystem::create_directory(bench.FilePath(blocked));
    TTableDefinition d = BaseDefinition();
    EXPECT_NE(ErrorOf([&] { CreateCursor("Books")->CreateTable(d); }), 0) << blocked;
    std::filesystem::remove(bench.FilePath(blocked));
    // All three files are gone, including those made before the failure.
    for (const char* file : {"Books.DAT", "Books.IDX", "Books.BLB"}) EXPECT_FALSE(Exists(file)) << blocked << " " << file;
    // Nothing stands in the way of a second attempt.
    TTableDefinition retry = BaseDefinition();
    CreateCursor("Books")->CreateTable(retry);
    // Deleting the table removes the retry's files, so the next blocked file starts from an empty
    // directory.
    CreateCursor("Books")->DeleteTable();
  }
}

// --- Table operations -----------------------------------------------------------

TEST_F(DefinitionTest, DeleteRenameAndBackupTableFiles) {
  // Three records. The true variant gives a table with a blob file, as the later checks on Shelf
  // show.
  bench.CreateTable("Books", CursorTableParams(true), 3);
  const std::string data = FileBytes(bench.FilePath("Books.DAT"));

  auto open = bench.OpenCursor("Books");
  // While one cursor holds the table open, other cursors cannot delete or rename it, and the
  // holder itself gets MOLVEX_TABLEOPEN.
  EXPECT_EQ(ErrorOf([&] { bench.NewCursor("Books")->DeleteTable(); }), MOLVEX_OSEACCES);
  EXPECT_EQ(ErrorOf([&] { bench.NewCursor("Books")->RenameTable("Shelf"); }), MOLVEX_OSEACCES);
  EXPECT_EQ(ErrorOf([&] { open->DeleteTable(); }), MOLVEX_TABLEOPEN);
  open.reset();

  bench.CreateTable("Taken", CursorTableParams(), 0);
  // Renaming onto an existing table is refused, and the source files stay where they were.
  EXPECT_EQ(ErrorOf([&] { bench.NewCursor("Books")->RenameTable("Taken"); }), MOLVEX_TABLEEXISTS);
  EXPECT_TRUE(Exists("Books.DAT"));

  bench.NewCursor("Books")->RenameTable("Shelf");
  EXPECT_FALSE(Exists("Books.DAT"));
  // Renaming moves the data file byte for byte and carries the index and blob files along.
  EXPECT_EQ(FileBytes(bench.FilePath("Shelf.DAT")), data);
  EXPECT_TRUE(Exists("Shelf.IDX"));
  EXPECT_TRUE(Exists("Shelf.BLB"));

  bench.NewCursor("Shelf")->BackupTableFiles();
  for (const char* file : {"Shelf.DBK", "Shelf.IBK", "Shelf.BBK"}) EXPECT_TRUE(Exists(file)) << file;
  // Backing up renames the three files to their backup extensions, so the data file no longer
  // exists under its own name.
  EXPECT_FALSE(Exists("Shelf.DAT"));

  bench.NewCursor("Taken")->DeleteTable();
  for (const char* file : {"Taken.DAT", "Taken.IDX", "Taken.BLB"}) EXPECT_FALSE(Exists(file)) << file;
  // Deleting a table whose files are gone reports that no such file exists.
  EXPECT_EQ(ErrorOf([&] { bench.NewCursor("Taken")->DeleteTable(); }), MOLVEX_OSENOENT);
}

TEST_F(DefinitionTest, EncryptedTableIsDeletedOnlyWithItsPassword) {
  TTableDefinition d = BaseDefinition();
  d.Encrypted = true;
  d.Password = "secret";
  CreateCursor("Secret")->CreateTable(d);
  // Deleting needs the same password as opening; without it the files stay.
  EXPECT_EQ(ErrorOf([&] { bench.NewCursor("Secret")->DeleteTable(); }), MOLVEX_NOTSUFFTABLERIGHTS);
  EXPECT_TRUE(Exists("Secret.DAT"));
  bench.Session.AddPassword("secret");
  bench.NewCursor("Secret")->DeleteTable();
  EXPECT_FALSE(Exists("Secret.DAT"));
}

TEST_F(DefinitionTest, IndexFileBackupRestoresByteForByte) {
  bench.CreateTable("Books", CursorTableParams(true), 5);
  {
    auto shared = bench.OpenCursor("Books");
    // A shared open cursor cannot back up the index file. The block closes it before the exclusive
    // open below.
    EXPECT_EQ(ErrorOf([&] { shared->BackupIndexFile(); }), MOLVEX_NEEDEXCLACCESS);
  }
  auto cursor = bench.OpenCursor("Books", true);
  cursor->BackupIndexFile();
  const std::string saved = FileBytes(bench.FilePath("Books.IBK"));
  cursor->DeleteIndex("ByTitle", true);
  cursor->Close(false);
  // Deleting ByTitle must have changed the index file; otherwise the restore check below would
  // prove nothing.
  ASSERT_NE(FileBytes(bench.FilePath("Books.IDX")), saved);

  cursor = bench.OpenCursor("Books", true);
  cursor->RestoreIndexFile(false, true);
  EXPECT_EQ(cursor->GetIndexCount(), 1);
  cursor->Close(false);
  // The restore brings back the index and the saved bytes exactly, and removes the backup file.
  EXPECT_EQ(FileBytes(bench.FilePath("Books.IDX")), saved);
  EXPECT_FALSE(Exists("Books.IBK"));
}

// --- Index deletion ---------------------------------------------------------------

// Pages on the free chain of slot.
int FreeChainLength(TDataCursor& cursor, int slot) {
  // Follows the free chain of one slot from its head through each page's NextPage until it reaches
  // page 0. Each page is read and released in turn, and the loop stops after 10001 pages so that a
  // chain which loops cannot hang the test.
  TIndexFile& index = cursor.Table->IndexFile();
  int n = 0;
  for (std::uint32_t page = index.Header().Slot(slot).FreeHead(); page != 0; ++n) {
    TPage* p = nullptr;
    EXPECT_TRUE(index.ReadPage(slot, &cursor, page, p, true));
    page = p->NextPage();
    index.ReleasePage(p);
    if (n > 10000) break;
  }
  return n;
}

TEST_F(DefinitionTest, DeleteIndexFreesEveryPageOfTheTreeAndReturnsToThePrimaryIndex) {
  bench.CreateTable("Books", CursorTableParams(), 0);
  auto cursor = bench.OpenCursor("Books", true);
  TIndexFile& index = cursor->Table->IndexFile();
  // A tree of several levels in "ByTitle" (keys of 26 bytes).
  cursor->IndexNumber = 1;
  const std::uint32_t before = index.LastPageNumber();
  std::vector<std::uint8_t> key(26, 0);
  for (std::uint32_t n = 1; n <= 4000; ++n) {
    // n * 7919 % 4001 runs through 1..4000 in scrambled order, so the keys arrive unsorted and the
    // tree splits on several levels.
    const std::string text = std::to_string(n * 7919 % 4001);
    key.assign(26, 0);
    // Byte 0 is set to 1, the text follows from byte 1, and bytes 22 to 25 hold n in big-endian
    // order as the record-id part of the 26-byte key.
    key[0] = 1;
    std::copy(text.begin(), text.end(), key.begin() + 1);
    key[22] = static_cast<std::uint8_t>(n >> 24);
    key[23] = static_cast<std::uint8_t>(n >> 16);
    key[24] = static_cast<std::uint8_t>(n >> 8);
    key[25] = static_cast<std::uint8_t>(n);
    cursor->InsertKey(key.data(), n);
  }
  // The pages the tree took; after the delete, the free chain is expected to hold exactly this
  // many.
  const std::uint32_t used = index.LastPageNumber() - before;
  ASSERT_GT(used, 20u);

  std::string name;
  // An unknown name is refused, and the error carries that name.
  EXPECT_EQ(ErrorOf([&] { cursor->DeleteIndex("ByYear", true); }, &name), MOLVEX_INVALIDINDEXNAME);
  EXPECT_EQ(name, "ByYear");
  cursor->DeleteIndex(" bytitle", true);
  EXPECT_EQ(cursor->GetIndexCount(), 0);
  // Deleting the selected index moves the cursor back to the primary slot.
  EXPECT_EQ(cursor->IndexNumber, kPrimarySlot);
  EXPECT_FALSE(cursor->IndexExists("ByTitle"));
  // The removed descriptor waits past the last slot with its pages free.
  EXPECT_EQ(index.RootPageNumber(1), 0u);
  EXPECT_EQ(FreeChainLength(*cursor, 1), static_cast<int>(used));

  // Deleting the primary leaves the internal primary, so the cursor reads in physical order, and
  // this survives a reopen.
  cursor->DeleteIndex("", false);
  EXPECT_TRUE(index.InternalPrimary());
  EXPECT_TRUE(cursor->IsPhysicalOrder());
  cursor->Close(false);
  EXPECT_TRUE(bench.OpenCursor("Books")->Table->IndexFile().InternalPrimary());
}

TEST_F(DefinitionTest, IndexChangesNeedAnExclusiveWritableOpenCursor) {
  bench.CreateTable("Books", CursorTableParams(), 2);
  auto closed = bench.NewCursor("Books");
  // Each refused case needs a different state: a cursor never opened, a shared one, and an
  // exclusive read-only one.
  EXPECT_EQ(ErrorOf([&] { closed->DeleteIndex("ByTitle", true); }), MOLVEX_OSEBADF);
  auto shared = bench.OpenCursor("Books");
  EXPECT_EQ(ErrorOf([&] { shared->DeleteIndex("ByTitle", true); }), MOLVEX_NEEDEXCLACCESS);
  shared.reset();
  auto readOnly = bench.NewCursor("Books");
  readOnly->SetExclusive(true);
  readOnly->SetReadOnly(true);
  readOnly->Open();
  EXPECT_EQ(ErrorOf([&] { readOnly->DeleteIndexByNumber(1, true); }), MOLVEX_OSEACCES);
  readOnly.reset();
  auto cursor = bench.OpenCursor("Books", true);
  // The system indexes cannot go.
  EXPECT_EQ(ErrorOf([&] { cursor->DeleteIndexByNumber(kSysDeletedSlot, true); }), MOLVEX_INVALIDINDEXNAME);
}

TEST_F(DefinitionTest, RestructureRedefinesAndRenamesIndexes) {
  bench.CreateTable("Books", CursorTableParams(), 2);
  auto cursor = bench.OpenCursor("Books", true);
  cursor->IndexNumber = 1;
  // Loads slot 1 into the cursor's IndexName, KeySize and KeyUnique, which the setters below
  // refresh.
  cursor->LoadIndexInfo();
  TIndexDesc byYear;
  byYear.SetName("ByYear");
  byYear.SetFieldNumber(0, 3);
  byYear.SetFieldCount(1);
  byYear.SetUnique(true);
  cursor->SetIndexDescriptor(1, byYear);
  EXPECT_EQ(cursor->IndexName, "ByYear");
  // Being unique, the key gets no record-id bytes, so it is 3 bytes long.
  EXPECT_EQ(cursor->KeySize, 2 + 1);  // smallint: two key bytes and the null byte
  EXPECT_TRUE(cursor->KeyUnique);

  TIndexDesc renamed;
  renamed.SetName("Years");
  renamed.SetFieldNumber(0, 3);
  renamed.SetFieldCount(1);
  cursor->SetIndexNameAndFields(1, renamed);
  EXPECT_EQ(cursor->IndexName, "Years");
  // Only the name and fields are taken from renamed, so the unique flag set earlier stays.
  EXPECT_TRUE(cursor->KeyUnique);
  cursor->DeleteIndexByNumber(1, true);
  // Once its current index is deleted, the cursor has no index selected and the count drops to 0.
  EXPECT_EQ(cursor->IndexNumber, kNoIndex);
  EXPECT_EQ(cursor->GetIndexCount(), 0);
}

// --- Definition comparison and renumbering ---------------------------------------

TEST(DefinitionCompare, FieldChangesThatMatterToStoredValuesAndChecks) {
  // FieldDefinitionChanged is meant to report true only for changes that touch stored values or
  // their checks. Name, description and the letter case of the default do not count.
  const TFieldDesc base = [] {
    TFieldDesc f = MakeField(2, "Title", dtString, 20);
    f.SetDefaultValue("abc");
    return f;
  }();
  const struct {
    const char* what;
    std::function<void(TFieldDesc&)> change;
    bool changed;
  } cases[] = {
      {"renamed", [](TFieldDesc& f) { f.SetFieldName("Other"); }, false},
      {"described", [](TFieldDesc& f) { f.SetDescription("words"); }, false},
      {"default case", [](TFieldDesc& f) { f.SetDefaultValue("ABC"); }, false},
      {"number", [](TFieldDesc& f) { f.SetFieldNumber(3); }, true},
      {"size", [](TFieldDesc& f) { f.SetPhysicalSize(30); }, true},
      {"required", [](TFieldDesc& f) { f.SetRequired(true); }, true},
      {"case", [](TFieldDesc& f) { f.SetCharCase(ccUpper); }, true},
      {"default", [](TFieldDesc& f) { f.SetDefaultValue("abd"); }, true},
      {"maximum", [](TFieldDesc& f) { f.SetMaxValue("z"); }, true},
  };
  for (const auto& c : cases) {
    TFieldDesc changed = base;
    c.change(changed);
    // Each case starts from a copy of base, so exactly one property differs.
    EXPECT_EQ(FieldDefinitionChanged(base, changed), c.changed) << c.what;
  }
}

TEST(DefinitionCompare, IndexChangesAndAKeyFieldTheNewTableLacks) {
  const std::vector<TFieldDesc> oldFields = {MakeField(1, "ID", dtInteger), MakeField(2, "Title", dtString, 20)};
  TIndexDesc base;
  base.SetName("ByTitle");
  base.SetFieldNumber(0, 2);
  base.SetFieldCount(1);
  base.SetKeyLength(26);
  const TDefinitionNames names{"Books", "db"};
  // Takes the table names, the old and new index, and the old and new field lists.
  EXPECT_FALSE(IndexDefinitionChanged(names, base, base, oldFields, oldFields));

  TIndexDesc renamed = base;
  renamed.SetName("Titles");
  // A new name alone is not a change, while the sort direction of a field or the unique flag is.
  EXPECT_FALSE(IndexDefinitionChanged(names, base, renamed, oldFields, oldFields));
  TIndexDesc descending = base;
  descending.SetFieldDescending(0, true);
  EXPECT_TRUE(IndexDefinitionChanged(names, base, descending, oldFields, oldFields));
  TIndexDesc unique = base;
  unique.SetUnique(true);
  EXPECT_TRUE(IndexDefinitionChanged(names, base, unique, oldFields, oldFields));

  std::vector<TFieldDesc> wider = oldFields;
  wider[1].SetPhysicalSize(31);
  // Widening the key field changes the index even though the index descriptor is the same.
  EXPECT_TRUE(IndexDefinitionChanged(names, base, base, oldFields, wider));

  const std::vector<TFieldDesc> withoutTitle = {oldFields[0]};
  try {
    // The new field list lacks field 2, which the index uses, so the call raises
    // MOLVEX_OUTOFRANGE. The error gives the field as its number and the table name from names.
    IndexDefinitionChanged(names, base, base, oldFields, withoutTitle);
    ADD_FAILURE() << "no error";
  } catch (const EMolvexEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), MOLVEX_OUTOFRANGE);
    EXPECT_EQ(e.FieldName(), "2");
    EXPECT_EQ(e.TableName(), "Books");
  }
}

TEST(DefinitionCompare, RenumberFieldsMapsIndexFieldsToPositions) {
  TTableCreateParams d;
  d.Fields = {MakeField(5, "A", dtInteger), MakeField(2, "B", dtInteger), MakeField(9, "C", dtString, 4)};
  d.PrimaryIndex.SetFieldNumber(0, 5);
  TIndexDesc two;
  two.SetFieldNumber(0, 9);
  two.SetFieldNumber(1, 2);
  d.SecondaryIndexes.push_back(two);
  d.TextIndex.SetFieldNumber(0, 9);
  // Fields become 1, 2 and 3 by position. Index entries follow them, so 5 becomes 1, 9 becomes 3
  // and 2 stays 2, and an empty position stays 0.
  RenumberFields(d);
  EXPECT_EQ(d.Fields[0].FieldNumber(), 1);
  EXPECT_EQ(d.Fields[2].FieldNumber(), 3);
  EXPECT_EQ(d.PrimaryIndex.FieldNumber(0), 1);
  EXPECT_EQ(d.SecondaryIndexes[0].FieldNumber(0), 3);
  EXPECT_EQ(d.SecondaryIndexes[0].FieldNumber(1), 2);
  EXPECT_EQ(d.SecondaryIndexes[0].FieldNumber(2), 0);
  EXPECT_EQ(d.TextIndex.FieldNumber(0), 3);
}

// --- Index builds -------------------------------------------------------------------

TIndexDesc IndexOver(std::string_view name, std::initializer_list<std::uint16_t> fields, bool unique) {
  TIndexDesc d;
  d.SetName(name);
  int i = 0;
  // Fields fill key positions from 0 in the order given, and later positions stay unset.
  for (std::uint16_t f : fields) d.SetFieldNumber(i++, f);
  d.SetUnique(unique);
  return d;
}

// The index in slot is a sound tree of keys entries.
void ExpectIndexSound(TDataCursor& cursor, std::uint8_t slot, std::uint32_t keys) {
  // Saves and restores the selected index so the caller's cursor state is left as it was.
  const std::uint8_t saved = cursor.IndexNumber;
  cursor.SelectIndex(slot);
  TPage* root = nullptr;
  bool restart = false;
  ASSERT_TRUE(cursor.FetchRootPage(root, restart)) << "slot " << int(slot);
  EXPECT_TRUE(cursor.VerifyIndexSubtree(root, nullptr)) << "slot " << int(slot);
  // For the tables built here, the root's KeyCount is expected to equal the number of records
  // indexed.
  EXPECT_EQ(root->KeyCount(), keys) << "slot " << int(slot);
  cursor.ReleasePage(root);
  cursor.SelectIndex(saved);
}

// The fixture's records, with the title text "Same" in the records listed.
lumora::testing::TRecordFiller TitlesSameIn(const TTableCreateParams& params, std::vector<int> same) {
  // params is captured by reference, so it must outlive the filler. Records in same get the title
  // "Same", and all others get "Title n" and the year 1990 + n.
  return [&params, same](std::uint8_t* record, int n) {
    PutInteger(params.Fields[0], record, n);
    const bool dup = std::find(same.begin(), same.end(), n) != same.end();
    PutString(params.Fields[1], record, dup ? std::string("Same") : "Title " + std::to_string(n));
    PutSmallInt(params.Fields[2], record, static_cast<std::int16_t>(1990 + n));
  };
}

TEST_F(DefinitionTest, SecondaryIndexIsBuiltOverTheRecordsWithProgress) {
  // 50000 records. The two listed are left out of the count, so the index gets 49998 keys.
  bench.CreateTable("Big", CursorTableParams(), 50000, {7, 49999});
  auto cursor = bench.OpenCursor("Big", true);
  std::vector<int> reports;
  cursor->IndexProgressCallback = [&](TDataCursor*, int percent) {
    reports.push_back(percent);
    return false;  // the answer is ignored
  };
  cursor->AddSecondaryIndex(IndexOver("ByYear", {3}, false), true);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), 100);
  int last = 0;
  for (int percent : reports) {
    EXPECT_GT(percent, last);
    // Reports must rise strictly, in steps of at most 5, and the last one must be 100.
    EXPECT_LE(percent - last, 5);
    last = percent;
  }
  EXPECT_EQ(cursor->GetIndexCount(), 2);
  // The new index is the second secondary and sits in slot 2.
  ExpectIndexSound(*cursor, 2, 49998);
  EXPECT_TRUE(cursor->Bof);
}

TEST_F(DefinitionTest, PrimaryIndexIsAddedToATableWithTheInternalOneOnly) {
  TTableCreateParams params = CursorTableParams();
  params.PrimaryIndex.Clear();
  bench.CreateTable("Books", params, 10, {4});
  auto cursor = bench.OpenCursor("Books", true);
  // Reports every 33 %: records 4 and 8 reach it, and the end still gets
  // its 100.
  bench.Session.SetProgressSteps(3);
  std::vector<int> reports;
  cursor->IndexProgressCallback = [&](TDataCursor*, int percent) {
    reports.push_back(percent);
    return true;
  };
  cursor->AddPrimaryIndex(IndexOver("", {1}, true), false);
  EXPECT_EQ(reports, (std::vector<int>{40, 80, 100}));
  EXPECT_FALSE(cursor->Table->IndexFile().InternalPrimary());
  // Record 4 is not counted, so the new primary holds 9 keys, and it is still sound after a
  // reopen.
  ExpectIndexSound(*cursor, kPrimarySlot, 9);
  // Once a real primary index exists, a second AddPrimaryIndex is refused.
  EXPECT_EQ(ErrorOf([&] { cursor->AddPrimaryIndex(IndexOver("", {3}, true), false); }),
            MOLVEX_PRIMARYKEYREDEFINE);
  cursor->Close(false);
  ExpectIndexSound(*bench.OpenCursor("Books"), kPrimarySlot, 9);
}

TEST_F(DefinitionTest, UniqueIndexOverDuplicatesIsRefusedAndTheTableStaysAsItWas) {
  TTableCreateParams params = CursorTableParams();
  params.PrimaryIndex.Clear();
  // Records 2 and 5 both get the title "Same", so a unique index over Title cannot be built.
  bench.CreateTable("Books", params, 6, TitlesSameIn(params, {2, 5}));
  const std::string data = FileBytes(bench.FilePath("Books.DAT"));

  auto cursor = bench.OpenCursor("Books", true);
  const std::uint32_t pages = cursor->Table->IndexFile().LastPageNumber();
  std::string index;
  EXPECT_EQ(ErrorOf([&] { cursor->AddSecondaryIndex(IndexOver("UniqueTitle", {2}, true), false); }, &index),
            MOLVEX_KEYVIOL);
  EXPECT_EQ(index, "UniqueTitle");
  EXPECT_EQ(cursor->GetIndexCount(), 1);
  EXPECT_FALSE(cursor->IndexExists("UniqueTitle"));
  EXPECT_EQ(ErrorOf([&] { cursor->AddPrimaryIndex(IndexOver("", {2}, true), false); }, &index), MOLVEX_KEYVIOL);
  // A refused primary build names its index "Primary" in the error and leaves the internal primary
  // in place.
  EXPECT_EQ(index, "Primary");
  EXPECT_TRUE(cursor->Table->IndexFile().InternalPrimary());
  // The pages the refused builds took wait on free chains: a later index
  // takes them again instead of growing the file.
  cursor->AddSecondaryIndex(IndexOver("ById", {1}, true), false);
  // ById takes back pages from the free chains, so the file grows by only 2 pages.
  EXPECT_EQ(cursor->Table->IndexFile().LastPageNumber(), pages + 2);
  cursor->Close(false);

  EXPECT_EQ(FileBytes(bench.FilePath("Books.DAT")), data);
  auto reader = bench.OpenCursor("Books");
  EXPECT_EQ(reader->GetActiveRecordCount(), 6);
  // All six records remain, in the system slot, ByTitle and ById.
  ExpectIndexSound(*reader, kSysDeletedSlot, 6);
  ExpectIndexSound(*reader, 1, 6);
  ExpectIndexSound(*reader, 2, 6);
}

TEST_F(DefinitionTest, SecondaryIndexDefinitionsAreCheckedBeforeAnythingChanges) {
  bench.CreateTable("Books", CursorTableParams(true), 3);
  auto cursor = bench.OpenCursor("Books", true);
  const struct {
    const char* what;
    TIndexDesc desc;
    std::uint16_t code;
  } cases[] = {
      {"no name", IndexOver("  ", {3}, false), MOLVEX_INDEXNAMEREQUIRED},
      {"bad name", IndexOver("#Year", {3}, false), MOLVEX_INVALIDINDEXNAME},
      {"existing", IndexOver("BYTITLE", {3}, false), MOLVEX_INDEXEXISTS},
      {"no fields", IndexOver("Empty", {}, false), MOLVEX_INVALIDKEY},
      {"memo", IndexOver("ByNotes", {4}, false), MOLVEX_SEARCHCOLREQD},
  };
  for (const auto& c : cases) {
    // Each refused definition leaves the index count at 1, so the checks run before anything is
    // written.
    EXPECT_EQ(ErrorOf([&] { cursor->AddSecondaryIndex(c.desc, false); }), c.code) << c.what;
    EXPECT_EQ(cursor->GetIndexCount(), 1) << c.what;
  }
  // Adds 29 more, reaching 30 secondary indexes; the 31st is refused.
  for (int i = 2; i <= 30; ++i) cursor->AddSecondaryIndex(IndexOver("By" + std::to_string(i), {3}, false), false);
  EXPECT_EQ(ErrorOf([&] { cursor->AddSecondaryIndex(IndexOver("OneMore", {3}, false), false); }),
            MOLVEX_INDEXLIMIT);
}

TEST_F(DefinitionTest, TemporaryIndexServesAReadOnlySharedCursorAndGoesWithIt) {
  bench.CreateTable("Books", CursorTableParams(), 20);
  const std::string index = FileBytes(bench.FilePath("Books.IDX"));
  auto cursor = bench.NewCursor("Books");
  cursor->SetReadOnly(true);
  cursor->Open();
  // A read-only shared cursor cannot add an index that is stored with the table.
  EXPECT_EQ(ErrorOf([&] { cursor->AddSecondaryIndex(IndexOver("ByYear", {3}, false), false); }),
            MOLVEX_NEEDEXCLACCESS);
  TIndexDesc temporary = IndexOver("ByYear", {3}, false);
  temporary.SetTemporary(true);
  // Marked temporary, the same index is accepted and is found in slot 2 with all 20 records.
  cursor->AddSecondaryIndex(temporary, false);
  EXPECT_EQ(cursor->GetIndexCount(), 2);
  ExpectIndexSound(*cursor, 2, 20);
  const TFileHandler* file = cursor->Table->IndexFile().TemporaryIndexFile();
  ASSERT_NE(file, nullptr);
  const std::string path = file->FileName;
  EXPECT_TRUE(std::filesystem::exists(path));
  cursor->Close(false);
  // Closing the cursor deletes the temporary index's own file, and the table's index file keeps
  // its earlier bytes.
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(FileBytes(bench.FilePath("Books.IDX")), index);
}

}  // namespace data_cursor_definition_test
}  // namespace molvex
