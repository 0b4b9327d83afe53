/*
 * Tests OutlineOperations and CompositionOutline on Field Guide's six-row outline: reading the
 * tree, dropping notes, rows and categories, indenting, removal, deletion with progress, marks,
 * the new-item context, the note-type box and the free-tag search. Each check reads the outline
 * again from the database through Shown() or Row(), so it sees exactly what the operation wrote. A
 * test with no scripted answers expects Prompts() to stay empty.
 */
#include <gtest/gtest.h>

#include "app/notes/composition/tests/composition_fixture.h"
#include "app/notes/note_messages.h"
#include "platform/ui/model/scripted_dialogs.h"

namespace lumora::notes::testing {
namespace {

using ui::TPromptKind;
using ui::TScriptAnswer;
using OutlineOps = CompositionTest;
using Lines = std::vector<std::string>;

// Display order with each row's level: Background and Scope sit under Intro, and Appendix sits
// under Methods.
const Lines kFixtureTree = {"Intro(0)", "Background(1)", "Scope(1)", "Methods(0)", "Appendix(1)", "Results(0)"};

TEST_F(OutlineOps, FixtureOutlineIsReadAsTheTreeShowsIt) {
  EXPECT_EQ(Shown(), kFixtureTree);
  // These are the fixture's own Link_IDs; the other checks look rows up by title instead.
  EXPECT_EQ(Row("Intro"), 30);
  EXPECT_EQ(Row("Background"), 31);
  CompositionOutline outline = Outline();
  EXPECT_TRUE(outline.unplaced().empty());
  // Old Draft's row of the same note is not Field Guide's.
  EXPECT_EQ(outline.queryRows().size(), 6u);
  // above and below walk the display order across levels, so Scope's next shown row is Methods.
  EXPECT_EQ(outline.above(Row("Results")), Row("Appendix"));
  EXPECT_EQ(outline.below(Row("Scope")), Row("Methods"));
  EXPECT_EQ(outline.above(Row("Intro")), std::nullopt);
  EXPECT_EQ(outline.descendants(Row("Intro")), (std::vector<int>{Row("Background"), Row("Scope")}));
  // Collapsing Methods hides Appendix, so the row shown above Results becomes Methods.
  outline.setExpanded(Row("Methods"), false);
  EXPECT_EQ(outline.above(Row("Results")), Row("Methods"));
  // outlineOrder drops the repeated Scope and sorts the IDs into display order.
  EXPECT_EQ(outline.outlineOrder({Row("Results"), Row("Appendix"), Row("Scope"), Row("Intro"), Row("Scope")}),
            (std::vector<int>{Row("Intro"), Row("Scope"), Row("Appendix"), Row("Results")}));
}

TEST_F(OutlineOps, HandWrittenParentCyclesStillEndAndAreReportedAsUnplaced) {
  // Intro is made a child of its own child Scope, and Results becomes its own parent. Neither
  // chain reaches the top, so these rows and Background under Intro are unplaced with level -1,
  // and only Methods and Appendix are shown.
  Exec("update link_rec set Link_parent=" + std::to_string(Row("Scope")) + " where Link_ID=" + std::to_string(Row("Intro")));
  Exec("update link_rec set Link_parent=" + std::to_string(Row("Results")) + " where Link_ID=" +
       std::to_string(Row("Results")));
  const CompositionOutline outline = Outline();
  EXPECT_EQ(Shown(), (Lines{"Methods(0)", "Appendix(1)"}));
  EXPECT_EQ(outline.unplaced().size(), 4u);
  EXPECT_EQ(outline.level(Row("Intro")), -1);
  EXPECT_TRUE(outline.descendants(Row("Intro")).empty());
}

TEST_F(OutlineOps, ThreeNotesDroppedAfterARowOfOrderFourComeRightAfterItAndAreRenumbered) {
  const std::vector<DraggedRecord> notes = {{NoteId("Loose note A"), "Loose note A"},
                                            {NoteId("Loose note B"), "Loose note B"},
                                            {NoteId("Loose note C"), "Loose note C"}};
  OutlineOperations ops = Ops();
  // Dropped on Methods, the notes come after its last shown descendant, Appendix, at Methods'
  // level and in drop order.
  const std::vector<int> written = ops.dropNotes(Row("Methods"), notes);
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(Shown(), (Lines{"Intro(0)", "Background(1)", "Scope(1)", "Methods(0)", "Appendix(1)", "Loose note A(0)",
                            "Loose note B(0)", "Loose note C(0)", "Results(0)"}));
  // Renumbering gives the top level 0, 1, 2, ..., so the third new note gets 4 and Results moves
  // to 5.
  EXPECT_EQ(One("select Link_order from link_rec where Link_ID=" + std::to_string(Row("Intro"))), "0");
  EXPECT_EQ(One("select Link_order from link_rec where Link_ID=" + std::to_string(written[2])), "4");
  EXPECT_EQ(One("select Link_order from link_rec where Link_ID=" + std::to_string(Row("Results"))), "5");
  // The children of other rows keep their order.
  EXPECT_EQ(One("select Link_order from link_rec where Link_ID=" + std::to_string(Row("Scope"))), "2");
  // Each new note gets exactly one reverse Outline row to the folder.
  EXPECT_EQ(Count("select * from link_rec where Link_from='Note' and Link_to='Folder' and Link_to_ID=" +
                  std::to_string(Guide().id) + " and Link_relationship='Outline' and Link_from_ID=" +
                  std::to_string(NoteId("Loose note B"))),
            1);
  EXPECT_TRUE(Dialogs.Prompts().empty());
}

TEST_F(OutlineOps, ANoteDroppedAgainIsAskedAboutAndYesGivesATaggedRowWithoutASecondReverseRow) {
  const int intro = NoteId("Intro");
  const std::string reverse = "select * from link_rec where Link_from='Note' and Link_from_ID=" + std::to_string(intro) +
                              " and Link_to='Folder' and Link_to_ID=" + std::to_string(Guide().id);
  // No on the first drop writes nothing. Yes on the second writes a forward row tagged with the
  // picker's first number, 0.
  Dialogs.Expect(TPromptKind::kMessage, "", TScriptAnswer::Button(ui::mrNo));
  Dialogs.Expect(TPromptKind::kMessage, "", TScriptAnswer::Button(ui::mrYes));
  OutlineOperations ops = Ops();
  EXPECT_TRUE(ops.dropNotes(Row("Scope"), {{intro, "Intro"}}).empty());
  const std::vector<int> again = ops.dropNotes(Row("Scope"), {{intro, "Intro"}});
  ASSERT_EQ(again.size(), 1u);
  ASSERT_EQ(Dialogs.Prompts().size(), 2u);
  EXPECT_EQ(Dialogs.Prompts()[0].Text,
            "The note \"Intro\" has alerady been added to this composition folder. Are you sure you want to add it "
            "again?");
  EXPECT_EQ(One("select Link_to_tag from link_rec where Link_ID=" + std::to_string(again[0])), "0");
  // The note keeps its single reverse row.
  EXPECT_EQ(Count(reverse), 1);
  // Dropped on Scope, the repeated note becomes Scope's next sibling at level 1.
  EXPECT_EQ(Shown(), (Lines{"Intro(0)", "Background(1)", "Scope(1)", "Intro(1)", "Methods(0)", "Appendix(1)",
                            "Results(0)"}));
}

TEST_F(OutlineOps, MoveLeftAndRight) {
  struct Case {
    const char* name;
    bool right;
    const char* row;
    bool moves;
    Lines after;
  };
  // Moving left on a top-level row, or right on a row with no earlier sibling, does nothing.
  // Moving right puts the row under its previous sibling, or under that sibling's last shown
  // descendant when it has children.
  const std::vector<Case> cases = {
      {"left on a top-level row", false, "Intro", false, kFixtureTree},
      {"right on the first top-level row", true, "Intro", false, kFixtureTree},
      {"right on a first child", true, "Background", false, kFixtureTree},
      {"right under a sibling with children goes to its last shown descendant", true, "Results", true,
       {"Intro(0)", "Background(1)", "Scope(1)", "Methods(0)", "Appendix(1)", "Results(2)"}},
      {"right under the previous sibling", true, "Scope", true,
       {"Intro(0)", "Background(1)", "Scope(2)", "Methods(0)", "Appendix(1)", "Results(0)"}},
      // Order 1 ties with Intro's: the older row comes first.
      {"left to the top", false, "Appendix", true,
       {"Intro(0)", "Background(1)", "Scope(1)", "Appendix(0)", "Methods(0)", "Results(0)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int row = Row(c.row);
    const std::string before = One("select Link_order from link_rec where Link_ID=" + std::to_string(row));
    OutlineOperations ops = Ops();
    EXPECT_EQ(c.right ? ops.moveRight(row, Outline()) : ops.moveLeft(row), c.moves);
    EXPECT_EQ(Shown(), c.after);
    // Indenting and outdenting change only Link_parent, so Link_order stays as it was.
    EXPECT_EQ(One("select Link_order from link_rec where Link_ID=" + std::to_string(row)), before);
    // Put the fixture back for the next case.
    Exec("update link_rec set Link_parent=-1 where Link_ID in (" + std::to_string(Row("Intro")) + ", " +
         std::to_string(Row("Methods")) + ", " + std::to_string(Row("Results")) + ")");
    Exec("update link_rec set Link_parent=" + std::to_string(Row("Intro")) + " where Link_ID in (" +
         std::to_string(Row("Background")) + ", " + std::to_string(Row("Scope")) + ")");
    Exec("update link_rec set Link_parent=" + std::to_string(Row("Methods")) + " where Link_ID=" +
         std::to_string(Row("Appendix")));
  }
}

TEST_F(OutlineOps, RowsDroppedOntoThemselvesOrTheirDescendantsAreRefusedAndWriteNothing) {
  OutlineOperations ops = Ops();
  // A row may not go under itself or any of its descendants. One such row in the selection refuses
  // the whole drop with a NoteMessage.
  EXPECT_THROW(ops.dropRows({Row("Intro")}, Row("Background")), NoteMessage);
  EXPECT_THROW(ops.dropRows({Row("Results"), Row("Methods")}, Row("Appendix")), NoteMessage);
  EXPECT_THROW(ops.dropRows({Row("Scope")}, Row("Scope")), NoteMessage);
  EXPECT_EQ(Shown(), kFixtureTree);
  // Results and Scope become Background's children in outline order, with Scope first.
  EXPECT_EQ(ops.dropRows({Row("Results"), Row("Scope")}, Row("Background")).size(), 2u);
  EXPECT_EQ(Shown(), (Lines{"Intro(0)", "Background(1)", "Scope(2)", "Results(2)", "Methods(0)", "Appendix(1)"}));
}

TEST_F(OutlineOps, RemovingAParentKeepsItsChildrenUnderItsFormerParent) {
  const int intro = NoteId("Intro");
  OutlineOperations ops = Ops();
  // Intro's children, Background and Scope, move up to the top level.
  ops.remove({Row("Intro")});
  EXPECT_EQ(Shown(), (Lines{"Background(0)", "Scope(0)", "Methods(0)", "Appendix(1)", "Results(0)"}));
  // Only Field Guide's reverse row goes; the note and Old Draft's rows stay.
  EXPECT_EQ(Count("select * from link_rec where Link_from='Note' and Link_from_ID=" + std::to_string(intro) +
                  " and Link_to='Folder'"),
            1);
  EXPECT_EQ(One("select Deleted from note where Note_ID=" + std::to_string(intro)), "");
  // A parent and its child removed together: the grandchild climbs twice.
  ops.dropRows({Row("Results")}, Row("Appendix"));
  // Results was first put under Appendix, so removing Appendix and its parent Methods together
  // lifts Results to the top level.
  ops.remove({Row("Methods"), Row("Appendix")});
  EXPECT_EQ(Shown(), (Lines{"Background(0)", "Scope(0)", "Results(0)"}));
  // An empty selection changes nothing.
  ops.remove({});
  EXPECT_EQ(Shown().size(), 3u);
}

struct RecordingProgress : OutlineProgress {
  // Records each callback so the test can check begin, the steps and end in order.
  void begin(int max) override { log.push_back("begin " + std::to_string(max)); }
  void step(int position) override { log.push_back("step " + std::to_string(position)); }
  void end() override { log.push_back("end"); }
  Lines log;
};

// A note store whose soft delete fails, to show that Delete still ends.
struct FailingDelete : NoteStore {
  // Forwards every call to the real store except softDelete, which always throws.
  explicit FailingDelete(NoteStore& inner) : inner(inner) {}
  std::optional<FieldTexts> note(int id) override { return inner.note(id); }
  int append(const FieldTexts& f) override { return inner.append(f); }
  void update(int id, const FieldTexts& f) override { inner.update(id, f); }
  void softDelete(int) override { throw std::runtime_error("disk full"); }
  std::vector<int> liveSnapshots(int id) override { return inner.liveSnapshots(id); }
  NoteStore& inner;
};

TEST_F(OutlineOps, DeleteRecyclesTheNotesAndEndsItsProgressAlsoAfterAFailure) {
  RecordingProgress progress;
  OutlineOperations ops = Ops();
  // For two rows the log shows begin with 2, one step per row numbered from 1, then end. The notes
  // are recycled and the rows leave the outline.
  ops.deleteRows({Row("Appendix"), Row("Results")}, progress);
  EXPECT_EQ(progress.log, (Lines{"begin 2", "step 1", "step 2", "end"}));
  EXPECT_EQ(One("select Deleted from note where Note_ID=" + std::to_string(NoteId("Appendix"))), "T");
  EXPECT_EQ(Shown(), (Lines{"Intro(0)", "Background(1)", "Scope(1)", "Methods(0)"}));

  FailingDelete failing(*NoteRows);
  // This instance is built without a picker. The failing soft delete makes deleteRows throw, yet
  // end still runs and no step is logged.
  OutlineOperations broken(Guide(), *LinkRows, failing, *Runner, *Reader, Dialogs);
  RecordingProgress second;
  EXPECT_THROW(broken.deleteRows({Row("Scope")}, second), std::runtime_error);
  EXPECT_EQ(second.log, (Lines{"begin 1", "end"}));
}

TEST_F(OutlineOps, CategoriesDroppedOnANoteCompareWholeKeywords) {
  const int results = NoteId("Results");
  OutlineOperations ops = Ops();
  // Art is added even though "Modern Art" is present, because whole keywords are compared, and it
  // gets one kw_n row. Dropping Art again returns false.
  EXPECT_TRUE(ops.dropCategories(results, {"Art", "Delta"}));
  EXPECT_EQ(One("select Keywords from note where Note_ID=" + std::to_string(results)), "Modern Art; Art; Delta");
  EXPECT_EQ(Count("select * from kw_n where Keyword='Art' and Note_ID=" + std::to_string(results)), 1);
  EXPECT_FALSE(ops.dropCategories(results, {"Art"}));
  // The name's quote is doubled in the kw_n statement.
  EXPECT_TRUE(ops.dropCategories(NoteId("Scope"), {"O'Brien"}));
  EXPECT_EQ(Count("select * from kw_n where Keyword='O''Brien'"), 1);
}

TEST_F(OutlineOps, NewItemContextAndTheNoteTypeBox) {
  // An empty outline with no current row gives sibling order 1, both parents -1 and no preset
  // type.
  const NewItemContext empty = NewOutlineItemContext(CompositionOutline{}, std::nullopt, false);
  EXPECT_EQ(empty.siblingOrder, 1);
  EXPECT_EQ(empty.siblingParent, -1);
  EXPECT_EQ(empty.childParent, -1);
  EXPECT_FALSE(empty.presetType);
  // With Methods as the current row and the child flag set, the result is sibling order 4, child
  // parent Methods, preset "Book Chapter" and position flag 1.
  const NewItemContext child = NewOutlineItemContext(Outline(), Row("Methods"), true);
  EXPECT_EQ(child.siblingOrder, 4);
  EXPECT_EQ(child.childParent, Row("Methods"));
  EXPECT_EQ(child.presetType, "Book Chapter");
  EXPECT_EQ(child.position().flag, 1);

  std::string file;
  // Fifteen lines of the form "Type i=i", except that Type 2's value is "x", followed by one line
  // with no '='.
  for (int i = 0; i < 15; ++i) file += "Type " + std::to_string(i) + "=" + (i == 2 ? "x" : std::to_string(i)) + "\n";
  file += "Bare\n";
  const NoteTypeBox box = CompositionNoteTypes(file, std::nullopt);
  // With no type given, entry 13 is selected. The non-numeric value reads as 0 and the bare line
  // as -1. A named type selects its own entry, and for "A=1" alone nothing is selected.
  EXPECT_EQ(box.selected, 13);
  EXPECT_EQ(box.entries[2].second, 0);
  EXPECT_EQ(box.entries.back(), (std::pair<std::string, int>{"Bare", -1}));
  EXPECT_EQ(CompositionNoteTypes(file, std::string("Type 4")).selected, 4);
  EXPECT_EQ(CompositionNoteTypes("A=1\n", std::nullopt).selected, -1);
}

TEST_F(OutlineOps, MarksToggleAndOpen) {
  OutlineOperations ops = Ops();
  // After G is set, two toggles follow: a set mark clears, and an empty mark becomes R.
  ops.linkMark(Row("Intro"), "G");
  EXPECT_EQ(Outline().row(Row("Intro"))->linkMark, "G");
  ops.toggleMark(Row("Intro"));
  EXPECT_EQ(Outline().row(Row("Intro"))->linkMark, "");
  ops.toggleMark(Row("Intro"));
  EXPECT_EQ(Outline().row(Row("Intro"))->linkMark, "R");
  // A mark holding a quote is refused with a NoteMessage.
  EXPECT_THROW(ops.linkMark(Row("Intro"), "X' or 'a'='a"), NoteMessage);
  ops.noteMark(NoteId("Scope"), "S");
  EXPECT_EQ(One("select Note_mark from note where Title='Scope'"), "S");
  // Opening an outline row yields its note's kind, Note_ID and title.
  const std::optional<OpenTarget> open = ops.open(Row("Background"));
  ASSERT_TRUE(open);
  EXPECT_EQ(open->kind, "Note");
  EXPECT_EQ(open->id, NoteId("Background"));
  EXPECT_EQ(open->text, "Background");
}

TEST_F(OutlineOps, TagsOfRepeatedRowsAreFreeNumbers) {
  MemoryLinkStore links;
  // Tags run from 0 to 999 except 417, whose row gets no tag. That leaves 417 as the only free
  // number below 1000, so the pick n - 1 must land on it.
  for (int tag = 0; tag < 1000; ++tag) {
    LinkRow r;
    r.from = "Folder";
    r.fromId = 1;
    r.to = "Note";
    r.toId = 2;
    if (tag != 417) r.toTag = tag;
    links.append(r);
  }
  EXPECT_EQ(FreeLinkToTag(links, "Folder", 1, "Note", 2, [](int n) { return n - 1; }), 417);
  LinkRow r;
  r.from = "Folder";
  r.fromId = 1;
  r.to = "Note";
  r.toId = 2;
  r.toTag = 417;
  links.append(r);
  r.toTag = 1000;
  links.append(r);
  // Now 0 through 1000 are all taken and the result is 1001. A pair with no rows gets a number
  // below 1000.
  EXPECT_EQ(FreeLinkToTag(links, "Folder", 1, "Note", 2, RandomPick()), 1001);
  EXPECT_LT(FreeLinkToTag(links, "Folder", 1, "Note", 3, RandomPick()), 1000);
}

}  // namespace
}  // namespace lumora::notes::testing
