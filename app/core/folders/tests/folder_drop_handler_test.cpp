/*
 * Tests how records and folders dropped onto the folder tree are moved, linked or turned into
 * other records. The first test covers only the text builders: the refusal messages and the
 * paragraphs for tasks and notes. FolderDropTest builds a FolderTreeOrdering and a
 * FolderDropHandler over the fixture's fakes, and destroys them before the base fixture. A test
 * starts a drag through the frame's beginRecordDrag, whose StartRecordDrag hook stores the
 * payload, focuses the target folder and drops the payload on it. It then checks database rows,
 * the messages shown, where the list and folder query stand, and the calls made to the task
 * editor.
 */
#include "app/core/folders/folder_drop_handler.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/core/folders/drop_fakes.h"
#include "app/core/folders/tests/folders_fixture.h"
#include "app/core/folders/tree_ordering.h"
#include "app/core/links/link_text.h"
#include "fulltext/update/kx_molvex_table.h"

namespace lumora::core::testing {
namespace {

TEST(FolderDropTexts, MessagesAndTaskParagraphs) {
  EXPECT_EQ(WrongFolderTypeMessage(DragModule::References), "Please drop the selected references to a references folder.");
  EXPECT_EQ(WrongFolderTypeMessage(DragModule::Notes), "Please drop the selected notes to a notes folder.");
  EXPECT_EQ(WrongFolderTypeMessage(DragModule::Categories), "Please drop the selected categories to a categories folder.");
  // The authors are cut at the first "; " to the first author, the year goes in parentheses, and
  // the folder and a lumora link to the ID follow; the trailing CRLF pair lets paragraphs be
  // concatenated directly.
  EXPECT_EQ(TaskReferenceText("Smith, J.; Jones, K.", "1999", "On Tides", "Ocean", 42),
            "Smith, J. (1999) On Tides (In folder: Ocean) lumora://RefID=42\r\n\r\n");
  // Only "; " ends the first author here.
  EXPECT_EQ(TaskReferenceText("Smith;Jones", "", "T", "F", 1), "Smith;Jones () T (In folder: F) lumora://RefID=1\r\n\r\n");
  EXPECT_EQ(TaskNoteText("Idea", "Drafts", 7), "Idea (In folder: Drafts) lumora://NoteID=7\r\n\r\n");
  // The task's title, a blank line, then its misc text.
  EXPECT_EQ(TaskAsNoteText("Call", "Tuesday"), "Call\r\n\r\nTuesday");
}

struct FolderDropTest : FolderTest {
  void SetUp() override {
    FolderTest::SetUp();
    // Skips the wiring when the base fixture failed fatally.
    if (HasFatalFailure()) return;
    // No last notes folder is known at the start; the tasks test relies on this to get its message
    // first.
    ResetLastFolderPerModule(Frame->LastFolderPerModule);
    // Links reads the frame's own map through this pointer, so later SetValue calls on the frame
    // reach it.
    Links->LastFolderPerModule = &Frame->LastFolderPerModule;
    TFolderServices s;
    s.DataModule = &Module();
    s.Frame = Frame.get();
    s.View = &View;
    s.Tree = &Tree;
    s.Windows = &FolderWindows;
    s.Dialogs = &Dialogs;
    // The drop handler is given Ordering, so Ordering must outlive Drops; TearDown resets Drops
    // first.
    Ordering = std::make_unique<FolderTreeOrdering>(Frame->Ordering(), *Pane, s);
    TFolderDropServices d;
    d.DataModule = &Module();
    d.Frame = Frame.get();
    d.View = &View;
    d.Dialogs = &Dialogs;
    d.OpenFormNames = &Forms;
    d.Opener = &Pane->Opener();
    d.Ordering = Ordering.get();
    d.Links = Links.get();
    d.Recycle = Recycle.get();
    d.Previews = Previews.get();
    d.Windows = Lists.Windows();
    d.TaskEditors = &TaskEditors;
    Drops = std::make_unique<FolderDropHandler>(d);
    // The hook keeps the payload that a real drag would carry.
    Frame->StartRecordDrag = [this](const ui::DragPayload& payload) { Payload = payload; };
  }
  void TearDown() override {
    Drops.reset();
    Ordering.reset();
    FolderTest::TearDown();
  }

  // A module list's drag of records, as its start-drag handler begins it.
  ui::DragPayload Drag(DragModule module, const std::vector<int>& ids, int position = 0) {
    // Cleared so that a drag that never starts returns an empty payload.
    Payload = {};
    // The list's name travels in the payload's source; a drop whose source names another list is
    // refused.
    Frame->beginRecordDrag(module, std::vector<std::int64_t>(ids.begin(), ids.end()), position, "dxDBGrid_list",
                           "titles");
    return Payload;
  }
  // The drop on a folder's row (the tree makes it current first).
  bool DropOn(int folderID, const ui::DragPayload& payload) {
    // The tree makes the target current before the drop; EXPECT_GE records a missing node without
    // stopping the test.
    const int node = Tree.NodeOfKey(folderID);
    EXPECT_GE(node, 0) << folderID;
    Tree.SetFocusedNode(node);
    return Drops->Drop(payload, node, ui::DropZone::Child, {});
  }
  // Every reference gets the same authors and year, so its display and task texts are predictable.
  int Ref(const std::string& title, int folderID, const std::string& folder) {
    return Reference(title, ", Authors, Year_pub, Folder_ID, Folder, Deleted",
                     ", 'Smith, J.; Jones, K.', 1999, " + std::to_string(folderID) + ", " + QuotedLiteral(folder) +
                         ", ''");
  }
  // Queues a message prompt answered with the empty script answer.
  void Expect(const std::string& message) { Dialogs.Expect(ui::TPromptKind::kMessage, message, ui::TScriptAnswer{}); }
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    // The texts of every prompt shown so far, in order.
    for (const ui::TPrompt& p : Dialogs.Prompts()) out.push_back(p.Text);
    return out;
  }
  int LinksOf(int folderID) {
    const std::string id = std::to_string(folderID);
    // Counts links that touch the folder from either end.
    return Count("select * from link_rec where (Link_from = 'Folder' and Link_from_ID = " + id +
                 ") or (Link_to = 'Folder' and Link_to_ID = " + id + ")");
  }

  std::unique_ptr<FolderTreeOrdering> Ordering;
  std::unique_ptr<FolderDropHandler> Drops;
  RecordingTaskEditors TaskEditors;
  ui::DragPayload Payload;
};

TEST_F(FolderDropTest, ReferencesMoveAndTheListReturnsToItsFolderAndRow) {
  const int home = Folder("Home", -1, "References");
  const int away = Folder("Away", -1, "References");
  std::vector<int> refs;
  for (const char* t : {"R1", "R2", "R3", "R4", "R5"}) refs.push_back(Ref(t, home, "Home"));
  OpenTree();
  Focus(home);
  View.Visible = FramePanel::Panel_main;
  // The list is ordered by title and moved one row down, so it stands on row 2 when the drag
  // starts at position 1.
  molvex::TMolvexQuery& list = *Module().Query_bib;
  OpenQuery(&list, "select bib.* from bib where Folder_ID = " + std::to_string(home) + " order by Title");
  list.MoveBy(1);
  const ui::DragPayload payload = Drag(DragModule::References, {refs[0], refs[2], refs[4]}, 1);
  EXPECT_EQ(payload.kind, "Reference");
  EXPECT_EQ(payload.keyField, "Ref_ID");
  // The drag records the folder the list came from in slot 0, so the drop can return to it.
  EXPECT_EQ(Frame->DragValues.DragReturnFolderID[0], home);

  ASSERT_TRUE(DropOn(away, payload));
  EXPECT_TRUE(Messages().empty());
  // Three references move and take both the new ID and the new name; refs[3] stays in Home.
  EXPECT_EQ(Count("select * from bib where Folder_ID = " + std::to_string(away) + " and Folder = 'Away'"), 3);
  EXPECT_EQ(One("select Folder from bib where Ref_ID = " + std::to_string(refs[3])), "Home");
  EXPECT_EQ(CurrentName(), "Home") << "the folder query is back on the folder the list shows";
  // After the drop the return folder is cleared to -1, so the hand-over serves a single drop.
  EXPECT_EQ(Frame->DragValues.DragReturnFolderID[0], -1);
  // Five references less three moved leave two, and the list keeps row 2.
  ASSERT_EQ(list.RecordCount(), 2) << "the moved references left the list";
  EXPECT_EQ(list.RecNo(), 2) << "the list is back on its row position";
  EXPECT_TRUE(Logged("form_main.SelectFocused"));

  // The hand-over served that drop only; text from another program and a
  // payload of another list do nothing either.
  ui::DragPayload text;
  text.text = "Smith 1999";
  const ui::DragPayload other = Drag(DragModule::References, {refs[3]});
  ui::DragPayload foreign = other;
  foreign.source = "dxDBGrid_elsewhere";
  // The stale payload, plain text and a payload from another grid are all refused, and refs[3] is
  // not moved.
  for (const ui::DragPayload& p : {payload, text, foreign}) EXPECT_FALSE(DropOn(away, p)) << p.source;
  EXPECT_EQ(One("select Folder from bib where Ref_ID = " + std::to_string(refs[3])), "Home");
}

TEST_F(FolderDropTest, CollectionsAddOnceAndRefuseOnlineSearchAndSmartCollections) {
  const int home = Folder("Home", -1, "References");
  const int shortlist = Folder("Shortlist", -1, "References", "L");
  const int smart = Folder("Recent", -1, "References", "T", "select bib.* from bib");
  const int a = Ref("A", home, "Home");
  const int b = Ref("B", home, "Home");
  const int found = Ref("Found", home, kOnlineSearchFolder);
  OpenTree();
  View.Visible = FramePanel::Panel_main;

  Expect(kOnlineSearchDropMessage);
  // The drop is accepted even though one reference is refused with a message.
  ASSERT_TRUE(DropOn(shortlist, Drag(DragModule::References, {a, b, found})));
  EXPECT_EQ(Messages(), std::vector<std::string>{kOnlineSearchDropMessage}) << "once, for the one reference";
  // Two references, two link rows each, 4 in all; a repeat drop adds none.
  EXPECT_EQ(LinksOf(shortlist), 4) << "two rows for each reference but the online one";
  EXPECT_EQ(One("select Link_to_rec from link_rec where Link_from = 'Folder' and Link_to_ID = " + std::to_string(a)),
            "Smith, J. 1999  (Book) A")
      << "the reference's display text";
  ASSERT_TRUE(DropOn(shortlist, Drag(DragModule::References, {a, b})));
  EXPECT_EQ(LinksOf(shortlist), 4) << "a second drop adds nothing";

  Expect(kSmartCollectionDropMessage);
  // A smart collection refuses the drop with a message; the reference keeps its folder and gets no
  // links.
  ASSERT_TRUE(DropOn(smart, Drag(DragModule::References, {a})));
  EXPECT_EQ(LinksOf(smart), 0);
  EXPECT_EQ(One("select Folder_ID from bib where Ref_ID = " + std::to_string(a)), std::to_string(home));

  // A note on a references folder.
  const int note = Insert("note", "Title, Parent", "'Idea', -1");
  // The notes panel is shown, and the note is dropped on a references folder.
  View.Visible = FramePanel::Panel_note;
  Expect("Please drop the selected notes to a notes folder.");
  ASSERT_TRUE(DropOn(home, Drag(DragModule::Notes, {note})));
  EXPECT_EQ(Dialogs.Pending(), 0u);
}

TEST_F(FolderDropTest, TasksDroppedOnANotesCollectionBecomeNotesInTheLastNotesFolder) {
  const int todo = Folder("Todo", -1, "Tasks");
  const int jottings = Folder("Jottings", -1, "Notes");
  const int ideas = Folder("Ideas", -1, "Notes", "L");
  const int call = Insert("task", "Task, Description, Task_misc, Folder_ID, Folder, Parent, Deleted",
                          "'Call Ann', 'About the draft', 'Tuesday', " + std::to_string(todo) + ", 'Todo', -1, ''");
  const int write = Insert("task", "Task, Description, Task_misc, Folder_ID, Folder, Parent, Deleted",
                           "'Write', 'Chapter 2', '', " + std::to_string(todo) + ", 'Todo', -1, ''");
  OpenTree();
  View.Visible = FramePanel::Panel_task;
  OpenQuery(Module().Query_task, "select task.* from task where Folder_ID = " + std::to_string(todo));

  // No plain notes folder known: the message, and nothing changes.
  Expect(RequireRecordKind("Note").NoFolderMessage);
  // Two tasks give one message, and no note is made and no task deleted.
  ASSERT_TRUE(DropOn(ideas, Drag(DragModule::Tasks, {call, write})));
  EXPECT_EQ(Messages().size(), 1u) << "once";
  EXPECT_EQ(Count("select * from note where Title = 'Call Ann' or Title = 'Write'"), 0);
  EXPECT_EQ(Count("select * from task where Deleted = 'T'"), 0);

  // The notes folder comes from the last folder remembered for the notes module, by both ID and
  // name.
  Frame->LastFolderPerModule.SetValue("lastNoteFldID", std::to_string(jottings));
  Frame->LastFolderPerModule.SetValue("lastNoteFld", "Jottings");
  ASSERT_TRUE(DropOn(ideas, Drag(DragModule::Tasks, {call, write})));
  // The count is still 1: the second drop showed no message.
  EXPECT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Count("select * from note where Folder_ID = " + std::to_string(jottings) +
                  " and Folder = 'Jottings' and Parent = -1"),
            2);
  // The note's text is the task's Description, a blank line, then Task_misc.
  EXPECT_EQ(One("select Note from note where Title = 'Call Ann'"), "About the draft\r\n\r\nTuesday");
  EXPECT_EQ(Count("select * from link_rec where Link_from = 'Folder' and Link_from_ID = " +
                  std::to_string(ideas) + " and Link_to = 'Note'"),
            2)
      << "each note joined the collection";
  // Both tasks are marked deleted and recorded in the recycle store.
  EXPECT_EQ(Count("select * from task where Deleted = 'T'"), 2);
  EXPECT_EQ(Count("select * from deleted where Rec_type = 'Task'"), 2);
}

TEST_F(FolderDropTest, AFailingPostEndsTheDropButTheViewIsRestored) {
  const int todo = Folder("Todo", -1, "Tasks");
  const int later = Folder("Later", -1, "Tasks");
  const int jottings = Folder("Jottings", -1, "Notes");
  std::vector<int> tasks;
  for (const char* t : {"One", "Two"})
    tasks.push_back(Insert("task", "Task, Description, Task_misc, Folder_ID, Folder, Parent, Deleted",
                           QuotedLiteral(t) + ", '', '', " + std::to_string(todo) + ", 'Todo', -1, ''"));
  OpenTree();
  Focus(todo);
  View.Visible = FramePanel::Panel_task;
  molvex::TMolvexQuery& list = *Module().Query_task;
  OpenQuery(&list, "select task.* from task where Folder_ID = " + std::to_string(todo));

  // A move whose post fails: the error goes on, the view is put back.
  const TDataSetNotifyEvent rules = list.BeforePost;
  list.BeforePost = [](TDataSet*) { throw std::runtime_error("disk full"); };
  EXPECT_THROW(DropOn(later, Drag(DragModule::Tasks, {tasks[0]})), std::runtime_error);
  list.BeforePost = rules;
  EXPECT_EQ(CurrentName(), "Todo");
  EXPECT_FALSE(list.ControlsDisabled());
  EXPECT_EQ(One("select Folder from task where Task_ID = " + std::to_string(tasks[0])), "Todo");

  // Turning tasks into notes: the second note fails; the first task was
  // turned and stays so, the second keeps its place.
  TDataSet& notes = *Module().Table_note_main;
  const TDataSetNotifyEvent noteRules = notes.BeforePost;
  int posts = 0;
  // The first note posts through the original rules when there are any; the second post throws.
  notes.BeforePost = [&](TDataSet* d) {
    if (++posts == 2) throw std::runtime_error("disk full");
    if (noteRules) noteRules(d);
  };
  EXPECT_THROW(DropOn(jottings, Drag(DragModule::Tasks, {tasks[0], tasks[1]})), std::runtime_error);
  notes.BeforePost = noteRules;
  // The work done before the failure stays: one note, one deleted task and one recycle row, while
  // the second task is untouched.
  EXPECT_EQ(Count("select * from note where Folder_ID = " + std::to_string(jottings)), 1);
  EXPECT_EQ(One("select Deleted from task where Task_ID = " + std::to_string(tasks[0])), "T");
  EXPECT_EQ(One("select Deleted from task where Task_ID = " + std::to_string(tasks[1])), "");
  EXPECT_EQ(Count("select * from deleted where Rec_type = 'Task'"), 1);
  EXPECT_EQ(CurrentName(), "Todo");
}

TEST_F(FolderDropTest, ReferencesOnATasksFolderStartANewTaskListingThem) {
  const int home = Folder("Home", -1, "References");
  const int todo = Folder("Todo", -1, "Tasks");
  const int a = Ref("On Tides", home, "Home");
  const int b = Ref("On Waves", home, "Home");
  OpenTree();
  View.Visible = FramePanel::Panel_main;
  ASSERT_TRUE(DropOn(todo, Drag(DragModule::References, {a, b})));
  const std::string description = TaskReferenceText("Smith, J.; Jones, K.", "1999", "On Tides", "Home", a) +
                                  TaskReferenceText("Smith, J.; Jones, K.", "1999", "On Waves", "Home", b);
  EXPECT_EQ(TaskEditors.Calls, (std::vector<std::string>{std::string("TForm_task_record 0 ") + kNewTaskSQL,
                                                         "Save and New", "Description " + description,
                                                         "dxPickEdit_ID_Folder Todo : " + std::to_string(todo),
                                                         "focus dxDBMemo_Task"}));
  // Only the editor is filled; no task row exists until the user saves it.
  EXPECT_EQ(Count("select * from task"), 0) << "the user saves the task";
}

TEST_F(FolderDropTest, AMovedSmartCollectionOpensAgainUnderItsNewParent) {
  const int topic = Folder("Topic", -1, "References");
  const int smart = Folder("Recent", -1, "References", "T", "select bib.* from bib where Ref_ID > 0 ORDER BY Title");
  OpenTree();
  Focus(smart);
  Tree.Select(Tree.FocusedNode());
  // A folder drag made by the tree itself, from its selected nodes, and named as the folder tree.
  ui::DragPayload folders = Tree.MakeDragPayload("Folder", false);
  folders.source = kFolderTreeName;
  const int target = Tree.NodeOfKey(topic);
  Tree.SetFocusedNode(target);
  ASSERT_TRUE(Drops->Drop(folders, target, ui::DropZone::Child, {}));
  // The smart collection moves under Topic, stays current, and its statement is run again on the
  // reference list.
  EXPECT_EQ(FolderField(smart, "Parent"), std::to_string(topic));
  EXPECT_EQ(CurrentName(), "Recent");
  EXPECT_NE(StatementText(Module().Query_bib).find("Ref_ID > 0"), std::string::npos) << "opened again";
}

}  // namespace
}  // namespace lumora::core::testing
