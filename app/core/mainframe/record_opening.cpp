/*
 * Opens a record or a link target by its kind. The five record kinds fill a stored hand-over with
 * the id and a one-row SQL statement, then pass it to the editor factory. Folder links go to the
 * folder callbacks, and Web and File links go to the shell. openModRec parses a text id before
 * taking the same path as a link.
 */
#include "app/core/mainframe/record_opening.h"

#include <array>

#include "app/core/settings.h"
#include "platform/sys/shell.h"

namespace lumora::core {

IRecordEditorFactory::~IRecordEditorFactory() = default;

namespace {

struct TRecordKind {
  const char* Kind;
  const char* ListSQL;
  const char* EditorClass;
};

// These kind words must match those in TRecordHandOvers::Of. A kind known to Of but missing here
// would reach the editor with an empty RecSQL.
constexpr std::array<TRecordKind, 5> kRecordKinds = {{
    {"Reference", "select bib.* from bib where Ref_ID=", "TForm_main_record"},
    {"Note", "select note.* from note where Note_ID=", "TForm_note_record"},
    {"Task", "select task.* from task where Task_ID=", "TForm_task_record"},
    {"Chart", "select chart.* from chart where Chart_ID=", "TForm_chart_record"},
    {"Category", "select category.* from category where Category_ID=", "TForm_cat_record"},
}};

const TRecordKind* RecordKindOf(std::string_view kind) {
  for (const TRecordKind& row : kRecordKinds)
    if (kind == row.Kind) return &row;
  return nullptr;
}

}  // namespace

TRecordHandOver* TRecordHandOvers::Of(std::string_view kind) {
  if (kind == "Reference") return &ref;
  if (kind == "Note") return &note;
  if (kind == "Task") return &task;
  if (kind == "Chart") return &chart;
  if (kind == "Category") return &cat;
  return nullptr;
}

const char* RecordEditorClass(std::string_view kind) {
  const TRecordKind* row = RecordKindOf(kind);
  return row ? row->EditorClass : "";
}

std::string RecordListSQL(std::string_view kind, int id) {
  const TRecordKind* row = RecordKindOf(kind);
  // For ("Note", 42) this gives "select note.* from note where Note_ID=42"; an unknown kind gives
  // an empty string.
  return row ? row->ListSQL + std::to_string(id) : std::string();
}

// Returns the kind's position in the list below. An unknown kind returns 0, the same index as
// "Reference".
int getLinkToIdx(std::string_view kind) {
  static constexpr std::array<const char*, 10> kKinds = {"Reference", "Note", "Catalog",  "Chart",  "Task",
                                                        "Web",       "File", "Category", "Folder", "Text"};
  for (std::size_t i = 0; i < kKinds.size(); ++i)
    if (kind == kKinds[i]) return static_cast<int>(i);
  return 0;
}

void RecordingRecordEditorFactory::OpenRecordEditor(const std::string& kind, const TRecordHandOver& handOver) {
  Opened.push_back(kind + " " + std::to_string(handOver.RecID) + " " + handOver.RecSQL);
}

void RecordOpening::openRecWin(const std::string& kind, int id) {
  TRecordHandOver* values = handOvers_.Of(kind);
  if (!values) return;
  // The hand-over is stored per kind and overwritten here, so it keeps the last id opened for that
  // kind.
  values->RecID = id;
  values->RecSQL = RecordListSQL(kind, id);
  s_.Editors->OpenRecordEditor(kind, *values);
}

void RecordOpening::openLinkRec(const std::string& kind, int id, const std::string& target) {
  // The five record kinds are checked first; only other kinds reach the folder, web and file
  // branches.
  if (handOvers_.Of(kind)) {
    openRecWin(kind, id);
  } else if (kind == "Folder") {
    // A folder that is gone leaves the current one, which the click opens.
    if (s_.LocateFolder) s_.LocateFolder(id);
    if (s_.FolderClick) s_.FolderClick();
  } else if (kind == "Web") {
    if (!s_.Shell || target.empty()) return;
    const std::string address = sys::UrlScheme(target).empty() ? "http://" + target : target;
    s_.Shell->openUrl(address, sys::ShellOrigin::kDataLink);
  } else if (kind == "File") {
    if (!s_.Shell || target.empty()) return;
    // File links are resolved against the database path, or against an empty path when no
    // DatabasePath callback is set.
    s_.Shell->openDocument(sys::ResolveFileLink(target, s_.DatabasePath ? s_.DatabasePath() : std::string()),
                           sys::ShellOrigin::kDataLink);
  }
}

void RecordOpening::openModRec(const std::string& kind, const std::string& id) {
  int value = 0;
  // A text id that does not parse opens nothing. The empty target passed on makes Web and File
  // kinds return without acting.
  if (!Settings::ParseInteger(id, value)) return;
  openLinkRec(kind, value, {});
}

}  // namespace lumora::core
