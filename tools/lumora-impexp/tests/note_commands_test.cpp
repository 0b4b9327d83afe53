// The note commands of lumora-impexp on an installation that mkdb --fixture
// makes from the notes fixture (tests/data/notes): temporary citations,
// linked references, snapshots, the preview page and link removal, each run
// as the command line runs them and checked with molvex-sql.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/sql/statement_guard.h"
#include "platform/sys/text_file.h"
#include "testing/temp_dir.h"
#include "tools/lumora-impexp/impexp_tool.h"
#include "tools/molvex-sql/molvex_sql.h"

namespace lumora::tools {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPassword = "notes-test-pw";

struct Result {
  int code;
  std::string out, err;
  nlohmann::json Json() const { return nlohmann::json::parse(code == 0 ? out : err); }
};

Result Tool(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = ImpexpTool(args, out, err);
  return {code, out.str(), err.str()};
}

// The URL form decoded: "+" a blank, "%XX" that byte.
std::string FormDecode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// One installation made by mkdb --fixture per test binary; each test works
// on its own copy.
class NoteCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("LUMORA_DB_PASSWORD", kPassword, 1);
    made_ = std::make_unique<lumora::testing::TempDir>();
    const std::string out = made_->file("inst");
    made_result_ = Tool({"mkdb", "--out", out, "--fixture", std::string(LUMORA_IMPEXP_FIXTURES) + "/notes/notes_fixture.sql"});
  }
  static void TearDownTestSuite() { made_.reset(); }

  void SetUp() override {
    ASSERT_EQ(made_result_.code, 0) << made_result_.err;
    fs::copy(made_->file("inst"), Install(), fs::copy_options::recursive);
    // The marker and the record of the last database name the copy.
    for (const char* name : {"data/lumora.lsl", "Global/dbReOpen.txt"}) {
      std::ofstream(Install() + "/" + name, std::ios::binary)
          << Db() + "/lumora.lsl\r\n" + Db() + "/backup\r\n80\r\n";
    }
    passwordFile_ = dir_.file("pw");
    std::ofstream(passwordFile_) << kPassword << "\n";
    chmod(passwordFile_.c_str(), 0600);
  }

  std::string Install() const { return dir_.file("inst"); }
  std::string Db() const { return Install() + "/data"; }

  Result Run(std::vector<std::string> args) {
    args.insert(args.begin() + (args.size() > 1 && args[1][0] != '-' ? 2 : 1), {"--db", Db()});
    return Tool(args);
  }
  nlohmann::json Ok(const std::vector<std::string>& args) {
    const Result r = Run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    return r.code == 0 ? r.Json() : nlohmann::json();
  }

  // The rows of a select as molvex-sql prints them, header and count left
  // out.
  std::vector<std::string> Sql(const std::string& select) {
    std::ostringstream out, err;
    EXPECT_EQ(molvex::tools::RunMolvexSql({"--db", Db(), "--password-file", passwordFile_, "-e", select}, out, err), 0)
        << err.str();
    std::vector<std::string> lines;
    std::stringstream in(out.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.size() < 2) return {};
    return std::vector<std::string>(lines.begin() + 1, lines.end() - 1);
  }
  std::string One(const std::string& select) {
    const std::vector<std::string> rows = Sql(select);
    return rows.empty() ? "<none>" : rows[0];
  }

  lumora::testing::TempDir dir_;
  std::string passwordFile_;
  static std::unique_ptr<lumora::testing::TempDir> made_;
  static Result made_result_;
};

std::unique_ptr<lumora::testing::TempDir> NoteCommands::made_;
Result NoteCommands::made_result_;

TEST_F(NoteCommands, MkdbFixtureMakesAnInstallationWithTheFixtureRows) {
  const nlohmann::json made = made_result_.Json();
  EXPECT_EQ(made["marker"], made_->file("inst") + "/data/lumora.lsl");
  EXPECT_TRUE(fs::is_regular_file(made_->file("inst") + "/Global/noteFldName.txt"));
  EXPECT_EQ(One("select count(*) from bib"), "13");
  EXPECT_EQ(One("select count(*) from note"), "5");
  // The link table is encrypted with the installation's password and holds
  // the fixture's links.
  EXPECT_EQ(One("select count(*) from link_rec"), "11");
  // A fixture that fails names itself; a folder in use is refused.
  lumora::testing::TempDir other;
  std::ofstream(other.file("bad.sql")) << "INSERT INTO nowhere VALUES (1)";
  const Result bad = Tool({"mkdb", "--out", other.file("inst"), "--fixture", other.file("bad.sql")});
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.Json()["error"].get<std::string>().find("bad.sql"), std::string::npos);
  EXPECT_EQ(Tool({"mkdb", "--out", Install(), "--fixture", other.file("bad.sql")}).code, 1);
}

TEST_F(NoteCommands, TempCitOrdersBySettingOrOption) {
  struct Case {
    std::vector<std::string> options;
    std::string text;
  } cases[] = {
      {{"--refs", "12,7", "--order", "Year Authors"}, "[Smith, 2001 #12 / Brown, 2005 #7]"},
      {{"--refs", "7,12", "--order", "Year Authors"}, "[Smith, 2001 #12 / Brown, 2005 #7]"},
      {{"--refs", "7,12"}, "[Brown, 2005 #7 / Smith, 2001 #12]"},
      {{"--refs", "12"}, "[Smith, 2001 #12]"},
      {{"--refs", "12", "--file-as"}, "[#Smith2001]"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"tempcit"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const nlohmann::json j = Ok(args);
    EXPECT_EQ(j["text"], c.text) << args[2];
    EXPECT_EQ(j["skipped"], 0);
  }
  // --order is given for the run only: the settings table stays without it.
  EXPECT_EQ(Ok({"tempcit", "--refs", "7,12"})["text"], "[Brown, 2005 #7 / Smith, 2001 #12]");
  // A reference that is gone is skipped and counted.
  const nlohmann::json gone = Ok({"tempcit", "--refs", "12,99"});
  EXPECT_EQ(gone["text"], "[Smith, 2001 #12]");
  EXPECT_EQ(gone["skipped"], 1);
}

TEST_F(NoteCommands, TempCitWritesItsLinkRowsOnce) {
  EXPECT_EQ(Ok({"tempcit", "--refs", "13", "--note", "1"})["linkRows"], 2);
  EXPECT_EQ(Ok({"tempcit", "--refs", "13", "--note", "1"})["linkRows"], 0);
  EXPECT_EQ(Sql("select Link_from, Link_from_ID, Link_to, Link_to_ID, Link_relationship from link_rec "
                "where Link_relationship='TempCit' order by Link_from"),
            (std::vector<std::string>{"Note\t1\tReference\t13\tTempCit", "Reference\t13\tNote\t1\tTempCit"}));
}

TEST_F(NoteCommands, LinkedRefSkipsWhatTheNoteCites) {
  // Note 2 cites its only linked reference already.
  EXPECT_EQ(Ok({"linked-ref", "--note", "2"})["text"], "");
  // Note 4 cites neither of its two; the page piece of the link to 12 goes
  // before its number.
  EXPECT_EQ(Ok({"linked-ref", "--note", "4"})["text"], "[Brown, 2005 #7 / Smith, 2001 @12-15 #12]");
}

TEST_F(NoteCommands, SnapshotsTakeListDeleteAndRollback) {
  const nlohmann::json first = Ok({"snapshot", "take", "--note", "1"});
  EXPECT_EQ(first["head"]["Snapshot"], "H");
  EXPECT_EQ(first["head"]["Snapshot_num"], "1");
  EXPECT_EQ(first["snapshot"]["Snapshot"], "T");
  EXPECT_EQ(first["snapshot"]["Snapshot_ID"], "1");
  const nlohmann::json second = Ok({"snapshot", "take", "--note", "1"});
  EXPECT_EQ(second["head"]["Snapshot_num"], "2");
  const int a = first["snapshot"]["Note_ID"], b = second["snapshot"]["Note_ID"];
  const nlohmann::json list = Ok({"snapshot", "list", "--note", "1"});
  ASSERT_EQ(list["snapshots"].size(), 2u);
  EXPECT_EQ(list["snapshots"][0]["Note_ID"], a);
  EXPECT_EQ(Ok({"snapshot", "list", "--note", "2"})["sql"], nullptr);

  // Rollback copies the rich text alone, here into note 4: its title and
  // keywords stay.
  Ok({"snapshot", "rollback", "--note", "4", "--snapshot", std::to_string(a)});
  EXPECT_EQ(Sql("select Title, Keywords from note where Note_ID=4"), std::vector<std::string>{"Linked, not cited\t\\N"});
  EXPECT_EQ(One("select Note from note where Note_ID=4"),
            One("select Note from note where Note_ID=" + std::to_string(a)));
  const Result notSnapshot = Run({"snapshot", "rollback", "--note", "1", "--snapshot", "2"});
  EXPECT_EQ(notSnapshot.code, 1);
  EXPECT_EQ(notSnapshot.Json()["error"], "This command only applies to a note snapshot.");

  // Deleting: one, then the last makes the head a plain note again.
  const Result fromSnapshot = Run({"snapshot", "delete", "--note", std::to_string(a), "--snapshot", std::to_string(b)});
  EXPECT_EQ(fromSnapshot.code, 1);
  EXPECT_EQ(fromSnapshot.Json()["error"],
            "This command only applies to a note snapshot. Also the note on the left cannot be a snapshot itself.");
  EXPECT_EQ(Ok({"snapshot", "delete", "--note", "1", "--snapshot", std::to_string(a)})["head"]["Snapshot_num"], "1");
  const nlohmann::json last = Ok({"snapshot", "delete", "--note", "1", "--snapshot", std::to_string(b)});
  EXPECT_EQ(last["head"]["Snapshot"], "");
  EXPECT_EQ(last["head"]["Snapshot_num"], "");
  EXPECT_EQ(One("select Deleted from note where Note_ID=" + std::to_string(b)), "T");
}

TEST_F(NoteCommands, NotePreviewPageIsValidHtmlWithSafeSearchLinks) {
  const std::string page = dir_.file("p.htm");
  const nlohmann::json j = Ok({"note-preview", "--note", "5", "-o", page});
  EXPECT_EQ(j["page"], page);
  std::string html;
  ASSERT_TRUE(sys::ReadFileBytes(page, html));
  if (std::string(LUMORA_XMLLINT_PROGRAM).empty()) {
    ADD_FAILURE() << "xmllint is missing: the page was not checked";
  } else {
    const std::string check = std::string(LUMORA_XMLLINT_PROGRAM) + " --html --noout '" + page + "'";
    EXPECT_EQ(std::system(check.c_str()), 0) << html;
  }
  // The title's markup is text.
  EXPECT_NE(html.find("Field notes &lt;b&gt;bold&lt;/b&gt; &amp; more"), std::string::npos) << html;
  // The links row: the reference, an empty item for the category between
  // its separators, the web page.
  const std::size_t ref = html.find("[Reference: ");
  const std::size_t web = html.find("[Web: ");
  ASSERT_NE(ref, std::string::npos) << html;
  ASSERT_NE(web, std::string::npos) << html;
  EXPECT_NE(html.substr(ref, web - ref).find("]</font>; \r\n; \r\n<font"), std::string::npos) << html;
  EXPECT_NE(html.find("href=\"https://example.org/field?a=1&amp;b=2\""), std::string::npos) << html;
  // The keyword O'Brien searches with its quote doubled: the statement
  // stays one SELECT.
  const std::string prefix = "lumora://NoteSQL=";
  std::string statement;
  for (std::size_t at = html.find(prefix); at != std::string::npos; at = html.find(prefix, at + 1)) {
    const std::string target = html.substr(at + prefix.size(), html.find('"', at) - at - prefix.size());
    const std::string decoded = FormDecode(target.substr(0, target.find('&')));
    if (decoded.find("O''Brien") != std::string::npos) statement = decoded;
  }
  EXPECT_NE(statement.find("kw_n.keyword = 'O''Brien'"), std::string::npos) << html;
  EXPECT_TRUE(molvex::sql::IsSingleSelect(statement)) << statement;
}

TEST_F(NoteCommands, RemovingALinkKeepsTheLinksOfRecycledRecords) {
  // Reference 12 goes to the recycle bin: its links are marked.
  Ok({"recycle", "delete", "--kind", "Reference", "--id", "12"});
  EXPECT_EQ(One("select Deleted from link_rec where Link_from='Note' and Link_from_ID=3 and Link_to_ID=12"), "T");
  // The user removes the link to 13.
  const std::string link13 =
      One("select Link_ID from link_rec where Link_from='Note' and Link_from_ID=3 and Link_to='Reference' and "
          "Link_to_ID=13");
  EXPECT_EQ(Ok({"links", "remove", "--note", "3", "--links", link13})["removed"], 1);
  // Reference 12 comes back with its link.
  Ok({"recycle", "restore", "--kind", "Reference", "--id", "12"});
  EXPECT_EQ(Sql("select Link_to_ID, Deleted from link_rec where Link_from='Note' and Link_from_ID=3"),
            std::vector<std::string>{"12\t\\N"});
  EXPECT_EQ(One("select count(*) from link_rec where (Link_from='Note' and Link_from_ID=3 and Link_to='Reference' "
                "and Link_to_ID=13) or (Link_from='Reference' and Link_from_ID=13 and Link_to='Note' and "
                "Link_to_ID=3)"),
            "0");
  // Nothing usable selected.
  const Result none = Run({"links", "remove", "--note", "3", "--links", "99999"});
  EXPECT_EQ(none.code, 1);
  EXPECT_EQ(none.Json()["error"], "Please select a linked record or add a link first.");
}

TEST_F(NoteCommands, BadArgumentsAndMissingRecords) {
  EXPECT_EQ(Tool({"tempcit", "--refs", "12"}).code, 2);                    // no --db
  EXPECT_EQ(Run({"tempcit", "--refs", "12,x"}).code, 2);                   // not an ID
  EXPECT_EQ(Run({"snapshot", "--note", "1"}).code, 2);                     // no sub-command
  EXPECT_EQ(Run({"snapshot", "copy", "--note", "1"}).code, 2);             // unknown sub-command
  EXPECT_EQ(Run({"recycle", "delete", "--kind", "Task", "--id", "1"}).code, 2);
  const Result missing = Run({"linked-ref", "--note", "77"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.Json()["error"], "There is no note 77.");
  EXPECT_EQ(Tool({"tempcit", "--db", dir_.file("nowhere"), "--refs", "12"}).code, 1);
}

}  // namespace
}  // namespace lumora::tools
