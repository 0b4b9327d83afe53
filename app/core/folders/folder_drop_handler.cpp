/*
 * Handles drops on the folder tree. Folders dragged within the tree go to the tree ordering, which
 * may refuse the move; afterwards a smart collection that has a parent can be reopened. Dropped
 * records are read from the main frame's DragHandOver, and the branch of the visible module panel
 * is chosen. By the target folder's type, the records are moved into it, added to a collection,
 * described in a new task, or turned into notes. Each record change runs inside
 * ChangeThenRestoreView. It suspends the lists' controls, then puts the folder back, refreshes the
 * folder query, reads the module list again at its saved position and reloads the preview, and
 * finally rethrows the first failure.
 */
#include "app/core/folders/folder_drop_handler.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

#include "app/core/datamodule/data_module.h"
#include "app/core/folders/folder_opener.h"
#include "app/core/folders/tree_ordering.h"
#include "app/core/links/link_rules.h"
#include "app/core/links/link_text.h"
#include "app/core/links/recycle_store.h"
#include "app/core/lists/record_previews.h"
#include "app/core/mainframe/main_frame_controller.h"
#include "app/core/mainframe/main_frame_view.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_table.h"
#include "fulltext/update/kx_molvex_table.h"
#include "platform/data/dataset/dataset.h"
#include "platform/data/fields/field.h"
#include "platform/data/variant.h"
#include "platform/ui/model/dialogs.h"
#include "platform/ui/model/form_registry.h"

namespace lumora::core {

namespace {

// A missing field gives an empty string instead of failing.
std::string Text(TDataSet& ds, const char* field) {
  const TField* f = ds.FindField(field);
  return f ? f->AsString() : std::string();
}

// The whole text must be a decimal integer: "12" gives 12, while "", "12a" or " 12" give nothing.
std::optional<std::int64_t> ParseID(const std::string& text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// The text before the first "; ", or all of it.
std::string_view BeforeSemicolonBlank(std::string_view authors) {
  // For example, "Smith, J.; Lee, K." gives "Smith, J.". A ";" without a blank after it does not
  // cut.
  const std::size_t cut = authors.find("; ");
  return cut == std::string_view::npos ? authors : authors.substr(0, cut);
}

// Edit, write, post; the edit cancelled when a step fails.
template <class Write>
void EditAndPost(TDataSet& ds, Write&& write) {
  ds.Edit();
  try {
    write();
    ds.Post();
  } catch (...) {
    // The edit is cancelled before rethrowing, so the dataset is not left in edit state.
    if (ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert) ds.Cancel();
    throw;
  }
}

void SetFolder(TDataSet& ds, const FolderRow& target) {
  // Both the ID and the name are written, so the record's folder label matches its new folder.
  ds.FieldByName("Folder_ID")->SetAsLargeInt(target.FolderID);
  ds.FieldByName("Folder")->SetAsString(target.Folder);
}

// DisableControls on datasets until Release (or the end of the scope).
class ControlsSuspended {
 public:
  explicit ControlsSuspended(std::initializer_list<TDataSet*> sets) {
    // Null entries are skipped, so a caller can pass nullptr for a dataset it does not have. Only
    // the datasets disabled here are enabled again.
    for (TDataSet* ds : sets)
      if (ds) {
        ds->DisableControls();
        sets_.push_back(ds);
      }
  }
  ~ControlsSuspended() { Release(); }
  void Release() {
    for (TDataSet* ds : sets_) ds->EnableControls();
    // Clearing makes a second Release, such as the destructor's, do nothing, so each
    // EnableControls matches one DisableControls.
    sets_.clear();
  }
  ControlsSuspended(const ControlsSuspended&) = delete;
  ControlsSuspended& operator=(const ControlsSuspended&) = delete;

 private:
  std::vector<TDataSet*> sets_;
};

// A table opened for a while when it was closed.
class OpenedForAWhile {
 public:
  // opened_ records whether this object opened the dataset. One that was already open is left
  // open, so its cursor and state stay undisturbed.
  explicit OpenedForAWhile(TDataSet& ds) : ds_(ds), opened_(!ds.Active()) {
    if (opened_) ds_.Open();
  }
  ~OpenedForAWhile() {
    if (opened_) ds_.Close();
  }
  bool Opened() const { return opened_; }
  OpenedForAWhile(const OpenedForAWhile&) = delete;
  OpenedForAWhile& operator=(const OpenedForAWhile&) = delete;

 private:
  TDataSet& ds_;
  bool opened_;
};

bool LocateKey(TDataSet& ds, const char* field, std::int64_t id) {
  // A closed dataset counts as not found instead of failing.
  return ds.Active() && ds.Locate(field, Variant(id), 0);
}

}  // namespace

ITaskEditor::~ITaskEditor() = default;
ITaskEditorFactory::~ITaskEditorFactory() = default;

// --- Texts --------------------------------------------------------------------------------------

std::string WrongFolderTypeMessage(DragModule module) {
  static const char* const kWords[kDragModuleCount] = {"references", "notes", "tasks", "charts", "categories"};
  // The index is the enum's value, so the word order follows DragModule. For example, Tasks gives
  // "Please drop the selected tasks to a tasks folder."
  const std::string word = kWords[static_cast<std::size_t>(module)];
  return "Please drop the selected " + word + " to a " + word + " folder.";
}

std::string TaskReferenceText(std::string_view authors, std::string_view year, std::string_view title,
                              std::string_view folder, std::int64_t refID) {
  // Only the first author is kept. The text is authors, year in brackets, title, the folder, and a
  // reference link with the ID. It ends with two CRLFs, so entries appended one after another are
  // separated by a blank line.
  std::string text(BeforeSemicolonBlank(authors));
  text.append(" (").append(year).append(") ").append(title);
  text.append(" (In folder: ").append(folder).append(")");
  text += " lumora://RefID=" + std::to_string(refID) + "\r\n\r\n";
  return text;
}

std::string TaskNoteText(std::string_view title, std::string_view folder, std::int64_t noteID) {
  // The same layout as a reference entry, without authors and year, linking the note's ID.
  std::string text(title);
  text.append(" (In folder: ").append(folder).append(")");
  text += " lumora://NoteID=" + std::to_string(noteID) + "\r\n\r\n";
  return text;
}

std::string TaskAsNoteText(std::string_view description, std::string_view taskMisc) {
  // The task's description, a blank line, then its misc text.
  std::string text(description);
  text.append("\r\n\r\n").append(taskMisc);
  return text;
}

// --- The branches ---------------------------------------------------------------------------------

struct FolderDropHandler::Branch {
  DragModule Module;
  FramePanel Panel;
  const char* OwnType;    // "References"
  const char* TextField;  // the display text of an addition; nullptr: the reference's
  TDataSet* List;         // the module list
  // The same dataset as List for tasks, charts and categories. For references and notes it is a
  // separate main table, which MoveOrAdd and NewTask open for a while.
  TDataSet* Records;      // where a record is found and moved
  IListWindow* Window;
  // The preview reload run at the end of RestoreView.
  void (RecordPreviews::*Browse)();
};

FolderDropHandler::FolderDropHandler(const TFolderDropServices& services) : s_(services) {}

bool FolderDropHandler::Drop(const ui::DragPayload& payload, int target, ui::DropZone zone,
                             const ui::DropModifiers& mods) {
  if (payload.source == kFolderTreeName) {
    // Only the first selectedCount keys are the dragged folders, capped at the number of keys.
    const std::size_t selected = std::min(payload.selectedCount, payload.keys.size());
    const std::vector<std::int64_t> dragged(payload.keys.begin(),
                                            payload.keys.begin() + static_cast<std::ptrdiff_t>(selected));
    const bool ctrlAlone = mods.ctrl && !mods.shift && !mods.alt;
    // When the ordering refuses the move, the drop is reported as not handled.
    if (!s_.Ordering->dxDBTreeList_folderMoveTo(dragged, target, zone, ctrlAlone)) return false;
    dxDBTreeList_folderDragDrop(payload);
    return true;
  }
  // Records dropped below the rows have no folder to go to.
  if (target < 0) return false;
  return dxDBTreeList_folderDragDrop(payload);
}

bool FolderDropHandler::dxDBTreeList_folderDragDrop(const ui::DragPayload& payload) {
  TDataModule1& m = *s_.DataModule;
  MainFrameController& frame = *s_.Frame;
  // 2. Folders moved inside the tree.
  if (payload.source == kFolderTreeName) {
    const std::optional<FolderRow> row = s_.Opener->CurrentFolder();
    // With the frame's option on, a smart collection current after the move is reopened when it
    // has a parent, that is, when Parent is neither null nor -1.
    if (frame.SearchFolderInheritsParent && row && row->FldSearch == "T") {
      const TField* parent = m.Query_folder->FindField("Parent");
      if (parent && !parent->IsNull() && parent->AsLargeInt() != -1) s_.Opener->openFolder();
    }
    return true;
  }
  DragHandOver& d = frame.DragValues;
  // The hand-over must belong to this drag by source and keys; otherwise the drop is not handled.
  if (!d.Matches(payload.source, payload.keys)) return false;
  const DragModule module = d.Module;
  std::vector<std::int64_t> ids;
  // IDs that do not parse are dropped.
  for (const std::string& id : d.IDs(module))
    if (const std::optional<std::int64_t> v = ParseID(id)) ids.push_back(*v);
  // The hand-over serves this drop only; its return folder and position
  // are read by the restore below before it goes.
  struct Cleared {
    DragHandOver& d;
    // Clear runs on every return and exception path below, so the next drag starts from an empty
    // hand-over.
    ~Cleared() { d.Clear(); }
  } cleared{d};

  const std::optional<FolderRow> target = s_.Opener->CurrentFolder();
  // Without a current folder the drop is consumed and nothing changes.
  if (!target) return true;
  // 1.
  if (target->FldSearch == "T") {
    s_.Dialogs->MessageDlg(kSmartCollectionDropMessage, ui::TMsgDlgType::mtInformation, ui::mbOK);
    return true;
  }
  // 3.
  const Branch branches[] = {
      {DragModule::References, FramePanel::Panel_main, "References", nullptr, m.Query_bib, m.Table_bib_main_scan,
       s_.Windows.Main, &RecordPreviews::bibBrowse},
      {DragModule::Notes, FramePanel::Panel_note, "Notes", "Title", m.Query_note, m.Table_note_main, s_.Windows.Note,
       &RecordPreviews::noteBrowse},
      {DragModule::Tasks, FramePanel::Panel_task, "Tasks", "Task", m.Query_task, m.Query_task, s_.Windows.Task,
       &RecordPreviews::taskBrowse},
      {DragModule::Charts, FramePanel::Panel_chart, "Charts", "Chart_name", m.Query_chart, m.Query_chart,
       s_.Windows.Chart, &RecordPreviews::chartBrowse},
      {DragModule::Categories, FramePanel::Panel_categories, "Categories", "Category", m.Query_cat, m.Query_cat,
       s_.Windows.Cat, &RecordPreviews::catBrowse},
  };
  const Branch* branch = nullptr;
  // The first visible panel decides the branch. When it is not the dragged module's, the drop is
  // consumed without a change.
  for (const Branch& b : branches)
    if (s_.View->PanelVisible(b.Panel)) {
      branch = &b;
      break;
    }
  if (!branch || branch->Module != module) return true;
  const Branch& b = *branch;
  const std::string& type = target->FldType;
  // Own type moves or adds (notes also onto a Composition). References or notes onto a Tasks
  // folder make one new task. Tasks onto a Notes folder become notes. Anything else gets the
  // wrong-type message.
  if (type == b.OwnType || (module == DragModule::Notes && type == "Composition")) {
    MoveOrAdd(b, *target, ids);
  } else if ((module == DragModule::References || module == DragModule::Notes) && type == "Tasks") {
    NewTask(b, *target, ids);
  } else if (module == DragModule::Tasks && type == "Notes") {
    TasksToNotes(b, *target, ids);
  } else {
    s_.Dialogs->MessageDlg(WrongFolderTypeMessage(module), ui::TMsgDlgType::mtInformation, ui::mbOK);
  }
  return true;
}

void FolderDropHandler::MoveOrAdd(const Branch& b, const FolderRow& target, const std::vector<std::int64_t>& ids) {
  const DragModuleRow& row = DragModuleRowOf(b.Module);
  const TRecordKind& kind = RequireRecordKind(row.Kind);
  // True only for references and notes, whose records live apart from the list. Only then is that
  // table also suspended and opened.
  const bool table = b.Records != b.List;
  ChangeThenRestoreView(b, {b.List, table ? b.Records : nullptr}, [&] {
    // A list is used as it stands; a table is opened for the while.
    std::optional<OpenedForAWhile> open;
    if (table) open.emplace(*b.Records);
    // Notes move only into a plain "Notes" folder; a composition adds.
    const bool plain = target.FldSearch.empty() && (b.Module != DragModule::Notes || target.FldType == "Notes");
    const bool collection = target.FldSearch == "L";
    for (std::int64_t id : ids) {
      if (!plain && !collection) break;
      if (!LocateKey(*b.Records, row.KeyField, id)) continue;
      if (plain) {
        // A plain move rewrites the record's Folder_ID and Folder.
        EditAndPost(*b.Records, [&] { SetFolder(*b.Records, target); });
        continue;
      }
      // References in the online-search folder are refused one by one with a message, and the rest
      // go on.
      if (b.Module == DragModule::References && Text(*b.Records, "Folder") == kOnlineSearchFolder) {
        s_.Dialogs->MessageDlg(kOnlineSearchDropMessage, ui::TMsgDlgType::mtInformation, ui::mbOK);
        continue;
      }
      // Skipped when no link rules are supplied.
      if (s_.Links) s_.Links->addRecToCollection(kind.Kind, RecordDisplayText(b.Records, kind), static_cast<int>(id));
    }
  });
}

void FolderDropHandler::NewTask(const Branch& b, const FolderRow& target, const std::vector<std::int64_t>& ids) {
  if (!s_.TaskEditors) return;
  TRecordHandOver local;
  // Uses the frame's task hand-over when a records controller exists, else a local one that lives
  // only for this call. RecID 0 with the new-task SQL asks for a new task.
  TRecordHandOver& handOver = s_.Frame->Records ? s_.Frame->Records->HandOvers().task : local;
  handOver.RecID = 0;
  handOver.RecSQL = kNewTaskSQL;
  ITaskEditor* editor = s_.TaskEditors->CreateTaskEditor(handOver);
  if (!editor) return;
  // The editor is put on a fresh task before the description is filled.
  editor->SaveAndNew();
  std::string description;
  {
    // The records are opened only for the loop and closed again before the editor gets the text.
    OpenedForAWhile open(*b.Records);
    const char* key = DragModuleRowOf(b.Module).KeyField;
    for (std::int64_t id : ids) {
      if (!LocateKey(*b.Records, key, id)) continue;
      TDataSet& r = *b.Records;
      // One entry per found ID, in drop order; IDs that are not found add nothing.
      description += b.Module == DragModule::References
                         ? TaskReferenceText(Text(r, "Authors"), Text(r, "Year_pub"), Text(r, "Title"),
                                             Text(r, "Folder"), id)
                         : TaskNoteText(Text(r, "Title"), Text(r, "Folder"), id);
    }
  }
  editor->SetDescription(description);
  // The folder is picked by the text "name : ID", e.g. "Inbox : 12".
  editor->SelectFolderItem(target.Folder + " : " + std::to_string(target.FolderID));
  editor->FocusTaskText();
}

void FolderDropHandler::TasksToNotes(const Branch& b, const FolderRow& target, const std::vector<std::int64_t>& ids) {
  if (!s_.Recycle) return;
  TDataModule1& m = *s_.DataModule;
  std::int64_t folderID = target.FolderID;
  std::string folderName = target.Folder;
  // A collection target cannot hold notes itself, so the notes go to the notes folder the frame
  // remembers last. With none (missing, unparsable or -1), a message stops the drop before any
  // change.
  if (!target.FldSearch.empty()) {
    TStrings& last = s_.Frame->LastFolderPerModule;
    const std::optional<std::int64_t> id = ParseID(last.Values("lastNoteFldID"));
    if (!id || *id == -1) {
      s_.Dialogs->MessageDlg(RequireRecordKind("Note").NoFolderMessage, ui::TMsgDlgType::mtInformation, ui::mbOK);
      return;
    }
    folderID = *id;
    folderName = last.Values("lastNoteFld");
  }
  // Checked before the change starts.
  const bool notesWindow = s_.OpenFormNames && s_.OpenFormNames->Contains("form_note");
  TDataSet& notes = *m.Table_note_main;
  TDataSet& tasks = *b.Records;
  ChangeThenRestoreView(b, {b.List}, [&] {
    OpenedForAWhile open(notes);
    for (std::int64_t id : ids) {
      if (!LocateKey(tasks, "Task_ID", id)) continue;
      const std::string title = Text(tasks, "Task");
      const std::string text = TaskAsNoteText(Text(tasks, "Description"), Text(tasks, "Task_misc"));
      // Each note is top-level (Parent -1) in the chosen folder, titled by the task. A failing
      // insert is cancelled and rethrown, which ends the loop; tasks converted before it stay
      // converted.
      notes.Append();
      try {
        notes.FieldByName("Folder_ID")->SetAsLargeInt(folderID);
        notes.FieldByName("Folder")->SetAsString(folderName);
        notes.FieldByName("Parent")->SetAsInteger(-1);
        notes.FieldByName("Title")->SetAsString(title);
        notes.FieldByName("Note")->SetAsString(text);
        notes.Post();
      } catch (...) {
        if (notes.State() == TDataSetState::dsInsert) notes.Cancel();
        throw;
      }
      // Only a task whose note is stored goes to the recycle bin.
      if (LocateKey(tasks, "Task_ID", id)) s_.Recycle->SoftDelete(&tasks, "Task");
    }
    // When the notes window is open and the table was already open, the table's cursor is put back
    // on the note the notes list shows. A table opened here is closed at the end of the scope, so
    // it is skipped.
    if (notesWindow && !open.Opened() && m.Query_note->Active() && !m.Query_note->IsEmpty())
      LocateKey(notes, "Note_ID", m.Query_note->FieldByName("Note_ID")->AsLargeInt());
  });
}

void FolderDropHandler::ChangeThenRestoreView(const Branch& b, std::initializer_list<TDataSet*> suspend,
                                              const std::function<void()>& change) {
  // The change runs first, the restore runs even when the change threw, and the controls are
  // resumed in every case. The first exception is the one rethrown.
  ControlsSuspended suspended(suspend);
  std::exception_ptr failure;
  try {
    change();
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    // RestoreView resumes the controls midway. The later Release then does nothing, and covers a
    // RestoreView that failed before that point.
    RestoreView(b, [&] { suspended.Release(); });
  } catch (...) {
    // The first failure is the one the user needs to see.
    if (!failure) failure = std::current_exception();
  }
  suspended.Release();
  if (failure) std::rethrow_exception(failure);
}

bool FolderDropHandler::LocateFolder(int folderID) {
  return LocateFolderRow(*s_.DataModule->Query_folder, folderID);
}

void FolderDropHandler::RestoreView(const Branch& b, const std::function<void()>& resumeControls) {
  DragHandOver& d = s_.Frame->DragValues;
  molvex::TMolvexQuery& folder = *s_.DataModule->Query_folder;
  // 1.
  int& returnFolder = d.ReturnFolderID(b.Module);
  // The module's return folder is used once: located, then reset to -1.
  if (returnFolder != -1) {
    LocateFolder(returnFolder);
    returnFolder = -1;
  }
  // 2. The list controls' drags have ended: the drag loop returned before
  // the drop reached us.
  if (folder.Active()) folder.Refresh();
  // 3.
  if (d.DragSourceFolderID != -1) LocateFolder(d.DragSourceFolderID);
  // 4.
  TDataSet* list = b.List;
  const bool rows = list && list->Active();
  if (rows) {
    // Read again, not only refreshed: a live list's refresh keeps rows
    // that no longer meet its condition (the records that moved away).
    list->Close();
    list->Open();
    list->First();
    // The list moves from the first row by the saved position, so 5 lands on the sixth row.
    if (const int position = d.ListPosition(b.Module); position != 0) list->MoveBy(position);
  }
  // Controls are resumed before the window selection and the preview, so both see the list just
  // read.
  resumeControls();
  // 5.
  if (rows && !list->IsEmpty() && b.Window) b.Window->SelectFocused();
  // 6.
  if (s_.Previews && b.Browse) (s_.Previews->*b.Browse)();
}

}  // namespace lumora::core
