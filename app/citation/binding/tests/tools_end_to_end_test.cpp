// From a new database to formatted manuscripts: an installation with the
// shipped default styles, a user database made by lumora-admin new-db, the
// conformance corpus appended through the data module, and lumfmt and
// lumcite over that database giving exactly what they give over the
// corpus fixture with the same Ref_IDs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/citation/conformance/corpus_formatter.h"
#include "app/citation/fixture.h"
#include "app/core/datamodule/tests/data_module_fixture.h"
#include "engine/components/molvex_table.h"
#include "fulltext/update/kx_molvex_table.h"
#include "platform/data/fields/field.h"
#include "platform/data/variant.h"
#include "tools/lumcite/lumcite.h"
#include "tools/lumfmt/lumfmt.h"
#include "tools/lumora-admin/lumora_admin.h"

namespace lumora::citation::binding {
namespace {

namespace fs = std::filesystem;

// Binary mode so the two tools' outputs compare byte for byte.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

const std::string kCorpus = LUMORA_CONFORMANCE_DIR "/corpus.json";

struct ToolsEndToEnd : core::testing::DataModuleTest {
  void SetUp() override {
    DataModuleTest::SetUp();
    // Remembers any existing password so TearDown can restore it or unset it. The test password is
    // in place before the first admin command.
    const char* old = std::getenv("LUMORA_DB_PASSWORD");
    if (old) savedPassword = old;
    setenv("LUMORA_DB_PASSWORD", core::testing::kModuleTestPassword, 1);
    // The installation: the shipped rows of the global database, the
    // shipped files of Global/ and the generated label files.
    std::vector<std::string> seed = {"seed", "--db", Root() + "/Global"};
    // One seed TSV per table, ini, journal and format, loaded into Root()/Global.
    for (const char* table : {"ini", "journal", "format"}) seed.push_back(LUMORA_GLOBAL_DB_DIR "/seed/" + std::string(table) + ".tsv");
    ASSERT_EQ(Admin(seed), 0);
    // overwrite_existing lets these files replace any copies already in Global.
    for (const char* file : {"CaseWord.txt", "database_create.sql", "preview_rtf_header.txt"}) {
      fs::copy_file(LUMORA_DATA_DIR "/Global/" + std::string(file), Root() + "/Global/" + file,
                    fs::copy_options::overwrite_existing);
    }
    fs::copy(LUMORA_VOCAB_OUT "/refTypes", Root() + "/refTypes", fs::copy_options::recursive);
    // The corpus fixture's settings.
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"startSymbol", "["}, {"endSymbol", "]"}, {"numberSymbol", "*"}, {"do not prompt for sub-style", "yes"}}) {
      // The corpus fixture's settings, written through the admin tool into the installation under
      // Root().
      ASSERT_EQ(Admin({"--install-dir", Root(), "settings", "update-or-insert", key, value}), 0);
    }
  }
  void TearDown() override {
    // The password goes back only after the base class has torn down.
    DataModuleTest::TearDown();
    if (savedPassword)
      setenv("LUMORA_DB_PASSWORD", savedPassword->c_str(), 1);
    else
      unsetenv("LUMORA_DB_PASSWORD");
  }

  // The EXPECT shows stderr on failure. Returning the code lets callers ASSERT and stop.
  int Admin(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int code = tools::RunLumoraAdmin(args, out, err);
    EXPECT_EQ(code, 0) << err.str();
    return code;
  }

  // The corpus appended through Table_bib_main and PostBibOrNote; fixture
  // Ref_ID to the Ref_ID the database gave.
  std::map<long long, long long> AppendCorpus(const Fixture& corpus) {
    // Marker must be set before this call. The main reference table is opened if the module left
    // it closed.
    core::TDataModule1& m = Module();
    m.openLmrDB(Marker);
    EXPECT_TRUE(m.UserDatabaseOpen());
    if (!m.Table_bib_main->Active()) m.Table_bib_main->Open();
    std::map<long long, long long> ids;
    for (const ReferenceRecord& record : corpus.references) {
      m.Table_bib_main->Append();
      // Each fixture field is set as a string by name. The Ref_ID is read after PostBibOrNote,
      // once the database has assigned it.
      for (const auto& [name, value] : record.fields) m.Table_bib_main->FieldByName(name)->SetAsString(value);
      m.PostBibOrNote(m.Table_bib_main);
      ids[record.refId] = m.Table_bib_main->FieldByName("Ref_ID")->AsInteger();
    }
    return ids;
  }

  struct Result {
    int code = 0;
    std::string out, err;
  };
  template <typename Tool>
  static Result RunTool(Tool tool, const std::vector<std::string>& args) {
    std::ostringstream out, err;
    Result r;
    r.code = tool(args, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
  }

  // The corpus fixture with its references as the database holds them
  // (a value longer than its field is cut to the field's size, as every
  // program stores it); the fixture's files named absolutely. Its path.
  std::string StoredCorpus() {
    // Needs AppendCorpus to have run with equal ids, because each row is looked up by the
    // fixture's Ref_ID.
    std::ifstream in(kCorpus);
    nlohmann::json corpus = nlohmann::json::parse(in);
    corpus["style_seed"] = LUMORA_GLOBAL_DB_DIR "/seed/format.tsv";
    corpus["case_word_file"] = LUMORA_DATA_DIR "/Global/CaseWord.txt";
    molvex::TMolvexTable& bib = *Module().Table_bib_main;
    for (nlohmann::json& reference : corpus["references"]) {
      const int id = reference.at("Ref_ID").get<int>();
      EXPECT_TRUE(bib.FindKey({Variant(id)})) << id;
      for (auto& [name, value] : reference.items()) {
        // Every field but Ref_ID is replaced by the stored value, so a cut value reads as the
        // database holds it.
        if (name != "Ref_ID") value = bib.FieldByName(name)->AsString();
      }
    }
    const std::string path = Root() + "/stored_corpus.json";
    std::ofstream(path, std::ios::binary) << corpus.dump(1);
    return path;
  }

  // Arguments that select the user database, so Marker must be set first.
  std::vector<std::string> Db() const { return {"--install-dir", Root(), "--db", Marker}; }

  std::string Marker;
  std::optional<std::string> savedPassword;
};

TEST_F(ToolsEndToEnd, DefaultStylesFormatTheSameOverTheDatabaseAsOverTheFixture) {
  Marker = Root() + "/X/Test.lsl";
  ASSERT_EQ(Admin({"--install-dir", Root(), "new-db", Marker}), 0);
  const Fixture corpus = LoadFixture(kCorpus);
  const std::map<long long, long long> ids = AppendCorpus(corpus);
  // StoredCorpus and the scripts look references up by fixture id, so every id must match before
  // going on.
  for (const auto& [fixtureId, id] : ids) ASSERT_EQ(id, fixtureId) << "a new database numbers from 1";
  // The twenty names of reference 13 are longer than Authors holds.
  const std::string stored = StoredCorpus();
  EXPECT_EQ(LoadFixture(stored).references.size(), corpus.references.size());

  // Every default style's script as an RTF and an HTML manuscript.
  conformance::CorpusFormatter citations(corpus);
  std::ifstream scriptFile(LUMORA_CONFORMANCE_DIR "/scripts.json");
  const nlohmann::json scripts = nlohmann::json::parse(scriptFile);
  // Every default style; one without a script of its own takes APA's.
  for (const std::string style : {"APA", "Vancouver", "*Chicago Notes", "Harvard", "BibTeX for HTML"}) {
    // Each cluster becomes one paragraph holding its temporary citation.
    const nlohmann::json& clusters = scripts.contains(style) ? scripts.at(style) : scripts.at("APA");
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}}\n";
    std::string html = "<HTML><BODY>\n";
    for (const auto& cluster : clusters) {
      std::vector<conformance::CorpusFormatter::Piece> pieces;
      for (const auto& item : cluster) {
        // Script ids are JSON strings, parsed with stoll and mapped to the database's id. The
        // locator is optional and defaults to "".
        pieces.push_back({ids.at(std::stoll(item.at("id").get<std::string>())), item.value("locator", "")});
      }
      const std::string citation = citations.TemporaryCitation(pieces);
      rtf += "\\pard\\plain\\f0\\fs24 " + citation + "\\par\n";
      html += "<P>" + citation + "</P>\n";
    }
    rtf += "}\n";
    html += "</BODY></HTML>\n";
    std::ofstream(Root() + "/m.rtf", std::ios::binary) << rtf;
    std::ofstream(Root() + "/m.html", std::ios::binary) << html;

    for (const bool asHtml : {false, true}) {
      const std::string in = Root() + (asHtml ? "/m.html" : "/m.rtf");
      // The two runs differ only in their source and output file, so any difference comes from
      // reading the database.
      std::vector<std::string> common = {"format", "--style", style, "--in", in};
      if (asHtml) common.push_back("--html");
      std::vector<std::string> fixtureArgs = common, dbArgs = common;
      fixtureArgs.insert(fixtureArgs.end(), {"--fixtures", stored, "--out", Root() + "/fixture.out"});
      dbArgs.insert(dbArgs.end(), {"--out", Root() + "/db.out"});
      const std::vector<std::string> db = Db();
      dbArgs.insert(dbArgs.end(), db.begin(), db.end());
      const Result fromFixture = RunTool(tools::Lumfmt, fixtureArgs);
      const Result fromDb = RunTool(tools::Lumfmt, dbArgs);
      ASSERT_EQ(fromFixture.code, 0) << style << ": " << fromFixture.err;
      ASSERT_EQ(fromDb.code, 0) << style << ": " << fromDb.err;
      EXPECT_EQ(fromDb.err, fromFixture.err) << style;
      const std::string formatted = ReadAll(Root() + "/db.out");
      // Requires the bibliography mark, so two outputs without a bibliography cannot pass as
      // agreement.
      EXPECT_NE(formatted.find(asHtml ? "<!-- ref_start -->" : "{\\v ref_start}"), std::string::npos) << style;
      EXPECT_EQ(formatted, ReadAll(Root() + "/fixture.out")) << style << (asHtml ? " (HTML)" : " (RTF)");
    }
  }

  // Single references: lumcite prints what it prints over the fixture.
  for (const char* style : {"APA", "Vancouver", "*Chicago Notes", "Harvard", "BibTeX for HTML"}) {
    // Four reference ids, each in both formats with --both, over fixture and database alike.
    for (const long long id : {1LL, 5LL, 17LL, 26LL}) {
      for (const char* format : {"rtf", "html"}) {
        std::vector<std::string> args = {"--style", style, "--ref", std::to_string(id), "--both", "--format", format};
        std::vector<std::string> dbArgs = args;
        const std::vector<std::string> db = Db();
      dbArgs.insert(dbArgs.end(), db.begin(), db.end());
        args.insert(args.end(), {"--fixtures", stored});
        const Result fromFixture = RunTool(tools::Lumcite, args);
        const Result fromDb = RunTool(tools::Lumcite, dbArgs);
        EXPECT_EQ(fromDb.code, 0) << fromDb.err;
        EXPECT_FALSE(fromDb.out.empty());
        EXPECT_EQ(fromDb.out, fromFixture.out) << style << " " << id << " " << format;
        EXPECT_EQ(fromDb.err, fromFixture.err) << style << " " << id << " " << format;
      }
    }
  }

  // The style list is table "journal"'s.
  std::vector<std::string> listArgs = Db();
  listArgs.push_back("--list-styles");
  const Result list = RunTool(tools::Lumcite, listArgs);
  // The list follows table journal's row order, the same order GlobalDatabaseHoldsTheDefaultStyles
  // expects.
  EXPECT_EQ(list.out, "*Chicago Notes\nAPA\nBibTeX for HTML\nHarvard\nVancouver\n");
}

TEST_F(ToolsEndToEnd, ToolErrorsOverTheDatabase) {
  Marker = Root() + "/X/Test.lsl";
  ASSERT_EQ(Admin({"--install-dir", Root(), "new-db", Marker}), 0);
  struct Case {
    std::vector<std::string> args;
    std::string err;
    int code;
  };
  // A missing marker, an unknown style, a new database with no reference 1, and conflicting
  // options. Lookup failures exit with 1, option conflicts with 2.
  const std::vector<Case> cases = {
      {{"--style", "APA", "--ref", "1", "--install-dir", Root(), "--db", Root() + "/X/None.lsl"},
       "lumcite: no database marker \"" + Root() + "/X/None.lsl\"\n", 1},
      {{"--style", "Nothing", "--ref", "1", "--install-dir", Root(), "--db", Marker},
       "lumcite: no output style \"Nothing\"\n", 1},
      {{"--style", "APA", "--ref", "1", "--install-dir", Root(), "--db", Marker}, "lumcite: no reference 1\n", 1},
      {{"--style", "APA", "--ref", "1", "--install-dir", Root(), "--fixtures", kCorpus, "--db", Marker},
       "lumcite: --fixtures and --db exclude each other\n", 2},
  };
  for (const Case& c : cases) {
    const Result r = RunTool(tools::Lumcite, c.args);
    EXPECT_EQ(r.code, c.code);
    // Only a prefix of stderr is compared, so text after the expected message is allowed.
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
  }
  const Result set = RunTool(tools::Lumfmt, {"format", "--style", "APA", "--in", "a.rtf", "--out", "b.rtf", "--db",
                                             Marker, "--set", "a=b"});
  // --set combined with --db must be refused with exit code 2.
  EXPECT_EQ(set.code, 2);
  const std::string expected = "lumfmt: --set belongs to --fixtures\n";
  EXPECT_EQ(set.err.substr(0, expected.size()), expected);
}

}  // namespace
}  // namespace lumora::citation::binding
