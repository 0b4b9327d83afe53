// The notes list's search statements and the category tab's, as text, and
// run on a user database made by the shipped creation script.

#include <gtest/gtest.h>

#include <map>

#include "app/core/categories/category_pane.h"
#include "app/core/datamodule/data_module.h"
#include "app/notes/commands/category_tab_sql.h"
#include "app/notes/commands/note_search_sql.h"
#include "app/notes/commands/tests/commands_fixture.h"
#include "app/notes/note_messages.h"
#include "engine/components/molvex_query.h"

namespace lumora::notes::testing {
namespace {

using references::ReadIsoDate;

// Category and Keyword become text searches in the plural column, and Label is compared with its
// quote doubled. "(Null)" compares with Null. Web post hide uses "=" even when ">" is passed. Date
// fields take the given comparison, written with no spaces. An unreadable date or an unsupported
// field gives an empty condition.
TEST(NoteSearchSql, RefineConditionsPerField) {
  struct Case {
    const char* field;
    const char* value;
    const char* comparison;
    const char* expected;
  };
  const Case cases[] = {
      {"Category", "Cell_biology", "=", "textsearch('Cell_biology' IN Categories)"},
      {"Keyword", "ice", "=", "textsearch('ice' IN Keywords)"},
      {"Label", "O'Brien", "=", "Label = 'O''Brien'"},
      {"Label", "(Null)", "=", "Label = Null"},
      {"Web post hide", "T", ">", "Web_post_hide = 'T'"},
      {"Date target", "(Null)", "=", "Date_target = null"},
      {"Date created", "2026-03-02", ">", "Date_created>'2026-03-02'"},
      {"Date modified", "2026-03-02", "=", "Date_modified='2026-03-02'"},
      {"Date created", "not a date", "=", ""},
      {"Title", "x", "=", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NoteRefineCondition(c.field, c.value, c.comparison, ReadIsoDate), c.expected) << c.field << c.value;
  // The value list for each field comes from its own table: folders of type Notes, or the distinct
  // dates newest first. An unsupported field gives no statement.
  EXPECT_EQ(NoteRefineValueListSql("Folder"), "select Folder from folder where Fld_type = 'Notes'");
  EXPECT_EQ(NoteRefineValueListSql("Date target"),
            "select distinct Date_target from note order by Date_target DESC");
  EXPECT_EQ(NoteRefineValueListSql("Title"), "");
}

// Two values of the same field are joined with OR, and different fields with AND, date included.
// The group goes in parentheses ahead of the original condition, which is wrapped in a second
// pair.
TEST(NoteSearchSql, RefineJoinsSameFieldsWithOrAndOthersWithAnd) {
  const std::string search = "SELECT note.* FROM note WHERE (TEXTSEARCH('mice' IN Title))";
  NoteRefineInputs folders;
  folders.field1 = "Folder";
  folders.value1 = "Lab";
  folders.field2 = "Folder";
  folders.value2 = "Field work";
  EXPECT_EQ(NoteRefineStatement(search, folders, ReadIsoDate),
            "SELECT note.* FROM note WHERE (Folder = 'Lab' OR Folder = 'Field work') AND ((TEXTSEARCH('mice' IN "
            "Title)))");
  NoteRefineInputs mixed = folders;
  mixed.field2 = "Category";
  mixed.value2 = "Genetics";
  mixed.dateValue = "2026-01-05";
  mixed.comparison = "<";
  EXPECT_EQ(NoteRefineStatement(search, mixed, ReadIsoDate),
            "SELECT note.* FROM note WHERE (Folder = 'Lab' AND textsearch('Genetics' IN Categories) AND "
            "Date_created<'2026-01-05') AND ((TEXTSEARCH('mice' IN Title)))");
  // The refined statement no longer reads as a text search, so the list
  // drops its highlight words.
  EXPECT_EQ(NoteRefineStatement(search, mixed, ReadIsoDate).find("WHERE (TEXTSEARCH"), std::string::npos);
  // With no refine inputs the statement is returned unchanged.
  EXPECT_EQ(NoteRefineStatement(search, NoteRefineInputs{}, ReadIsoDate), search);
}

// A single day gives an equality test. A range uses >= and <=, so both end days are included.
TEST(NoteSearchSql, CalendarRangesIncludeBothEnds) {
  const references::TDay first = *ReadIsoDate("2026-03-01"), last = *ReadIsoDate("2026-03-03");
  EXPECT_EQ(NoteCalendarSql("Date_created", first, first),
            "select note.* from note where Date_created = '2026-03-01' order by Parent_order");
  EXPECT_EQ(NoteCalendarSql("Date_target", first, last),
            "select note.* from note where (Date_target >= '2026-03-01') AND (Date_target <= '2026-03-03') order by "
            "Parent_order");
  EXPECT_EQ(NoteCalendarMarksSql("Date_content"),
            "select Date_content from note where Date_content=:Date_content AND Deleted=''");
  // Only date columns are accepted; a text column throws.
  EXPECT_THROW(NoteCalendarSql("Title", first, last), std::exception);
  // Marks are shown for a database opened from a file path and not for a "server:" name.
  EXPECT_TRUE(CalendarMarksShown("/home/u/My.LSL"));
  EXPECT_FALSE(CalendarMarksShown("server:mydb"));
}

// Lookup lists count the rows per value, and Keywords are read from kw_n.
TEST(NoteSearchSql, LookupListsFiltersAndRetrieves) {
  EXPECT_EQ(NoteLookupSql("Note type"),
            "select distinct Note_type, count(*) from note where Deleted = '' group by Note_type order by Note_type "
            "NOCASE");
  EXPECT_EQ(NoteLookupSql("Keywords"),
            "select distinct Keyword, count(*) from kw_n group by keyword order by keyword NOCASE");
  // A lookup filter matches values starting with the typed text: it appends "*" and doubles
  // quotes. Date fields get no filter and a message instead.
  EXPECT_EQ(NoteLookupFilter("Keywords", "ic"), std::optional<std::string>("Keyword = 'ic*'"));
  EXPECT_EQ(NoteLookupFilter("Created by", "o'b"), std::optional<std::string>("Created_by = 'o''b*'"));
  EXPECT_EQ(NoteLookupFilter("Date created", "2026"), std::nullopt);
  EXPECT_EQ(NoteLookupDateMessage("Date created"), "Can not search field \"Date created\"");
  EXPECT_EQ(NoteLookupRetrieveSql("Folder", "Bob's notes", ReadIsoDate),
            "select note.* from note where note.Folder= 'Bob''s notes' order by Parent_order");
  // An empty Folder value retrieves notes whose Folder is null.
  EXPECT_EQ(NoteLookupRetrieveSql("Folder", "", ReadIsoDate),
            "select note.* from note where note.Folder is null order by Parent_order");
  // Keywords retrieval joins note with kw_n on Note_ID.
  EXPECT_EQ(NoteLookupRetrieveSql("Keywords", "it's", ReadIsoDate),
            "select note.*, kw_n.* from note, kw_n where kw_n.Keyword='it''s' and note.Note_ID=kw_n.Note_ID");
  EXPECT_EQ(NoteLookupRetrieveSql("Date modified", "2026-02-01", ReadIsoDate),
            "select note.* from note where note.Date_modified= '2026-02-01' order by Parent_order");
}

TEST(NoteSearchSql, HitLimitAndSmartCollectionRefusal) {
  // 1000 hits is within the limit; 1001 brings the message.
  EXPECT_EQ(IndexedHitsMessage(1000), std::nullopt);
  EXPECT_EQ(IndexedHitsMessage(1001),
            std::optional<std::string>("There are more than 1000 hits of your search, please increase the maximum "
                                       "number of hits to show, or narrow your search."));
  // A statement on a :Folder_ID parameter is refused as a search result set, while
  // kRetrieveAllNotesSql is accepted.
  EXPECT_THROW(RequireSearchResultSet("select note.* from note where Folder_ID = :Folder_ID order by Parent_order"),
               NoteMessage);
  EXPECT_NO_THROW(RequireSearchResultSet(kRetrieveAllNotesSql));
}

// A category tree: nodes by key with a name and a parent.
struct FakeTree : core::ICategoryTree {
  // Nodes by key, each holding a name and an optional parent key.
  std::map<int, std::pair<std::string, std::optional<int>>> nodes;
  std::optional<int> focused;
  std::vector<int> selected;
  std::optional<int> FocusedKey() const override { return focused; }
  bool HasNode(int key) const override { return nodes.count(key) > 0; }
  std::optional<int> ParentKey(int key) const override { return nodes.at(key).second; }
  // Walks every node; std::map keeps the children in key order.
  std::vector<int> Children(int key) const override {
    std::vector<int> out;
    for (const auto& [k, node] : nodes)
      if (node.second == key) out.push_back(k);
    return out;
  }
  std::string NodeText(int key) const override { return nodes.at(key).first; }
  std::vector<int> SelectedKeys() const override { return selected; }
};

// With nothing selected there is no condition. One selected category gives a single text search.
// Several are joined with "or", or with "and" when the flag is true, inside parentheses. Spaces
// become underscores, as in "Cell_biology".
TEST(CategoryTabSql, SearchesOfTheSelectionAndOfChildren) {
  FakeTree tree;
  tree.nodes = {{1, {"Cell biology", std::nullopt}}, {2, {"Genes", 1}}, {3, {"Gene's loci", 2}}, {4, {"Art", std::nullopt}}};
  EXPECT_EQ(TaggedSearchCondition(tree, false), std::nullopt);
  tree.selected = {4};
  EXPECT_EQ(TaggedSearchCondition(tree, false), std::optional<std::string>("textSearch('Art' IN Categories)"));
  tree.selected = {1, 4};
  EXPECT_EQ(TaggedSearchCondition(tree, false),
            std::optional<std::string>("(textSearch('Cell_biology' IN Categories) or textSearch('Art' IN Categories))"));
  EXPECT_EQ(TaggedSearchCondition(tree, true),
            std::optional<std::string>("(textSearch('Cell_biology' IN Categories) and textSearch('Art' IN Categories))"));
  // For the focused node, false adds only its direct children and true adds every descendant.
  // Quotes are doubled after underscoring, as in "Gene''s_loci". A leaf such as Art gives its own
  // search alone.
  tree.focused = 1;
  EXPECT_EQ(PlusChildrenCondition(tree, false),
            std::optional<std::string>("textSearch('Cell_biology' IN Categories) OR textSearch('Genes' IN Categories)"));
  EXPECT_EQ(PlusChildrenCondition(tree, true),
            std::optional<std::string>("textSearch('Cell_biology' IN Categories) OR textSearch('Genes' IN Categories) "
                                       "OR textSearch('Gene''s_loci' IN Categories)"));
  tree.focused = 4;
  EXPECT_EQ(PlusChildrenCondition(tree, false), std::optional<std::string>("textSearch('Art' IN Categories)"));
}

// Names are compared whole after underscoring. "Art" is not found inside "Modern_Art" and is
// appended, while a name already present gives nullopt.
TEST(CategoryTabSql, TaggingComparesWholeNames) {
  struct Case {
    const char* categories;
    const char* name;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"", "Cell biology", "Cell_biology"},
      {"Modern_Art", "Art", "Modern_Art; Art"},
      {"Art; Modern_Art", "Art", std::nullopt},
      {"History; Cell_biology", "Cell biology", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(TagWithCategory(c.categories, c.name), c.expected) << c.categories;
  EXPECT_EQ(CategoryTabSql("Bob's topics"),
            "select * from category where Deleted='' and folder = 'Bob''s topics' order by Parent_order");
  EXPECT_EQ(CountTaggedParameter("Gene's loci"), "Gene''s_loci");
  // The count is written as given, zero included.
  EXPECT_EQ(StoreNotesCountSql(7, 0), "update category set Notes_count=0 where Category_ID=7");
  EXPECT_EQ(StoreNotesCountSql(7, 12), "update category set Notes_count=12 where Category_ID=7");
}

struct NoteStatements : CommandsTest {};

TEST_P(NoteStatements, EveryBuiltStatementRunsOnTheShippedTables) {
  // The statements are only built here; running them needs the real schema.
  if (!Real()) GTEST_SKIP() << "statements run on the database only";
  FakeTree tree;
  // An apostrophe in a category name checks that the quoting still parses when the statements run.
  tree.nodes = {{1, {"Bob's topic", std::nullopt}}, {2, {"Genes", 1}}};
  tree.selected = {1, 2};
  tree.focused = 1;
  std::vector<std::string> statements = {kRetrieveAllNotesSql, CategoryTabSql("Bob's topics"), kCategoryFoldersSql,
                                         "select note.* from note where " + *TaggedSearchCondition(tree, true) +
                                             " and Deleted='' order by Parent_order",
                                         "select note.* from note where " + *PlusChildrenCondition(tree, true) +
                                             " and Deleted='' order by Parent_order",
                                         NoteCalendarSql("Date_target", 700000, 700003),
                                         NoteLookupRetrieveSql("Folder", "Bob's", ReadIsoDate),
                                         NoteLookupRetrieveSql("Keywords", "it's", ReadIsoDate),
                                         NoteLookupRetrieveSql("Date created", "2026-01-01", ReadIsoDate)};
  for (const std::string& choice : kNoteLookupChoices) statements.push_back(NoteLookupSql(choice));
  for (const char* field : {"Category", "Created by", "Folder", "Keyword", "Label", "Note mark", "Note type",
                            "Modified by", "Priority", "Web post hide", "Date created", "Date modified", "Date target"})
    statements.push_back(NoteRefineValueListSql(field));
  NoteRefineInputs refine;
  refine.value1 = "O'Brien";
  refine.field1 = "Label";
  refine.value2 = "Genes";
  refine.dateValue = "2026-01-01";
  statements.push_back(NoteRefineStatement("select note.* from note WHERE (Title = 'mice')", refine, ReadIsoDate));
  // Each statement is opened on the shared query, closed first so its text can be replaced. Any
  // statement the schema or the engine rejects fails the test through the throw.
  for (const std::string& sql : statements) {
    molvex::TMolvexQuery* q = Module().Query_misc;
    q->Close();
    q->SetSQLText(sql);
    EXPECT_NO_THROW(q->Open()) << sql;
    q->Close();
  }
  // The count statement is prepared before its Category parameter can be set, and the parameter
  // takes the same underscored and quoted form.
  molvex::TMolvexQuery* count = Module().Query_misc;
  count->Close();
  count->SetSQLText(kCountTaggedNotesSql);
  count->Prepare();
  count->ParamByName("Category").SetAsString(CountTaggedParameter("Genes"));
  EXPECT_NO_THROW(count->Open());
  count->Close();
  // Exec runs the update; it fails the test if the statement does not run.
  Exec(StoreNotesCountSql(1, 3));
}

INSTANTIATE_TEST_SUITE_P(, NoteStatements, ::testing::Bool(), BackendName);

}  // namespace
}  // namespace lumora::notes::testing
