// The engine over a request's tables: settings read through the real
// settings table in manuscript runs, stored dates by myStrToDate, the
// shipped schema's field order of "format", and the global database the
// build ships.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/citation/binding/citation_binding.h"
#include "app/citation/binding/tests/fixture_databases.h"
#include "app/citation/fixture.h"
#include "app/citation/format_row.h"
#include "app/citation/manuscript/rtf_manuscript.h"
#include "app/citation/manuscript/run_observer.h"
#include "app/core/tests/settings_fixture.h"
#include "engine/components/molvex_session_list.h"
#include "platform/data/date_time.h"
#include "platform/data/fields/field.h"
#include "platform/sys/clock.h"
#include "testing/temp_dir.h"

namespace lumora::citation::binding {
namespace {

// Reads in binary mode so CRLF line endings reach the comparisons byte for byte.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Ends every line with CRLF, the last one included: {"a", "b"} gives "a\r\nb\r\n", and an empty
// list gives an empty file.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

struct RequestBinding : ::testing::Test {
  // Members are built in declaration order, so db exists before paths reads db.Root(). They are
  // destroyed in reverse, so request goes before the tables it was handed pointers to, and dir
  // goes first.
  RequestBinding()
      : fixture(LoadFixture(LUMORA_CITATION_FIXTURES "/manuscripts/manuscripts.json")),
        db(fixture),
        paths(db.Root(), db.Root()) {}

  // Builds the request on the first call only, and later calls return the same object. Settings
  // changed between runs therefore reach an engine that already exists. The label files must be on
  // disk before construction, in the refTypes directory the services name.
  RequestCitation& Request() {
    if (!request) {
      // The fixture's labels as the installation's label files.
      std::filesystem::create_directories(db.Root() + "/refTypes");
      std::ofstream(db.Root() + "/refTypes/generic.txt") << Lines(fixture.labels.Labels());
      std::ofstream(db.Root() + "/refTypes/genFldName.txt") << Lines(fixture.labels.FieldNames());
      RequestServices services;
      services.paths = &paths;
      services.refTypesDir = db.Root() + "/refTypes";
      services.program = EngineProgram::Desktop;
      request = std::make_unique<RequestCitation>(
          RequestTables{&db.format, &db.journal, &db.journalName, &db.ini, &db.bib}, services);
    }
    return *request;
  }

  // A manuscript run of the fixture's letter in style; the output.
  std::string Run(const std::string& style, const std::string& manuscript = "letter.rtf") {
    // Every run reuses the request's one engine, calling createStringLists again before setting
    // the style.
    FormattingEngine& engine = Request().Engine();
    engine.createStringLists();
    engine.styleName = style;
    engine.supportUnformat = true;
    ScriptedObserver observer;
    // Each run writes the same temp file and overwrites the previous output.
    const std::string out = dir.file("out.rtf");
    const RunStatus status = RtfManuscriptFormatter(engine, observer)
                                 .rtfToRtf(LUMORA_CITATION_FIXTURES "/manuscripts/" + manuscript, out);
    // EXPECT rather than ASSERT, so a failed run still returns what it wrote and the comparison
    // shows the difference.
    EXPECT_TRUE(status.Completed()) << status.message;
    return ReadAll(out);
  }

  Fixture fixture;
  testing::FixtureDatabases db;
  sys::InstallPaths paths;
  std::unique_ptr<RequestCitation> request;
  lumora::testing::TempDir dir;
};

TEST_F(RequestBinding, RunsReadTheSettingsTable) {
  // Symbols: a run without the three keys keeps those of the run before.
  const std::string first = Run("Author Date");
  EXPECT_NE(first.find("{\\v cit_bf}"), std::string::npos);
  for (const char* key : {"startSymbol", "endSymbol", "numberSymbol"}) db.RemoveSetting(key);
  EXPECT_EQ(Run("Author Date"), first);
  EXPECT_EQ(Request().Engine().symbols.start, "[");
  EXPECT_EQ(Request().Engine().symbols.id, "#");

  // The font size of the bibliography: a value that is no number is 12 points.
  EXPECT_NE(first.find("\\plain\\fs24"), std::string::npos);
  // RTF counts \fs in half points, so 12 points is \fs24 and 11 is \fs22. "abc" giving output
  // equal to the first run means the size fell back to 12.
  db.PutSetting("scanDoc font size", "abc");
  EXPECT_EQ(Run("Author Date"), first);
  db.PutSetting("scanDoc font size", "11");
  const std::string eleven = Run("Author Date");
  EXPECT_NE(eleven.find("\\plain\\fs22"), std::string::npos);
  EXPECT_EQ(eleven.find("\\plain\\fs24"), std::string::npos);
}

TEST_F(RequestBinding, FirstNumberComesFromTheSettingsTable) {
  // Takes the first braced group after the bibliography's ref_start mark. "\par {" is six
  // characters, so entry + 5 is the opening brace, and the length close - entry - 4 takes in the
  // closing brace. With entry at 100 and "}" at 107, it yields the three characters "{1}".
  const auto firstEntry = [&](const std::string& output) {
    const std::size_t start = output.find("{\\v ref_start}");
    const std::size_t entry = output.find("\\par {", start);
    return output.substr(entry + 5, output.find('}', entry) - entry - 4);
  };
  EXPECT_EQ(firstEntry(Run("Numbered")), "{1}");
  // Only a number moves the first entry. A word or a missing key gives 1, as with no setting at
  // all.
  db.PutSetting("bibliography start number", "5");
  EXPECT_EQ(firstEntry(Run("Numbered")), "{5}");
  db.PutSetting("bibliography start number", "five");
  EXPECT_EQ(firstEntry(Run("Numbered")), "{1}");
  db.RemoveSetting("bibliography start number");
  EXPECT_EQ(firstEntry(Run("Numbered")), "{1}");
}

TEST_F(RequestBinding, RequestBindingKeepsItsTablesAndNeverAsks) {
  FormattingEngine& engine = Request().Engine();
  // Creating and then freeing the string lists must leave every table the request was given still
  // active.
  engine.createStringLists();
  engine.freeStringLists();
  EXPECT_TRUE(db.format.Active());
  EXPECT_TRUE(db.journalName.Active());
  EXPECT_TRUE(db.bib.Active());
  // Expected under the root passed to InstallPaths, in its Global directory.
  EXPECT_EQ(Request().RtfConfig().headerPath, db.Root() + "/Global/preview_rtf_header.txt");
  EXPECT_FALSE(Request().RtfConfig().alwaysMark);
  EXPECT_EQ(Request().NatCit().natCitGetRefID("Smith 2001", "[Smith 2001]", ""), 0);
}

TEST_F(RequestBinding, TableErrorEndsTheRunAsFailed) {
  FormattingEngine& engine = Request().Engine();
  engine.createStringLists();
  engine.styleName = "Author Date";
  // Closing the reference table makes its use inside the run fail. The run must come back as
  // Failed carrying that error's text.
  db.bib.Close();
  ScriptedObserver observer;
  const RunStatus status = RtfManuscriptFormatter(engine, observer)
                               .rtfToRtf(LUMORA_CITATION_FIXTURES "/manuscripts/letter.rtf", dir.file("out.rtf"));
  EXPECT_EQ(status.outcome, RunOutcome::Failed);
  EXPECT_NE(status.message.find("closed dataset"), std::string::npos) << status.message;
  // started and ended are each counted once, so a failed run still reports its end to the
  // observer.
  EXPECT_EQ(observer.started, 1);
  EXPECT_EQ(observer.ended, 1);
  // The output is closed: it can be removed and written again.
  EXPECT_TRUE(std::filesystem::remove(dir.file("out.rtf")));
}

TEST(StoredDates, ReadByTheProgramsDateFormat) {
  sys::SteppingClock clock(DateTimeFromParts(0, 0));
  // en_US short dates are month first, so "3/12/2005" reads as 12 March 2005. Text that is no date
  // and the empty string both give nullopt.
  const StoredDateReader us(sys::FormatSettings::fromLocale("en_US"), &clock);
  EXPECT_EQ(us.ToDate("3/12/2005"), (CalendarDate{2005, 3, 12}));
  EXPECT_EQ(us.ToDate("no date"), std::nullopt);
  EXPECT_EQ(us.ToDate(""), std::nullopt);
  // With a dd-mmm-yyyy pattern and '-' separator, a month name in lower case is accepted. The 31st
  // of February is rejected.
  const StoredDateReader named(sys::FormatSettings().withShortDate("dd-mmm-yyyy", '-'), &clock);
  EXPECT_EQ(named.ToDate("12-mar-2005"), (CalendarDate{2005, 3, 12}));
  EXPECT_EQ(named.ToDate("31-Feb-2005"), std::nullopt);
}

// The engine reads the fields of "format" by position.
TEST(ShippedTables, FormatFieldsStandInTheEnginesOrder) {
  lumora::testing::TempDir dir;
  // A global database created fresh in the temp directory, not the one the build ships.
  core::testing::CreateGlobalDatabase(dir.path().string());
  {
    // The table lives in an inner block so it is destroyed before the sessions are deactivated
    // below.
    molvex::TMolvexTable format;
    format.SetDatabaseName(dir.path().string() + "/");
    format.SetTableName("format");
    format.Open();
    // GE, not EQ: the table may carry more fields, and only the first kFormatFieldCount positions
    // must match the engine's names.
    ASSERT_GE(format.Fields().Count(), kFormatFieldCount);
    for (int i = 0; i < kFormatFieldCount; ++i) {
      EXPECT_EQ(format.Fields()[i]->FieldName(), kFormatFieldNames[static_cast<std::size_t>(i)]) << i;
    }
  }
  molvex::Sessions().DeactivateAll();
}

// The global database of the build's installation tree holds the default
// styles as their seed file gives them.
TEST(ShippedTables, GlobalDatabaseHoldsTheDefaultStyles) {
  // Reads the database in the build's tree directly and compares it with the seed file it is made
  // from.
  const std::string global = LUMORA_TREE_DIR "/Global/";
  const std::vector<FormatRow> seed = ReadFormatSeed(LUMORA_GLOBAL_DB_DIR "/seed/format.tsv");
  {
    molvex::TMolvexTable journal, format;
    journal.SetDatabaseName(global);
    journal.SetTableName("journal");
    journal.Open();
    std::vector<std::string> styles;
    // The first field of each journal row, in table order, which the expected list fixes.
    for (journal.First(); !journal.Eof(); journal.Next()) styles.push_back(journal.Fields()[0]->AsString());
    EXPECT_EQ(styles, (std::vector<std::string>{"*Chicago Notes", "APA", "BibTeX for HTML", "Harvard", "Vancouver"}));

    format.SetDatabaseName(global);
    format.SetTableName("format");
    format.Open();
    // The store is built over format and journal after both are open.
    TableStyleStore store(format, &journal, TableUse::Given);
    int rows = 0;
    for (format.First(); !format.Eof(); format.Next()) ++rows;
    // The row count must equal the seed's, so the table holds no rows beyond those the seed
    // accounts for. Each seed row must then be found by style and type with equal fields.
    EXPECT_EQ(rows, static_cast<int>(seed.size()));
    for (const FormatRow& row : seed) {
      ASSERT_TRUE(store.FindRow(row.Journal_abbr(), row.Ref_type())) << row.Journal_abbr() << " " << row.Ref_type();
      EXPECT_EQ(store.Current()->fields, row.fields) << row.Journal_abbr() << " " << row.Ref_type();
    }
  }
  molvex::Sessions().DeactivateAll();
}

}  // namespace
}  // namespace lumora::citation::binding
