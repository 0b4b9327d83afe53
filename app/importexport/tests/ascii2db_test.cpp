// TAscii2DB: the record reader (cases as rows), assignment by field type,
// the modes, the record-error path with the error file, the run codes, the
// limits of untrusted input, notifications, the progress window and the
// busy guard, on a directory database made by SQL.

#include "app/importexport/ascii2db.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/components/molvex_query.h"
#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
#include "platform/data/fields/field.h"
#include "platform/sys/text_file.h"
#include "testing/temp_dir.h"

namespace lumora::importexport {
namespace {

using Records = std::vector<std::vector<std::string>>;

// Each test gets a new temporary directory used as the database, a refs table with one column per
// simple type, and a converter aimed at that table.
struct Ascii2DB : ::testing::Test {
  lumora::testing::TempDir dir;
  // The database name is the directory path with a trailing slash.
  std::string db = dir.path().string() + "/";
  molvex::TMolvexTable table;
  TAscii2DB run;

  void SetUp() override {
    Sql("CREATE TABLE refs (ID AUTOINC, Name CHAR(40), Qty INTEGER, Price FLOAT, Flag BOOLEAN, Born DATE, "
        "Notes MEMO, PRIMARY KEY (ID))");
    table.SetDatabaseName(db);
    table.SetTableName("refs");
    run.SetDestination(&table);
  }
  void TearDown() override {
    table.Close();
    molvex::Sessions().DeactivateAll();
  }
  void Sql(const std::string& sql) {
    molvex::TMolvexQuery q;
    q.SetDatabaseName(db);
    q.SetSQLText(sql);
    q.ExecSQL();
  }
  // The rows of a select, fields joined by "|"; "columns of table" reads
  // them in key order.
  std::vector<std::string> Rows(const std::string& sql) {
    // Shorthand: "Name, Qty of refs" becomes "select ID, Name, Qty from refs order by ID", and the
    // leading ID with its "|" is cut from each row, so "3|x|31" is returned as "x|31".
    const std::size_t of = sql.find(" of ");
    if (sql.rfind("select ", 0) != 0 && of != std::string::npos) {
      std::vector<std::string> rows = Rows("select ID, " + sql.substr(0, of) + " from " + sql.substr(of + 4) + " order by ID");
      for (std::string& row : rows) row = row.substr(row.find('|') + 1);
      return rows;
    }
    molvex::TMolvexQuery q;
    q.SetDatabaseName(db);
    q.SetSQLText(sql);
    q.Open();
    std::vector<std::string> rows;
    for (q.First(); !q.Eof(); q.Next()) {
      std::string row;
      // Nulls print as "<null>" so they are told apart from empty text.
      for (int i = 0; i < q.FieldCount(); ++i) row += (i ? "|" : "") + (q.Fields()[i]->IsNull() ? "<null>" : q.Fields()[i]->AsString());
      rows.push_back(row);
    }
    return rows;
  }
  std::string File(const std::string& bytes, const std::string& name = "in.txt") {
    const std::string path = dir.file(name);
    // The temporary stream closes the file at the end of the statement, before the path is
    // returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  void Fields(std::initializer_list<const char*> names) {
    run.FieldList().Clear();
    for (const char* n : names) run.FieldList().Add(n);
  }
  // Reads the text without a table and gives the columns OnParse saw.
  Records Parse(const std::string& text, int columns = 2) {
    Records seen;
    run.SetWriteEnable(false);
    run.FieldList().Clear();
    for (int i = 0; i < columns; ++i) run.FieldList().Add("SKIP");
    run.SetAsciiFile(File(text));
    run.OnParse = [&](TObject*, TFieldStreams& list, const std::string&, int& n) {
      std::vector<std::string> record;
      for (int i = 0; i < n && i < static_cast<int>(list.size()); ++i) record.push_back(list[static_cast<std::size_t>(i)]->Text);
      if (n > static_cast<int>(list.size())) record.push_back("<+" + std::to_string(n - static_cast<int>(list.size())) + ">");
      seen.push_back(record);
    };
    run.Execute();
    return seen;
  }
};

// One row of the reader table: the text, its escapes, the records OnParse should see and the
// expected LinesRead and BlankRecords counts.
struct ReadCase {
  const char* name;
  std::string text;
  TDBcvtEscapes escapes;
  Records expected;
  int linesRead;
  int blankRecords;
};

TEST_F(Ascii2DB, ReadsDelimitedRecords) {
  const TDBcvtEscapes all = {TDBcvtEscape::esNL,     TDBcvtEscape::esCR,     TDBcvtEscape::esHT,
                             TDBcvtEscape::esBslash, TDBcvtEscape::esSquote, TDBcvtEscape::esDquote,
                             TDBcvtEscape::esQues,   TDBcvtEscape::esNull};
  // In CommentAndEmptyLineAreBlank the lines ";note,x", "\r\n", "\n" and "a,b" give four lines
  // read, three of them blank; Windows1252Record expects the lone 0xE9 byte to come back as two
  // UTF-8 bytes.
  const std::vector<ReadCase> cases = {
      {"DoubledDelimiter", "\"a\"\"b\",c\n", {}, {{"a\"b", "c"}}, 1, 0},
      {"LineBreakInsideQuotes", "\"x\r\ny\",z\r\nq,r\r\n", {}, {{"x\r\ny", "z"}, {"q", "r"}}, 2, 0},
      {"BlanksBeforeDelimiterDropped", "  \"a\",  b\n", {}, {{"a", "  b"}}, 1, 0},
      {"CrLfWithLfRecordEnd", "a,b\r\nc,d\r\n", {}, {{"a", "b"}, {"c", "d"}}, 2, 0},
      {"TextAfterClosingDelimiterDropped", "\"a\"xyz,b\n", {}, {{"a", "b"}}, 1, 0},
      {"DelimiterAfterTextIsText", "a\"b,c\n", {}, {{"a\"b", "c"}}, 1, 0},
      {"SeparatorAndRecordEndInsideQuotes", "\"a,b\nc\",d\n", {}, {{"a,b\nc", "d"}}, 1, 0},
      {"CtrlZEndsRecord", "a,b\x1a" "c,d", {}, {{"a", "b"}, {"c", "d"}}, 2, 0},
      {"CommentAndEmptyLineAreBlank", ";note,x\n\r\n\na,b\n", {}, {{"a", "b"}}, 4, 3},
      {"EndOfFileEndsRecord", "a,b\nc,", {}, {{"a", "b"}, {"c", ""}}, 2, 0},
      {"EmptyColumns", ",\n", {}, {{"", ""}}, 1, 0},
      {"ExtraColumnsCountedNotKept", "a,b,c,d\n", {}, {{"a", "b", "<+2>"}}, 1, 0},
      {"UnclosedDelimiterRunsToEnd", "a,\"b\nc", {}, {{"a", "b\nc"}}, 1, 0},
      {"Escapes", "a\\tb\\n,\\\\\\'\\\"\\?\n", all, {{"a\tb\n", "\\'\"?"}}, 1, 0},
      {"EscapeInsideDelimiters", "\"a\\\"b\",c\n", all, {{"a\"b", "c"}}, 1, 0},
      {"EscapeNotEnabledKeepsBackslash", "a\\tb,\\n\n", {TDBcvtEscape::esNL}, {{"a\\tb", "\n"}}, 1, 0},
      {"NoEscapesKeepBackslashes", "a\\tb,c\\\n", {}, {{"a\\tb", "c\\"}}, 1, 0},
      {"ByteOrderMarkSkipped", "\xEF\xBB\xBF" "a,b\n", {}, {{"a", "b"}}, 1, 0},
      {"Windows1252Record", "Caf\xE9,b\n", {}, {{"Caf\xC3\xA9", "b"}}, 1, 0},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // run is shared by all cases, so escapes are set every time; Parse resets the field list and
    // file itself.
    run.SetEscapes(c.escapes);
    EXPECT_EQ(Parse(c.text), c.expected);
    EXPECT_EQ(run.LinesRead(), c.linesRead);
    EXPECT_EQ(run.BlankRecords(), c.blankRecords);
  }
}

TEST_F(Ascii2DB, MaxFieldSizeCountsTheClosingDelimiter) {
  struct Case {
    std::string text;
    int code;
  };
  // With a limit of 3, "abc" fits but "abcd" fails; quoted, "ab" plus its closing quote is 3 and
  // fits, "abc" plus the quote is 4 and fails, and "ab""" reads as three characters plus the
  // quote, so it fails too.
  const std::vector<Case> cases = {{"abc,x\n", 0}, {"abcd,x\n", 6}, {"\"ab\",x\n", 0}, {"\"abc\",x\n", 6},
                                   {"\"ab\"\"\",x\n", 6}, {"x,abc\n", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    run.SetMaxFieldSize(3);
    Parse(c.text);
    EXPECT_EQ(run.ErrorCode(), c.code);
    if (c.code) {
      // The line is checked only when a code is expected.
      EXPECT_EQ(run.ErrorLine(), 1);
    }
  }
}

TEST_F(Ascii2DB, RawRecordLimitAtAndOnePast) {
  for (const std::size_t size : {dbcvt::kMaxRecordRawBytes, dbcvt::kMaxRecordRawBytes + 1}) {
    SCOPED_TRACE(size);
    std::string record;
    while (record.size() + 2 <= size) record += "a,";
    record.resize(size, 'b');
    std::size_t seen = 0;
    run.SetWriteEnable(false);
    Fields({"SKIP"});
    run.SetAsciiFile(File(record + "\n"));
    run.OnParse = [&](TObject*, TFieldStreams&, const std::string& raw, int& n) {
      seen = raw.size();
      // The handler sets the count to 1 to match the single SKIP field.
      n = 1;
    };
    run.Execute();
    if (size == dbcvt::kMaxRecordRawBytes) {
      EXPECT_EQ(run.ErrorCode(), 0);
      EXPECT_EQ(seen, size);
    } else {
      // One byte over the limit: kFieldTooLong, and no record reaches the parser.
      EXPECT_EQ(run.ErrorCode(), dbcvt::kFieldTooLong);
      EXPECT_EQ(run.ParsedRecords(), 0);
    }
  }
}

TEST_F(Ascii2DB, AssignsByFieldType) {
  run.SetMode(TDBcvtMode::mAppend);
  run.SetNamesFirst(true);
  // YMD with '-' matches the "2024-03-05" texts in the file.
  run.SetDateFormat(TDBcvtDateFormat::dfYMD);
  run.SetDateSeparat('-');
  // Expected below: "(12)" reads as -12, "$1F" as 31, "1 000" as 1000, "(2.5)" as -2.5, the quoted
  // "1,234.5" as 1234.5, " 1" as True, and empty columns give nulls except Flag.
  run.SetAsciiFile(File(
      "Name,Qty,Price,Flag,Born,Notes\n"
      "  padded ,(12),\"1,234.5\",yes,2024-03-05,\"line1\nline2\"\n"
      "x,$1F,-0.5,no,,\n"
      "y,1 000,(2.5),T,2001-12-31,z\n"
      "w,,, 1,,\n"));
  run.Execute();
  EXPECT_EQ(run.ErrorCode(), 0) << DBcvtErrorText(run.ErrorCode());
  EXPECT_EQ(run.AppendedRecords(), 4);
  EXPECT_EQ(run.LinesRead(), 4);  // the names record is not counted
  // Text is stored as read, leading blanks included (the table drops
  // trailing ones).
  EXPECT_EQ(Rows("Name, Qty, Price, Flag, Notes of refs"),
            (std::vector<std::string>{"  padded|-12|1234.5|True|line1\nline2", "x|31|-0.5|False|<null>",
                                      "y|1000|-2.5|True|z", "w|<null>|<null>|True|<null>"}));
  // Dates come back as ISO text; the row with an empty Born has no date and is filtered out.
  EXPECT_EQ(Rows("select Born from refs where Born is not null order by Born"),
            (std::vector<std::string>{"2001-12-31", "2024-03-05"}));
}

TEST_F(Ascii2DB, BooleanTexts) {
  run.SetMode(TDBcvtMode::mAppend);
  Fields({"Name", "Flag"});
  // The expected rows show "u" and a blank-led "y" counted as True, while "no", "0", "false" and
  // an empty column give False.
  run.SetAsciiFile(File("a,1\nb,T\nc,u\nd,Y\ne,yes\nf,no\ng,0\nh,false\ni,  y\nj,\n"));
  run.Execute();
  EXPECT_EQ(Rows("Name, Flag of refs"),
            (std::vector<std::string>{"a|True", "b|True", "c|True", "d|True", "e|True", "f|False", "g|False",
                                      "h|False", "i|True", "j|False"}));
}

TEST_F(Ascii2DB, DateFormatsAndBcdDates) {
  struct Case {
    TDBcvtDateFormat format;
    char separator;
    std::string text;
    std::string stored;  // empty: a conversion error
  };
  // The last three fail: a BCD month of 00, a BCD text with separators, and month 13 in MDY.
  const std::vector<Case> cases = {
      {TDBcvtDateFormat::dfMDY, '/', "03/05/2024", "2024-03-05"},
      {TDBcvtDateFormat::dfDMY, '.', "05.03.2024", "2024-03-05"},
      {TDBcvtDateFormat::dfYMD, '/', "2024/03/05", "2024-03-05"},
      {TDBcvtDateFormat::dfWindows, '/', "3/5/2024", "2024-03-05"},
      {TDBcvtDateFormat::dfBCD, '/', "20240305", "2024-03-05"},
      {TDBcvtDateFormat::dfBCD, '/', "20240005", ""},
      {TDBcvtDateFormat::dfBCD, '/', "2024-3-5", ""},
      {TDBcvtDateFormat::dfMDY, '/', "13/45/2024", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The table is emptied each time so the single stored date can be compared alone.
    Sql("DELETE FROM refs");
    run.SetMode(TDBcvtMode::mAppend);
    run.SetDateFormat(c.format);
    run.SetDateSeparat(c.separator);
    Fields({"Name", "Born"});
    run.SetAsciiFile(File("n," + c.text + "\n"));
    run.Execute();
    if (c.stored.empty()) {
      EXPECT_EQ(run.ErrorCode(), dbcvt::kRecordErrors);
      EXPECT_EQ(run.ConversionErrors(), 1);
      // Field 2 is Born, the second entry of the field list, counted from 1.
      EXPECT_EQ(run.ErrorField(), 2);
      EXPECT_TRUE(Rows("select Born from refs").empty());
    } else {
      EXPECT_EQ(run.ErrorCode(), 0);
      EXPECT_EQ(Rows("select Born from refs"), std::vector<std::string>{c.stored});
    }
  }
}

TEST_F(Ascii2DB, CopyEmptiesTheTableAndNeedsExclusiveUse) {
  Sql("INSERT INTO refs (Name) VALUES ('old')");
  Fields({"Name"});
  run.SetAsciiFile(File("new\n"));
  run.SetMode(TDBcvtMode::mAppend);
  run.Execute();
  EXPECT_EQ(Rows("Name of refs"), (std::vector<std::string>{"old", "new"}));

  run.SetMode(TDBcvtMode::mCopy);
  // Copy with the same file leaves only "new": the row "old" is gone.
  run.Execute();
  EXPECT_EQ(run.ErrorCode(), 0);
  EXPECT_EQ(Rows("select Name from refs"), std::vector<std::string>{"new"});

  // Another cursor holds the table: no exclusive use, nothing changes, and
  // the destination is put back open.
  molvex::TMolvexTable other;
  other.SetDatabaseName(db);
  other.SetTableName("refs");
  other.Open();
  // The destination is open before the run, so the check below shows the failed run leaves it
  // open.
  table.Open();
  run.Execute();
  EXPECT_EQ(run.ErrorCode(), dbcvt::kNoExclusiveAccess);
  EXPECT_EQ(DBcvtErrorText(run.ErrorCode()), "Can not get exclusive access to table.");
  EXPECT_TRUE(table.Active());
  other.Close();
  EXPECT_EQ(Rows("select Name from refs"), std::vector<std::string>{"new"});
}

TEST_F(Ascii2DB, ParseHandlerSkipsChangesAndAborts) {
  run.SetMode(TDBcvtMode::mAppend);
  Fields({"Name"});
  run.SetAsciiFile(File("a\nskip\nb\nstop\nc\n"));
  // A count of 0 skips the record, -1 aborts at that line with field 0, and the "!" added to the
  // text reaches the stored value; "c" is never read.
  run.OnParse = [](TObject*, TFieldStreams& list, const std::string& raw, int& n) {
    if (raw == "skip") n = 0;
    if (raw == "stop") n = -1;
    list[0]->Text += "!";
  };
  run.Execute();
  EXPECT_EQ(run.ErrorCode(), dbcvt::kAborted);
  EXPECT_EQ(DBcvtErrorText(run.ErrorCode()), "Aborted by user.");
  EXPECT_EQ(run.ErrorLine(), 4);
  EXPECT_EQ(run.ErrorField(), 0);
  EXPECT_EQ(run.IgnoredRecords(), 1);
  EXPECT_EQ(run.ParsedRecords(), 2);
  EXPECT_EQ(Rows("Name of refs"), (std::vector<std::string>{"a!", "b!"}));
}

TEST_F(Ascii2DB, PrePostMayChangeOrVeto) {
  run.SetMode(TDBcvtMode::mAppend);
  Fields({"Name", "Qty"});
  run.SetAsciiFile(File("keep,1\nveto,2\nchange,3\n"));
  // The handler sees the table with the fields already assigned; it may change a field before the
  // post or clear ok to drop the record, so 3 are parsed and 2 appended.
  run.OnPrePost = [](TObject*, molvex::TMolvexTable*& t, bool& ok) {
    const std::string name = t->FieldByName("Name")->AsString();
    if (name == "veto") ok = false;
    if (name == "change") t->FieldByName("Qty")->SetAsInteger(30);
  };
  run.Execute();
  EXPECT_EQ(run.ErrorCode(), 0);
  EXPECT_EQ(run.ParsedRecords(), 3);
  EXPECT_EQ(run.AppendedRecords(), 2);
  EXPECT_EQ(Rows("Name, Qty of refs"), (std::vector<std::string>{"keep|1", "change|30"}));
}

TEST_F(Ascii2DB, WrongFieldCountAndMaxRecordErrors) {
  const std::string text = "a,1\nb,2,extra\nc,3\nd,4,extra\ne,5\n";
  for (const int max : {1, 0}) {
    SCOPED_TRACE(max);
    Sql("DELETE FROM refs");
    run.SetMode(TDBcvtMode::mAppend);
    run.SetMaxRecordErrors(max);
    Fields({"Name", "Qty"});
    // The name is padded with blanks; the file is read back below under the plain name.
    run.SetErrorFile(" " + dir.file("errors.txt") + " ");
    run.SetAnnotateErrorFile(true);
    run.SetAsciiFile(File(text));
    run.Execute();
    EXPECT_EQ(run.ErrorCode(), dbcvt::kRecordErrors);
    EXPECT_EQ(run.FieldCountErrors(), 2);
    EXPECT_EQ(run.ErrorLine(), 4);
    EXPECT_EQ(run.ErrorField(), 3);  // the extra column
    std::string errors;
    ASSERT_TRUE(sys::ReadFileBytes(dir.file("errors.txt"), errors));
    // Annotated: each bad record gets a note line with line, field and message, then the raw text,
    // both ended by CR LF; both records are written even when max is 1.
    EXPECT_EQ(errors,
              ";line:2 field:3 message: Wrong number of fields found in ascii record.\r\nb,2,extra\r\n"
              ";line:4 field:3 message: Wrong number of fields found in ascii record.\r\nd,4,extra\r\n");
    if (max == 1) {
      // The first bad record is passed over, the second stops the run.
      EXPECT_EQ(run.RecordErrors(), 1);
      EXPECT_EQ(run.LinesRead(), 4);
      EXPECT_EQ(Rows("Name of refs"), (std::vector<std::string>{"a", "c"}));
    } else {
      // A limit of 0 never stops the run, so all five lines are read and the good records a, c and
      // e are stored.
      EXPECT_EQ(run.RecordErrors(), 2);
      EXPECT_EQ(run.LinesRead(), 5);
      EXPECT_EQ(Rows("Name of refs"), (std::vector<std::string>{"a", "c", "e"}));
    }
  }
}

TEST_F(Ascii2DB, TwoBadFieldsInOneRecordCountTwice) {
  run.SetMode(TDBcvtMode::mAppend);
  run.SetMaxRecordErrors(0);
  Fields({"Name", "Qty", "Price"});
  run.SetErrorFile(dir.file("errors.txt"));
  // "1-2" is not an integer and "3-4" not a float, so one record holds two bad fields.
  run.SetAsciiFile(File("a,1-2,3-4\nb,2,2.5\n"));
  run.Execute();
  EXPECT_EQ(run.ErrorCode(), dbcvt::kRecordErrors);
  EXPECT_EQ(run.RecordErrors(), 2);
  EXPECT_EQ(run.ConversionErrors(), 1);
  EXPECT_EQ(run.ErrorLine(), 1);
  EXPECT_EQ(run.ErrorField(), 2);
  std::string errors;
  ASSERT_TRUE(sys::ReadFileBytes(dir.file("errors.txt"), errors));
  // Without annotation only the raw record is written.
  EXPECT_EQ(errors, "a,1-2,3-4\r\n");  // the raw record once, no note
  EXPECT_EQ(Rows("select Name from refs"), std::vector<std::string>{"b"});
  // With the default of 1 the second error of the same record stops the run.
  run.SetMaxRecordErrors(1);
  run.Execute();
  EXPECT_EQ(run.RecordErrors(), 1);
  EXPECT_EQ(run.LinesRead(), 1);
}

TEST_F(Ascii2DB, MemoLimitAtAndOnePast) {
  run.SetMode(TDBcvtMode::mAppend);
  run.SetMaxRecordErrors(0);
  // MaxFieldSize is raised so the long memos are rejected by the memo limit, not the field size
  // limit.
  run.SetMaxFieldSize(40000);
  Fields({"Name", "Notes"});
  run.SetAsciiFile(File("a," + std::string(dbcvt::kMaxMemoBytes, 'm') + "\nb," +
                        std::string(dbcvt::kMaxMemoBytes + 1, 'm') + "\n"));
  run.Execute();
  EXPECT_EQ(run.ErrorCode(), dbcvt::kRecordErrors);
  EXPECT_EQ(run.MemoTooLongErrors(), 1);
  EXPECT_EQ(run.ErrorLine(), 2);
  EXPECT_EQ(Rows("select Name from refs"), std::vector<std::string>{"a"});
}

TEST_F(Ascii2DB, UpdateModesFindRecordsThroughTheIndex) {
  // Code is the primary key, which the update modes use to find rows.
  Sql("CREATE TABLE keyed (Code CHAR(10), Name CHAR(40), PRIMARY KEY (Code))");
  Sql("INSERT INTO keyed (Code, Name) VALUES ('A1', 'old')");
  molvex::TMolvexTable keyed;
  keyed.SetDatabaseName(db);
  keyed.SetTableName("keyed");
  run.SetDestination(&keyed);
  Fields({"Code", "Name"});
  run.SetAsciiFile(File("A1,new\nB2,added\n"));
  // mUpdate changes A1 and drops B2, which has no matching row.
  run.SetMode(TDBcvtMode::mUpdate);
  run.Execute();
  EXPECT_EQ(run.ErrorCode(), 0);
  EXPECT_EQ(run.UpdatedRecords(), 1);
  EXPECT_EQ(run.AppendedRecords(), 0);
  EXPECT_EQ(Rows("select Code, Name from keyed order by Code"), std::vector<std::string>{"A1|new"});
  // mAppendUpdate updates A1 and appends B2.
  run.SetMode(TDBcvtMode::mAppendUpdate);
  run.Execute();
  EXPECT_EQ(run.UpdatedRecords(), 1);
  EXPECT_EQ(run.AppendedRecords(), 1);
  EXPECT_EQ(Rows("select Code, Name from keyed order by Code"), (std::vector<std::string>{"A1|new", "B2|added"}));
  // A key that is already there: a key violation on append.
  run.SetMode(TDBcvtMode::mAppend);
  run.Execute();
  EXPECT_EQ(run.ErrorCode(), dbcvt::kRecordErrors);
  EXPECT_EQ(run.KeyViolations(), 2);
  EXPECT_EQ(run.RecordErrors(), 1);
  EXPECT_EQ(run.ErrorLine(), 2);
  EXPECT_EQ(run.ErrorField(), 1);
  // A table without an index cannot be updated.
  Sql("CREATE TABLE loose (Code CHAR(10))");
  molvex::TMolvexTable loose;
  loose.SetDatabaseName(db);
  loose.SetTableName("loose");
  run.SetDestination(&loose);
  Fields({"Code"});
  run.SetMode(TDBcvtMode::mUpdate);
  run.Execute();
  EXPECT_EQ(run.ErrorCode(), dbcvt::kNotIndexed);
}

TEST_F(Ascii2DB, RunCodesStopBeforeReading) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    int code;
  };
  // A table name with no database name.
  molvex::TMolvexTable unnamed;
  unnamed.SetTableName("refs");
  const std::string good = File("a,1\n", "good.txt");
  // Each case breaks one setting after the loop has put the others back in order.
  const std::vector<Case> cases = {
      {"NoDestination", [&] { run.SetDestination(nullptr); }, dbcvt::kNoTable},
      {"NoDatabaseName", [&] { run.SetDestination(&unnamed); }, dbcvt::kNoDatabase},
      {"NoFile", [&] { run.SetAsciiFile("   "); }, dbcvt::kNoFile},
      {"MissingFile", [&] { run.SetAsciiFile(dir.file("none.txt")); }, dbcvt::kFileMissing},
      {"UnreadableFile", [&] { run.SetAsciiFile(dir.path().string()); }, dbcvt::kCannotOpenFile},
      {"ErrorFileInMissingFolder", [&] { run.SetErrorFile(dir.file("no/such/e.txt")); }, dbcvt::kErrorFileOpen},
      {"EmptyFieldList", [&] { Fields({" ", ""}); }, dbcvt::kNoFields},
      {"UnknownField", [&] { Fields({"Name", "Nothing"}); }, dbcvt::kFieldNotFound},
      {"MoreFieldsThanTable", [&] { Fields({"Name", "Qty", "Price", "Flag", "Born", "Notes", "ID", "Name"}); },
       dbcvt::kMoreFieldsThanTable},
      {"FixedWidthWithoutWidth", [&] { run.SetFixedWidth(true); }, dbcvt::kBadWidth},
      {"OnlyBlankRecords", [&] { run.SetAsciiFile(File(";x\n\n", "blank.txt")); }, dbcvt::kNoRecords},
      {"NamesFirstWithoutRecords", [&] {
         run.SetNamesFirst(true);
         run.SetAsciiFile(File("\n;x\n", "blank.txt"));
       }, dbcvt::kNoRecords},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // run is shared, so every setting a case may change is reset first.
    run.SetDestination(&table);
    run.SetAsciiFile(good);
    run.SetErrorFile("");
    run.SetFixedWidth(false);
    run.SetNamesFirst(false);
    run.SetMode(TDBcvtMode::mAppend);
    Fields({"Name", "Qty"});
    c.setUp();
    run.Execute();
    EXPECT_EQ(run.ErrorCode(), c.code) << DBcvtErrorText(run.ErrorCode());
    EXPECT_EQ(run.ErrorField(), 0);
    // The busy flag is cleared on each early stop.
    EXPECT_FALSE(run.Busy());
  }
  // No case stored anything.
  EXPECT_TRUE(Rows("select Name from refs").empty());
}

TEST_F(Ascii2DB, FixedWidthColumns) {
  run.SetMode(TDBcvtMode::mAppend);
  run.SetFixedWidth(true);
  run.SetMaxRecordErrors(0);
  // Widths 5, 1, 3: "Alice|12 tail" gives "Alice", "|" and "12 ", and the rest of the line is not
  // used; "Bob  " is stored as "Bob".
  Fields({"Name,5", "SKIP,1", "Qty,3"});
  run.SetAsciiFile(File("Alice|12 tail\r\nBob  |7\r\nEve\r\n"));
  run.Execute();
  EXPECT_EQ(run.FieldCountErrors(), 1);  // "Eve" ends in the first column
  EXPECT_EQ(run.ErrorLine(), 3);
  EXPECT_EQ(Rows("Name, Qty of refs"), (std::vector<std::string>{"Alice|12", "Bob|7"}));
}

TEST_F(Ascii2DB, NotificationsRecordLimitAndTheBusyGuard) {
  int notified = 0, nested = -1;
  run.SetWriteEnable(false);
  // With five records and a count of 2 the handler runs after records 2 and 4.
  run.SetNotifyCount(2);
  Fields({"SKIP"});
  run.SetAsciiFile(File("a\nb\nc\nd\ne\n"));
  run.OnNotifyCount = [&](TObject*) {
    ++notified;
    // A second Execute during the run does nothing.
    run.Execute();
    nested = run.ParsedRecords();
  };
  run.Execute();
  EXPECT_EQ(run.ErrorCode(), 0);
  EXPECT_EQ(notified, 2);
  EXPECT_EQ(nested, 4);
  EXPECT_EQ(run.ParsedRecords(), 5);

  // The handler is removed so the limit run has no nested call.
  run.OnNotifyCount = nullptr;
  // Reading stops after three records, so only three lines are read.
  run.SetRecordLimit(3);
  run.Execute();
  EXPECT_EQ(run.ParsedRecords(), 3);
  EXPECT_EQ(run.LinesRead(), 3);
}

// Logs each progress call as text; onPump lets a test act while messages are pumped.
class RecordingProgress : public TransferProgress {
 public:
  void Show(const std::string& caption, const std::string& abort, bool cancel) override {
    calls.push_back("show " + caption + "|" + abort + "|" + (cancel ? "cancel" : "no cancel"));
  }
  void Draw(std::int64_t done, std::int64_t total) override {
    calls.push_back("draw " + std::to_string(ProgressPercent(done, total)));
  }
  void ProcessMessages() override {
    calls.push_back("pump");
    if (onPump) onPump();
  }
  void Hide() override { calls.push_back("hide"); }
  std::vector<std::string> calls;
  std::function<void()> onPump;
};

TEST_F(Ascii2DB, ProgressWindowAndCancel) {
  RecordingProgress progress;
  run.SetProgress(&progress);
  run.SetShowDlg(true);
  run.SetMode(TDBcvtMode::mAppend);
  run.SetNotifyCount(2);
  Fields({"Name"});
  run.SetAsciiFile(File("aaaa\nbbbb\ncccc\ndddd\neeee\n"));  // five records of five bytes
  run.Execute();
  // Each five-byte record is a fifth of the 25 bytes, so the draws step by 20; a pump follows
  // every second record, and 100 is drawn once more before hide.
  EXPECT_EQ(progress.calls, (std::vector<std::string>{"show Transfer Progress|&Cancel|cancel", "draw 20", "pump",
                                                      "draw 40", "draw 60", "pump", "draw 80", "draw 100", "draw 100",
                                                      "hide"}));
  // The cancel button ends the run after the current record.
  progress.calls.clear();
  // The first pump comes after record 2, so cancelling there leaves two records appended, no 100
  // draw, and still a hide.
  progress.onPump = [&] { run.Cancel(); };
  run.Execute();
  EXPECT_EQ(run.ErrorCode(), dbcvt::kAborted);
  EXPECT_EQ(run.AppendedRecords(), 2);
  EXPECT_EQ(progress.calls.back(), "hide");
  EXPECT_EQ(std::count(progress.calls.begin(), progress.calls.end(), "draw 100"), 0);
}

TEST_F(Ascii2DB, PropertiesKeepTheirRules) {
  TAscii2DB fresh;
  // The defaults a new converter starts with.
  EXPECT_EQ(fresh.AbortCaption(), "&Cancel");
  EXPECT_EQ(fresh.ShowCaption(), "Transfer Progress");
  EXPECT_EQ(fresh.EndOfRecord(), '\n');
  EXPECT_EQ(fresh.MaxRecordErrors(), 1);
  EXPECT_EQ(fresh.MaxFieldSize(), 255);
  EXPECT_EQ(fresh.NotifyCount(), 100);
  EXPECT_EQ(fresh.Mode(), TDBcvtMode::mCopy);
  EXPECT_TRUE(fresh.WriteEnable());
  // 0 is taken as '\r'.
  fresh.SetEndOfRecord(0);
  EXPECT_EQ(fresh.EndOfRecord(), '\r');
  // Each of these four setters turns -5 into 0, so the sum below is 0.
  for (auto set : {&TAscii2DB::SetMaxRecordErrors, &TAscii2DB::SetMaxFieldSize, &TAscii2DB::SetRecordLimit,
                   &TAscii2DB::SetSkipLines})
    (fresh.*set)(-5);
  EXPECT_EQ(fresh.MaxRecordErrors() + fresh.MaxFieldSize() + fresh.RecordLimit() + fresh.SkipLines(), 0);
  // Blanks and the tab are trimmed from both ends; the inner blank stays.
  fresh.SetAsciiFile("  a b.txt \t");
  EXPECT_EQ(fresh.AsciiFile(), "a b.txt");
  // The destination is cleared when that table goes away.
  auto gone = std::make_unique<molvex::TMolvexTable>();
  fresh.SetDestination(gone.get());
  gone.reset();
  EXPECT_EQ(fresh.Destination(), nullptr);
}

TEST_F(Ascii2DB, SkipLinesAndNamesFirst) {
  run.SetMode(TDBcvtMode::mAppend);
  run.SetNamesFirst(true);
  run.SetSkipLines(1);
  // The columns are counted after the skipped record, the names come from
  // the first record of the file, and reading goes on after it.
  run.SetAsciiFile(File("Name,Qty\n\"x,y\",z,w\n"));
  run.SetMaxRecordErrors(0);
  run.Execute();
  // The names record gives two fields, and the next record "x,y",z,w has three columns, so one
  // field count error.
  EXPECT_EQ(run.FieldList().Count(), 2);
  EXPECT_EQ(run.FieldCountErrors(), 1);
}

}  // namespace
}  // namespace lumora::importexport
