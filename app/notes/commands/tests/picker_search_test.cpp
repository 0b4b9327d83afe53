// The link picker's text search and Topic Maps boxes, and the notes list's
// fast search: the rules with a recording statement builder, and the
// statements and category lists run on a user database made by the shipped
// creation script.

#include <gtest/gtest.h>

#include "app/core/datamodule/data_module.h"
#include "app/notes/commands/note_fast_search.h"
#include "app/notes/commands/picker_search.h"
#include "app/notes/commands/tests/commands_fixture.h"
#include "app/references/references_state.h"
#include "app/references/text_search_query.h"
#include "engine/components/molvex_query.h"
#include "platform/data/fields/field.h"
#include "platform/data/strings.h"

namespace lumora::notes::testing {
namespace {

// Builds "TS <table>: <phrase>" and remembers the calls.
struct RecordingBuilder : references::ITextSearchQueryBuilder {
  // Records the table and whether words are joined with and or with or. The statement it returns
  // puts the phrase inside a Title text search.
  std::string BuildTextSearchQuery(std::string_view phrase, const std::string& table, bool andAcross) override {
    calls.push_back(table + (andAcross ? " and" : " or"));
    return "select " + table + ".* from " + table + " WHERE textsearch('" + std::string(phrase) + "' IN Title)";
  }
  std::vector<std::string> calls;
};

// Copies a string list into a vector so it can be compared with EXPECT_EQ.
std::vector<std::string> Items(const TStrings& list) {
  std::vector<std::string> items;
  for (int i = 0; i < list.Count(); ++i) items.push_back(list.Get(i));
  return items;
}

// Note and Reference searches wrap the built condition with Deleted='' AND (...). Folder opens the
// built statement as it is, and Web and File run no search and count 0. The status reads "N items
// found. ". The phrase goes to the head of the history only when something was found.
TEST(PickerTextSearch, KindsStatusesAndHistory) {
  struct Case {
    const char* kind;
    int hits;
    const char* status;     // shown while searching; "" for none
    const char* statement;  // opened; "" for none
  };
  const Case cases[] = {
      {"Note", 2, "Searching Notes module...",
       "select note.* from note WHERE Deleted='' AND (textsearch('ice' IN Title))"},
      {"Reference", 0, "Searching References module...",
       "select bib.* from bib WHERE Deleted='' AND (textsearch('ice' IN Title))"},
      {"Folder", 1, "Searching Folder module...", "select folder.* from folder WHERE textsearch('ice' IN Title)"},
      {"Web", 5, "", ""},
      {"File", 5, "", ""},
  };
  for (const Case& c : cases) {
    RecordingBuilder builder;
    TStringList history;
    history.Add("older");
    std::vector<std::string> shown, opened;
    // The arguments are the kind, the phrase, the builder, an opener that returns the hit count,
    // the history and a status callback.
    const std::optional<PickerSearchResult> r = PickerTextSearch(
        c.kind, "ice", builder,
        [&](const std::string& sql) {
          opened.push_back(sql);
          return c.hits;
        },
        history, [&](const std::string& s) { shown.push_back(s); });
    ASSERT_TRUE(r) << c.kind;
    const bool searched = *c.statement != '\0';
    EXPECT_EQ(shown, searched ? std::vector<std::string>{c.status} : std::vector<std::string>{}) << c.kind;
    EXPECT_EQ(opened, searched ? std::vector<std::string>{c.statement} : std::vector<std::string>{}) << c.kind;
    const int count = searched ? c.hits : 0;
    EXPECT_EQ(r->count, count) << c.kind;
    EXPECT_EQ(r->status, std::to_string(count) + " items found. ") << c.kind;
    EXPECT_EQ(r->historyChanged, count > 0) << c.kind;
    const std::vector<std::string> expected =
        count > 0 ? std::vector<std::string>{"ice", "older"} : std::vector<std::string>{"older"};
    EXPECT_EQ(Items(history), expected) << c.kind;
  }
  RecordingBuilder builder;
  TStringList history;
  // An empty phrase returns nullopt before the builder is called.
  EXPECT_FALSE(PickerTextSearch("Note", "", builder, [](const std::string&) { return 1; }, history));
  EXPECT_TRUE(builder.calls.empty());
}

// The folder box lists "All Folders", a separator and then the folders. "All Folders" drops the
// folder filter; any other name is matched with its quotes doubled.
TEST(TopicMapBoxes, FolderChoiceAndPageChange) {
  EXPECT_EQ(TopicMapFolderItems({"Topics", "Places"}),
            (std::vector<std::string>{"All Folders", "--------------------", "Topics", "Places"}));
  EXPECT_EQ(TopicMapCategoriesSql("All Folders"),
            "select Category, Cat_type from category where Deleted<>'T' order by Cat_type, Category");
  EXPECT_EQ(TopicMapCategoriesSql("O'Brien's"),
            "select Category, Cat_type from category where Deleted<>'T' and Folder = 'O''Brien''s' order by "
            "Cat_type, Category");

  // In the statement's order: by type, then name.
  const std::vector<TopicMapCategory> rows = {
      {"answers", "Association Role Type"}, {"asker", "Association Role Type"}, {"cites", "Association Type"},
      {"refutes", "Association Type"},       {"Geology", "Concept"},             {"image", "Occurrence Type"},
      {"1990s", "Scope"}};
  // Association Types come first, then a separator and the Occurrence Types. Role types fill both
  // role boxes, and Scope rows fill the scopes. The Concept row goes into no box.
  const TopicMapBoxes folder = TopicMapBoxesForFolder(rows);
  EXPECT_EQ(folder.linkTypes, (std::vector<std::string>{"cites", "refutes", "--------------------", "image"}));
  EXPECT_EQ(folder.fromRoles, (std::vector<std::string>{"answers", "asker"}));
  EXPECT_EQ(folder.toRoles, folder.fromRoles);
  EXPECT_EQ(folder.scopes, (std::vector<std::string>{"1990s"}));
  // One kind only: no separator.
  EXPECT_EQ(TopicMapBoxesForFolder({{"image", "Occurrence Type"}}).linkTypes, (std::vector<std::string>{"image"}));

  // On the categories page only Association Types are offered and the roles are enabled. On any
  // other page only Occurrence Types are offered, the roles are disabled and the scopes are kept.
  const TopicMapBoxes categories = TopicMapBoxesForPage(rows, true);
  EXPECT_EQ(categories.linkTypes, (std::vector<std::string>{"cites", "refutes"}));
  EXPECT_TRUE(categories.rolesEnabled);
  const TopicMapBoxes others = TopicMapBoxesForPage(rows, false);
  EXPECT_EQ(others.linkTypes, (std::vector<std::string>{"image"}));
  EXPECT_FALSE(others.rolesEnabled);
  EXPECT_EQ(others.scopes, (std::vector<std::string>{"1990s"}));
}

TEST(NoteFastSearch, ButtonMainBoxAndRefine) {
  RecordingBuilder builder;
  references::TReferencesState state;
  std::vector<std::string> ran;
  const auto run = [&](const std::string& sql) { ran.push_back(sql); };
  TStringList page, main;

  // An empty phrase returns the message and runs nothing.
  EXPECT_EQ(NoteFastSearchClick("", page, main, state, builder, run), "Please enter your search string first.");
  EXPECT_TRUE(ran.empty());

  // A search sets the hit words, builds an or-joined note search, runs it and adds the phrase to
  // the main box.
  EXPECT_EQ(NoteFastSearchClick("ice", page, main, state, builder, run), "");
  EXPECT_EQ(state.HitWords, "ice");
  EXPECT_EQ(builder.calls, std::vector<std::string>{"note or"});
  EXPECT_EQ(ran.back(), "select note.* from note WHERE textsearch('ice' IN Title)");
  EXPECT_EQ(Items(main), std::vector<std::string>{"ice"});

  std::string pageText;
  // Clearing the main box runs the retrieve-all statement.
  NoteMainSearchChange("", main, page, pageText, state, builder, run);
  EXPECT_EQ(ran.back(), "select note.* from note order by Parent_order");
  // A new phrase goes to the top of the page list, becomes the page text and replaces the hit
  // words.
  NoteMainSearchChange("moss", main, page, pageText, state, builder, run);
  EXPECT_EQ(Items(page), (std::vector<std::string>{"moss", "ice"}));
  EXPECT_EQ(pageText, "moss");
  EXPECT_EQ(state.HitWords, "moss");

  const references::TDateReader iso = references::ReadIsoDate;
  NoteRefineInputs inputs;
  inputs.field1 = "Label";
  inputs.value1 = "O'Brien";
  // Refine needs the fast search text; without it only the message comes back.
  EXPECT_EQ(NoteRefineRun("", inputs, state, builder, iso, run),
            "Please run fast search first before applying refine condition.");
  const std::size_t before = ran.size();
  // With a phrase, refine runs exactly one statement containing the quoted Label condition.
  EXPECT_EQ(NoteRefineRun("ice", inputs, state, builder, iso, run), "");
  ASSERT_EQ(ran.size(), before + 1);
  EXPECT_NE(ran.back().find("Label = 'O''Brien'"), std::string::npos) << ran.back();

  // For a text field, {"Work", ""} comes back as "Work", "(Null)", "". For a date field an empty
  // item is put ahead of the dates.
  EXPECT_EQ(fillFsFldData({"Work", ""}, false), (std::vector<std::string>{"Work", "(Null)", ""}));
  EXPECT_EQ(fillFsFldData({"2020-01-02"}, true), (std::vector<std::string>{"", "2020-01-02"}));
}

struct PickerSearchOnDatabase : CommandsTest {};

TEST_P(PickerSearchOnDatabase, TextSearchAndTopicMapsRunOnTheSchema) {
  if (!Real()) GTEST_SKIP() << "statements run on the database only";
  // Of the two notes matching "glacier", one is marked deleted, so the search must find only the
  // live one.
  const int live = NoteRecord("Glacier ice"), binned = NoteRecord("Glacier melt");
  NoteRecord("Moss");
  Exec("update note set Deleted='T' where Note_ID=" + std::to_string(binned));
  references::TReferencesState state;
  references::TTableTextSearchQueryBuilder builder(*Module().Table_fastSrch, state);
  TStringList history;
  const std::optional<PickerSearchResult> r = PickerTextSearch(
      "Note", "glacier", builder,
      [&](const std::string& sql) {
        molvex::TMolvexQuery* q = Module().Query_misc;
        q->Close();
        q->SetSQLText(sql);
        q->Open();
        const int rows = q->RecordCount();
        // The single row read must be the live note.
        EXPECT_EQ(q->FieldByName("Note_ID")->AsInteger(), live);
        q->Close();
        return rows;
      },
      history);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->count, 1) << r->statement;

  // Adds a Topics folder with an Association Type in it, an Occurrence Type in another folder, and
  // a deleted Scope.
  Exec("insert into folder (Folder, Parent, Fld_type, Parent_order, Deleted) values ('Topics', -1, 'Categories', 1, '')");
  Exec("insert into category (Category, Cat_type, Folder, Parent, Deleted) values ('cites', 'Association Type', "
       "'Topics', -1, '')");
  Exec("insert into category (Category, Cat_type, Folder, Parent, Deleted) values ('image', 'Occurrence Type', "
       "'Elsewhere', -1, '')");
  Exec("insert into category (Category, Cat_type, Folder, Parent, Deleted) values ('gone', 'Scope', 'Topics', -1, "
       "'T')");
  // The shipped "Categories" folder comes after the new one.
  EXPECT_EQ(ReadFirstColumn(Module(), kTopicMapFoldersSql), (std::vector<std::string>{"Topics", "Categories"}));
  // Topics offers only cites: image belongs to another folder and the scope row is deleted.
  EXPECT_EQ(TopicMapBoxesForFolder(ReadTopicMapCategories(Module(), TopicMapCategoriesSql("Topics"))).linkTypes,
            std::vector<std::string>{"cites"});
  // All Folders brings in image after the separator, and scopes stay empty because the only Scope
  // row is deleted.
  const TopicMapBoxes all = TopicMapBoxesForFolder(ReadTopicMapCategories(Module(), TopicMapCategoriesSql("All Folders")));
  EXPECT_EQ(all.linkTypes, (std::vector<std::string>{"cites", "--------------------", "image"}));
  EXPECT_TRUE(all.scopes.empty());
}

INSTANTIATE_TEST_SUITE_P(, PickerSearchOnDatabase, ::testing::Bool(), BackendName);

}  // namespace
}  // namespace lumora::notes::testing
