/*
 * Runs the category rules and the category pane against a real test database and scripted dialogs.
 * The tests rename, delete, dedupe and auto-create categories, rename folders, and build pane
 * searches, links and colours. CategoryTest extends the links fixture: it builds CategoryRules,
 * binds it, and then builds the pane on top of it. FakeTree stands in for the pane's tree view
 * with plain vectors, and Busy records the progress and cursor calls so tests can check they are
 * put back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/categories/category_pane.h"
#include "app/core/categories/category_rules.h"
#include "app/core/links/tests/links_fixture.h"
#include "engine/components/molvex_query.h"
#include "fulltext/update/kx_molvex_table.h"
#include "platform/data/fields/field.h"
#include "platform/ui/model/busy.h"

namespace lumora::core::testing {
namespace {

using ui::TPromptKind;
using ui::TScriptAnswer;

// A category tree given as (key, parent key, name) in tree order.
class FakeTree : public ICategoryTree {
 public:
  // Nodes listed in tree order. Children returns keys in that list order, which fixes the order of
  // child names the tests expect.
  struct Node {
    int key;
    std::optional<int> parent;
    std::string name;
  };
  std::vector<Node> Nodes;
  std::optional<int> Focused;
  std::vector<int> Selected;

  std::optional<int> FocusedKey() const override { return Focused; }
  bool HasNode(int key) const override { return Find(key) != nullptr; }
  // An unknown key has no parent rather than failing.
  std::optional<int> ParentKey(int key) const override { return Find(key) ? Find(key)->parent : std::nullopt; }
  std::vector<int> Children(int key) const override {
    std::vector<int> out;
    for (const Node& n : Nodes)
      if (n.parent == key) out.push_back(n.key);
    return out;
  }
  std::string NodeText(int key) const override { return Find(key)->name; }
  std::vector<int> SelectedKeys() const override { return Selected; }

 private:
  const Node* Find(int key) const {
    for (const Node& n : Nodes)
      if (n.key == key) return &n;
    return nullptr;
  }
};

struct CategoryTest : LinksTest {
  void SetUp() override {
    // The recording busy UI is put in the config before the base fixture sets up, ahead of any
    // rule that reads Config().Busy.
    Config.Busy = &Busy;
    LinksTest::SetUp();
    if (HasFatalFailure()) return;
    Categories = std::make_unique<CategoryRules>(Module(), *Rules, *Lookups);
    Categories->Bind();
    Pane = std::make_unique<CategoryPane>(Module(), *Rules, *Lookups, *Categories, *Recycle);
  }
  void TearDown() override {
    if (DataModule) DataModule->CloseAllTables();
    // The pane holds references to Categories, so it is destroyed first.
    Pane.reset();
    Categories.reset();
    LinksTest::TearDown();
  }
  // The name goes into the SQL unquoted, so helper names must not contain a quote.
  int Category(const std::string& name) { return Insert("category", "Category, Parent", "'" + name + "', -1"); }
  void OpenCatTab() { OpenQuery(Module().Query_catTab, "select * from category where Deleted <> 'T'"); }

  ui::RecordingBusyUi Busy;
  std::unique_ptr<CategoryRules> Categories;
  std::unique_ptr<CategoryPane> Pane;
};

TEST_F(CategoryTest, RenamingRewritesTheNameInEveryTaggedRecordOnce) {
  // These 20 rows have the name as their whole text. After the rename, an exact-text count of 20
  // shows each row was rewritten once, to the new case.
  for (int i = 0; i < 20; ++i) Insert("bib", "Title, Categories", "'R', 'biology'");
  // Without the space after ";", this row holds a single name, so it must stay as it is.
  const int left = Insert("bib", "Title, Categories", "'R', 'biology;chemistry'");
  const int mixed = Insert("bib", "Title, Categories", "'R', 'Cell_biology; biology'");
  const int note = Insert("note", "Title, Categories", "'N', 'Genetics; biology'");
  const int id = Category("biology");
  OpenQuery(Module().Query_cat, "select * from category");
  ASSERT_TRUE(Module().Query_cat->Locate("Category_ID", Variant(id), 0));
  Module().Query_cat->Edit();
  Module().Query_cat->FieldByName("Category")->SetAsString("Biology");
  Module().Query_cat->Post();

  EXPECT_EQ(Count("select Ref_ID from bib where Categories = 'Biology'"), 20);
  EXPECT_EQ(One("select Categories from bib where Ref_ID=" + std::to_string(left)), "biology;chemistry");
  EXPECT_EQ(One("select Categories from bib where Ref_ID=" + std::to_string(mixed)), "Cell_biology; Biology");
  EXPECT_EQ(One("select Categories from note where Note_ID=" + std::to_string(note)), "Genetics; Biology");
  // Each table gets its own progress pass, so the counters show the final chart pass, which found
  // no rows.
  EXPECT_EQ(Busy.ProgressMax, 0);  // the last pass (charts) had no rows
  EXPECT_FALSE(Busy.ProgressVisible);
  EXPECT_EQ(Busy.Cursor(), ui::TCursorKind::crDefault);
}

TEST_F(CategoryTest, DeletingSelectedCategoriesGoesThroughTheRecycleStore) {
  struct Case {
    ui::TModalResult answer;
    const char* first;
    const char* last;
  };
  // No keeps the names in the records. Yes removes "Cell_biology" from both the front and the end
  // of a text, with its separator.
  for (const Case& c : std::vector<Case>{{ui::mrNo, "Cell_biology; Genetics", "Genetics; Cell_biology"},
                                          {ui::mrYes, "Genetics", "Genetics"}}) {
    SCOPED_TRACE(c.answer);
    const int first = Insert("bib", "Title, Categories", "'R', 'Cell_biology; Genetics'");
    const int last = Insert("task", "Task, Categories", "'T', 'Genetics; Cell_biology'");
    const int cell = Category("Cell biology");
    const int other = Category("Zoology");
    Exec("insert into link_rec (Link_from, Link_from_ID, Link_to, Link_to_ID) values ('Category', " +
         std::to_string(cell) + ", 'Note', 1)");
    Exec("insert into cat_x (Cat_name, Category_ID) values ('Cell biology', " + std::to_string(cell) + ")");
    OpenCatTab();
    FakeTree tree;
    // Both selected categories go to the recycle store, whatever the answer; the answer only
    // decides whether the records change.
    tree.Selected = {other, cell};
    Dialogs.Expect(TPromptKind::kMessage, "remove the deleted category from all the records",
                   TScriptAnswer::Button(c.answer));
    Pane->tabCatDelete(tree, Module().Query_catTab);

    EXPECT_EQ(Categories->delCatFromRecs, c.answer == ui::mrYes);
    EXPECT_EQ(One("select Categories from bib where Ref_ID=" + std::to_string(first)), c.first);
    EXPECT_EQ(One("select Categories from task where Task_ID=" + std::to_string(last)), c.last);
    EXPECT_EQ(Count("select Rec_ID from deleted where Rec_type='Category' and Rec_ID in (" + std::to_string(cell) +
                    ", " + std::to_string(other) + ")"),
              2);
    EXPECT_EQ(Count("select Category_ID from category where Deleted='T' and Category_ID in (" +
                    std::to_string(cell) + ", " + std::to_string(other) + ")"),
              2);
    EXPECT_EQ(Count("select Link_ID from link_rec where Deleted='T' and Link_from_ID=" + std::to_string(cell)), 1);
    EXPECT_EQ(Count("select Category_ID from cat_x where Category_ID=" + std::to_string(cell)), 0);
    EXPECT_EQ(Busy.ProgressPosition, 1);
    EXPECT_FALSE(Busy.ProgressVisible);
    EXPECT_EQ(Busy.Cursor(), ui::TCursorKind::crDefault);
    // Link rows are cleared so the next case counts only its own.
    Exec("delete from link_rec");
  }
}

TEST_F(CategoryTest, ADuplicateNameAsksForAnother) {
  Category("Genetics");
  OpenCatTab();
  // Yes to the duplicate question leads to the input box, whose answer is stored in place of the
  // name.
  Dialogs.Expect(TPromptKind::kMessage, "The category name \"Genetics\" has been used already.",
                 TScriptAnswer::Button(ui::mrYes));
  Dialogs.Expect(TPromptKind::kInput, "New category name: ", TScriptAnswer::Value("Genetics 2"));
  Module().Query_catTab->Append();
  Module().Query_catTab->FieldByName("Category")->SetAsString("Genetics");
  Module().Query_catTab->Post();
  EXPECT_EQ(Dialogs.Pending(), 0u);
  EXPECT_EQ(Count("select Category_ID from category where Category='Genetics 2'"), 1);
  // Editing another field of it asks nothing.
  Module().Query_catTab->Edit();
  Module().Query_catTab->FieldByName("Cat_type")->SetAsString("Scope");
  Module().Query_catTab->Post();
  // Setting Cat_type "Scope" in the same post fills Cat_type_ID with 5.
  EXPECT_EQ(One("select Cat_type_ID from category where Category='Genetics 2'"), "5");
  EXPECT_EQ(Dialogs.Prompts().size(), 2u);
}

TEST_F(CategoryTest, NewCategoriesAndChildrenGoIntoTheNamedFolder) {
  // The quotes in the folder name check that the folder is found and stored through quoted
  // literals.
  const int folder = MakeFolder("Dr. O'Brien's topics", "Categories", "");
  OpenCatTab();
  Pane->catTabNewCat("Dr. O'Brien's topics", Module().Query_catTab);
  molvex::TMolvexQuery* q = Module().Query_catTab;
  EXPECT_EQ(q->FieldByName("Parent")->AsInteger(), -1);
  EXPECT_EQ(q->FieldByName("Folder_ID")->AsInteger(), folder);
  EXPECT_EQ(q->FieldByName("Folder")->AsString(), "Dr. O'Brien's topics");
  EXPECT_EQ(q->FieldByName("Created_by")->AsString(), "tester");
  const int top = q->FieldByName("Category_ID")->AsInteger();

  Pane->catTabNewChild("Dr. O'Brien's topics", q);
  // The new child is left in edit state; Cancel drops only the pending edit, and the count below
  // shows the child row was already stored.
  EXPECT_EQ(q->State(), TDataSetState::dsEdit);
  EXPECT_EQ(q->FieldByName("Parent")->AsInteger(), top);
  q->Cancel();
  EXPECT_EQ(Count("select Category_ID from category where Parent=" + std::to_string(top)), 1);

  // Moving the child up puts it at the top level.
  FakeTree tree;
  tree.Nodes = {{top, std::nullopt, "Top"}};
  Dialogs.Expect(TPromptKind::kMessage, "Please select a category first.", TScriptAnswer::Button(ui::mrOk));
  // With no focused node, the pane shows a message and moves nothing.
  Pane->tabCatMoveUp(tree);  // no focused node
  EXPECT_EQ(Dialogs.Pending(), 0u);
  tree.Focused = top;
  ASSERT_TRUE(q->Locate("Parent", Variant(top), 0));
  Pane->tabCatMoveUp(tree);
  EXPECT_EQ(Count("select Category_ID from category where Parent=-1 and Folder_ID=" + std::to_string(folder)), 2);
}

TEST_F(CategoryTest, MissingCategoriesAreCreatedUnderNewCategories) {
  Categories->NewCategoriesFolderID = MakeFolder("New Categories", "Categories", "");
  // With this flag set, a record post runs the addCatIfNeeded hook that CategoryRules installed.
  Rules->AddCategoryIfMissing = true;
  Category("Genetics");
  Module().Table_note_main->Open();
  // Posting the same text twice shows that the second post finds "Cell biology" as live and
  // inserts nothing. That leaves "Genetics" and "Cell biology" as the only two rows.
  for (int i = 0; i < 2; ++i) {
    Module().Table_note_main->Append();
    Module().Table_note_main->FieldByName("Categories")->SetAsString("Cell biology; Genetics");
    Module().Table_note_main->Post();
  }
  EXPECT_EQ(Count("select Category_ID from category where Category='Cell biology' and Parent=-1 and "
                  "Folder='New Categories' and Folder_ID=" +
                  std::to_string(Categories->NewCategoriesFolderID)),
            1);
  EXPECT_EQ(Count("select Category_ID from category"), 2);
}

TEST_F(CategoryTest, RenamingAFolderRewritesTheFolderNameOfItsRecords) {
  const int refs = MakeFolder("Papers", "References", "");
  const int comp = MakeFolder("Thesis", "Composition", "");
  Insert("bib", "Title, Folder, Folder_ID", "'A', 'Papers', " + std::to_string(refs));
  Insert("note", "Title, Folder, Folder_ID", "'B', 'Thesis', " + std::to_string(comp));
  // A std::map visits the folders in key order. "Pa'pers" checks quote doubling in the update.
  for (const auto& [id, name] : std::map<int, std::string>{{refs, "Pa'pers"}, {comp, "Book"}}) {
    OpenFolder(id);
    Module().Query_folder->Edit();
    Module().Query_folder->FieldByName("Folder")->SetAsString(name);
    Module().Query_folder->Post();
  }
  EXPECT_EQ(One("select Folder from bib"), "Pa'pers");
  // "Composition" has no record table, so the note keeps its old folder name.
  EXPECT_EQ(One("select Folder from note"), "Thesis");
}

TEST_F(CategoryTest, PaneSearchesGoToTheModuleWindows) {
  Forms.Add("form_main");
  Forms.Add("form_task");
  Windows.Calls.clear();
  const std::string cond = "textSearch('Cell_biology' IN Categories)";
  // Only the form_main and form_task windows are registered. Only the bib and task searches
  // produce calls, with deleted rows filtered out and tasks kept in tree order.
  for (const char* word : {"bib", "note", "task", "chart", "folder"}) Pane->tabCatRunSrch(word, cond);
  EXPECT_EQ(Windows.Calls,
            (std::vector<std::string>{"form_main.runBibSQL select bib.* from bib where " + cond + " and Deleted=''",
                                      "form_task.runListSQL select task.* from task where " + cond +
                                          " and Deleted='' order by Parent_order"}));
}

TEST_F(CategoryTest, ChildNamesHyperlinksAndColours) {
  FakeTree tree;
  tree.Nodes = {{1, std::nullopt, "Root"}, {2, 1, "A"}, {3, 2, "A1"}, {4, 1, "B"}};
  Pane->getChildrenCatName(tree, 1, true);
  Pane->getChildrenCatName(tree, 1, false);
  // With true, the call collects grandchildren too (A, A1, B); with false, only direct children
  // (A, B). Both calls append to the same list.
  EXPECT_EQ(Pane->CategoryChildNames.Text(), "A\nA1\nB\nA\nB\n");

  const std::string file = Root() + "/temp_catHypLnks.htm";
  Pane->showCatHypLnk("Home_Office; Work", file);
  std::stringstream text;
  text << std::ifstream(file).rdbuf();
  EXPECT_EQ(text.str(),
            "<font><a href=lumora://catname=Home_Office>Home Office</a></font>; \r\n"
            "<font><a href=lumora://catname=Work>Work</a></font>\r\n");
  // An empty Categories text writes an empty file.
  Pane->showCatHypLnk("", file);
  EXPECT_EQ(std::filesystem::file_size(file), 0u);

  Exec("insert into category (Category, Cat_mark) values ('Home Office', 'G')");
  OpenCatTab();
  // "Work" has no category row, so only Home Office's "G" shows, in lower case.
  EXPECT_EQ(Pane->getCatColor("Work; Home_Office"), "g");
}

}  // namespace
}  // namespace lumora::core::testing
