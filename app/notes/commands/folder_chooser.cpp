/*
 * Carries out the folder chooser's actions on plain stores: it builds the folder list statement
 * for a module kind, refuses containers, and writes smart collections, moved records, new notes
 * and their link rows. kModules ties each module kind to its Fld_type, Fld_type_ID and
 * smart-collection caption. ModuleOf and AddSmartCollection look rows up there, so an unknown kind
 * or caption raises a database error before anything is written. MoveItems and both new-note
 * actions call RequireNotContainer first. The new-note actions then call AppendNote before writing
 * any link row, so a refused title leaves every store untouched.
 */
#include "app/notes/commands/folder_chooser.h"

#include "app/notes/note_messages.h"
#include "platform/data/db_consts.h"

namespace lumora::notes {

namespace {

// One row per module; kind and caption are matched by exact text, so each must stay unique across
// the rows.
struct ModuleFolders {
  const char* kind;     // the chooser's module kind
  const char* type;     // Fld_type
  int typeId;           // Fld_type_ID
  const char* caption;  // the smart-collection caption
};
constexpr ModuleFolders kModules[] = {
    {"reference", "References", 0, "Add a Smart Collection (References)"},
    {"note", "Notes", 1, "Add a Smart Collection (Notes)"},
    {"task", "Tasks", 2, "Add a Smart Collection (Tasks)"},
    {"chart", "Charts", 3, "Add a Smart Collection (Charts)"},
    {"category", "Categories", 7, "Add a Smart Collection (Categories)"},
};

// Linear search by exact text; a kind that matches no row, such as "notes", goes to DatabaseError.
const ModuleFolders& ModuleOf(std::string_view kind) {
  for (const ModuleFolders& m : kModules)
    if (kind == m.kind) return m;
  DatabaseError("Unknown module kind \"" + std::string(kind) + "\"");
}

// Replaces each CR LF pair with one blank so the statement is stored on one line, e.g. "select
// *\r\nfrom x" becomes "select * from x". The search resumes one past the blank, so replaced text
// is not scanned again.
std::string JoinCrLf(std::string_view text) {
  std::string out(text);
  for (std::size_t p = out.find("\r\n"); p != std::string::npos; p = out.find("\r\n", p + 1)) out.replace(p, 2, " ");
  return out;
}

// The title check comes before append, so an empty title writes no note; the type's image index is
// stored as Note_type_ID text.
int AppendNote(NoteStore& notes, const FolderRow& chosen, const NewNoteInput& input) {
  if (input.title.empty()) throw NoteMessage(kEnterNoteTitle);
  return notes.append({{"Folder_ID", std::to_string(chosen.id)},
                       {"Folder", chosen.name},
                       {"Title", input.title},
                       {"Note_type_ID", std::to_string(input.noteTypeIndex)},
                       {"Note_type", input.noteType},
                       {"Categories", input.categories}});
}

}  // namespace

std::string FolderChooserSql(std::string_view kind) {
  return std::string("select * from folder where (Fld_type='") + ModuleOf(kind).type +
         "' and Fld_search='' and Deleted<>'T') or (Fld_type='Container' and Deleted<>'T') order by Parent_order";
}

std::string FolderChooserSqlForCaption(std::string_view kind, std::string_view caption) {
  std::string sql = FolderChooserSql(kind);
  // Only captions starting with "Add a Smart Collection" drop the filter, so the list also shows
  // collections and smart collections. 18 is the length of " and Fld_search=''".
  if (caption.substr(0, std::char_traits<char>::length(kSmartCollectionCaption)) == kSmartCollectionCaption)
    sql.erase(sql.find(" and Fld_search=''"), 18);
  return sql;
}

void RequireNotContainer(const FolderRow& chosen) {
  if (chosen.type == "Container") throw NoteMessage(kSelectFolderNotContainer + chosen.name + ").");
}

int AddSmartCollection(FolderStore& folders, std::string_view caption, const std::optional<FolderRow>& chosen,
                       std::string_view listSql, const std::string& name) {
  const ModuleFolders* module = nullptr;
  for (const ModuleFolders& m : kModules)
    if (caption == m.caption) module = &m;
  if (!module) DatabaseError("Not a smart-collection caption: \"" + std::string(caption) + "\"");
  FolderRow row;
  row.name = name;
  // With no chosen folder the new one goes to the top level with order 1. Otherwise it shares the
  // chosen folder's parent and sits right after it, e.g. chosen order 3 gives 4.
  row.parent = chosen ? chosen->parent : -1;
  row.order = (chosen ? chosen->order : 0) + 1;
  row.type = module->type;
  row.typeId = module->typeId;
  row.search = "T";
  row.sql = JoinCrLf(listSql);
  return folders.addFolder(row);
}

// Zero or one record gives 1; five records give 4.
int MoveProgressMax(std::size_t count) { return count < 2 ? 1 : static_cast<int>(count) - 1; }

MoveResult MoveItems(FolderStore& folders, std::string_view kind, const std::vector<int>& ids,
                     const FolderRow& chosen, const std::function<void(int)>& step) {
  RequireNotContainer(chosen);
  // Looked up before the loop, so an unknown kind raises before any record moves.
  const std::string k(ModuleOf(kind).kind);
  MoveResult result;
  int i = 0;
  for (int id : ids) {
    if (folders.moveRecord(k, id, chosen.id, chosen.name))
      ++result.moved;
    else
      result.missing.push_back(id);
    // The counter counts moved and missing records alike, passing 1 after the first.
    if (step) step(++i);
  }
  return result;
}

LinkedNote CreateLinkedNote(NoteStore& notes, LinkStore& links, const FolderRow& chosen,
                            const LinkedNoteInput& input) {
  RequireNotContainer(chosen);
  LinkedNote out;
  // The note is appended first because both link rows need its new ID.
  out.noteId = AppendNote(notes, chosen, input.note);
  std::string description = input.description;
  if (!input.page.empty()) {
    // Page "12" gives "@12 ", and both link rows then carry "@12 " followed by the typed
    // description.
    out.pageText = "@" + input.page + " ";
    description = out.pageText + input.description;
  }
  // The reference-to-note row takes the reverse relationship; the note-to-reference row below
  // takes the relationship itself.
  LinkRow toNote;
  toNote.from = "Reference";
  toNote.fromId = input.refId;
  toNote.fromRec = input.refText;
  toNote.to = "Note";
  toNote.toId = out.noteId;
  toNote.toRec = input.note.title;
  toNote.relationship = input.reverseRelationship;
  toNote.description = description;
  links.append(toNote);
  LinkRow toRef;
  toRef.from = "Note";
  toRef.fromId = out.noteId;
  toRef.fromRec = input.note.title;
  toRef.to = "Reference";
  toRef.toId = input.refId;
  toRef.toRec = input.refText;
  toRef.relationship = input.relationship;
  toRef.description = description;
  links.append(toRef);
  return out;
}

int CreateCompositionNote(NoteStore& notes, LinkStore& links, const FolderRow& chosen, const FolderRow& composition,
                          const OutlinePosition& position, const NewNoteInput& input) {
  RequireNotContainer(chosen);
  const int noteId = AppendNote(notes, chosen, input);
  LinkRow outline;
  outline.from = "Folder";
  outline.fromId = composition.id;
  outline.fromRec = composition.name;
  outline.to = "Note";
  outline.toId = noteId;
  outline.toRec = input.title;
  outline.relationship = "Outline";
  // Flag 1 makes the note the first child of the current item's link. Any other flag places it
  // right after the current item, e.g. Link_parent 7 and Link_order 3 give parent 7, order 4.
  if (position.flag == 1) {
    outline.parent = position.linkId;
    outline.order = 1;
  } else {
    outline.parent = position.linkParent;
    outline.order = position.linkOrder + 1;
  }
  links.append(outline);
  // The back row gets no parent or order; only the outline row places the note.
  LinkRow back;
  back.from = "Note";
  back.fromId = noteId;
  back.fromRec = input.title;
  back.to = "Folder";
  back.toId = composition.id;
  back.toRec = composition.name;
  back.relationship = "Outline";
  links.append(back);
  return noteId;
}

void MoveCurrentNote(NoteStore& notes, int noteId, const FolderRow& chosen) {
  notes.update(noteId, {{"Folder_ID", std::to_string(chosen.id)}, {"Folder", chosen.name}});
}

std::optional<int> LastNewNoteFolder(std::string_view labelText, const std::optional<FolderRow>& chosen) {
  // Decided by the exact label text; with no chosen folder there is nothing to store.
  if (labelText != "Select a folder for the new note:" || !chosen) return std::nullopt;
  return chosen->id;
}

}  // namespace lumora::notes
