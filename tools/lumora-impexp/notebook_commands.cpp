/*
 * Runs the notebook commands: link adding and listing, statement building under sql, folder smart
 * collections and moves, and moving notes in the notes outline. NotebookArguments turns raw
 * arguments into options, flags and stray files. NotebookCommand rejects stray files, requires
 * --db for every command but sql, and dispatches by command and sub-command. The sql commands
 * build statements and, with --db, count their rows through the shared Query_misc query. The
 * others open a NoteHost and change the database through the link, folder and note stores, the
 * link writer or a statement runner. A NoteMessage becomes a runtime_error.
 */
#include "tools/lumora-impexp/notebook_commands.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "app/core/categories/category_pane.h"
#include "app/core/datamodule/data_module.h"
#include "app/notes/commands/category_tab_sql.h"
#include "app/notes/commands/folder_chooser.h"
#include "app/notes/commands/folder_store.h"
#include "app/notes/commands/link_writer.h"
#include "app/notes/commands/note_outline.h"
#include "app/notes/commands/note_search_sql.h"
#include "app/notes/commands/record_texts.h"
#include "app/notes/note_messages.h"
#include "app/references/statements/refine_search.h"
#include "app/references/text_search_query.h"
#include "engine/components/molvex_query.h"
#include "engine/sql/statement_guard.h"
#include "platform/data/fields/field.h"
#include "platform/sys/text_file.h"
#include "tools/lumora-impexp/note_host.h"

namespace lumora::tools {

namespace {

using nlohmann::ordered_json;
using namespace notecli;
namespace fs = std::filesystem;

// The text index of the note table in the shipped creation script: the
// fields a fast search covers when no database is given to read them from.
const std::vector<std::string> kNoteTextFields = {"Title",    "Note",   "Keywords", "Created_by",
                                                  "Modified_by", "Categories", "Label", "Folder",
                                                  "Priority", "Note_misc", "Abstract"};

// Checks presence only: a flag stored as "1" and an option with any value both count.
bool Flag(const NoteArguments& a, const std::string& name) { return a.options.count(name) > 0; }

// Runs the statement on the module's shared Query_misc, closing it before and after, and gives the
// query's RecordCount once it is open.
int Count(NoteHost& host, const std::string& sql) {
  molvex::TMolvexQuery* q = host.Module().Query_misc;
  q->Close();
  q->SetSQLText(sql);
  q->Open();
  const int rows = q->RecordCount();
  q->Close();
  return rows;
}

// The statement, and with --db its row count on that database.
ordered_json Statement(const NoteArguments& a, const std::string& sql) {
  ordered_json j = {{"sql", sql}};
  // Without --db no database is opened and only the statement is returned.
  if (Flag(a, "--db")) {
    NoteHost host(a);
    j["count"] = Count(host, sql);
  }
  return j;
}

references::TDay Day(const NoteArguments& a, const std::string& name) {
  // A missing option reads as an empty string and is reported as not a date.
  const std::optional<references::TDay> day = references::ReadIsoDate(Option(a, name));
  if (!day) throw NoteUsageError(name + " needs a date as yyyy-mm-dd, not \"" + Option(a, name) + "\"");
  return *day;
}

// --- links --------------------------------------------------------------

// The relationship lists of Global/link_relationship.txt (the defaults when
// it is missing).
notes::Relationships RelationshipsOf(NoteHost& host) {
  std::string text;
  // A file that cannot be read falls back to the built-in default lists rather than failing.
  if (!sys::ReadFileBytes(host.Resolve("Global\\link_relationship.txt", sys::InstallPaths::Read), text))
    text = notes::kDefaultRelationships;
  return notes::ParseRelationships(text);
}

// The categories of a "Categories" folder in tree order, each with its
// parent node when the parent is in the folder too.
std::vector<notes::CategoryNode> FolderCategories(NoteHost& host, int folderId) {
  molvex::TMolvexQuery* q = host.Module().Query_misc;
  q->Close();
  // Rows come in Parent_order, which fixes the order of the nodes given back.
  q->SetSQLText("select Category_ID, Parent, Parent_order from category where Folder_ID = " + std::to_string(folderId) +
                " and Deleted<>'T' order by Parent_order");
  q->Open();
  std::vector<std::pair<int, int>> rows;
  for (q->First(); !q->Eof(); q->Next())
    rows.emplace_back(q->FieldByName("Category_ID")->AsInteger(), q->FieldByName("Parent")->AsInteger());
  q->Close();
  std::vector<notes::CategoryNode> nodes;
  for (const auto& [id, parent] : rows) {
    notes::CategoryNode node{id, std::nullopt};
    // A parent ID that no live category of this folder has leaves the node without a parent, as a
    // root.
    const bool inFolder = std::any_of(rows.begin(), rows.end(), [&](const auto& r) { return r.first == parent; });
    if (inFolder) node.parent = parent;
    nodes.push_back(node);
  }
  return nodes;
}

std::string FolderType(NoteHost& host, int folderId) {
  // A missing ID is an error, so --folders stops at the first unknown folder.
  notes::DataModuleFolderStore folders(host.Module(), host.Host().Rules());
  const std::optional<notes::FolderRow> row = folders.folder(folderId);
  if (!row) throw std::runtime_error("There is no folder " + std::to_string(folderId) + ".");
  return row->type;
}

// links add --db D --caption "Note_ID=3,4 - T" --kind K
//   [--targets ID,...]              Reference, Note, Task, Chart
//   [--categories ID[:PARENT],...]  Category: nodes in selection order
//   [--folders ID,...]              Folder
//   [--text T]                      Web, Text; File (pieces cut at "; ")
//   [--relationship R] [--reverse-relationship R] [--description D] [--reverse]
//   [--topic-maps --link-type T --scope S --from-role R --to-role R]
//   [--shape N] [--repeat N]
ordered_json LinksAdd(const NoteArguments& a) {
  const std::string caption = Option(a, "--caption");
  // The caption is only checked here; addLinks receives it as given.
  if (!notes::ParsePickerCaption(caption)) throw NoteUsageError(notes::kBadPickerCaption);
  notes::LinkTargets targets;
  targets.kind = Option(a, "--kind");
  // A negative index means an unknown kind. Otherwise the index picks the branch below: up to 3
  // reads --targets, 4 categories, 5 folders, and higher kinds read typed text.
  const int kind = notes::LinkKindIndex(targets.kind);
  if (kind < 0) throw NoteUsageError("--kind is Reference, Note, Task, Chart, Category, Folder, Web, File or Text");
  int repeat = 1;
  // --repeat goes through IdOf, so it must be plain digits before the range check.
  if (Flag(a, "--repeat")) {
    repeat = IdOf(Option(a, "--repeat"), "--repeat");
    if (repeat < 1 || repeat > 10000) throw NoteUsageError("--repeat is 1 to 10000");
  }
  // Opened before the targets are read, since folder targets are looked up in the database.
  NoteHost host(a);
  if (kind <= 3) {
    targets.ids = IdList(a, "--targets");
  } else if (kind == 4) {
    for (const std::string& item : Names(Option(a, "--categories"))) {
      // An item without a colon is a root, since substr(0, npos) takes the whole item. "5:2" gives
      // node 5 with parent 2.
      const std::size_t colon = item.find(':');
      notes::CategoryNode node{IdOf(item.substr(0, colon), "--categories"), std::nullopt};
      if (colon != std::string::npos) node.parent = IdOf(item.substr(colon + 1), "--categories");
      targets.categories.push_back(node);
    }
    if (targets.categories.empty()) throw NoteUsageError("give --categories ID[:PARENT],...");
  } else if (kind == 5) {
    for (int id : IdList(a, "--folders")) {
      // Each folder's type is read from the database; a "Categories" folder also carries its
      // category tree.
      notes::FolderTarget folder{id, FolderType(host, id), {}};
      if (folder.type == "Categories") folder.categories = FolderCategories(host, id);
      targets.folders.push_back(folder);
    }
  } else {
    targets.typed = Option(a, "--text");
    if (targets.typed.empty()) throw NoteUsageError("give the typed target with --text");
  }

  notes::LinkOptions options;
  options.topicMaps = Flag(a, "--topic-maps");
  if (options.topicMaps) {
    options.linkType = Option(a, "--link-type");
    options.scope = Option(a, "--scope");
    options.fromRole = Option(a, "--from-role");
    options.toRole = Option(a, "--to-role");
  } else {
    // Item 0 of both boxes unless one is named; a named relationship takes
    // the reverse name of its line.
    const notes::Relationships lists = RelationshipsOf(host);
    // For a named relationship missing from the list, find gives the count of names. That index
    // has no entry in reverses when both lists are the same length, so the reverse falls back to
    // the name itself. With names A,B and reverses A2,B2, --relationship B gives reverse B2.
    std::size_t index = 0;
    if (Flag(a, "--relationship")) {
      options.relationship = Option(a, "--relationship");
      index = std::find(lists.names.begin(), lists.names.end(), options.relationship) - lists.names.begin();
    } else if (!lists.names.empty()) {
      options.relationship = lists.names[0];
    }
    options.reverseRelationship = index < lists.reverses.size() ? lists.reverses[index] : options.relationship;
    // An explicit --reverse-relationship overrides the derived reverse.
    if (Flag(a, "--reverse-relationship")) options.reverseRelationship = Option(a, "--reverse-relationship");
    options.description = Option(a, "--description");
    options.addReverse = Flag(a, "--reverse");
  }
  // --shape applies in both the topic-map and the relationship mode.
  if (Flag(a, "--shape")) options.shapeTag = IdOf(Option(a, "--shape"), "--shape");

  notes::DataModuleRecordTexts texts(host.Module());
  // The writer gets the folder holding the marker, the database's own folder.
  notes::LinkWriter writer(host.Links(), texts, fs::path(host.Marker()).parent_path().string());
  notes::LinkWriteResult total;
  // Each round writes the same links again and the counts are summed: --repeat 3 with 2 forward
  // links a round reports forward 6.
  for (int i = 0; i < repeat; ++i) {
    const notes::LinkWriteResult r = writer.addLinks(caption, targets, options);
    total.forward += r.forward;
    total.reverse += r.reverse;
    total.missing += r.missing;
    for (const auto& [k, n] : r.perKind) total.perKind[k] += n;
  }
  ordered_json perKind = ordered_json::object();
  for (const auto& [k, n] : total.perKind) perKind[k] = n;
  return {{"forward", total.forward}, {"reverse", total.reverse}, {"perKind", perKind}, {"missing", total.missing}};
}

// links list --db D --from KIND --ids ID,... [--kind K] [--deleted]
ordered_json LinksList(const NoteArguments& a) {
  const std::string from = Option(a, "--from");
  // Only indexes 0 to 5, the six kinds named in the message, are accepted as a link source.
  if (notes::LinkKindIndex(from) < 0 || notes::LinkKindIndex(from) > 5)
    throw NoteUsageError("--from is Reference, Note, Task, Chart, Category or Folder");
  const std::vector<int> ids = IdList(a, "--ids");
  const std::string kind = Option(a, "--kind");
  NoteHost host(a);
  ordered_json rows = ordered_json::array();
  // Rows follow the order of --ids, then the store's order for each ID; an ID given twice lists
  // its links twice.
  for (int id : ids)
    for (const notes::LinkRow& row : host.Links().linksFrom(from, id)) {
      // --kind must match the target kind exactly. Rows marked deleted appear only with --deleted.
      if (!kind.empty() && row.to != kind) continue;
      if (row.deleted == "T" && !Flag(a, "--deleted")) continue;
      rows.push_back({{"Link_ID", row.linkId},
                      {"Link_from", row.from},
                      {"Link_from_ID", row.fromId},
                      {"Link_to", row.to},
                      {"Link_to_ID", row.toId},
                      {"Link_to_rec", row.toRec},
                      {"Link_relationship", row.relationship},
                      {"Description", row.description},
                      {"Link_parent", row.parent}});
    }
  return rows;
}

// --- sql ----------------------------------------------------------------

// sql note-refine --search TEXT [--field1 F --value1 V] [--field2 F --value2 V]
//   [--date-field F --date-value yyyy-mm-dd --comparison <|=|>] [--db D]
ordered_json NoteRefine(const NoteArguments& a) {
  const std::string phrase = Option(a, "--search");
  // No phrase means there is no fast search to refine. This is reported as a runtime error, not a
  // usage error.
  if (phrase.empty()) throw std::runtime_error(references::kRefineNeedsFastSearchMessage);
  notes::NoteRefineInputs inputs;
  const auto set = [&](const char* name, std::string& field) {
    if (Flag(a, name)) field = Option(a, name);
  };
  set("--field1", inputs.field1);
  set("--value1", inputs.value1);
  set("--field2", inputs.field2);
  set("--value2", inputs.value2);
  set("--date-field", inputs.dateField);
  set("--date-value", inputs.dateValue);
  set("--comparison", inputs.comparison);
  // Each of the three field names, given or left empty, must yield a value-list statement; a name
  // yielding none is reported as unknown.
  for (const std::string* field : {&inputs.field1, &inputs.field2, &inputs.dateField})
    if (notes::NoteRefineValueListSql(*field).empty()) throw NoteUsageError("unknown refine field \"" + *field + "\"");
  if (!inputs.dateValue.empty() && !references::ReadIsoDate(inputs.dateValue))
    throw NoteUsageError("--date-value needs a date as yyyy-mm-dd");
  // Without --db, the search text is built over the fixed kNoteTextFields. With --db, it is built
  // from the database's fast-search table and the host's state.
  if (!Flag(a, "--db")) {
    const std::string search = references::BuildTextSearchQuery(phrase, "note", kNoteTextFields, false);
    return {{"sql", notes::NoteRefineStatement(search, inputs, references::ReadIsoDate)}};
  }
  NoteHost host(a);
  references::TTableTextSearchQueryBuilder builder(*host.Module().Table_fastSrch, host.State());
  const std::string sql =
      notes::NoteRefineStatement(builder.BuildTextSearchQuery(phrase, "note", false), inputs, references::ReadIsoDate);
  return {{"sql", sql}, {"count", Count(host, sql)}};
}

// sql note-calendar --field Date_created --from yyyy-mm-dd [--to yyyy-mm-dd] [--db D]
ordered_json NoteCalendar(const NoteArguments& a) {
  const references::TDay first = Day(a, "--from");
  // Without --to, the range is the single day of --from.
  const references::TDay last = Flag(a, "--to") ? Day(a, "--to") : first;
  if (last < first) throw NoteUsageError("--to comes before --from");
  std::string sql;
  // Any exception from NoteCalendarSql, such as one for an unsupported --field, is reported as a
  // usage error.
  try {
    sql = notes::NoteCalendarSql(Option(a, "--field"), first, last);
  } catch (const std::exception& e) {
    throw NoteUsageError(e.what());
  }
  return Statement(a, sql);
}

// The categories tree of the database, for the tab's searches: nodes by
// Category_ID, the named categories selected in the order given.
class DatabaseCategoryTree : public core::ICategoryTree {
 public:
  // Loads every live category once, in Parent_order. Each selected name is then matched exactly
  // against the rows, the first row of that name winning, and an unknown name throws.
  DatabaseCategoryTree(NoteHost& host, const std::vector<std::string>& selected) {
    molvex::TMolvexQuery* q = host.Module().Query_misc;
    q->Close();
    q->SetSQLText("select Category_ID, Category, Parent, Parent_order from category where Deleted<>'T' order by Parent_order");
    q->Open();
    for (q->First(); !q->Eof(); q->Next())
      rows_.push_back({q->FieldByName("Category_ID")->AsInteger(), q->FieldByName("Category")->AsString(),
                       q->FieldByName("Parent")->AsInteger()});
    q->Close();
    for (const std::string& name : selected) {
      const Row* row = Named(name);
      if (!row) throw std::runtime_error("There is no category \"" + name + "\".");
      selected_.push_back(row->id);
    }
  }
  std::optional<int> FocusedKey() const override {
    // The focused node is the first selected category, or none when nothing is selected.
    return selected_.empty() ? std::nullopt : std::optional<int>(selected_.front());
  }
  bool HasNode(int key) const override { return Find(key) != nullptr; }
  std::optional<int> ParentKey(int key) const override {
    const Row* row = Find(key);
    // A parent ID that no loaded row has gives no parent, so that node acts as a root.
    return row && Find(row->parent) ? std::optional<int>(row->parent) : std::nullopt;
  }
  std::vector<int> Children(int key) const override {
    std::vector<int> children;
    for (const Row& row : rows_)
      if (row.parent == key && row.id != key) children.push_back(row.id);
    return children;
  }
  std::string NodeText(int key) const override {
    const Row* row = Find(key);
    return row ? row->name : std::string();
  }
  std::vector<int> SelectedKeys() const override { return selected_; }

 private:
  struct Row {
    int id;
    std::string name;
    int parent;
  };
  // Linear search over the loaded rows, returning the first row with that ID.
  const Row* Find(int id) const {
    for (const Row& row : rows_)
      if (row.id == id) return &row;
    return nullptr;
  }
  const Row* Named(const std::string& name) const {
    for (const Row& row : rows_)
      if (row.name == name) return &row;
    return nullptr;
  }
  std::vector<Row> rows_;
  std::vector<int> selected_;
};

// The selection alone, when no database is given.
class NamedCategories : public core::ICategoryTree {
 public:
  // Keys are the positions of the names. Every name is a root without children, and all of them
  // are selected in order.
  explicit NamedCategories(std::vector<std::string> names) : names_(std::move(names)) {}
  std::optional<int> FocusedKey() const override {
    return names_.empty() ? std::nullopt : std::optional<int>(0);
  }
  bool HasNode(int key) const override { return key >= 0 && key < static_cast<int>(names_.size()); }
  std::optional<int> ParentKey(int) const override { return std::nullopt; }
  std::vector<int> Children(int) const override { return {}; }
  // at throws std::out_of_range for a key outside the names.
  std::string NodeText(int key) const override { return names_.at(key); }
  std::vector<int> SelectedKeys() const override {
    std::vector<int> keys(names_.size());
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = static_cast<int>(i);
    return keys;
  }

 private:
  std::vector<std::string> names_;
};

// sql cat-search --categories A,B [--alt] [--children|--descendants]
//   [--table note|bib|task|chart] [--db D]
// --children and --descendants search the first named category with its
// children (descendants) and need the database's tree.
ordered_json CategorySearch(const NoteArguments& a) {
  const std::vector<std::string> names = Names(Option(a, "--categories"));
  if (names.empty()) throw NoteUsageError("give --categories NAME,...");
  const std::string table = Flag(a, "--table") ? Option(a, "--table") : "note";
  // Building a statement for a dummy condition "x" tests the table name: an empty result means the
  // table is not supported.
  if (core::CategorySearchStatement(table, "x").empty()) throw NoteUsageError("--table is note, bib, task or chart");
  const bool plus = Flag(a, "--children") || Flag(a, "--descendants");
  if (plus && !Flag(a, "--db")) throw NoteUsageError("--children and --descendants need the database (--db)");
  std::optional<std::string> condition;
  // Kept optional so that only --db opens a database. The host then lives on for the tree and the
  // row count.
  std::optional<NoteHost> host;
  if (Flag(a, "--db")) {
    host.emplace(a);
    const DatabaseCategoryTree tree(*host, names);
    // --children and --descendants build the condition from the first selected category; otherwise
    // TaggedSearchCondition covers all selected names, with --alt passed on.
    condition = plus ? notes::PlusChildrenCondition(tree, Flag(a, "--descendants"))
                     : notes::TaggedSearchCondition(tree, Flag(a, "--alt"));
  } else {
    condition = notes::TaggedSearchCondition(NamedCategories(names), Flag(a, "--alt"));
  }
  const std::string sql = core::CategorySearchStatement(table, *condition);
  ordered_json j = {{"condition", *condition}, {"sql", sql}};
  if (host) j["count"] = Count(*host, sql);
  return j;
}

// --- folder -------------------------------------------------------------

notes::FolderRow RequireFolder(notes::FolderStore& folders, int id) {
  const std::optional<notes::FolderRow> row = folders.folder(id);
  if (!row) throw std::runtime_error("There is no folder " + std::to_string(id) + ".");
  return *row;
}

// folder smart-collection --db D --caption C --sql S --name N [--folder ID]
ordered_json SmartCollection(const NoteArguments& a) {
  const std::string sql = Option(a, "--sql"), name = Option(a, "--name"), caption = Option(a, "--caption");
  if (name.empty()) throw NoteUsageError("give the collection's name with --name");
  // A smart collection's statement runs whenever its folder is opened:
  // only a single SELECT is stored.
  if (!::molvex::sql::IsSingleSelect(sql))
    throw std::runtime_error("Only a single SELECT statement can be stored as a smart collection.");
  // The statement must also pass RequireSearchResultSet, still before the database is opened.
  notes::RequireSearchResultSet(sql);
  NoteHost host(a);
  notes::DataModuleFolderStore folders(host.Module(), host.Host().Rules());
  std::optional<notes::FolderRow> chosen;
  // Without --folder, AddSmartCollection gets no chosen folder.
  if (Flag(a, "--folder")) chosen = RequireFolder(folders, IdOption(a, "--folder"));
  return {{"Folder_ID", notes::AddSmartCollection(folders, caption, chosen, sql, name)}};
}

// folder move --db D --kind reference|note|task|chart|category --ids ID,... --folder ID
ordered_json FolderMove(const NoteArguments& a) {
  const std::string kind = Option(a, "--kind");
  const std::vector<int> ids = IdList(a, "--ids");
  try {
    // Called only to check the kind: any exception it throws becomes a usage error, and its result
    // is dropped.
    notes::FolderChooserSql(kind);
  } catch (const std::exception&) {
    throw NoteUsageError("--kind is reference, note, task, chart or category");
  }
  NoteHost host(a);
  notes::DataModuleFolderStore folders(host.Module(), host.Host().Rules());
  const notes::FolderRow chosen = RequireFolder(folders, IdOption(a, "--folder"));
  // The chosen folder must pass RequireNotContainer before anything moves.
  notes::RequireNotContainer(chosen);
  const notes::MoveResult moved = notes::MoveItems(folders, kind, ids, chosen);
  return {{"moved", moved.moved}, {"missing", moved.missing}};
}

// --- notes --------------------------------------------------------------

// The outline of the notes list: every live note by Parent in list order
// (--collection F: the collection's link rows by Link_parent and Link_order,
// keyed by Link_ID).
notes::NoteOutline Outline(NoteHost& host, const NoteArguments& a) {
  // key is the outline's node ID (Note_ID, or Link_ID in a collection), parent is the stored
  // parent, and note is the Note_ID of that node.
  struct Row {
    int key, parent, note;
  };
  std::vector<Row> rows;
  molvex::TMolvexQuery* q = host.Module().Query_misc;
  q->Close();
  if (Flag(a, "--collection"))
    q->SetSQLText("select Link_ID, Link_parent, Link_to_ID, Link_order from link_rec where Link_from='Folder' and Link_from_ID=" +
                  std::to_string(IdOption(a, "--collection")) + " and Link_to='Note' order by Link_order");
  else
    q->SetSQLText("select Note_ID, Parent, Note_ID, Parent_order from note where Deleted='' order by Parent_order");
  q->Open();
  for (q->First(); !q->Eof(); q->Next())
    rows.push_back({q->Fields()[0]->AsInteger(), q->Fields()[1]->AsInteger(), q->Fields()[2]->AsInteger()});
  q->Close();
  // Tree order: each node followed by its children, depth first.
  std::map<int, std::vector<const Row*>> children;
  const auto known = [&](int key) {
    return std::any_of(rows.begin(), rows.end(), [&](const Row& r) { return r.key == key; });
  };
  // A row whose parent is no loaded key, or is itself, goes under -1, the root list. Rows (5,0)
  // and (6,5) put 5 at the root and 6 under it.
  for (const Row& r : rows) children[known(r.parent) && r.parent != r.key ? r.parent : -1].push_back(&r);
  std::vector<notes::OutlineNode> nodes;
  std::vector<int> visited;
  std::function<void(int)> walk = [&](int parent) {
    for (const Row* r : children[parent]) {
      // visited keeps any key from being placed twice. Rows reachable only through a parent cycle
      // are never reached from -1 and stay out of the outline.
      if (std::find(visited.begin(), visited.end(), r->key) != visited.end()) continue;
      visited.push_back(r->key);
      // Root nodes get no parent; the others get the key they were listed under.
      nodes.push_back({r->key, parent == -1 ? std::nullopt : std::optional<int>(parent), r->note});
      walk(r->key);
    }
  };
  walk(-1);
  return notes::NoteOutline(std::move(nodes));
}

// notes move-left --db D --note N | --collection F --link L
// notes drop --db D --notes ID,... --target T [--ctrl] | --collection F --links ID,... --target L
// notes remove-from-collection --db D --collection F --notes ID,...
ordered_json NotesCommand(const std::string& sub, const NoteArguments& a) {
  if (sub != "move-left" && sub != "drop" && sub != "remove-from-collection")
    throw NoteUsageError("notes move-left, drop or remove-from-collection");
  NoteHost host(a);
  notes::DataModuleStatementRunner runner(host.Module());
  const bool collection = Flag(a, "--collection");
  // remove-from-collection does not read the outline. It reports the number of IDs given, not rows
  // changed.
  if (sub == "remove-from-collection") {
    if (!collection) throw NoteUsageError("give the collection's folder with --collection");
    const std::vector<int> ids = IdList(a, "--notes");
    notes::RemoveFromCollection(runner, IdOption(a, "--collection"), ids);
    return {{"removed", ids.size()}};
  }
  // The outline is read before any change and decides which IDs are valid below.
  const notes::NoteOutline outline = Outline(host, a);
  if (sub == "move-left") {
    if (collection) {
      const int link = IdOption(a, "--link");
      if (!outline.node(link)) throw std::runtime_error("The link " + std::to_string(link) + " is not in the collection.");
      // No statement means the link is not moved, and moved reports false.
      const std::optional<std::string> sql = notes::MoveLinkLeftSql(outline, link);
      if (sql) runner.exec(*sql);
      return {{"moved", sql.has_value()}};
    }
    const int note = IdOption(a, "--note");
    if (!outline.node(note)) throw std::runtime_error("There is no note " + std::to_string(note) + " in the list.");
    return {{"moved", notes::MoveNoteLeft(host.Notes(), outline, note)}};
  }
  const int target = IdOption(a, "--target");
  // Target and dragged IDs are outline keys: Link_IDs with --collection, Note_IDs otherwise.
  if (!outline.node(target)) throw std::runtime_error("The drop target " + std::to_string(target) + " is not in the list.");
  if (collection) {
    const std::vector<int> links = IdList(a, "--links");
    return {{"statements", notes::DropOnCollection(runner, outline, links, target)}};
  }
  const std::vector<int> dragged = IdList(a, "--notes");
  // Every dragged note is checked before any is moved.
  for (int id : dragged)
    if (!outline.node(id)) throw std::runtime_error("There is no note " + std::to_string(id) + " in the list.");
  // --ctrl drops the notes as siblings of the target; otherwise they become its children.
  if (Flag(a, "--ctrl")) return {{"siblings", notes::DropAsSiblings(host.Notes(), outline, dragged, target)}};
  notes::DropAsChildren(host.Notes(), outline, dragged, target);
  return {{"parent", target}, {"moved", dragged.size()}};
}

}  // namespace

NoteArguments NotebookArguments(const std::vector<std::string>& args, std::size_t from) {
  // Only these are flags, stored as "1". Any other argument starting with -- and longer than two
  // characters takes the next argument as its value, even one that also starts with --.
  static const std::vector<std::string> flags = {"--reverse",  "--topic-maps",  "--deleted", "--alt",
                                                 "--children", "--descendants", "--ctrl"};
  NoteArguments parsed;
  for (std::size_t i = from; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (std::find(flags.begin(), flags.end(), a) != flags.end()) {
      parsed.options[a] = "1";
    } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      if (i + 1 >= args.size()) throw NoteUsageError(a + " needs a value");
      // An option given twice keeps its last value.
      parsed.options[a] = args[++i];
    } else {
      parsed.files.push_back(a);
    }
  }
  return parsed;
}

bool IsNotebookCommand(const std::string& command, const std::string& sub) {
  // links is a notebook command only with add or list, so other links sub-commands are left to the
  // note commands. sql, folder and notes match whatever the sub-command.
  if (command == "links") return sub == "add" || sub == "list";
  return command == "sql" || command == "folder" || command == "notes";
}

ordered_json NotebookCommand(const std::string& command, const std::string& sub, const NoteArguments& a) {
  if (!a.files.empty()) throw NoteUsageError("unexpected argument " + a.files[0]);
  // sql commands can build statements without a database.
  if (command != "sql" && !a.options.count("--db")) throw NoteUsageError("give the user database with --db");
  try {
    // Any sub-command other than add reaches LinksList here; IsNotebookCommand admits only list.
    if (command == "links") return sub == "add" ? LinksAdd(a) : LinksList(a);
    if (command == "sql") {
      if (sub == "note-refine") return NoteRefine(a);
      if (sub == "note-calendar") return NoteCalendar(a);
      if (sub == "cat-search") return CategorySearch(a);
      throw NoteUsageError("sql note-refine, note-calendar or cat-search");
    }
    if (command == "folder") {
      if (sub == "smart-collection") return SmartCollection(a);
      if (sub == "move") return FolderMove(a);
      throw NoteUsageError("folder smart-collection or move");
    }
    if (command == "notes") return NotesCommand(sub, a);
  } catch (const notes::NoteMessage& message) {
    throw std::runtime_error(message.what());
  }
  // Reached for a command that none of the branches above handles.
  throw NoteUsageError("unknown command " + command);
}

}  // namespace lumora::tools
