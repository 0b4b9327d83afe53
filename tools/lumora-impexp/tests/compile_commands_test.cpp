// The compile commands of lumora-impexp on an installation that mkdb
// --fixture makes from the compositions fixture: the shipped Book settings
// compiled to RTF and HTML through the citation engine of the installation,
// the settings files read and written, a composition name that must not
// leave Temp/, and the draft generated and saved back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/stat.h>

#include "testing/temp_dir.h"
#include "tools/lumora-impexp/impexp_tool.h"
#include "tools/molvex-sql/molvex_sql.h"

namespace lumora::tools {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPassword = "compile-test-pw";

// The same password goes into LUMORA_DB_PASSWORD for lumora-impexp and into the password file for
// molvex-sql, so both reach the databases that mkdb makes.
struct Result {
  int code;
  std::string out, err;
  // On success the JSON is read from standard output, and on failure from standard error. A
  // failing command is therefore expected to print JSON there too, and nlohmann::json::parse
  // throws if it does not.
  nlohmann::json Json() const { return nlohmann::json::parse(code == 0 ? out : err); }
};

// Runs the tool in-process with string streams, so a test sees the exit code and both outputs
// without starting a process.
Result Tool(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = ImpexpTool(args, out, err);
  return {code, out.str(), err.str()};
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Counts occurrences that do not overlap, because each search resumes past the whole match. For
// example, Count("aaaa", "aa") is 2, not 3.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
  return n;
}

class CompileCommand : public ::testing::Test {
 protected:
  // Runs once for the suite, so mkdb builds the fixture installation a single time. Its result is
  // kept rather than asserted here, and each SetUp checks it, so every test fails with mkdb's
  // error text.
  static void SetUpTestSuite() {
    setenv("LUMORA_DB_PASSWORD", kPassword, 1);
    made_ = std::make_unique<lumora::testing::TempDir>();
    made_result_ = Tool({"mkdb", "--out", made_->file("inst"), "--fixture",
                         std::string(LUMORA_IMPEXP_FIXTURES) + "/compositions/fixture.sql"});
  }
  static void TearDownTestSuite() { made_.reset(); }

  void SetUp() override {
    ASSERT_EQ(made_result_.code, 0) << made_result_.err;
    // Each test works on a recursive copy in its own directory, so edits such as the Sql update in
    // ACompositionNameCannotLeaveTemp never reach made_ or another test.
    fs::copy(made_->file("inst"), Install(), fs::copy_options::recursive);
    // Both files are rewritten with three CRLF-separated lines naming this copy's data directory,
    // so they point at the copy and not at the directory mkdb wrote.
    for (const char* name : {"data/lumora.lsl", "Global/dbReOpen.txt"})
      std::ofstream(Install() + "/" + name, std::ios::binary) << Db() + "/lumora.lsl\r\n" + Db() + "/backup\r\n80\r\n";
    passwordFile_ = dir_.file("pw");
    std::ofstream(passwordFile_) << kPassword << "\n";
    // Owner read and write only, the mode the password file is given before molvex-sql is pointed
    // at it.
    chmod(passwordFile_.c_str(), 0600);
  }

  // Goes straight to the copy's data through molvex-sql, bypassing lumora-impexp, so a test can
  // set a row to a value the tool itself would not write.
  void Sql(const std::string& statement) {
    std::ostringstream out, err;
    EXPECT_EQ(molvex::tools::RunMolvexSql({"--db", Db(), "--password-file", passwordFile_, "-e", statement}, out, err), 0)
        << err.str();
  }

  std::string Install() const { return dir_.file("inst"); }
  std::string Global() const { return Install() + "/Global/"; }
  std::string Db() const { return Install() + "/data"; }
  nlohmann::json Ok(const std::vector<std::string>& args) {
    const Result r = Tool(args);
    EXPECT_EQ(r.code, 0) << r.err;
    // Gives null JSON on failure, so a following ASSERT_TRUE(j.is_object()) stops the test instead
    // of indexing a missing result.
    return r.code == 0 ? r.Json() : nlohmann::json();
  }
  // Compiles composition 11 with the named settings file; format is the output flag, such as
  // "--rtf" or "--htm".
  nlohmann::json Compile(const std::string& format, const std::string& out, const std::string& settings = "Book") {
    return Ok({"compile", "--db", Db(), "--global", Global(), "--composition", "11", "--settings", settings, format,
               "-o", out});
  }

  lumora::testing::TempDir dir_;
  std::string passwordFile_;
  static std::unique_ptr<lumora::testing::TempDir> made_;
  static Result made_result_;
};

std::unique_ptr<lumora::testing::TempDir> CompileCommand::made_;
Result CompileCommand::made_result_;

TEST_F(CompileCommand, BookToRtfWithFieldsBookmarksAndFormattedCitations) {
  const nlohmann::json j = Compile("--rtf", dir_.file("c.rtf"));
  ASSERT_TRUE(j.is_object());
  EXPECT_EQ(j["manuscript"], Install() + "/Temp/Field Guide.rtf");
  EXPECT_EQ(j["message"],
            "After the document is opened in Word, press Ctrl+A to select all, and press F9 to generate the TOC and "
            "Index.");
  const std::string rtf = ReadAll(dir_.file("c.rtf"));
  // Each note listed in "bookmarked" must open exactly one bkmkNoteID bookmark in the RTF.
  EXPECT_EQ(Count(rtf, "bkmkstart bkmkNoteID"), j["bookmarked"].size());
  EXPECT_GT(j["bookmarked"].size(), 0u);
  // "\xe " is the RTF index-entry field, so the Index can be built once Word updates the fields.
  EXPECT_GE(Count(rtf, "\\xe "), 1u);
  // Book converts temporary citations with APA: the citation is formatted,
  // the bibliography added, and no intermediate copy is left.
  EXPECT_EQ(rtf.find("#1]"), std::string::npos);
  EXPECT_NE(rtf.find("Brown"), std::string::npos);
  // Scans every file left in Temp for the intermediate "_p." name.
  for (const auto& entry : fs::directory_iterator(Install() + "/Temp"))
    EXPECT_EQ(entry.path().filename().string().find("_p."), std::string::npos) << entry.path();
  // Each search starts where the previous heading was found, so the four headings must appear in
  // this order.
  std::size_t at = 0;
  for (const char* part : {"Table of Contents", "Suggested Reading", "Glossary", "Index"}) {
    const std::size_t found = rtf.find(part, at);
    ASSERT_NE(found, std::string::npos) << part;
    at = found;
  }
}

TEST_F(CompileCommand, BookToHtmlHasNoFieldsOrMessage) {
  const nlohmann::json j = Compile("--htm", dir_.file("c.htm"));
  ASSERT_TRUE(j.is_object());
  EXPECT_EQ(j["message"], "");
  const std::string html = ReadAll(dir_.file("c.htm"));
  EXPECT_EQ(html.find("Table of Contents"), std::string::npos);
  EXPECT_EQ(html.find("#1]"), std::string::npos);
  EXPECT_NE(html.find("Glossary"), std::string::npos);
}

TEST_F(CompileCommand, ACompositionNameCannotLeaveTemp) {
  // Renames composition 11 through the database to a name holding "..", "/" and ":".
  Sql("update folder set Folder='../x:y' where Folder_ID=11");
  const nlohmann::json j = Compile("--rtf", dir_.file("c.rtf"));
  ASSERT_TRUE(j.is_object());
  // The manuscript keeps the .rtf name but stays inside Temp, and nothing named x:y.rtf appears at
  // the installation root.
  EXPECT_EQ(j["manuscript"], Install() + "/Temp/__x_y.rtf");
  EXPECT_TRUE(fs::is_regular_file(Install() + "/Temp/__x_y.rtf"));
  EXPECT_FALSE(fs::exists(Install() + "/x:y.rtf"));
}

TEST_F(CompileCommand, SettingsFilesReadWriteAndUnsafeNames) {
  const std::string file = dir_.file("Mine.lcs");
  // The file starts as a copy of Book.lcs, and the two --set options override it. The reply shows
  // keys in lower case ("DEFAULT SIZE" becomes "default size"), while keys left unset keep Book's
  // values, such as the APA citation style.
  const nlohmann::json w = Ok({"lcs", "write", file, "--from", Global() + "Book.lcs", "--set", "include index=no",
                               "--set", "DEFAULT SIZE=10"});
  EXPECT_EQ(w["settings"]["include index"], "no");
  EXPECT_EQ(w["settings"]["default size"], "10");
  EXPECT_EQ(w["settings"]["style for temporary citations"], "APA");
  const nlohmann::json r = Ok({"lcs", "read", file});
  EXPECT_EQ(r["settings"], w["settings"]);
  EXPECT_TRUE(r["unreadable"].empty());
  std::ofstream(dir_.file("one.lcs"), std::ios::binary) << "include index=yes\r\n";
  // A file that holds only one setting reads without error but reports 11 entries under
  // "unreadable".
  EXPECT_EQ(Ok({"lcs", "read", dir_.file("one.lcs")})["unreadable"].size(), 11u);

  const Result unsafe = Tool({"compile", "--db", Db(), "--global", Global(), "--composition", "11", "--settings",
                              "../Book", "--rtf", "-o", dir_.file("x.rtf")});
  // A settings name containing "../" is an argument error (exit 2). A name that is merely absent
  // is a runtime error (exit 1) whose message names the .lcs file it looked for.
  EXPECT_EQ(unsafe.code, 2);
  const Result missing = Tool({"compile", "--db", Db(), "--global", Global(), "--composition", "11", "--settings",
                               "Nothing", "--rtf"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("Nothing.lcs"), std::string::npos);
}

TEST_F(CompileCommand, DraftGenerateAndSaveBack) {
  const std::string draft = dir_.file("draft.rtf");
  const nlohmann::json g = Ok({"draft", "generate", "--db", Db(), "--composition", "11", "-o", draft});
  ASSERT_TRUE(g.is_object());
  EXPECT_EQ(g["notes"], (std::vector<int>{1, 2, 3, 4, 5, 6}));
  std::string text = ReadAll(draft);
  const std::size_t at = text.find("the delta grows");
  ASSERT_NE(at, std::string::npos);
  // 15 is the length of "the delta grows", so exactly that phrase is replaced by the longer one.
  text.replace(at, 15, "the delta shrinks");
  std::ofstream(draft, std::ios::binary) << text;
  // Saving back lists all six notes, and each one is reported as saved.
  const nlohmann::json s = Ok({"draft", "save", "--db", Db(), "--in", draft, "--notes", "1,2,3,4,5,6"});
  EXPECT_EQ(s["saved"].size(), 6u);
  // Generating only row 31 in Selected mode yields note 2, and the edited phrase in that draft
  // shows the save reached the database.
  const nlohmann::json shown = Ok({"draft", "generate", "--db", Db(), "--composition", "11", "--mode", "Selected",
                                   "--rows", "31", "-o", draft});
  EXPECT_EQ(shown["notes"], std::vector<int>{2});
  EXPECT_NE(ReadAll(draft).find("the delta shrinks"), std::string::npos);
}

}  // namespace
}  // namespace lumora::tools
