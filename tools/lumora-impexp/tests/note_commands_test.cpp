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

TEST_F(NoteCommands, LinksAddWritesMissingRowsOnceAndListsThem) {
  // Notes 3 and 4 to references 12 and 13 with reverse links: of the eight
  // rows, 3->12, 3->13, 4->12 and the reverse rows of note 3 exist already.
  const std::vector<std::string> add = {"links", "add", "--caption", "Note_ID=3,4 - T", "--kind", "Reference",
                                        "--targets", "12,13", "--reverse"};
  nlohmann::json first = Ok(add);
  EXPECT_EQ(first["forward"], 1);
  EXPECT_EQ(first["reverse"], 2);
  EXPECT_EQ(first["perKind"]["Reference"], 1);
  nlohmann::json again = Ok(add);
  EXPECT_EQ(again["forward"], 0);
  EXPECT_EQ(again["reverse"], 0);
  const nlohmann::json fromNotes = Ok({"links", "list", "--from", "Note", "--ids", "3,4", "--kind", "Reference"});
  ASSERT_EQ(fromNotes.size(), 5u);  // 4 -> 7 was there before
  // Only the new row (4 -> 13) carries a relationship.
  for (const auto& row : fromNotes)
    EXPECT_EQ(row["Link_relationship"] == "Related", row["Link_from_ID"] == 4 && row["Link_to_ID"] == 13) << row;
  EXPECT_EQ(Ok({"links", "list", "--from", "Reference", "--ids", "12,13", "--kind", "Note"}).size(), 5u);
  // The new rows carry the first relationship of the shipped list, the
  // reverse row its reverse name.
  EXPECT_EQ(One("select Link_relationship from link_rec where Link_from='Reference' and Link_from_ID=13 and "
                "Link_to='Note' and Link_to_ID=4"),
            "Related");
  // A caption without source records, an unknown kind.
  EXPECT_EQ(Run({"links", "add", "--caption", "Note 3", "--kind", "Reference", "--targets", "12"}).code, 2);
  EXPECT_EQ(Run({"links", "add", "--caption", "Note_ID=3 - T", "--kind", "Paper", "--targets", "12"}).code, 2);
}

TEST_F(NoteCommands, RepeatedWebLinksEachGetTheirOwnNumber) {
  const nlohmann::json added = Ok({"links", "add", "--caption", "Note_ID=3 - T", "--kind", "Web", "--text",
                                   "https://example.org/", "--repeat", "200"});
  EXPECT_EQ(added["forward"], 200);
  EXPECT_EQ(added["reverse"], 0);
  EXPECT_EQ(Ok({"links", "list", "--from", "Note", "--ids", "3", "--kind", "Web"}).size(), 200u);
  // Two files in one box: two links.
  EXPECT_EQ(Ok({"links", "add", "--caption", "Note_ID=1 - T", "--kind", "File", "--text", "a.pdf; b.pdf"})["forward"],
            2);
}

TEST_F(NoteCommands, SearchStatementsQuoteValuesAndRun) {
  // Without a database the statement only; its quotes are doubled and it
  // runs on the database as it stands.
  const Result refine =
      Tool({"sql", "note-refine", "--field1", "Label", "--value1", "O'Brien", "--search", "mice"});
  ASSERT_EQ(refine.code, 0) << refine.err;
  const std::string sql = refine.Json()["sql"];
  EXPECT_NE(sql.find("Label = 'O''Brien'"), std::string::npos) << sql;
  EXPECT_EQ(Sql(sql), std::vector<std::string>{});
  // On the database: the count of what it finds.
  EXPECT_EQ(Ok({"sql", "note-refine", "--search", "field"})["count"], 1);
  EXPECT_EQ(Ok({"sql", "note-refine", "--search", "notes", "--field1", "Folder", "--value1", "Nowhere"})["count"], 0);
  EXPECT_EQ(Tool({"sql", "note-refine", "--field1", "Label", "--value1", "x"}).Json()["error"],
            "Please run fast search first before applying refine condition.");
  EXPECT_EQ(Tool({"sql", "note-refine", "--search", "x", "--field1", "Colour"}).code, 2);

  const nlohmann::json day = Ok({"sql", "note-calendar", "--field", "Date_created", "--from", "2026-03-01", "--to",
                                 "2026-03-03"});
  EXPECT_EQ(day["count"], 0);
  EXPECT_EQ(Tool({"sql", "note-calendar", "--field", "Date_created", "--from", "March"}).code, 2);
  EXPECT_EQ(Tool({"sql", "note-calendar", "--field", "Title", "--from", "2026-03-01"}).code, 2);

  const Result tagged = Tool({"sql", "cat-search", "--categories", "Rock art,O'Neil", "--alt"});
  ASSERT_EQ(tagged.code, 0) << tagged.err;
  const std::string condition = tagged.Json()["condition"];
  EXPECT_EQ(condition.front(), '(');
  EXPECT_NE(condition.find(" and "), std::string::npos);
  EXPECT_NE(condition.find("O''Neil"), std::string::npos);
  EXPECT_EQ(Sql(tagged.Json()["sql"]), std::vector<std::string>{});
  EXPECT_EQ(Run({"sql", "cat-search", "--categories", "Nowhere"}).Json()["error"], "There is no category \"Nowhere\".");
}

TEST_F(NoteCommands, FolderSmartCollectionAndMove) {
  const nlohmann::json made = Ok({"folder", "smart-collection", "--caption", "Add a Smart Collection (Notes)", "--folder", "2",
                                  "--sql", "select note.* from note where Keywords = 'ice'", "--name", "Ice notes"});
  const std::string id = std::to_string(made["Folder_ID"].get<int>());
  EXPECT_EQ(Sql("select Fld_search, Fld_order, Parent, Folder from folder where Folder_ID=" + id),
            std::vector<std::string>{"T\t3\t-1\tIce notes"});
  // Only a single SELECT is stored, and never a folder's own list.
  const int folders = std::stoi(One("select count(*) from folder"));
  for (const char* bad : {"delete from note", "select * from note; drop table note",
                          "select note.* from note where Folder_ID = :Folder_ID"}) {
    EXPECT_EQ(Run({"folder", "smart-collection", "--caption", "Add a Smart Collection (Notes)", "--sql", bad, "--name", "x"})
                  .code,
              1)
        << bad;
  }
  EXPECT_EQ(std::stoi(One("select count(*) from folder")), folders);

  const nlohmann::json moved = Ok({"folder", "move", "--kind", "note", "--ids", "1,77,2", "--folder", "2"});
  EXPECT_EQ(moved["moved"], 2);
  EXPECT_EQ(moved["missing"], nlohmann::json::array({77}));
  const Result container = Run({"folder", "move", "--kind", "note", "--ids", "1", "--folder", "7"});
  EXPECT_EQ(container.code, 1);
  EXPECT_EQ(container.Json()["error"], "Please select a Folder instead of Container (Places).");
}

TEST_F(NoteCommands, OutlineEditsOnTheNotesList) {
  // 2 and 3 become children of 1, then 3 moves back to the top.
  EXPECT_EQ(Ok({"notes", "drop", "--notes", "2,3", "--target", "1"})["moved"], 2);
  EXPECT_EQ(Sql("select Note_ID, Parent from note where Note_ID in (2, 3) order by Note_ID"),
            (std::vector<std::string>{"2\t1", "3\t1"}));
  // Dropping 1 onto its own child is refused and changes nothing.
  const Result cycle = Run({"notes", "drop", "--notes", "1", "--target", "2"});
  EXPECT_EQ(cycle.code, 1);
  EXPECT_EQ(One("select Parent from note where Note_ID=1"), "-1");
  EXPECT_EQ(Ok({"notes", "move-left", "--note", "3"})["moved"], true);
  EXPECT_EQ(One("select Parent from note where Note_ID=3"), "-1");
  EXPECT_EQ(Ok({"notes", "move-left", "--note", "3"})["moved"], false);
  // Ctrl drop: 5 and 4 go before 1 as its siblings, numbered from 0.
  EXPECT_EQ(Ok({"notes", "drop", "--notes", "5,4", "--target", "1", "--ctrl"})["siblings"].front(), 5);
  EXPECT_EQ(Sql("select Note_order from note where Note_ID in (5, 4, 1) order by Note_order"),
            (std::vector<std::string>{"0", "1", "2"}));

  // A collection: its rows, then one removed; the note itself stays.
  Sql("insert into folder (Folder, Parent, Fld_type, Fld_search, Deleted) values ('Reading', -1, 'Notes', 'L', '')");
  const std::string folder = One("select Folder_ID from folder where Folder='Reading'");
  for (const char* note : {"1", "2"})
    Sql("insert into link_rec (Link_from, Link_from_ID, Link_to, Link_to_ID, Link_parent, Deleted) values "
        "('Folder', " + folder + ", 'Note', " + note + ", -1, '')");
  const std::string link1 = One("select Link_ID from link_rec where Link_from_ID=" + folder + " and Link_to_ID=1");
  const std::string link2 = One("select Link_ID from link_rec where Link_from_ID=" + folder + " and Link_to_ID=2");
  Ok({"notes", "drop", "--collection", folder, "--links", link2, "--target", link1});
  EXPECT_EQ(One("select Link_parent from link_rec where Link_ID=" + link2), link1);
  EXPECT_EQ(Ok({"notes", "move-left", "--collection", folder, "--link", link2})["moved"], true);
  EXPECT_EQ(One("select Link_parent from link_rec where Link_ID=" + link2), "-1");
  EXPECT_EQ(Ok({"notes", "remove-from-collection", "--collection", folder, "--notes", "2"})["removed"], 1);
  EXPECT_EQ(One("select count(*) from link_rec where Link_from='Folder' and Link_from_ID=" + folder), "1");
  EXPECT_EQ(One("select count(*) from note where Note_ID=2"), "1");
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
