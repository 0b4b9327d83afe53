/*
 * Exercises the collection rules through the LinksTest fixture. addRecToCollection writes a
 * folder–record pair of link_rec rows once, and a post while a collection is current needs a last
 * plain folder for its module. The tests also check which dataset posts run that rule, and that
 * link lists set Link_to_number from Description. Pair counts the rows of both directions, so a
 * complete pair counts 2.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/core/links/link_text.h"
#include "app/core/links/tests/links_fixture.h"
#include "engine/components/molvex_query.h"
#include "fulltext/update/kx_molvex_table.h"
#include "platform/data/database_error.h"
#include "platform/data/fields/field.h"

namespace lumora::core::testing {
namespace {

using ui::TPromptKind;
using ui::TScriptAnswer;

struct LinkRulesTest : LinksTest {
  // The rows of link_rec between a folder and a record, both directions.
  int Pair(int folder, const std::string& kind, int id) {
    // A complete pair counts 2: one row from the folder and one back to it.
    const std::string f = std::to_string(folder), r = std::to_string(id);
    return Count("select Link_ID from link_rec where (Link_from='Folder' and Link_from_ID=" + f + " and Link_to='" +
                 kind + "' and Link_to_ID=" + r + ") or (Link_from='" + kind + "' and Link_from_ID=" + r +
                 " and Link_to='Folder' and Link_to_ID=" + f + ")");
  }
  int Reference(const std::string& authors, const std::string& title) {
    // Values are spliced into the SQL text, so test authors and titles must not contain a quote.
    return Insert("bib", "Authors, Year_pub, Ref_type, Title", "'" + authors + "', 2004, 'Journal Article', '" + title + "'");
  }
};

// The first add writes both rows, and the repeated add finds them and writes none.
TEST_F(LinkRulesTest, AddingToACollectionWritesEachMissingRowOfThePairOnce) {
  const int folder = MakeFolder("Reading", "References", "L");
  const int ref = Reference("Smith; Jones", "Title");
  OpenFolder(folder);
  const std::string display = "Smith 2004  (Journal Article) Title";

  Links->addRecToCollection("Reference", display, ref);
  Links->addRecToCollection("Reference", display, ref);
  EXPECT_EQ(Pair(folder, "Reference", ref), 2);
  const std::string f = std::to_string(folder);
  // On the folder-side row the record's text is the display text and the folder's text is its
  // name; the row back to the folder swaps them.
  EXPECT_EQ(One("select Link_to_rec from link_rec where Link_from='Folder' and Link_from_ID=" + f), display);
  EXPECT_EQ(One("select Link_from_rec from link_rec where Link_from='Folder' and Link_from_ID=" + f), "Reading");
  EXPECT_EQ(One("select Link_from_rec from link_rec where Link_to='Folder' and Link_to_ID=" + f), display);
  EXPECT_EQ(One("select Link_to_rec from link_rec where Link_to='Folder' and Link_to_ID=" + f), "Reading");
  // Both rows of the pair carry parent -1, order 10 and no relationship.
  EXPECT_EQ(Count("select Link_ID from link_rec where Link_parent=-1 and Link_parent_order=10 and "
                  "Link_relationship is null"),
            2);

  // Half a pair is completed.
  Exec("delete from link_rec where Link_to='Folder' and Link_to_ID=" + f);
  // With one direction deleted, the add writes only the missing row, bringing the count back to 2.
  Links->addRecToCollection("Reference", display, ref);
  EXPECT_EQ(Pair(folder, "Reference", ref), 2);

  // A pair marked deleted counts as present.
  Exec("update link_rec set Deleted='T'");
  // Rows marked deleted count as present: nothing is added and both stay marked.
  Links->addRecToCollection("Reference", display, ref);
  EXPECT_EQ(Pair(folder, "Reference", ref), 2);
  EXPECT_EQ(Count("select Link_ID from link_rec where Deleted='T'"), 2);

  // An unknown kind raises before anything is written.
  EXPECT_THROW(Links->addRecToCollection("Catalog", display, ref), EDatabaseError);
}

TEST_F(LinkRulesTest, ANoteAddedToACompositionGetsOutlineRows) {
  const int folder = MakeFolder("Thesis", "Composition", "");
  const int note = Insert("note", "Title", "'Intro'");
  OpenFolder(folder);
  Links->addRecToCollection("Note", "Intro", note);
  EXPECT_EQ(Pair(folder, "Note", note), 2);
  // In a Composition folder both rows of the pair get the Outline relationship.
  EXPECT_EQ(Count("select Link_ID from link_rec where Link_relationship='Outline'"), 2);
}

// Appends a new record of a kind through the data module's dataset and
// posts it; its key.
struct KindCase {
  const char* kind;
  const char* lastFolderKey;
  const char* message;
  // Posts one new record of the kind and returns its key.
  std::function<int(LinksTest&)> post;
};

int PostNew(TDataSet* d, const char* field, const char* value, const char* key) {
  d->Append();
  d->FieldByName(field)->SetAsString(value);
  d->Post();
  // The key is read after Post, once the new record has it.
  return d->FieldByName(key)->AsInteger();
}

// Each kind gives the ID key of its last plain folder and the message shown when that folder is
// missing.
std::vector<KindCase> KindCases() {
  return {
      {"Reference", "lastRefFldID", "You need to create a references folder (not a collection) first",
       [](LinksTest& t) {
         t.Module().Table_bib_main->Open();
         return PostNew(t.Module().Table_bib_main, "Title", "New", "Ref_ID");
       }},
      {"Note", "lastNoteFldID", "You need to create a notes folder (not a collection) first",
       [](LinksTest& t) {
         t.Module().Table_note_main->Open();
         return PostNew(t.Module().Table_note_main, "Title", "New", "Note_ID");
       }},
      {"Task", "lastTaskFldID", "You need to create a tasks folder (not a collection) first",
       [](LinksTest& t) {
         t.OpenQuery(t.Module().Query_task, "select * from task");
         return PostNew(t.Module().Query_task, "Task", "New", "Task_ID");
       }},
      {"Chart", "lastChartFldID", "You need to create a charts folder (not a collection) first",
       [](LinksTest& t) {
         t.OpenQuery(t.Module().Query_chart, "select * from chart");
         return PostNew(t.Module().Query_chart, "Chart_name", "New", "Chart_ID");
       }},
      {"Category", "lastCatFldID", "You need to create a categories folder (not a collection) first",
       [](LinksTest& t) {
         t.OpenQuery(t.Module().Query_cat, "select * from category");
         return PostNew(t.Module().Query_cat, "Category", "New", "Category_ID");
       }},
  };
}

TEST_F(LinkRulesTest, APostWhileACollectionIsCurrentNeedsAPlainFolderOfTheModule) {
  const int folder = MakeFolder("Collected", "References", "L");
  OpenFolder(folder);
  for (const KindCase& c : KindCases()) {
    SCOPED_TRACE(c.kind);
    // Every key is reset to -1 here, so the first post of each kind shows its message once and
    // links nothing. Setting the ID key to "1" then lets the second post link with both rows. Five
    // kinds give five prompts in all.
    ResetLastFolderPerModule(LastFolders);
    Dialogs.Expect(TPromptKind::kMessage, c.message, TScriptAnswer::Button(ui::mrOk));
    const int first = c.post(*this);
    EXPECT_EQ(Dialogs.Pending(), 0u);
    EXPECT_EQ(Pair(folder, c.kind, first), 0);

    LastFolders.SetValue(c.lastFolderKey, "1");
    const int second = c.post(*this);
    EXPECT_EQ(Pair(folder, c.kind, second), 2);
  }
  EXPECT_EQ(Dialogs.Prompts().size(), 5u);
}

TEST_F(LinkRulesTest, WhichPostsRunTheCollectionRule) {
  const int folder = MakeFolder("Collected", "Tasks", "L");
  OpenFolder(folder);
  LastFolders.SetValue("lastTaskFldID", "1");
  LastFolders.SetValue("lastRefFldID", "1");
  LastFolders.SetValue("lastNoteFldID", "1");

  // A task: after every post, and a second post adds nothing.
  OpenQuery(Module().Query_task, "select * from task");
  const int task = PostNew(Module().Query_task, "Task", "Call", "Task_ID");
  // The links are removed after the insert, so the 2 rows found after the edit show that a task's
  // edit post runs the rule as well.
  Exec("delete from link_rec");
  Module().Query_task->Edit();
  Module().Query_task->FieldByName("Task")->SetAsString("Call back");
  Module().Query_task->Post();
  EXPECT_EQ(Pair(folder, "Task", task), 2);
  Module().Query_task->Edit();
  // A further post of the task finds the pair present and adds nothing.
  Module().Query_task->Post();
  EXPECT_EQ(Pair(folder, "Task", task), 2);

  // A reference: only as a new record.
  const int ref = Reference("Smith", "Old");
  Module().Table_bib_main->Open();
  ASSERT_TRUE(Module().Table_bib_main->FindKey({Variant(ref)}));
  Module().Table_bib_main->Edit();
  Module().Table_bib_main->FieldByName("Title")->SetAsString("Edited");
  // Editing an existing reference adds no rows; a reference is linked only when it is new.
  Module().Table_bib_main->Post();
  EXPECT_EQ(Pair(folder, "Reference", ref), 0);

  // A note: never into a composition.
  Exec("update folder set Fld_type='Composition' where Folder_ID=" + std::to_string(folder));
  OpenFolder(folder);
  Module().Table_note_main->Open();
  const int note = PostNew(Module().Table_note_main, "Title", "Chapter", "Note_ID");
  // A new note is not added to a Composition folder, although notes are otherwise collected.
  EXPECT_EQ(Pair(folder, "Note", note), 0);

  // A plain folder: nothing.
  Exec("update folder set Fld_search='' where Folder_ID=" + std::to_string(folder));
  OpenFolder(folder);
  EXPECT_GT(PostNew(Module().Query_task, "Task", "Other", "Task_ID"), 0);
  EXPECT_EQ(Count("select Link_ID from link_rec"), 2);
  // No prompt appears, because every module used here has a last folder ID set.
  EXPECT_TRUE(Dialogs.Prompts().empty());
}

// Link_to_number is set to 7 before each post. "2004" becomes 2004 and the date becomes its day
// number, while text that reads as neither keeps the 7.
TEST_F(LinkRulesTest, LinkSortNumberIsSetByTheLinkListsBeforePost) {
  const int task = Insert("task", "Task", "'Call'");
  OpenQuery(Module().Query_task, "select * from task");
  molvex::TMolvexQuery* links = Module().Query_task_link;
  links->Open();
  std::int32_t day = 0;
  ASSERT_TRUE(TryEncodeDayNumber(2005, 3, 12, day));
  struct Case {
    const char* description;
    double expected;
  };
  int to = 0;
  for (const Case& c : std::vector<Case>{{"2004", 2004}, {"3/12/2005", DateTimeFromParts(day, 0)},
                                          {"see chapter two", 7}}) {
    SCOPED_TRACE(c.description);
    links->Append();
    links->FieldByName("Link_from")->SetAsString("Task");
    links->FieldByName("Link_from_ID")->SetAsInteger(task);
    links->FieldByName("Link_to")->SetAsString("Note");
    links->FieldByName("Link_to_ID")->SetAsInteger(++to);
    links->FieldByName("Link_to_number")->SetAsFloat(7);
    links->FieldByName("Description")->SetAsString(c.description);
    links->Post();
    EXPECT_DOUBLE_EQ(
        std::stod(One("select Link_to_number from link_rec where Link_to_ID=" + std::to_string(to))), c.expected);
  }
}

}  // namespace
}  // namespace lumora::core::testing
