// TDB2Ascii: the fields it writes, the four delimit modes with the doubled
// delimiter, line ends, codes, the source's controls, and files that
// TAscii2DB reads back unchanged.

#include "app/importexport/db2ascii.h"

#include <gtest/gtest.h>

#include "app/importexport/ascii2db.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
#include "platform/data/fields/field.h"
#include "platform/sys/text_file.h"
#include "testing/temp_dir.h"

namespace lumora::importexport {
namespace {

// Each test gets a fresh temp directory. Members are initialised in declaration order, so dir
// exists before db and out are built from it. The directory path with a trailing slash serves as
// the database name.
struct DB2Ascii : ::testing::Test {
  lumora::testing::TempDir dir;
  std::string db = dir.path().string() + "/";
  molvex::TMolvexTable table;
  TDB2Ascii writer;
  std::string out = dir.file("out.csv");

  // The refs table has an auto-increment key, a memo and a BLOB beside the four simple types. The
  // writer reads it through table and writes to out.
  void SetUp() override {
    Sql("CREATE TABLE refs (ID AUTOINC, Name CHAR(60), Qty INTEGER, Price FLOAT, Flag BOOLEAN, Notes MEMO, "
        "Data BLOB, PRIMARY KEY (ID))");
    table.SetDatabaseName(db);
    table.SetTableName("refs");
    writer.SetSource(&table);
    writer.SetAsciiFile(out);
  }
  void TearDown() override {
    table.Close();
    molvex::Sessions().DeactivateAll();
  }
  // Runs one statement through a throwaway query on the same database; it serves both the table
  // creation and the inserts.
  void Sql(const std::string& sql) {
    molvex::TMolvexQuery q;
    q.SetDatabaseName(db);
    q.SetSQLText(sql);
    q.ExecSQL();
  }
  // Reads the output as bytes so that line ends are compared exactly; a failed read fails the
  // test.
  std::string Written() {
    std::string bytes;
    EXPECT_TRUE(sys::ReadFileBytes(out, bytes));
    return bytes;
  }
};

// Columns follow the table order, and the Boolean's text is True.
TEST_F(DB2Ascii, WritesVisibleFieldsOfTheSimpleTypes) {
  Sql("INSERT INTO refs (Name, Qty, Price, Flag, Notes) VALUES ('Ann', 3, 2.5, TRUE, 'long text')");
  writer.SetNamesFirst(true);
  writer.Execute();
  EXPECT_EQ(writer.ErrorCode(), 0);
  EXPECT_EQ(writer.RecordCount(), 1);
  // No column for the auto-increment key, the memo and the BLOB.
  EXPECT_EQ(Written(), "Name,Qty,Price,Flag\r\nAnn,3,2.5,True\r\n");
  // A hidden field only with NonVisibleFields; the source stays closed.
  EXPECT_FALSE(table.Active());
  // Opening the table first lets the test clear a field's Visible flag, which the writer then
  // honours; a source that was open is left open.
  table.Open();
  table.FieldByName("Qty")->Visible = false;
  writer.Execute();
  EXPECT_EQ(Written(), "Name,Price,Flag\r\nAnn,2.5,True\r\n");
  EXPECT_TRUE(table.Active());
  // Settings persist across Execute calls: names-first stays on, and NonVisibleFields brings Qty
  // back although it is still hidden.
  writer.SetNonVisibleFields(true);
  writer.Execute();
  EXPECT_EQ(Written(), "Name,Qty,Price,Flag\r\nAnn,3,2.5,True\r\n");
}

// The three rows hold a separator inside a value, a plain value and embedded quotes. Price and
// Flag are null wherever they were not inserted.
TEST_F(DB2Ascii, DelimitModes) {
  Sql("INSERT INTO refs (Name, Qty, Price) VALUES ('a, b', 5, -1.5)");
  Sql("INSERT INTO refs (Name, Qty) VALUES ('plain', 6)");
  Sql("INSERT INTO refs (Name, Qty) VALUES ('say \"hi\"', 7)");
  struct Case {
    TDBcvtDelimitMode mode;
    std::string expected;
  };
  // A Boolean without a value writes an empty text.
  const std::vector<Case> cases = {
      {TDBcvtDelimitMode::dmAsNeeded,
       "Name,Qty,Price,Flag\r\n\"a, b\",5,-1.5,\r\nplain,6,,\r\n\"say \"\"hi\"\"\",7,,\r\n"},
      {TDBcvtDelimitMode::dmAlways,
       "\"Name\",\"Qty\",\"Price\",\"Flag\"\r\n\"a, b\",\"5\",\"-1.5\",\"\"\r\n\"plain\",\"6\",\"\",\"\"\r\n"
       "\"say \"\"hi\"\"\",\"7\",\"\",\"\"\r\n"},
      {TDBcvtDelimitMode::dmNonNumbers,
       "\"Name\",\"Qty\",\"Price\",\"Flag\"\r\n\"a, b\",5,-1.5,\"\"\r\n\"plain\",6,,\"\"\r\n"
       "\"say \"\"hi\"\"\",7,,\"\"\r\n"},
      {TDBcvtDelimitMode::dmNever, "Name,Qty,Price,Flag\r\na, b,5,-1.5,\r\nplain,6,,\r\nsay \"hi\",7,,\r\n"},
  };
  // Worked example on say "hi": as-needed and always wrap it and double each quote, while never
  // writes it raw. As-needed also quotes "a, b" for its comma but leaves plain bare. Non-numbers
  // quotes the text and Boolean columns and every header name, but not Qty and Price.
  writer.SetNamesFirst(true);
  for (const Case& c : cases) {
    // A scoped enum does not convert implicitly, so the mode is cast to int for the trace.
    SCOPED_TRACE(static_cast<int>(c.mode));
    writer.SetDelimitMode(c.mode);
    writer.Execute();
    EXPECT_EQ(Written(), c.expected);
  }
}

// Without names-first, only the record is written. The tab inside the value makes it quoted, and
// the null Price and Flag give two trailing empty fields.
TEST_F(DB2Ascii, LineEndsAndSeparator) {
  Sql("INSERT INTO refs (Name, Qty) VALUES ('a\tb', 1)");
  writer.SetSeparator('\t');
  writer.SetEndOfRecord(0);  // a line feed
  writer.Execute();
  EXPECT_EQ(Written(), "\"a\tb\"\t1\t\t\n");
  // A printable end-of-record character is written as it is, with no line break after it.
  writer.SetEndOfRecord(';');
  writer.Execute();
  EXPECT_EQ(Written(), "\"a\tb\"\t1\t\t;");
}

// Embedded quotes, a CRLF, a semicolon and a backslash inside one value, and leading blanks in
// another, must all come back from TAscii2DB unchanged.
TEST_F(DB2Ascii, ReadsBackThroughAscii2DB) {
  const std::string tricky = "He said \"no\", then\r\nleft; \\ and \"\"";
  molvex::TMolvexTable edit;
  edit.SetDatabaseName(db);
  edit.SetTableName("refs");
  edit.Open();
  edit.Append();
  edit.FieldByName("Name")->SetAsString(tricky);
  edit.FieldByName("Qty")->SetAsInteger(-42);
  edit.Post();
  edit.Append();
  edit.FieldByName("Name")->SetAsString("  blanks kept");
  edit.Post();
  edit.Close();
  writer.SetNamesFirst(true);
  writer.Execute();
  ASSERT_EQ(writer.ErrorCode(), 0);

  // The copy has only the columns the file can hold: ID is not in it, and the memo and BLOB were
  // never written.
  Sql("CREATE TABLE copy (ID AUTOINC, Name CHAR(60), Qty INTEGER, Price FLOAT, Flag BOOLEAN, PRIMARY KEY (ID))");
  molvex::TMolvexTable copy;
  copy.SetDatabaseName(db);
  copy.SetTableName("copy");
  TAscii2DB reader;
  reader.SetDestination(&copy);
  reader.SetNamesFirst(true);
  reader.SetAsciiFile(out);
  reader.Execute();
  EXPECT_EQ(reader.ErrorCode(), 0) << DBcvtErrorText(reader.ErrorCode());
  // Two data lines are counted; the names line is not.
  EXPECT_EQ(reader.LinesRead(), 2);
  copy.Open();
  copy.First();
  EXPECT_EQ(copy.FieldByName("Name")->AsString(), tricky);
  EXPECT_EQ(copy.FieldByName("Qty")->AsInteger(), -42);
  copy.Next();
  EXPECT_EQ(copy.FieldByName("Name")->AsString(), "  blanks kept");
  // The empty Qty field of the second record reads back as null, not as zero.
  EXPECT_TRUE(copy.FieldByName("Qty")->IsNull());
  copy.Close();
}

// With NotifyCount 1, OnNotifyCount runs after every record, so the three records give three
// samples of the controls' state.
TEST_F(DB2Ascii, CodesAndControls) {
  Sql("INSERT INTO refs (Name) VALUES ('a')");
  Sql("INSERT INTO refs (Name) VALUES ('b')");
  Sql("INSERT INTO refs (Name) VALUES ('c')");
  // The source's controls are off during the run and on after it.
  std::vector<bool> disabled;
  writer.SetNotifyCount(1);
  writer.OnNotifyCount = [&](TObject*) { disabled.push_back(table.ControlsDisabled()); };
  table.Open();
  writer.Execute();
  EXPECT_EQ(disabled, (std::vector<bool>{true, true, true}));
  EXPECT_FALSE(table.ControlsDisabled());
  EXPECT_EQ(writer.RecordCount(), 3);
  table.Close();

  // These three tables fail in different ways: one has no names at all, one has a table name with
  // no database, and one has a database without that table.
  molvex::TMolvexTable unnamed, noDatabase, missing;
  noDatabase.SetTableName("refs");
  missing.SetDatabaseName(db);
  missing.SetTableName("nothing");
  struct Case {
    const char* name;
    molvex::TMolvexTable* source;
    std::string file;
    int code;
  };
  // The writer is reused for every case. A blank file name counts as none, and a file in a
  // directory that does not exist fails when it is opened. Busy must be false after each failed
  // run.
  const std::vector<Case> cases = {
      {"NoSource", nullptr, out, dbcvt::kNoTable},
      {"NoTableName", &unnamed, out, dbcvt::kNoTable},
      {"NoDatabaseName", &noDatabase, out, dbcvt::kNoDatabase},
      {"NoFile", &table, " ", dbcvt::kNoFile},
      {"FileCannotBeMade", &table, dir.file("no/such/out.csv"), dbcvt::kCannotOpenFile},
      {"TableCannotBeOpened", &missing, out, dbcvt::kCannotOpenTable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writer.SetSource(c.source);
    writer.SetAsciiFile(c.file);
    writer.Execute();
    EXPECT_EQ(writer.ErrorCode(), c.code);
    EXPECT_FALSE(writer.Busy());
  }
  EXPECT_EQ(DBcvtErrorText(dbcvt::kCannotOpenTable), "Can open table.");
}

// ProcessMessages cancels on its first call, and the run still finishes the record in progress.
// Two records are written and drawn at 20 and 40 percent, that is one and two of five.
TEST_F(DB2Ascii, CancelEndsAfterTheCurrentRecord) {
  for (int i = 0; i < 5; ++i) Sql("INSERT INTO refs (Name) VALUES ('n')");
  struct Progress : TransferProgress {
    void Show(const std::string&, const std::string&, bool cancel) override { cancelButton = cancel; }
    void Draw(std::int64_t done, std::int64_t total) override { draws.push_back(ProgressPercent(done, total)); }
    void ProcessMessages() override { owner->Cancel(); }
    void Hide() override { hidden = true; }
    TDB2Ascii* owner = nullptr;
    bool cancelButton = false, hidden = false;
    std::vector<int> draws;
  } progress;
  progress.owner = &writer;
  writer.SetProgress(&progress);
  // ShowDlg makes the writer show the progress with a cancel button and hide it at the end, even
  // after a cancel.
  writer.SetShowDlg(true);
  writer.SetNotifyCount(2);
  writer.Execute();
  EXPECT_EQ(writer.ErrorCode(), dbcvt::kAborted);
  EXPECT_EQ(writer.RecordCount(), 2);
  EXPECT_TRUE(progress.cancelButton);
  EXPECT_TRUE(progress.hidden);
  EXPECT_EQ(progress.draws, (std::vector<int>{20, 40}));
  // Only the two finished records reach the file, with no names line since names-first is off.
  EXPECT_EQ(Written(), "n,,,\r\nn,,,\r\n");
}

}  // namespace
}  // namespace lumora::importexport
