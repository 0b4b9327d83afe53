// The notes list's outline edits on both backends: move left, the plain
// and the Ctrl drop with the refusal of cycles, the collection drop and
// Remove from Collection, categories dropped on a note, Move to Folder's
// list, mark and priority, deletes and the chart's top-level rule.

#include <gtest/gtest.h>

#include <memory>

#include "app/notes/commands/note_outline.h"
#include "app/notes/commands/tests/commands_fixture.h"
#include "app/notes/note_messages.h"

namespace lumora::notes::testing {
namespace {

// Keeps each statement's text instead of running it, so the non-real backend can compare the exact
// SQL.
struct RecordingRunner : StatementRunner {
  void exec(const std::string& sql) override { statements.push_back(sql); }
  std::vector<std::string> statements;
};

struct NoteOutlineOps : CommandsTest {
  void SetUp() override {
    CommandsTest::SetUp();
    if (HasFatalFailure()) return;
    // On the real backend statements go through the data module and their effects are read back
    // from the tables.
    if (Real())
      runner = std::make_unique<DataModuleStatementRunner>(Module());
    else
      runner = std::make_unique<RecordingRunner>();
  }
  void TearDown() override {
    runner.reset();
    CommandsTest::TearDown();
  }
  // The stored Parent field as text, "-1" for a top-level note.
  std::string Parent(int note) { return NoteField(note, "Parent"); }
  std::unique_ptr<StatementRunner> runner;
};

// Moving left takes the grandparent as the new parent. Top-level a is refused, a1 becomes
// top-level (-1) and a11 moves under a. The link variant returns the update statement or nullopt
// in the same three cases.
TEST_P(NoteOutlineOps, MoveLeftTakesTheGrandparent) {
  const int a = NoteRecord("A"), a1 = NoteRecord("A1"), a11 = NoteRecord("A11");
  // Each entry holds a row key, the parent key or nullopt, and the note id; for notes the key is
  // the note's own id.
  const NoteOutline outline({{a, std::nullopt, a}, {a1, a, a1}, {a11, a1, a11}});
  EXPECT_FALSE(MoveNoteLeft(Notes(), outline, a));
  EXPECT_TRUE(MoveNoteLeft(Notes(), outline, a1));
  EXPECT_EQ(Parent(a1), "-1");
  EXPECT_TRUE(MoveNoteLeft(Notes(), outline, a11));
  EXPECT_EQ(Parent(a11), std::to_string(a));
  // For link rows the keys are the link IDs 10, 11 and 12, and the parents refer to those keys,
  // not to notes.
  const NoteOutline links({{10, std::nullopt, a}, {11, 10, a1}, {12, 11, a11}});
  EXPECT_EQ(MoveLinkLeftSql(links, 10), std::nullopt);
  EXPECT_EQ(MoveLinkLeftSql(links, 11), "update link_rec set Link_parent = -1 where Link_ID = 11");
  EXPECT_EQ(MoveLinkLeftSql(links, 12), "update link_rec set Link_parent = 10 where Link_ID = 12");
}

// A Ctrl drop of {b, c} on a puts the dragged notes before the target and returns the new order b,
// c, a. Note_order is renumbered 0, 1, 2 in that order, and every note keeps the target's parent,
// -1.
TEST_P(NoteOutlineOps, ACtrlDropPutsTheNotesBeforeTheTargetAndRenumbers) {
  const int a = NoteRecord("A"), b = NoteRecord("B"), c = NoteRecord("C");
  const NoteOutline outline({{a, std::nullopt, a}, {b, std::nullopt, b}, {c, std::nullopt, c}});
  EXPECT_EQ(DropAsSiblings(Notes(), outline, {b, c}, a), (std::vector<int>{b, c, a}));
  EXPECT_EQ(NoteField(b, "Note_order") + NoteField(c, "Note_order") + NoteField(a, "Note_order"), "012");
  for (int id : {a, b, c}) EXPECT_EQ(Parent(id), "-1");
  // Parent_order is checked on the real backend only.
  if (Real()) EXPECT_EQ(NoteField(b, "Parent_order"), "10");

  // Below a parent the siblings take its Note_ID.
  const int p = NoteRecord("P"), x = NoteRecord("X"), y = NoteRecord("Y");
  const NoteOutline nested({{p, std::nullopt, p}, {x, p, x}, {a, std::nullopt, a}, {y, std::nullopt, y}});
  EXPECT_EQ(DropAsSiblings(Notes(), nested, {y}, x), (std::vector<int>{y, x}));
  EXPECT_EQ(Parent(y), std::to_string(p));
  EXPECT_EQ(NoteField(x, "Note_order"), "1");
}

TEST_P(NoteOutlineOps, DropsThatWouldMakeANoteItsOwnAncestorAreRefused) {
  const int a = NoteRecord("A"), a1 = NoteRecord("A1"), b = NoteRecord("B");
  const NoteOutline outline({{a, std::nullopt, a}, {a1, a, a1}, {b, std::nullopt, b}});
  const std::string before = Parent(a);
  // Dropping a under a or under its child a1 would make a its own ancestor, as a child or as a
  // sibling. The whole drop throws, so even b, which could legally move, is left as it was.
  for (int target : {a, a1}) {
    EXPECT_THROW(DropAsChildren(Notes(), outline, {b, a}, target), NoteMessage) << target;
    EXPECT_THROW(DropAsSiblings(Notes(), outline, {a}, target), NoteMessage) << target;
  }
  // before is "-1", the top-level value that a and b both start with.
  EXPECT_EQ(Parent(a), before);
  EXPECT_EQ(Parent(b), before);
  // b alone under a1 makes no cycle and is stored.
  DropAsChildren(Notes(), outline, {b}, a1);
  EXPECT_EQ(Parent(b), std::to_string(a1));
  const NoteOutline links({{10, std::nullopt, a}, {11, 10, a1}});
  // Dropping link 10 onto its own child link 11 is refused the same way.
  EXPECT_THROW(DropOnCollection(*runner, links, {10}, 11), NoteMessage);
}

// The collection drop re-parents link lb under la, and Remove from Collection deletes a's links
// with the folder in both directions. Neither touches a's other links or the note record itself.
TEST_P(NoteOutlineOps, CollectionDropsAndRemovalTouchOnlyTheLinkRows) {
  const int folder = Folder("Reading", "Notes", 1, "L");
  const int a = NoteRecord("A"), b = NoteRecord("B");
  const int la = AddLink("Folder", folder, "Note", a), lb = AddLink("Folder", folder, "Note", b);
  AddLink("Note", a, "Folder", folder);
  AddLink("Note", a, "Note", b, "Related");
  const NoteOutline links({{la, std::nullopt, a}, {lb, std::nullopt, b}});
  EXPECT_EQ(DropOnCollection(*runner, links, {lb}, la),
            std::vector<std::string>{"update link_rec set Link_parent=" + std::to_string(la) +
                                     " where Link_ID=" + std::to_string(lb)});
  RemoveFromCollection(*runner, folder, {a});
  // On the real backend the folder keeps only its link to b, which carries the parent la set by
  // the drop. Note a keeps its "Related" link and its title.
  if (Real()) {
    EXPECT_EQ(RowsFrom("Folder", folder).size(), 1u);
    EXPECT_EQ(RowsFrom("Folder", folder).at(0).parent, la);
    ASSERT_EQ(RowsFrom("Note", a).size(), 1u);
    EXPECT_EQ(RowsFrom("Note", a).at(0).relationship, "Related");
    EXPECT_EQ(NoteField(a, "Title"), "A");
  } else {
    const auto& statements = static_cast<RecordingRunner&>(*runner).statements;
    // The recorded statements are the drop's update, then one delete for each link direction.
    ASSERT_EQ(statements.size(), 3u);
    EXPECT_EQ(statements[1], "delete from link_rec where Link_to='Folder' AND Link_to_ID=" + std::to_string(folder) +
                                 " AND Link_from='Note' AND Link_from_ID=" + std::to_string(a));
    EXPECT_EQ(statements[2], "delete from link_rec where Link_from='Folder' AND Link_from_ID=" +
                                 std::to_string(folder) + " AND Link_to='Note' AND Link_to_ID=" + std::to_string(a));
  }
}

// Spaces in a dropped name become underscores. "Modern Art" already exists as "Modern_Art", so
// only Art is appended after "; ". A drop that adds nothing returns false.
TEST_P(NoteOutlineOps, CategoriesDroppedOnANoteAreAddedOnce) {
  const int note = NoteRecord("Tagged");
  Notes().update(note, {{"Categories", "Modern_Art"}});
  EXPECT_TRUE(DropCategoriesOnNote(Notes(), note, {"Art", "Modern Art"}));
  EXPECT_EQ(NoteField(note, "Categories"), "Modern_Art; Art");
  EXPECT_FALSE(DropCategoriesOnNote(Notes(), note, {"Art"}));
}

TEST_P(NoteOutlineOps, MarkPriorityDeleteAndTheChartRule) {
  const int a = NoteRecord("A"), b = NoteRecord("B");
  SetNoteField(Notes(), {a, b}, "Note_mark", "R");
  SetNoteField(Notes(), {b}, "Priority", "High");
  EXPECT_EQ(NoteField(a, "Note_mark") + NoteField(b, "Note_mark") + NoteField(b, "Priority"), "RRHigh");
  // Puts b under a at Note_order 3 so that KeepChartNoteAtTop has something to undo.
  Notes().update(b, {{"Parent", std::to_string(a)}, {"Note_order", "3"}});
  KeepChartNoteAtTop(Notes(), b);
  EXPECT_EQ(Parent(b), "-1");
  EXPECT_EQ(NoteField(b, "Parent_order"), "13");
  // Deleting sets the Deleted field to "T" and leaves the rows readable.
  DeleteNotes(Notes(), {a, b});
  EXPECT_EQ(NoteField(a, "Deleted") + NoteField(b, "Deleted"), "TT");
}

INSTANTIATE_TEST_SUITE_P(, NoteOutlineOps, ::testing::Bool(), BackendName);

// Move to Folder takes the selection in its given order and then each descendant not already
// listed. Here 5, 1, 2 are followed by 3 (under 2) and 4 (under 1). outlineOrder sorts any
// selection into outline order, so {4, 5, 2} becomes 2, 4, 5.
TEST(NoteOutlineOrder, MoveToFolderTakesDescendantsOnceAndSelectionsSortIntoOutlineOrder) {
  const NoteOutline outline({{1, std::nullopt, 1}, {2, 1, 2}, {3, 2, 3}, {4, 1, 4}, {5, std::nullopt, 5}});
  EXPECT_EQ(MoveToFolderIds(outline, {5, 1, 2}), (std::vector<int>{5, 1, 2, 3, 4}));
  EXPECT_EQ(outline.outlineOrder({4, 5, 2}), (std::vector<int>{2, 4, 5}));
  // A text-search statement makes Move to Folder ask; a statement on a :Folder_ID parameter does
  // not.
  EXPECT_TRUE(MoveToFolderAsks("select note.* from note where textsearch('x' IN Title)"));
  EXPECT_FALSE(MoveToFolderAsks("select note.* from note where Folder_ID = :Folder_ID"));
}

}  // namespace
}  // namespace lumora::notes::testing
