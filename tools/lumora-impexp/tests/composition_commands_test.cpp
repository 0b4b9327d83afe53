// The composition commands of lumora-impexp on an installation that mkdb
// --fixture makes from the compositions fixture (tests/data/compositions):
// the outline as a tree, drops, remove, chapters, suggested reading,
// glossary and quick add, run as the command line runs them.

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
using Lines = std::vector<std::string>;

constexpr const char* kPassword = "comp-test-pw";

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

// One installation per test binary; each test works on its own copy.
class CompositionCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("LUMORA_DB_PASSWORD", kPassword, 1);
    made_ = std::make_unique<lumora::testing::TempDir>();
    made_result_ = Tool({"mkdb", "--out", made_->file("inst"), "--fixture",
                         std::string(LUMORA_IMPEXP_FIXTURES) + "/compositions/fixture.sql"});
  }
  static void TearDownTestSuite() { made_.reset(); }

  void SetUp() override {
    ASSERT_EQ(made_result_.code, 0) << made_result_.err;
    fs::copy(made_->file("inst"), Install(), fs::copy_options::recursive);
    for (const char* name : {"data/lumora.lsl", "Global/dbReOpen.txt"})
      std::ofstream(Install() + "/" + name, std::ios::binary) << Db() + "/lumora.lsl\r\n" + Db() + "/backup\r\n80\r\n";
    passwordFile_ = dir_.file("pw");
    std::ofstream(passwordFile_) << kPassword << "\n";
    chmod(passwordFile_.c_str(), 0600);
  }

  // A statement written by hand, past the program's rules.
  void Sql(const std::string& statement) {
    std::ostringstream out, err;
    EXPECT_EQ(molvex::tools::RunMolvexSql({"--db", Db(), "--password-file", passwordFile_, "-e", statement}, out, err), 0)
        << err.str();
  }

  std::string Install() const { return dir_.file("inst"); }
  std::string Db() const { return Install() + "/data"; }

  // The command with --db and the fixture's composition "Field Guide".
  Result Run(std::vector<std::string> args) {
    // Option pairs go in after the subcommand word. If args[1] does not start with '-', it is a
    // second word such as "drop", so they are inserted at position 2. For example,
    // {"outline","--tree"} becomes {"outline","--db",Db(),"--composition","11","--tree"}, and
    // {"outline","drop",...} keeps "drop" ahead of them.
    const std::size_t at = args.size() > 1 && args[1][0] != '-' ? 2 : 1;
    args.insert(args.begin() + static_cast<std::ptrdiff_t>(at), {"--db", Db(), "--composition", "11"});
    return Tool(args);
  }
  nlohmann::json Ok(const std::vector<std::string>& args) {
    const Result r = Run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    return r.code == 0 ? r.Json() : nlohmann::json();
  }
  // Reads the "tree" array of outline --tree as plain lines.
  Lines Tree() { return Ok({"outline", "--tree"})["tree"].get<Lines>(); }

  lumora::testing::TempDir dir_;
  std::string passwordFile_;
  static std::unique_ptr<lumora::testing::TempDir> made_;
  static Result made_result_;
};

std::unique_ptr<lumora::testing::TempDir> CompositionCommands::made_;
Result CompositionCommands::made_result_;

// The fixture outline of composition 11, with two spaces of indent for each level below a
// top-level row.
const Lines kTree = {"Intro", "  Background", "  Scope", "Methods", "  Appendix", "Results"};

TEST_F(CompositionCommands, OutlineTreeAndTextAndUnplacedRows) {
  EXPECT_EQ(Tree(), kTree);
  const Result text = Run({"outline", "--tree", "--text"});
  EXPECT_EQ(text.out, "Intro\n  Background\n  Scope\nMethods\n  Appendix\nResults\n");
  const nlohmann::json rows = Ok({"outline"});
  // In plain outline mode, rows carry their link ID and parent: row index 1 is link 31, whose
  // parent is link 30.
  EXPECT_EQ(rows["rows"][1]["link"], 31);
  EXPECT_EQ(rows["rows"][1]["parent"], 30);
  // Run has already added --composition 11, so this call carries two --composition options; the
  // second names 2, and the command exits 1.
  EXPECT_EQ(Run({"outline", "--composition", "2"}).code, 1);

  // A Link_parent cycle written by hand: the tree still ends and names the
  // rows it could not place.
  Sql("update link_rec set Link_parent=32 where Link_ID=30");
  const nlohmann::json cyclic = Ok({"outline", "--tree"});
  // With link 30 now under link 32, rows 30, 31 and 32 form a cycle. Only the rows reachable from
  // the top remain in the tree.
  EXPECT_EQ(cyclic["tree"].get<Lines>(), (Lines{"Methods", "  Appendix", "Results"}));
  std::vector<int> unplaced;
  for (const auto& row : cyclic["unplaced"]) unplaced.push_back(row["link"]);
  EXPECT_EQ(unplaced, (std::vector<int>{31, 32, 30}));
}

TEST_F(CompositionCommands, DroppingARowOntoItsChildFailsAndChangesNothing) {
  // Link 31 is a child of 30, so dropping 30 onto it is refused with that message. The following
  // Tree() check shows the outline was left as it was.
  const Result r = Run({"outline", "drop", "--onto", "31", "--rows", "30"});
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find("cannot be moved below itself"), std::string::npos) << r.err;
  EXPECT_EQ(Tree(), kTree);
  // Dropping row 35 ("Results") onto row 31 ("Background") nests it one level below Background.
  Ok({"outline", "drop", "--onto", "31", "--rows", "35"});
  EXPECT_EQ(Tree(), (Lines{"Intro", "  Background", "    Results", "  Scope", "Methods", "  Appendix"}));
}

TEST_F(CompositionCommands, RemoveKeepsTheChildrenAndMovesWork) {
  // Removing row 30 ("Intro") lifts its children Background and Scope to the top level instead of
  // deleting them.
  Ok({"outline", "remove", "--rows", "30"});
  EXPECT_EQ(Tree(), (Lines{"Background", "Scope", "Methods", "  Appendix", "Results"}));
  // Moving row 35 right nests it under Appendix, the deepest row above it. Moving the now
  // top-level row 31 left reports moved=false.
  EXPECT_EQ(Ok({"outline", "right", "--row", "35"})["moved"], true);
  EXPECT_EQ(Tree(), (Lines{"Background", "Scope", "Methods", "  Appendix", "    Results"}));
  EXPECT_EQ(Ok({"outline", "left", "--row", "31"})["moved"], false);
  // Notes 7 and 8 are placed after row 33 as two new rows, and the first appears at outline index
  // 5.
  const nlohmann::json added = Ok({"outline", "add-notes", "--notes", "7,8", "--after", "33"});
  EXPECT_EQ(added["written"].size(), 2u);
  EXPECT_EQ(added["outline"][5], "Loose note A");
}

TEST_F(CompositionCommands, ChaptersRenameListAndDelete) {
  EXPECT_EQ(Ok({"chapters", "list"}).get<Lines>(), (Lines{"Intro", "Methods"}));
  Ok({"chapters", "rename", "--from", "Intro", "--to", "Author's Intro"});
  EXPECT_EQ(Ok({"chapters", "list"}).get<Lines>(), (Lines{"Author's Intro", "Methods"}));
  // chapters new and delete reply with the updated chapter list.
  EXPECT_EQ(Ok({"chapters", "new", "--name", "Zeta"}).get<Lines>(), (Lines{"Author's Intro", "Methods", "Zeta"}));
  EXPECT_EQ(Ok({"chapters", "delete", "--name", "Methods"}).get<Lines>(), (Lines{"Author's Intro"}));
}

TEST_F(CompositionCommands, SuggestedReadingGlossaryAndQuickAdd) {
  // Without --again, dropping reference 1 writes no row. With --again the same drop writes one.
  EXPECT_TRUE(Ok({"sugread", "drop", "--refs", "1"})["written"].empty());
  EXPECT_EQ(Ok({"sugread", "drop", "--refs", "1", "--again"})["written"].size(), 1u);
  EXPECT_TRUE(Ok({"glossary", "drop", "--categories", "1"})["written"].empty());
  EXPECT_EQ(Ok({"glossary", "drop", "--categories", "2"})["written"].size(), 1u);
  // A glossary category that does not exist makes the command exit 1.
  EXPECT_EQ(Run({"glossary", "drop", "--categories", "99"}).code, 1);
  const nlohmann::json quick = Ok({"quickadd", "--title", "Quick one", "--after", "30"});
  EXPECT_EQ(quick["outline"][3], "Quick one");
  // quickadd without --title is an argument error, exit 2.
  EXPECT_EQ(Run({"quickadd"}).code, 2);
}

}  // namespace
}  // namespace lumora::tools
