// Bounded mutation fuzz of TAscii2DB: whole files read with WriteEnable off
// (delimited with escapes, and fixed width), then into an in-memory table
// of every simple field type.
#include <gtest/gtest.h>

#include <fstream>

#include "app/importexport/ascii2db.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
#include "testing/mutation_fuzz.h"
#include "testing/temp_dir.h"

namespace lumora::fuzz {

// Writes each input to one temporary file and reads it three ways: delimited with every escape and
// a names record, fixed width with malformed widths, then copied into the fz table; any broken
// check ends in __builtin_trap so the driver sees a crash, otherwise it returns 0.
int Ascii2DBReadBytes(const std::uint8_t* data, std::size_t size) {
  using namespace lumora::importexport;
  // Static so the directory outlives each call and every input overwrites the same input.txt.
  static lumora::testing::TempDir dir;
  const std::string path = dir.file("input.txt");
  // The unnamed ofstream is destroyed at the end of this statement, which flushes and closes the
  // file before it is read.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  TAscii2DB run;
  run.SetAsciiFile(path);
  run.SetWriteEnable(false);
  // A limit of 0 keeps reading past every bad record, as the tests below show, so one bad line
  // does not hide the rest of the input.
  run.SetMaxRecordErrors(0);
  run.SetEscapes({TDBcvtEscape::esNL, TDBcvtEscape::esCR, TDBcvtEscape::esHT, TDBcvtEscape::esBslash,
                  TDBcvtEscape::esSquote, TDBcvtEscape::esDquote, TDBcvtEscape::esQues, TDBcvtEscape::esNull});
  run.SetNamesFirst(true);
  // Traps if a raw record is ever longer than kMaxRecordRawBytes or the column count comes in
  // negative; LoadBytesFromText runs on every stream so its conversion is exercised too.
  run.OnParse = [](TObject*, TFieldStreams& list, const std::string& raw, int& n) {
    if (raw.size() > dbcvt::kMaxRecordRawBytes || n < 0) __builtin_trap();
    for (TFieldStream* b : list) b->LoadBytesFromText();
  };
  run.Execute();
  // The same converter is reused, so names-first and escapes are switched off before the
  // fixed-width pass.
  run.SetNamesFirst(false);
  run.SetEscapes({});
  run.SetFixedWidth(true);
  run.FieldList().Clear();
  // Widths of 0 and "x" sit beside ordinary widths so width parsing meets bad entries.
  for (const char* f : {"A,3", "B,0", "C,x", "D,7"}) run.FieldList().Add(f);
  run.Execute();

  // Into an in-memory table.
  molvex::TMolvexQuery create;
  create.SetDatabaseName("Memory");
  create.SetSQLText("CREATE TABLE fz (K AUTOINC, T CHAR(20), I INTEGER, F FLOAT, B BOOLEAN, D DATE, M MEMO, "
                    "PRIMARY KEY (K))");
  create.ExecSQL();
  {
    molvex::TMolvexTable table;
    table.SetDatabaseName("Memory");
    table.SetTableName("fz");
    TAscii2DB into;
    into.SetDestination(&table);
    into.SetAsciiFile(path);
    into.SetMaxRecordErrors(0);
    into.SetMode(TDBcvtMode::mCopy);
    for (const char* f : {"T", "I", "F", "B", "D", "M"}) into.FieldList().Add(f);
    into.Execute();
    // Every nonzero code must have its own text rather than the fallback message.
    if (into.ErrorCode() != 0 && DBcvtErrorText(into.ErrorCode()) == "Unknown error.") __builtin_trap();
  }
  molvex::TMolvexQuery drop;
  drop.SetDatabaseName("Memory");
  drop.SetSQLText("DROP TABLE fz");
  drop.ExecSQL();
  // Sessions are reset so each input starts from the same state.
  molvex::Sessions().DeactivateAll();
  return 0;
}

}  // namespace lumora::fuzz

namespace lumora::importexport {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(Ascii2DBReadFuzz, ReaderSurvivesMutatedFiles) {
  // Seeds cover doubled and unclosed quotes, comments, parenthesised and grouped numbers, escapes,
  // Ctrl-Z, fixed-width lines, a byte order mark and a non-UTF-8 byte.
  const std::vector<std::vector<std::uint8_t>> seeds = {
      Bytes("T,I,F,B,D,M\n\"a\"\"b\",12,1.5,yes,3/5/2024,\"memo\nlines\"\n"),
      Bytes(";comment\n\n\"x\r\ny\",(12),\"1,234.5\",no,,\\t\\n\\0\r\n\x1a" "tail,1,2,3,4,5,6,7\n"),
      Bytes("Alice  12 3.5 Y2024\r\nBob     7\r\n"),
      Bytes("\xEF\xBB\xBF" "Caf\xE9,\"unclosed,1\n"),
  };
  lumora::testing::FuzzOptions options;
  options.iterations = 300;
  testing::RunCorpusFuzz("ascii2db_read", seeds,
                         [](const std::uint8_t* d, std::size_t n) { lumora::fuzz::Ascii2DBReadBytes(d, n); }, options);
}

}  // namespace
}  // namespace lumora::importexport
