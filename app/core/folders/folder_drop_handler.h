#pragma once
// FolderDropHandler: records dragged from a module list and dropped on a
// folder of the folder tree (dxDBTreeList_folderDragDrop), and folders
// dragged inside the tree (handed to FolderTreeOrdering).
//
// A drop acts only on a payload that one of our lists started through
// beginRecordDrag (the list's name and the keys of the pending hand-over,
// mainframe/drag_hand_over.h); plain text or files from another program,
// or a payload of an earlier drag, change nothing. The target is the
// current row of the folder query (the tree makes the folder under the
// pointer current before the handler runs).
//
// In order:
//  1. a smart collection ("T") refuses records: kSmartCollectionDropMessage;
//  2. folders dragged inside the tree: after the move, a smart collection
//     with a parent is opened again while SearchFolderInheritsParent is
//     set, so that it inherits from its new ancestors;
//  3. the first visible panel of Panel_main, Panel_note, Panel_task,
//     Panel_chart, Panel_categories picks the branch (its module must be
//     the drag's):
//     | panel      | own type (plain folder: move; "L": add)     | cross type                 |
//     |------------|---------------------------------------------|----------------------------|
//     | references | "References": Table_bib_main_scan; a        | "Tasks": a new task that   |
//     |            | reference of "Online Search" is not added   | lists the references       |
//     | notes      | "Notes" (move only when plain), or          | "Tasks": a new task that   |
//     |            | "Composition" (added): Table_note_main      | lists the notes            |
//     | tasks      | "Tasks": Query_task                         | "Notes": the tasks become  |
//     |            |                                             | notes                      |
//     | charts     | "Charts": Query_chart                       |                            |
//     | categories | "Categories": Query_cat                     |                            |
//     Any other type shows the module's "Please drop the selected ..."
//     message. A move sets Folder_ID and Folder and posts; an addition
//     goes through LinkRules::addRecToCollection with the kind's display
//     text.
//
// Restore the view, after every move or addition and also when one fails
// (the error then goes on to the user):
//  1. the folder query back on the module's return folder (a temporary
//     filter, the previous filter text put back), the return folder -1;
//  2. the folder query refreshed;
//  3. the folder query on DragSourceFolderID the same way;
//  4. the module's list read again (a live list's refresh would keep the
//     records that moved away), on its first row moved by the list
//     position; its controls enabled again;
//  5. a list with rows: its focused row selected in the module's views;
//  6. the module's browse routine.
//
// Tasks turned into notes (a tasks drag on a "Notes" folder): per task, in
// this order, a note posted to Table_note_main (opened for the while when
// the notes window is not open) with the target's folder, or for a
// collection the last plain notes folder ("lastNoteFldID"; the note's
// after-post rule adds it to the collection), Parent -1, Title the task's
// Task, Note its Description, two line breaks and its Task_misc; then the
// task soft-deleted through RecycleStore::SoftDelete. An error ends the
// loop; tasks already turned stay turned. With no plain notes folder known
// for a collection target, the notes module's "You need to create a notes
// folder ..." shows once and nothing changes: the notes would belong to no
// folder and the tasks would be gone. The view is restored afterwards as
// after a move, so the tasks list no longer shows the deleted tasks.
//
// The new task (references or notes on a "Tasks" folder) goes through
// ITaskEditorFactory: taskRecID 0 and taskRecSQL "select task.* from task
// where Task_ID=0", "Save and New", the description (TaskReferenceText,
// TaskNoteText per record), the folder item "<Folder> : <Folder_ID>", the
// focus to dxDBMemo_Task. The user saves it.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/lists/list_windows.h"
#include "app/core/mainframe/drag_hand_over.h"
#include "app/core/mainframe/record_opening.h"
#include "platform/ui/model/tree/drag_payload.h"
#include "platform/ui/model/tree/tree_drop.h"

namespace lumora {
class TDataSet;
}
namespace lumora::ui {
class FormRegistry;
class IDialogs;
}  // namespace lumora::ui

namespace lumora::core {

class FolderOpener;
class FolderTreeOrdering;
class IMainFrameView;
class LinkRules;
class MainFrameController;
class RecordPreviews;
class RecycleStore;
class TDataModule1;
struct FolderRow;

inline constexpr const char* kSmartCollectionDropMessage =
    "Records cannot be dragged to a Smart Collection. You can only drag records to a Folder or Collection.";
inline constexpr const char* kOnlineSearchFolder = "Online Search";
inline constexpr const char* kOnlineSearchDropMessage =
    "You are trying to drag references from the \"Online Search\" folder to a Collection. The \"Online Search\" "
    "folder is not a permenant place to store references. Please drag the references your want to keep to a folder "
    "first. You can then drag them to a Collection.";
inline constexpr const char* kNewTaskSQL = "select task.* from task where Task_ID=0";

// "Please drop the selected references to a references folder." and the
// others.
std::string WrongFolderTypeMessage(DragModule module);
// One paragraph of the new task's description: the first author (before
// the first "; "), " (", the year, ") ", the title, " (In folder: ", the
// folder, ")", a blank, "lumora://RefID=" and the ID, CR LF twice.
std::string TaskReferenceText(std::string_view authors, std::string_view year, std::string_view title,
                              std::string_view folder, std::int64_t refID);
// The same for a note: its title, " (In folder: ", the folder, ")", a
// blank, "lumora://NoteID=" and the ID, CR LF twice.
std::string TaskNoteText(std::string_view title, std::string_view folder, std::int64_t noteID);
// The new note's text: the task's description, CR LF twice, its Task_misc.
std::string TaskAsNoteText(std::string_view description, std::string_view taskMisc);

// The task editor TForm_task_record, as the drop uses a new one.
class ITaskEditor {
 public:
  virtual ~ITaskEditor();
  virtual void SaveAndNew() = 0;
  // The description memo's text, stored in the task's Description.
  virtual void SetDescription(const std::string& text) = 0;
  // Selects an item of the folder list dxPickEdit_ID_Folder.
  virtual void SelectFolderItem(const std::string& item) = 0;
  // The focus to the task text dxDBMemo_Task.
  virtual void FocusTaskText() = 0;
};

class ITaskEditorFactory {
 public:
  virtual ~ITaskEditorFactory();
  // A new editor without owner, shown, reading the hand-over; the window
  // owns it; nullptr when none can be made.
  virtual ITaskEditor* CreateTaskEditor(const TRecordHandOver& handOver) = 0;
};

struct TFolderDropServices {
  TDataModule1* DataModule = nullptr;      // required
  MainFrameController* Frame = nullptr;    // required: the hand-over, settings, last folders
  IMainFrameView* View = nullptr;          // required: the visible panel
  ui::IDialogs* Dialogs = nullptr;         // required
  ui::FormRegistry* OpenFormNames = nullptr;  // required
  FolderOpener* Opener = nullptr;          // required
  FolderTreeOrdering* Ordering = nullptr;  // required: folders dragged inside the tree
  // Collections (addRecToCollection); none: a drop on a collection adds
  // nothing.
  LinkRules* Links = nullptr;
  // Soft deletes; none: tasks are not turned into notes.
  RecycleStore* Recycle = nullptr;
  // The browse routines; none: no preview refresh.
  RecordPreviews* Previews = nullptr;
  // The module lists' windows (their focused rows selected).
  TListWindows Windows;
  // The task editor; none: no new task.
  ITaskEditorFactory* TaskEditors = nullptr;
};

class FolderDropHandler {
 public:
  explicit FolderDropHandler(const TFolderDropServices& services);

  // The tree's drop hook (the target already the folder query's current
  // row): folders of this tree go to FolderTreeOrdering first. Answers
  // whether the drop was taken.
  bool Drop(const ui::DragPayload& payload, int target, ui::DropZone zone, const ui::DropModifiers& mods);
  // The drop handler proper; answers whether the payload was one it acts
  // on.
  bool dxDBTreeList_folderDragDrop(const ui::DragPayload& payload);

  TFolderDropServices& Services() { return s_; }

 private:
  struct Branch;
  void MoveOrAdd(const Branch& b, const FolderRow& target, const std::vector<std::int64_t>& ids);
  void NewTask(const Branch& b, const FolderRow& target, const std::vector<std::int64_t>& ids);
  void TasksToNotes(const Branch& b, const FolderRow& target, const std::vector<std::int64_t>& ids);
  void RestoreView(const Branch& b, const std::function<void()>& resumeControls);
  // Runs change with the controls of suspend held, then restores the view
  // whatever happened; the first failure is rethrown.
  void ChangeThenRestoreView(const Branch& b, std::initializer_list<TDataSet*> suspend,
                             const std::function<void()>& change);
  bool LocateFolder(int folderID);

  TFolderDropServices s_;
};

}  // namespace lumora::core
