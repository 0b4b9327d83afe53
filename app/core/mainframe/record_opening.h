#pragma once
// Opening records and link targets on the main frame:
//
//  - openRecWin (kind, ID): the kind's two hand-over values (the record ID
//    and the SQL of the list the editor walks) are set and a new modeless
//    editor is asked of the editor factory; every call a new editor. Other
//    kinds do nothing.
//
//    | kind       | list SQL handed over                                  | editor           |
//    |------------|-------------------------------------------------------|------------------|
//    | "Reference"| "select bib.* from bib where Ref_ID=" + ID            | TForm_main_record|
//    | "Note"     | "select note.* from note where Note_ID=" + ID         | TForm_note_record|
//    | "Task"     | "select task.* from task where Task_ID=" + ID         | TForm_task_record|
//    | "Chart"    | "select chart.* from chart where Chart_ID=" + ID      | TForm_chart_record|
//    | "Category" | "select category.* from category where Category_ID=" + ID | TForm_cat_record |
//
//  - openLinkRec (kind, ID, target): the five record kinds through
//    openRecWin; "Folder" locates the folder and runs the folder click (a
//    folder that is gone: the click on the current folder); "Web" and
//    "File" go to the shell under the data-link policy (an address without
//    a scheme gets "http://"; a relative file is below the database's
//    folder); every other kind does nothing.
//  - getLinkToIdx: the image index of a link kind.
//  - openModRec (kind, ID as text): openLinkRec when the ID is an integer.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::sys {
class IShell;
}

namespace lumora::core {

// What one kind hands its next editor.
struct TRecordHandOver {
  int RecID = 0;
  std::string RecSQL;
};

// The main frame's hand-over values, two per record kind.
struct TRecordHandOvers {
  TRecordHandOver ref, note, task, chart, cat;
  int& refRecID = ref.RecID;
  std::string& refRecSQL = ref.RecSQL;
  int& noteRecID = note.RecID;
  std::string& noteRecSQL = note.RecSQL;
  int& taskRecID = task.RecID;
  std::string& taskRecSQL = task.RecSQL;
  int& chartRecID = chart.RecID;
  std::string& chartRecSQL = chart.RecSQL;
  int& catRecID = cat.RecID;
  std::string& catRecSQL = cat.RecSQL;

  TRecordHandOvers() = default;
  TRecordHandOvers(const TRecordHandOvers&) = delete;
  TRecordHandOvers& operator=(const TRecordHandOvers&) = delete;
  // The values of a kind, nullptr for other kinds.
  TRecordHandOver* Of(std::string_view kind);
};

// The editor class of a record kind ("TForm_main_record"), "" for others.
const char* RecordEditorClass(std::string_view kind);
// The list SQL a kind hands over for one record, "" for other kinds.
std::string RecordListSQL(std::string_view kind, int id);
// The image index of a link kind; any other text 0.
int getLinkToIdx(std::string_view kind);

// Makes record editors; the modules register theirs by kind, the rest get
// a placeholder.
class IRecordEditorFactory {
 public:
  virtual ~IRecordEditorFactory();
  // A new modeless editor with no owner, freed when closed, reading what
  // handOver holds.
  virtual void OpenRecordEditor(const std::string& kind, const TRecordHandOver& handOver) = 0;
};

// Records each editor asked for: "Reference 12 select bib.* ...".
class RecordingRecordEditorFactory : public IRecordEditorFactory {
 public:
  void OpenRecordEditor(const std::string& kind, const TRecordHandOver& handOver) override;
  std::vector<std::string> Opened;
};

struct TRecordOpeningServices {
  IRecordEditorFactory* Editors = nullptr;  // required
  sys::IShell* Shell = nullptr;             // required for "Web" and "File"
  // Moves the folder query to a Folder_ID; false when it is not there.
  std::function<bool(int folderID)> LocateFolder;
  // The folder tree's click on the current folder.
  std::function<void()> FolderClick;
  // CurrentDatabasePath.
  std::function<std::string()> DatabasePath;
};

class RecordOpening {
 public:
  explicit RecordOpening(TRecordOpeningServices services) : s_(std::move(services)) {}

  void openRecWin(const std::string& kind, int id);
  void openLinkRec(const std::string& kind, int id, const std::string& target);
  void openModRec(const std::string& kind, const std::string& id);

  TRecordHandOvers& HandOvers() { return handOvers_; }

 private:
  TRecordOpeningServices s_;
  TRecordHandOvers handOvers_;
};

}  // namespace lumora::core
