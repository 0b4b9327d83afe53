// A schema script of 40 statements (ten tables with keys, text indexes with
// stop words and character sets, LANGUAGE and SORT, ENCRYPTED WITH,
// descriptions and user versions, indexes, then ALTER statements with AT
// and REDEFINE) run through molvex-sql on a folder and on the in-memory
// store: the tables it leaves, descriptor by descriptor, and no output
// that shows the password.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/storage/index_header.h"
#include "engine/support/char_set.h"
#include "engine/support/field_desc.h"
#include "engine/support/language_string_list.h"
#include "testing/temp_dir.h"
#include "tools/molvex-sql/molvex_sql.h"

namespace molvex::tools {
namespace {

// The password that the script's ENCRYPTED WITH clauses use. The session below adds it so that it
// can open the encrypted tables. The test also checks that neither output stream of the tool
// contains it.
constexpr const char* kPassword = "Pa55word";

// Tables come first, then indexes, then ALTER statements that refer to both. Several statements
// must leave things as they are: the second ByYear, DROP INDEX IF EXISTS Nope, DROP TABLE IF
// EXISTS sch_none and the last CREATE TABLE. Worked trace for sch_tasks: ADD title AT 2 gives
// task_id, title, due, done. REDEFINE due AT 1 then gives due, task_id, title, done, which is the
// order kExpected lists.
const std::vector<std::string> kScript = {
    // Ten tables.
    "CREATE TABLE sch_refs (id AUTOINC, title CHAR(200) DESCRIPTION 'Title' NOT NULL, authors MEMO, "
    "year SMALLINT MIN 1000 MAX 2100, added TIMESTAMP DEFAULT CURRENT_TIMESTAMP, PRIMARY KEY (id) "
    "TEXT INDEX (title, authors) STOP WORDS 'a an the of' DESCRIPTION 'References' "
    "USER MAJOR VERSION 3 USER MINOR VERSION 1)",
    "CREATE TABLE sch_notes (note_id INTEGER, ref_id INTEGER, body MEMO, score DECIMAL(10,2), "
    "PRIMARY KEY (note_id) TEXT INDEX (body) STOP WORDS 'und der die' SPACE CHARS '#' INCLUDE CHARS '$' "
    "LANGUAGE 'German (Standard)' SORT 'German Phone Book Order')",
    "CREATE TABLE sch_secret (id INTEGER, token CHAR(40), PRIMARY KEY (id) ENCRYPTED WITH 'Pa55word' "
    "USER MAJOR VERSION 2)",
    "CREATE TABLE sch_people (person_id AUTOINC, last CHAR(60) NOT NULL CHARCASE UPPER, first CHAR(60), "
    "born DATE, DESC PRIMARY KEY (person_id) DESCRIPTION 'People' LANGUAGE 'English (UK)')",
    "CREATE TABLE sch_tags (tag CHAR(30), kind WORD DEFAULT 1, NOCASE PRIMARY KEY (tag) COMPRESS FULL)",
    "CREATE TABLE sch_links (a INTEGER, b INTEGER, kind SMALLINT, PRIMARY KEY (a, b) BLOB BLOCK SIZE 1024)",
    "CREATE TABLE sch_files (file_id LARGEINT, name CHAR(250), data BLOB, hash BYTES(20), flags VARBYTES(16), "
    "PRIMARY KEY (file_id) USER MINOR VERSION 7)",
    "CREATE TABLE sch_log (at TIMESTAMP, level BOOLEAN, line CHAR(120) DESCRIPTION 'Log line', took FLOAT, "
    "clock TIME)",
    "CREATE TABLE sch_tasks (task_id INTEGER, due DATE, done BOOLEAN DEFAULT FALSE, "
    "CONSTRAINT pk PRIMARY KEY (task_id))",
    "CREATE TABLE IF NOT EXISTS sch_cats (cat_id INTEGER, parent INTEGER, name CHAR(80), PRIMARY KEY (cat_id) "
    "TEXT INDEX (name) DESCRIPTION 'Categories')",
    // Indexes.
    "CREATE INDEX ByYear ON sch_refs (year)",
    "CREATE UNIQUE NOCASE INDEX ByName ON sch_people (last, first)",
    "CREATE DESC INDEX ByDue ON sch_tasks (due) COMPRESS DUPBYTE",
    "CREATE INDEX ByRef ON sch_notes (ref_id)",
    "CREATE INDEX ByParent ON sch_cats (parent)",
    "CREATE INDEX ByKind ON sch_links (kind, b)",
    "CREATE INDEX ByAt ON sch_log (at)",
    "CREATE INDEX IF NOT EXISTS ByYear ON sch_refs (title)",
    "CREATE INDEX ByLine ON sch_log (line)",
    "CREATE INDEX ByName ON sch_files (name) COMPRESS TRAILBYTE",
    // Changes.
    "ALTER TABLE sch_refs ADD publisher CHAR(100) AT 3",
    "ALTER TABLE sch_refs REDEFINE year pubyear INTEGER USER MINOR VERSION 2",
    "ALTER TABLE sch_people ADD nick CHAR(20) AT 2, REDEFINE born birth TIMESTAMP",
    "ALTER TABLE sch_people DROP nick",
    "ALTER TABLE sch_notes REDEFINE score DECIMAL(12,4) DESCRIPTION 'Score'",
    "ALTER TABLE sch_tags ADD COLUMN colour CHAR(7) AT 1 DEFAULT 'red'",
    "ALTER TABLE sch_links DROP PRIMARY KEY, ADD DESC PRIMARY KEY (b, a)",
    "ALTER TABLE sch_log ADD PRIMARY KEY (at)",
    "ALTER TABLE sch_files REDEFINE name CHAR(120) NOT NULL",
    "ALTER TABLE sch_tasks ADD title CHAR(80) AT 2 DESCRIPTION 'Task title'",
    "ALTER TABLE sch_cats ADD sort_key INTEGER TEXT INDEX (name) STOP WORDS 'misc other'",
    "ALTER TABLE sch_refs DESCRIPTION 'Refs' USER MAJOR VERSION 4",
    "ALTER TABLE sch_people REDEFINE last MIN 'A'",
    "ALTER TABLE sch_tasks REDEFINE due AT 1",
    "ALTER TABLE sch_files DROP flags, ADD size INTEGER AT 2",
    "DROP INDEX sch_log.ByAt",
    "ALTER TABLE sch_log DESCRIPTION 'Log' ENCRYPTED WITH 'Pa55word'",
    "DROP INDEX IF EXISTS sch_tags.Nope",
    "DROP TABLE IF EXISTS sch_none",
    "CREATE TABLE IF NOT EXISTS sch_refs (x INTEGER)",
};

// One table as text: its options, every field descriptor, every index
// descriptor and the text index with its stop words.
std::string DescribeTable(TDataDirectory* database, const std::string& name, bool inMemory) {
  // The table name and the in-memory flag are set before Open, so Open looks for the table in the
  // store that is being checked.
  TDataCursor cursor(database);
  cursor.SetTableName(name);
  cursor.SetInMemory(inMemory);
  cursor.Open();
  std::ostringstream out;
  // One header line of table options. The word "encrypted" appears only when IsEncrypted is true,
  // which in kExpected holds for sch_secret and sch_log.
  out << name << ": desc='" << cursor.GetDescription() << "' version " << cursor.GetUserMajorVersion() << "."
      << cursor.GetUserMinorVersion() << " language " << cursor.GetLanguageId() << "/" << cursor.GetSortId()
      << " blocks " << cursor.GetBlobBlockSize() << (cursor.IsEncrypted() ? " encrypted" : "") << "\n";
  // Field numbers start at 1 and run up to GetFieldCount inclusive. They are read as physical
  // descriptors, so the order is the stored order after every AT and DROP.
  for (std::uint16_t n = 1; n <= cursor.GetFieldCount(); ++n) {
    TFieldDesc f;
    cursor.GetPhysicalFieldDescriptor(n, f);
    out << "  " << f.FieldNumber() << " " << f.FieldName() << " " << int(f.DataType()) << "/" << int(f.SubType());
    // Each attribute is printed only when it is non-zero or non-empty, so a field line lists just
    // what the script set. For example, "5 pubyear 6/0 min '1000' max '2100'" keeps the limits
    // that year had before REDEFINE.
    if (f.FieldSize() != 0) out << " size " << int(f.FieldSize());
    if (f.Decimals() != 0) out << " scale " << int(f.Decimals());
    if (f.Required()) out << " required";
    if (f.CharCase() != 0) out << " case " << int(f.CharCase());
    if (!f.Description().empty()) out << " desc '" << f.Description() << "'";
    if (!f.DefaultValue().empty()) out << " default '" << f.DefaultValue() << "'";
    if (!f.MinValue().empty()) out << " min '" << f.MinValue() << "'";
    if (!f.MaxValue().empty()) out << " max '" << f.MaxValue() << "'";
    out << "\n";
  }
  // The primary slot 0 and the numbered slots print the same way. The listed field numbers come
  // first, each with its own desc mark, followed by the index-wide flags and the compression as a
  // raw number.
  auto index = [&](std::uint8_t slot) {
    TIndexDesc d;
    cursor.GetIndexDescriptor(slot, d);
    out << "  index " << int(slot) << " '" << d.Name() << "' (";
    for (int i = 0; i < d.ListedFieldCount(); ++i) {
      out << (i > 0 ? "," : "") << d.FieldNumber(i) << (d.FieldDescending(i) ? " desc" : "");
    }
    out << ")" << (d.Descending() ? " desc" : "") << (d.CaseInsensitive() ? " nocase" : "")
        << (d.Unique() ? " unique" : "") << " compress " << int(d.Compression()) << "\n";
  };
  // A table that has only an internal primary index prints "no primary key" instead of slot 0.
  // kExpected has no such line, so sch_log must gain its key through ALTER TABLE ADD PRIMARY KEY.
  if (cursor.HasInternalPrimaryIndex()) {
    out << "  no primary key\n";
  } else {
    index(0);
  }
  // Secondary slots run from 1 to GetIndexCount inclusive. After DROP INDEX sch_log.ByAt, ByLine
  // is expected in slot 1.
  for (std::uint8_t slot = 1; slot <= cursor.GetIndexCount(); ++slot) index(slot);
  TIndexDesc text;
  // A table without a text index lists no fields in this slot, so it prints no text-index line.
  cursor.GetIndexDescriptor(kSysTextSlot, text);
  if (text.ListedFieldCount() > 0) {
    out << "  text index (";
    for (int i = 0; i < text.ListedFieldCount(); ++i) out << (i > 0 ? "," : "") << text.FieldNumber(i);
    out << ") stop words";
    const TLanguageStringList& words = cursor.GetStopWords();
    // Stop words are printed in the order the list returns them. kExpected has "a an of the"
    // although the script gives 'a an the of'.
    for (std::size_t i = 0; i < words.Count(); ++i) out << " " << words.Strings(i);
    TCharSet space;
    TCharSet include;
    cursor.GetSpaceChars(space);
    cursor.GetIncludeChars(include);
    // Of a few characters, which split words and which belong to them.
    out << " space";
    // Only these four characters are probed. sch_notes declares '#' as a space character and '$'
    // as an include character, so it expects "space # include $". Tables without those options
    // expect "space - include _".
    for (char c : std::string("#$-_")) {
      if (space.Contains(static_cast<std::uint8_t>(c))) out << " " << c;
    }
    out << " include";
    for (char c : std::string("#$-_")) {
      if (include.Contains(static_cast<std::uint8_t>(c))) out << " " << c;
    }
    out << "\n";
  }
  cursor.Close(false);
  return out.str();
}

// These tables are described in this order, which is the order of kExpected. sch_none is absent
// because the script never creates it.
const char* const kTables[] = {"sch_refs",  "sch_notes", "sch_secret", "sch_people", "sch_tags",
                               "sch_links", "sch_files", "sch_log",    "sch_tasks",  "sch_cats"};

// What the script leaves: field numbers are positions after the last
// restructure; the text index lists its fields by those numbers.
const char* const kExpected = R"(sch_refs: desc='Refs' version 4.2 language 0/0 blocks 512
  1 id 6/29
  2 title 1/0 size 200 required desc 'Title'
  3 publisher 1/0 size 100
  4 authors 3/22
  5 pubyear 6/0 min '1000' max '2100'
  6 added 11/0 default 'CURRENT_TIMESTAMP'
  index 0 '' (1) unique compress 0
  index 1 'ByYear' (5) compress 0
  text index (2,4) stop words a an of the space - include _
sch_notes: desc='' version 1.0 language 1031/1 blocks 512
  1 note_id 6/0
  2 ref_id 6/0
  3 body 3/22
  4 score 8/0 scale 4 desc 'Score'
  index 0 '' (1) unique compress 0
  index 1 'ByRef' (2) compress 0
  text index (3) stop words der die und space # include $
sch_secret: desc='' version 2.0 language 0/0 blocks 512 encrypted
  1 id 6/0
  2 token 1/0 size 40
  index 0 '' (1) unique compress 0
sch_people: desc='People' version 1.0 language 2057/0 blocks 512
  1 person_id 6/29
  2 last 1/0 size 60 required case 2 min 'A'
  3 first 1/0 size 60
  4 birth 11/0
  index 0 '' (1 desc) desc unique compress 0
  index 1 'ByName' (2,3) nocase unique compress 0
sch_tags: desc='' version 1.0 language 0/0 blocks 512
  1 colour 1/0 size 7 default 'red'
  2 tag 1/0 size 30
  3 kind 12/0 default '1'
  index 0 '' (2) nocase unique compress 3
sch_links: desc='' version 1.0 language 0/0 blocks 1024
  1 a 6/0
  2 b 6/0
  3 kind 5/0
  index 0 '' (2 desc,1 desc) desc unique compress 0
  index 1 'ByKind' (3,2) compress 0
sch_files: desc='' version 1.7 language 0/0 blocks 512
  1 file_id 18/0
  2 size 6/0
  3 name 1/0 size 120 required
  4 data 3/23
  5 hash 9/0 size 20
  index 0 '' (1) unique compress 0
  index 1 'ByName' (3) compress 2
sch_log: desc='Log' version 1.0 language 0/0 blocks 512 encrypted
  1 at 11/0
  2 level 4/0
  3 line 1/0 size 120 desc 'Log line'
  4 took 7/0
  5 clock 10/0
  index 0 '' (1) unique compress 0
  index 1 'ByLine' (3) compress 0
sch_tasks: desc='' version 1.0 language 0/0 blocks 512
  1 due 2/0
  2 task_id 6/0
  3 title 1/0 size 80 desc 'Task title'
  4 done 4/0 default 'FALSE'
  index 0 '' (2) unique compress 0
  index 1 'ByDue' (1 desc) desc compress 1
sch_cats: desc='Categories' version 1.0 language 0/0 blocks 512
  1 cat_id 6/0
  2 parent 6/0
  3 name 1/0 size 80
  4 sort_key 6/0
  index 0 '' (1) unique compress 0
  index 1 'ByParent' (2) compress 0
  text index (3) stop words misc other space - include _
)";

// The parameter chooses the store: true runs against the in-memory store, false against a folder.
class SchemaScript : public ::testing::TestWithParam<bool> {};

TEST_P(SchemaScript, LeavesTheExpectedTablesAndHidesThePassword) {
  // The expected output below has one line per statement, so the count is pinned before the tool
  // runs.
  ASSERT_EQ(kScript.size(), 40u);
  const bool inMemory = GetParam();
  lumora::testing::TempDir dir;
  std::vector<std::string> args;
  // --memory runs the tool on the in-memory store; --db gives it the temporary folder.
  if (inMemory) {
    args = {"--memory"};
  } else {
    args = {"--db", dir.path().string()};
  }
  // Each statement is passed as its own -e argument.
  for (const std::string& text : kScript) {
    args.push_back("-e");
    args.push_back(text);
  }
  std::ostringstream out;
  std::ostringstream err;
  // A non-zero exit status prints the tool's error text with the failure.
  EXPECT_EQ(RunMolvexSql(args, out, err), 0) << err.str();
  std::string expectedOut;
  // Every statement is a schema change, so each one prints "rows affected: 0", which makes 40
  // identical lines.
  for (std::size_t i = 0; i < kScript.size(); ++i) expectedOut += "rows affected: 0\n";
  EXPECT_EQ(out.str(), expectedOut);
  // The script contains the password, yet neither stream may echo it back.
  EXPECT_EQ(out.str().find(kPassword), std::string::npos);
  EXPECT_EQ(err.str().find(kPassword), std::string::npos);

  // A separate session reopens the store after the tool has returned. For the in-memory case this
  // relies on the tables outliving the tool's run. The added password is what lets the encrypted
  // tables open.
  TDataSession session;
  session.AddPassword(kPassword);
  // The in-memory store is opened by kMemoryDatabaseName. The folder is opened by its path with a
  // trailing "/".
  TDataDirectory* database = inMemory ? session.OpenDirectory(kMemoryDatabaseName, "", false)
                                      : session.OpenDirectory("", dir.path().string() + "/", false);
  std::string described;
  for (const char* table : kTables) described += DescribeTable(database, table, inMemory);
  EXPECT_EQ(described, kExpected);
  // Only the in-memory tables are deleted here, so a later run in the same process does not meet
  // tables the script would otherwise create.
  if (inMemory) {
    for (const char* table : kTables) {
      TDataCursor cursor(database);
      cursor.SetTableName(table);
      cursor.SetInMemory(true);
      cursor.DeleteTable();
    }
  }
}

// The test runs twice, named Directory and Memory after the parameter.
INSTANTIATE_TEST_SUITE_P(Stores, SchemaScript, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Memory" : "Directory"; });

}  // namespace
}  // namespace molvex::tools
