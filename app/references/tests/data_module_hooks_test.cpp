/*
 * Checks that InstallDataModuleHooks sends the data module's note scan and text-search query
 * builder into the references code. The shared fixture provides the data module, and the hooks get
 * a getter for it, the references state, a stepping clock and format settings. The user database
 * must be open and the citation symbols set before scanning.
 */
#include <gtest/gtest.h>

#include "app/core/datamodule/tests/data_module_fixture.h"
#include "app/core/settings.h"
#include "app/references/citetext/data_module_hooks.h"
#include "app/references/citetext/scratch_query.h"
#include "app/references/references_state.h"
#include "platform/sys/clock.h"
#include "platform/sys/format_settings.h"

namespace lumora::references {
namespace {

// The state, clock and formats are members, so they last as long as the hooks that were given
// them.
struct DataModuleHooksTest : core::testing::DataModuleTest {
  TReferencesState state;
  sys::SteppingClock clock{46370.5};
  sys::FormatSettings formats;
};

TEST_F(DataModuleHooksTest, TheNoteScanRunsOnTheDataModulesComponents) {
  // The label reads the reference type, which the shared fixture leaves out.
  core::testing::RunScript(Root() + "/data", "ALTER TABLE bib ADD Ref_type CHAR(40)");
  InstallDataModuleHooks(Config, [this] { return DataModule.get(); }, state, clock, formats);
  core::TDataModule1& dm = Module();
  dm.SetRealTimeFullText(false);
  dm.openLmrDB(dm.CurrentDatabasePath);
  ASSERT_TRUE(dm.UserDatabaseOpen());
  // These three symbols make "[Hale 1999 #1]" a citation that carries record number 1 after "#".
  dm.IniSettings().updateOrInsert("startSymbol", "[");
  dm.IniSettings().updateOrInsert("endSymbol", "]");
  dm.IniSettings().updateOrInsert("numberSymbol", "#");
  dm.CurrentUserName = "ann";
  // The expected rows are one link each way between note 1 and reference 1, both tagged TempCit;
  // "[Orr #404]" adds none.
  dm.scanNoteTempCit("As shown in [Hale 1999 #1] and [Orr #404] the growth", 1, "First note");
  QueryRows rows = TQueryScratch(*dm.Query_misc)
                       .Select("select Link_from, Link_from_ID, Link_to, Link_to_ID, Link_relationship from link_rec "
                               "order by Link_from");
  ASSERT_EQ(rows.rows.size(), 2u);
  EXPECT_EQ(rows.rows[0], (std::vector<std::string>{"Note", "1", "Reference", "1", "TempCit"}));
  EXPECT_EQ(rows.rows[1], (std::vector<std::string>{"Reference", "1", "Note", "1", "TempCit"}));
  // The text-search hook is ours too, and keeps the phrase.
  EXPECT_EQ(dm.BuildTextSearchQuery("moss", "bib", 0).rfind("SELECT bib.* FROM 'bib'", 0), 0u);
  EXPECT_EQ(state.LastTextSearchPhrase, "moss");
}

}  // namespace
}  // namespace lumora::references
