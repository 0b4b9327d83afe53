// The checks of the small commands: the recycle-bin list, the configured
// programs reaching a fake shell as words, and import into a smart
// collection.

#include "app/references/statements/command_preconditions.h"

#include <gtest/gtest.h>

#include "app/references/statements/current_table_statements.h"
#include "app/references/tests/search_fixture_database_helpers.h"
#include "platform/sys/shell.h"

namespace lumora::references {
namespace {

// Opening a URL or document always fails. Starting a program records its argument words and
// reports success, so a test can see how a configured command line was split.
class FakeShell : public sys::IShell {
 public:
  sys::ShellResult openUrl(const std::string&, sys::ShellOrigin) override { return sys::ShellResult::kFailed; }
  sys::ShellResult openDocument(const std::string&, sys::ShellOrigin) override { return sys::ShellResult::kFailed; }
  sys::ShellResult startProgram(const std::vector<std::string>& argv, const std::string&) override {
    started.push_back(argv);
    return sys::ShellResult::kOpened;
  }
  std::vector<std::vector<std::string>> started;
};

// emptyRecycleBinMessage gives no message for the recycled-references statement or for a bib_del
// select, and the go-to-recycle-bin message for a bib select. importRefusal refuses the flag "T"
// and allows "".
TEST(CommandPreconditionsTest, RecycleBinAndImport) {
  EXPECT_EQ(emptyRecycleBinMessage(kRecycledReferencesStatement), "");
  EXPECT_EQ(emptyRecycleBinMessage("select bib_del.* from bib_del order by Custom_6 desc"), "");
  EXPECT_EQ(emptyRecycleBinMessage("select bib.* from bib"), kGoToRecycleBinMessage);
  // The recycle-bin list runs on a current database and shows reference 4.
  testing::TSearchFixtureDatabase db;
  EXPECT_EQ(db.RefIDs(kRecycledReferencesStatement), std::vector<int>{4});
  EXPECT_EQ(importRefusal("T"), kSmartCollectionImportMessage);
  EXPECT_EQ(importRefusal(""), "");
}

// runConfiguredProgram returns Nothing with no message when no setting exists. For an empty or
// blank setting it returns AskOptions, with the word-processor message when the flag is false and
// the browser message when it is true.
TEST(CommandPreconditionsTest, ConfiguredPrograms) {
  FakeShell shell;
  std::string message;
  EXPECT_EQ(runConfiguredProgram(std::nullopt, false, shell, message), TProgramCommand::Nothing);
  EXPECT_EQ(message, "");
  EXPECT_EQ(runConfiguredProgram(std::string(), false, shell, message), TProgramCommand::AskOptions);
  EXPECT_EQ(message, kNoWordProcessorMessage);
  EXPECT_EQ(runConfiguredProgram(std::string("  "), true, shell, message), TProgramCommand::AskOptions);
  EXPECT_EQ(message, kNoBrowserMessage);
  // No program starts while the setting is missing or blank.
  EXPECT_TRUE(shell.started.empty());
  // The quoted path stays one word and the rest splits on spaces, so ";" stays glued to "--new"
  // and "rm -rf x" reaches the program as plain arguments, not as a second command.
  EXPECT_EQ(runConfiguredProgram(std::string("\"/opt/my editor/ed\" --new; rm -rf x"), false, shell, message),
            TProgramCommand::Started);
  ASSERT_EQ(shell.started.size(), 1u);
  EXPECT_EQ(shell.started[0], (std::vector<std::string>{"/opt/my editor/ed", "--new;", "rm", "-rf", "x"}));
}

}  // namespace
}  // namespace lumora::references
