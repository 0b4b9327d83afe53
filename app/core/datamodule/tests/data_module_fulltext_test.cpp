// The full-text feeds: rich-text fields indexed by their words, a post that
// meets a damaged index rebuilding it, the remote question of the rebuild,
// and the shared edit-error handler.

#include <gtest/gtest.h>

#include <string>

#include "app/core/datamodule/tests/data_module_fixture.h"
#include "app/core/settings.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_table.h"
#include "engine/support/engine_error.h"
#include "fulltext/search/rank_search.h"
#include "fulltext/update/kx_molvex_table.h"
#include "engine/components/molvex_session.h"
#include "engine/storage/data_session.h"
#include "engine/components/molvex_session_list.h"
#include "platform/data/abort.h"
#include "platform/data/fields/field.h"
#include "platform/data/variant.h"

namespace lumora::core::testing {
namespace {

using ui::TPromptKind;
using ui::TScriptAnswer;

// A rich-text document whose only text words are "Basalt columns". Its control words, such as
// fonttbl, are what the first test expects no hits for.
constexpr const char* kFormatted = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Basalt columns\\par}";

// Sets the search text and executes before reading HitCount, so each result reflects only the
// given text.
int Hits(fulltext::TkxSearch& search, const std::string& text) {
  search.SetSearchFor(text);
  search.Execute();
  return search.HitCount();
}

struct FullTextTest : DataModuleTest {
  // The fixture database with the index built, references window open.
  TDataModule1& Opened() {
    // form_main is registered before the open so the module sees a references window.
    // Table_bib_main is then opened explicitly because the tests post through it.
    TDataModule1& dm = Module();
    Forms.Add("form_main");
    dm.openLmrDB(dm.CurrentDatabasePath);
    dm.Table_bib_main->Open();
    return dm;
  }
  // Runs SQL directly on the index folder, outside the data module, so a test can damage the word
  // tables without the module knowing.
  void RunOnIndex(const std::string& sql) {
    molvex::TMolvexQuery q;
    q.SetDatabaseName(Root() + "/index/");
    q.SetSQLText(sql);
    q.ExecSQL();
  }
};

TEST_F(FullTextTest, FormattedTextIsIndexedByItsWordsNotItsControlWords) {
  // The formatted text goes into reference 2 before the module opens, so it reaches the index
  // through the build on open. The reference titled "Third" reaches the index through a post.
  RunScript(Root() + "/data", std::string("UPDATE bib SET Ref_doc = '") + kFormatted + "' WHERE Ref_ID = 2");
  TDataModule1& dm = Opened();
  // Built from the rows, and kept up to date by a post.
  dm.Table_bib_main->Append();
  dm.Table_bib_main->FieldByName("Folder_ID")->SetAsInteger(1);
  dm.Table_bib_main->FieldByName("Title")->SetAsString("Third");
  dm.Table_bib_main->FieldByName("Ref_doc")->SetAsString("{\\rtf1{\\colortbl;\\red0\\green0\\blue0;}Obsidian\\par}");
  dm.PostBibOrNote(dm.Table_bib_main);
  EXPECT_EQ(Hits(*dm.kxSearch_bib, "basalt"), 1);
  EXPECT_EQ(Hits(*dm.kxSearch_bib, "obsidian"), 1);
  EXPECT_EQ(Hits(*dm.kxSearch_bib, "fonttbl"), 0);
  EXPECT_EQ(Hits(*dm.kxSearch_bib, "colortbl"), 0);
  EXPECT_EQ(Hits(*dm.kxSearch_bib, "rtf1"), 0);
}

TEST_F(FullTextTest, APostThatMeetsADamagedIndexRebuildsIt) {
  TDataModule1& dm = Opened();
  // The row of a word the edit removes is gone: the updater cannot clear it.
  RunOnIndex("DELETE FROM wb_my WHERE kxWord = 'GLACIERS'");
  Dialogs.Expect(TPromptKind::kMessage, "The search index table needs to be rebuilt.", TScriptAnswer::Button(ui::mrOk));
  ASSERT_TRUE(dm.Table_bib_main->Locate("Ref_ID", Variant(1), 0));
  dm.Table_bib_main->Edit();
  dm.Table_bib_main->FieldByName("Title")->SetAsString("Moraines of the northern ridge");
  dm.PostBibOrNote(dm.Table_bib_main);
  EXPECT_EQ(Dialogs.Prompts().size(), 1u);
  EXPECT_EQ(Dialogs.Pending(), 0u);
  EXPECT_EQ(Hits(*dm.kxSearch_bib, "moraines"), 1);
  EXPECT_EQ(Hits(*dm.kxSearch_bib, "glaciers"), 0);
  // "lichen" comes from reference 2, which was not edited, so the rebuild re-indexed every row,
  // not just the edited one.
  EXPECT_EQ(Hits(*dm.kxSearch_bib, "lichen"), 1);
  // The rebuilt index goes on taking posts.
  ASSERT_TRUE(dm.Table_bib_main->Locate("Ref_ID", Variant(2), 0));
  dm.Table_bib_main->Edit();
  dm.Table_bib_main->FieldByName("Title")->SetAsString("Moss and sedge");
  dm.PostBibOrNote(dm.Table_bib_main);
  EXPECT_EQ(Hits(*dm.kxSearch_bib, "sedge"), 1);
}

TEST_F(FullTextTest, OtherErrorsOfAPostPassUnchanged) {
  TDataModule1& dm = Opened();
  ASSERT_TRUE(dm.Table_bib_main->Locate("Ref_ID", Variant(1), 0));
  dm.Table_bib_main->Edit();
  // Error 9218 raised from BeforePost makes the post fail for a reason unrelated to the index. It
  // must reach the caller unchanged, with no prompt shown.
  dm.Table_bib_main->BeforePost = [](TDataSet*) { molvex::RaiseEngineError(9218); };
  EXPECT_THROW(dm.PostBibOrNote(dm.Table_bib_main), molvex::EMolvexEngineError);
  dm.Table_bib_main->BeforePost = nullptr;
  // Cancel ends the edit that the failed post left open.
  dm.Table_bib_main->Cancel();
  EXPECT_TRUE(Dialogs.Prompts().empty());
}

TEST_F(FullTextTest, DecliningTheRemoteRebuildSwitchesRealTimeIndexingOff) {
  TDataModule1& dm = Module();
  dm.IniSettings().updateOrInsert("real time indexing full text", "yes");
  // With a .lsr path as the current database, srchIdxUpdateBib asks before building. Answering No
  // sets the setting to "no", disables updates on both text tables and builds no bib word table.
  dm.CurrentDatabasePath = Root() + "/server.lsr";
  Dialogs.Expect(TPromptKind::kMessage, "Creating search index for remote database will be extremely slow.",
                 TScriptAnswer::Button(ui::mrNo));
  dm.srchIdxUpdateBib(nullptr);
  EXPECT_EQ(dm.IniSettings().read("real time indexing full text").value_or(""), "no");
  EXPECT_FALSE(dm.Table_bib_main->UpdatesEnabled);
  EXPECT_FALSE(dm.Table_note_main->UpdatesEnabled);
  EXPECT_FALSE(dm.Table_words_bib->Exists());
}

// The three engine codes and any other error, as rows.
TEST_F(DataModuleTest, EditErrorsAskRetryOrRefreshByTheirCode) {
  TDataModule1& dm = Module();
  dm.openLastDB(dm.CurrentDatabasePath);
  dm.Table_bib->Open();
  int refreshes = 0;
  dm.Table_bib->AfterRefresh = [&](TDataSet*) { ++refreshes; };
  struct Row {
    std::uint16_t Code;
    const char* Prompt;
    ui::TModalResult Answer;
    TDataAction Expected;
  };
  // Expect matches the prompt by contained text, as the shortened rows show. For 10258 and 10241,
  // Yes gives daRetry and No gives daAbort. For 8708, Ok gives daRetry. For 9218, the error's own
  // text is shown and the result is daAbort.
  const Row rows[] = {
      {10258, "The record you are trying to edit is currently locked, do you want to try to edit this record again?",
       ui::mrNo, TDataAction::daAbort},
      {10258, "The record you are trying to edit is currently locked", ui::mrYes, TDataAction::daRetry},
      {10241, "The table you are trying to edit is currently locked, do you want to try to edit this record again?",
       ui::mrYes, TDataAction::daRetry},
      {10241, "The table you are trying to edit is currently locked", ui::mrNo, TDataAction::daAbort},
      {8708,
       "The record you are trying to edit has been modified since it was last retrieved, the record will now be "
       "refreshed",
       ui::mrOk, TDataAction::daRetry},
      {9218, "", ui::mrOk, TDataAction::daAbort},  // a write error: its own text
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Code);
    molvex::EMolvexEngineError error(r.Code);
    const std::string text = *r.Prompt != '\0' ? std::string(r.Prompt) : std::string(error.what());
    Dialogs.Expect(TPromptKind::kMessage, text, TScriptAnswer::Button(r.Answer));
    // action starts as daFail, so each row proves the handler wrote its own value.
    TDataAction action = TDataAction::daFail;
    dm.MolvexDelEditError(dm.Table_bib, error, action);
    EXPECT_EQ(action, r.Expected);
    EXPECT_EQ(Dialogs.Pending(), 0u);
  }
  EXPECT_EQ(refreshes, 1);  // 8708 alone refreshes
  // Anything else that is not an engine error shows its text and aborts.
  EDatabaseError plain("Field 'X' not found");
  Dialogs.Expect(TPromptKind::kMessage, "Field 'X' not found", TScriptAnswer::Button(ui::mrOk));
  // Starting from daRetry shows that the handler overwrites the incoming action with daAbort.
  TDataAction action = TDataAction::daRetry;
  dm.MolvexDelEditError(dm.Table_bib, plain, action);
  EXPECT_EQ(action, TDataAction::daAbort);
}

TEST_F(DataModuleTest, ALockedRecordIsTriedAgainAsOftenAsTheUserSaysYes) {
  TDataModule1& dm = Module();
  dm.openLastDB(dm.CurrentDatabasePath);
  // Lock waits without sleeping.
  molvex::DefaultSession().EngineSession()->SetSleepFunction([](std::uint32_t) {});
  // A second table on the data folder holds reference 1 in edit, so the module's Edit of the same
  // row meets a record lock.
  molvex::TMolvexTable other;
  other.SetDatabaseName(Root() + "/data/");
  other.SetTableName("bib");
  other.Open();
  ASSERT_TRUE(other.Locate("Ref_ID", Variant(1), 0));
  other.Edit();
  dm.Table_bib->Open();
  ASSERT_TRUE(dm.Table_bib->Locate("Ref_ID", Variant(1), 0));
  // Two scripted answers: Yes retries the locked edit once, then No ends the retries and Edit
  // throws EAbort.
  Dialogs.Expect(TPromptKind::kMessage, "The record you are trying to edit is currently locked",
                 TScriptAnswer::Button(ui::mrYes));
  Dialogs.Expect(TPromptKind::kMessage, "The record you are trying to edit is currently locked",
                 TScriptAnswer::Button(ui::mrNo));
  EXPECT_THROW(dm.Table_bib->Edit(), EAbort);
  EXPECT_EQ(Dialogs.Pending(), 0u);
  // Once the other table cancels its edit, the lock is released and a plain Edit succeeds.
  other.Cancel();
  dm.Table_bib->Edit();
  EXPECT_EQ(dm.Table_bib->State(), TDataSetState::dsEdit);
  dm.Table_bib->Cancel();
}

}  // namespace
}  // namespace lumora::core::testing
