/*
 * Runs the outline, chapters, sugread, glossary and quickadd commands of lumora-impexp against one
 * composition of the user database. CompositionCommand splits off an optional subcommand and
 * requires --db and --composition. Each command then works through a Session, which holds the
 * host, a statement runner, a row reader, scripted dialogs and the composition it looked up.
 * Changes go through OutlineOperations and CompositionLists objects built from the session. The
 * outline operations and quickadd return the outline re-read afterwards as an indented tree, and
 * note messages raised on the way are rethrown as std::runtime_error.
 */
#include "tools/lumora-impexp/composition_commands.h"

#include <algorithm>

#include "app/core/datamodule/data_module.h"
#include "app/notes/commands/note_outline.h"
#include "app/notes/composition/composition_lists.h"
#include "app/notes/composition/composition_outline.h"
#include "app/notes/composition/outline_operations.h"
#include "app/notes/composition/search_tabs.h"
#include "app/notes/note_messages.h"
#include "platform/ui/model/scripted_dialogs.h"
#include "tools/lumora-impexp/note_host.h"

namespace lumora::tools {

namespace {

using nlohmann::ordered_json;
using namespace notecli;

// Unlike the compile commands' parser, this one accepts only options. --tree, --text and --again
// are flags set to "1", any other "--name" takes the next argument as its value, and anything else
// is a usage error.
NoteArguments ParseArguments(const std::vector<std::string>& args, std::size_t from) {
  static const std::vector<std::string> flags = {"--tree", "--text", "--again"};
  NoteArguments parsed;
  for (std::size_t i = from; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (std::find(flags.begin(), flags.end(), a) != flags.end()) {
      parsed.options[a] = "1";
    } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      if (i + 1 >= args.size()) throw NoteUsageError(a + " needs a value");
      parsed.options[a] = args[++i];
    } else {
      throw NoteUsageError("unexpected argument " + a);
    }
  }
  return parsed;
}

bool Flag(const NoteArguments& a, const std::string& name) { return a.options.count(name) > 0; }

// The composition and the services over the host's data module.
struct Session {
  // Members are built in declaration order, host first, so runner and reader work on the host's
  // module. --again makes the dialogs answer yes instead of no, and their messages are discarded.
  // composition is filled in only after the lookup below succeeds.
  explicit Session(const NoteArguments& a)
      : host(a),
        runner(host.Module()),
        reader(host.Module()),
        dialogs(Flag(a, "--again") ? ui::TAutoAnswer::kYes : ui::TAutoAnswer::kNo, [](const std::string&) {}) {
    // Only an undeleted Composition folder matches, so any other id throws before a command runs.
    const int id = IdOption(a, "--composition");
    const std::vector<notes::FieldTexts> rows =
        reader.rows("select Folder from folder where Fld_type='Composition' and Deleted<>'T' and Folder_ID=" +
                    std::to_string(id));
    if (rows.empty()) throw std::runtime_error("There is no composition " + std::to_string(id) + ".");
    composition = {id, notes::FieldText(rows[0], "Folder")};
  }
  // Each call builds a fresh object over the session's shared runner, reader and dialogs.
  notes::OutlineOperations ops() {
    return notes::OutlineOperations(composition, host.Links(), host.Notes(), runner, reader, dialogs);
  }
  notes::CompositionLists lists() {
    return notes::CompositionLists(composition, host.Links(), runner, reader, dialogs);
  }

  NoteHost host;
  notes::DataModuleStatementRunner runner;
  notes::DataModuleRowReader reader;
  ui::AutoAnswerDialogs dialogs;
  notes::Composition composition;
};

ordered_json OutlineJson(Session& s, bool tree) {
  // The outline is read from the database on every call, so a call after an operation shows the
  // change.
  const notes::CompositionOutline outline = notes::ReadOutline(s.reader, s.composition.id);
  ordered_json j = {{"composition", s.composition.id}, {"name", s.composition.name}};
  if (tree) {
    ordered_json lines = ordered_json::array();
    std::string text;
    for (int id : outline.displayOrder()) {
      // Each row is indented two spaces per level: a row at level 2 gets four spaces before its
      // title.
      const std::string line = std::string(static_cast<std::size_t>(2 * outline.level(id)), ' ') + outline.row(id)->title;
      lines.push_back(line);
      text += line + "\n";
    }
    // The lines are joined with newlines and the last newline is dropped.
    if (!text.empty()) text.pop_back();
    j["tree"] = lines;
    j["value"] = text;
  } else {
    ordered_json rows = ordered_json::array();
    for (int id : outline.displayOrder()) {
      const notes::OutlineRow* r = outline.row(id);
      rows.push_back({{"link", id},
                      {"note", r->noteId},
                      {"title", r->title},
                      {"level", outline.level(id)},
                      {"parent", r->parent},
                      {"order", r->order ? ordered_json(*r->order) : ordered_json(nullptr)}});
    }
    j["rows"] = rows;
  }
  ordered_json unplaced = ordered_json::array();
  // Rows outside the tree are listed in both modes, with their parent and title.
  for (int id : outline.unplaced()) unplaced.push_back({{"link", id}, {"parent", outline.row(id)->parent}, {"title", outline.row(id)->title}});
  j["unplaced"] = unplaced;
  return j;
}

// An empty --after value means no anchor row.
std::optional<int> After(const NoteArguments& a) {
  if (Option(a, "--after").empty()) return std::nullopt;
  return IdOption(a, "--after");
}

ordered_json Outline(const std::string& sub, const NoteArguments& a) {
  Session s(a);
  notes::OutlineOperations ops = s.ops();
  // With no subcommand the outline is only listed: as rows by default, or as a tree with --tree.
  if (sub.empty()) return OutlineJson(s, Flag(a, "--tree"));
  if (sub == "add-notes") {
    std::vector<notes::DraggedRecord> dropped;
    // Each dropped note carries its id and the Title field read through the host.
    for (int id : IdList(a, "--notes")) dropped.push_back({id, notes::FieldText(s.host.Note(id), "Title")});
    ordered_json j = {{"written", ops.dropNotes(After(a), dropped)}};
    j["outline"] = OutlineJson(s, true)["tree"];
    return j;
  }
  if (sub == "drop") ops.dropRows(IdList(a, "--rows"), IdOption(a, "--onto"));
  else if (sub == "remove") ops.remove(IdList(a, "--rows"));
  else if (sub == "delete") {
    notes::OutlineProgress progress;
    ops.deleteRows(IdList(a, "--rows"), progress);
  } else if (sub == "left" || sub == "right") {
    const int row = IdOption(a, "--row");
    // moveRight is also given the current outline from ops, while moveLeft gets only the row; both
    // report whether the row moved.
    const bool moved = sub == "left" ? ops.moveLeft(row) : ops.moveRight(row, ops.outline());
    ordered_json j = {{"moved", moved}};
    j["outline"] = OutlineJson(s, true)["tree"];
    return j;
  } else {
    throw NoteUsageError("outline [--tree], add-notes, drop, remove, delete, left or right");
  }
  // drop, remove and delete all end here and return the tree after the change.
  return {{"outline", OutlineJson(s, true)["tree"]}};
}

ordered_json Chapters(const std::string& sub, const NoteArguments& a) {
  Session s(a);
  const int f = s.composition.id;
  if (sub == "list") return notes::StoredChapters(s.reader, f);
  if (sub == "new") {
    // A new chapter lives in the box until references are assigned to it.
    notes::ChapterBox box;
    for (const std::string& c : notes::StoredChapters(s.reader, f)) box.entries.push_back(c);
    if (!notes::NewChapter(box, Option(a, "--name"))) throw NoteUsageError("give the chapter with --name");
    // The new chapter is returned with the stored ones, but nothing here writes to the database.
    return box.entries;
  }
  if (sub == "rename") {
    const std::string from = Option(a, "--from"), to = Option(a, "--to");
    if (from.empty() || to.empty()) throw NoteUsageError("give --from and --to");
    // Renaming a chapter to its own name runs no statement.
    if (from != to) s.runner.exec(notes::RenameChapterSql(f, from, to));
    return notes::StoredChapters(s.reader, f);
  }
  if (sub == "delete") {
    if (Option(a, "--name").empty()) throw NoteUsageError("give the chapter with --name");
    s.runner.exec(notes::DeleteChapterSql(f, Option(a, "--name")));
    return notes::StoredChapters(s.reader, f);
  }
  throw NoteUsageError("chapters list, new, rename or delete");
}

}  // namespace

bool IsCompositionCommand(const std::string& command) {
  return command == "outline" || command == "chapters" || command == "sugread" || command == "glossary" ||
         command == "quickadd";
}

ordered_json CompositionCommand(const std::vector<std::string>& args) {
  const std::string& command = args.at(0);
  std::string sub;
  std::size_t from = 1;
  // args[1] is the subcommand unless it starts with "--". quickadd never takes one, and outline
  // may go without one for the plain listing.
  if (command != "quickadd" && args.size() > 1 && args[1].rfind("--", 0) != 0) {
    sub = args[1];
    from = 2;
  }
  if ((command == "chapters" || command == "sugread" || command == "glossary") && sub.empty())
    throw NoteUsageError("give what to " + command);
  const NoteArguments a = ParseArguments(args, from);
  // Both options are checked before a Session opens the database.
  if (!a.options.count("--db")) throw NoteUsageError("give the user database with --db");
  if (!a.options.count("--composition")) throw NoteUsageError("give the composition's Folder_ID with --composition");
  try {
    if (command == "outline") return Outline(sub, a);
    if (command == "chapters") return Chapters(sub, a);
    Session s(a);
    if (command == "sugread") {
      if (sub != "drop") throw NoteUsageError("sugread drop");
      std::vector<notes::DraggedRecord> refs;
      for (int id : IdList(a, "--refs")) {
        // Every reference must exist, so one missing id stops the drop before anything is written.
        const std::optional<notes::Reference> ref = s.host.Refs().reference(id);
        if (!ref) throw std::runtime_error("There is no reference " + std::to_string(id) + ".");
        refs.push_back({id, notes::SuggestedReadingLabel(*ref)});
      }
      return {{"written", s.lists().dropSuggestedReading(refs)}};
    }
    if (command == "glossary") {
      if (sub != "drop") throw NoteUsageError("glossary drop");
      std::vector<notes::DraggedRecord> terms;
      for (int id : IdList(a, "--categories")) {
        const std::vector<notes::FieldTexts> rows =
            s.reader.rows("select Category from category where Category_ID=" + std::to_string(id));
        if (rows.empty()) throw std::runtime_error("There is no category " + std::to_string(id) + ".");
        terms.push_back({id, notes::FieldText(rows[0], "Category")});
      }
      return {{"written", s.lists().dropGlossary(terms)}};
    }
    if (command == "quickadd") {
      notes::QuickAddFolders folders;
      const std::vector<notes::FieldTexts> rows = s.reader.rows(
          "select Fld_search from folder where Folder_ID=" + std::to_string(s.composition.id));
      // If the folder row is missing, the search text stays empty.
      folders.current = {s.composition.id, rows.empty() ? std::string() : notes::FieldText(rows[0], "Fld_search"), ""};
      folders.currentName = s.composition.name;
      const std::optional<int> note =
          notes::QuickAdd(s.host.Notes(), s.host.Links(), s.composition, notes::ReadOutline(s.reader, s.composition.id),
                          After(a), folders, Option(a, "--title"));
      // QuickAdd returning no note is reported as a missing --title.
      if (!note) throw NoteUsageError("give the title with --title");
      return {{"note", *note}, {"outline", OutlineJson(s, true)["tree"]}};
    }
  } catch (const notes::NoteMessage& message) {
    throw std::runtime_error(message.what());
  }
  // This is reached only for a command that IsCompositionCommand does not accept.
  throw NoteUsageError("unknown command " + command);
}

}  // namespace lumora::tools
