/*
 * Runs the note commands named in the header. NoteCommand checks for --db and for stray arguments,
 * then sends each command name to its own handler. Each handler reads and checks its options
 * before it builds a NoteHost, so bad arguments are reported before any database is opened. The
 * handler then drives the note services (temporary citations, snapshots, preview, link removal,
 * recycle bin) through the host's stores and returns a JSON object of what was done. A NoteMessage
 * thrown by those services becomes a runtime_error. MakeFixtureDatabase, used by mkdb --fixture,
 * builds a fresh user database and runs a SQL fixture on it.
 */
#include "tools/lumora-impexp/note_commands.h"
#include "tools/lumora-impexp/note_host.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <sstream>

#include "app/core/database_marker.h"
#include "app/core/database_secret.h"
#include "app/core/datamodule/data_module.h"
#include "app/core/datamodule/headless_data_module.h"
#include "app/core/links/recycle_store.h"
#include "app/notes/data_module_stores.h"
#include "app/notes/link_removal.h"
#include "app/notes/note_messages.h"
#include "app/notes/note_preview.h"
#include "app/notes/snapshots.h"
#include "app/notes/temp_citations.h"
#include "app/references/citetext/data_module_hooks.h"
#include "app/references/references_state.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_table.h"
#include "fulltext/update/kx_molvex_table.h"
#include "platform/data/fields/field.h"
#include "platform/data/variant.h"
#include "platform/sys/clock.h"
#include "platform/sys/format_settings.h"
#include "platform/sys/install_paths.h"
#include "platform/sys/text_file.h"
#include "tools/molvex-sql/molvex_sql.h"

namespace lumora::tools {

namespace {

using nlohmann::ordered_json;
using namespace notecli;
namespace fs = std::filesystem;

// Reads the settings of another store, with "multCitOrder" given for this
// run when --order names one (nothing is written).
class OrderedSettings : public notes::SettingsStore {
 public:
  // Holds base by reference, so the wrapped store must outlive this object. In the commands, host
  // is declared before settings and so is destroyed after it.
  OrderedSettings(notes::SettingsStore& base, std::optional<std::string> order)
      : base_(base), order_(std::move(order)) {}
  // The test is on presence, not content, so an --order given as an empty string still overrides
  // the stored value.
  std::optional<std::string> read(const std::string& key) override {
    if (key == "multCitOrder" && order_) return order_;
    return base_.read(key);
  }

 private:
  notes::SettingsStore& base_;
  std::optional<std::string> order_;
};

// --file-as is a flag: its presence alone sets useFileAs, whatever value was stored for it.
notes::TempCitationOptions CitationOptions(const NoteArguments& a) {
  notes::TempCitationOptions options;
  options.useFileAs = a.options.count("--file-as") > 0;
  return options;
}

// Gives no value when --order is absent, so OrderedSettings then reads the stored setting.
std::optional<std::string> OrderOption(const NoteArguments& a) {
  const auto it = a.options.find("--order");
  return it == a.options.end() ? std::nullopt : std::optional<std::string>(it->second);
}

// The JSON every citation command prints: the result's text and its skipped field, in this key
// order.
ordered_json Citation(const notes::CitationResult& r) { return {{"text", r.text}, {"skipped", r.skipped}}; }

// tempcit --db D --refs ID,ID... [--order O] [--file-as]
//         [--note N [--relationship TempCit|Citation]]
ordered_json TempCitCommand(const NoteArguments& a) {
  // IdList rejects an empty or malformed --refs with NoteUsageError, before any database is
  // opened.
  const std::vector<int> refs = IdList(a, "--refs");
  const std::string relationship = a.options.count("--relationship") ? Option(a, "--relationship") : "TempCit";
  if (relationship != "TempCit" && relationship != "Citation")
    throw NoteUsageError("--relationship is TempCit or Citation");
  // --note is optional. When it is given it must be a valid ID, and links are written for it only
  // after the citation text has been generated.
  const std::optional<int> note = a.options.count("--note") ? std::optional<int>(IdOption(a, "--note")) : std::nullopt;
  NoteHost host(a);
  OrderedSettings settings(host.Settings(), OrderOption(a));
  notes::TempCitations citations(host.Notes(), host.Links(), host.Refs(), settings, CitationOptions(a));
  // The text is generated for all refs at once, before any link is written. If linking then
  // throws, nothing is printed.
  ordered_json j = Citation(citations.genTempCit(refs));
  if (note) {
    // Called only for its check: it throws "There is no note N." so that no link is attempted for
    // a missing note.
    host.Note(*note);
    int rows = 0;
    // Each reference adds its own rows and linkRows is their sum. For example, refs 12,7 adding
    // one row each report 2.
    for (int ref : refs) rows += citations.addTempCitAsLink(*note, ref, relationship);
    j["linkRows"] = rows;
  }
  return j;
}

// linked-ref --db D --note N [--order O] [--file-as]
ordered_json LinkedRefCommand(const NoteArguments& a) {
  const int note = IdOption(a, "--note");
  NoteHost host(a);
  // Called only to throw for a missing note before the citation is made.
  host.Note(note);
  OrderedSettings settings(host.Settings(), OrderOption(a));
  notes::TempCitations citations(host.Notes(), host.Links(), host.Refs(), settings, CitationOptions(a));
  return Citation(citations.addLinkedRef(note));
}

// Reads the note again from the store, so the fields show its state after the snapshot operation
// just run. Throws if noteId does not exist.
ordered_json SnapshotState(NoteHost& host, int noteId) {
  const notes::FieldTexts note = host.Note(noteId);
  return {{"Note_ID", noteId},
          {"Snapshot", notes::FieldText(note, "Snapshot")},
          {"Snapshot_num", notes::FieldText(note, "Snapshot_num")},
          {"Snapshot_ID", notes::FieldText(note, "Snapshot_ID")}};
}

// snapshot take|list|delete|rollback --db D --note N [--snapshot S]
ordered_json SnapshotCommand(const std::string& sub, const NoteArguments& a) {
  if (sub != "take" && sub != "list" && sub != "delete" && sub != "rollback")
    throw NoteUsageError("snapshot take, list, delete or rollback");
  const int note = IdOption(a, "--note");
  // Only delete and rollback read --snapshot; take and list leave it at 0 and never use it.
  const int snapshot = sub == "delete" || sub == "rollback" ? IdOption(a, "--snapshot") : 0;
  NoteHost host(a);
  notes::Snapshots snapshots(host.Notes());
  if (sub == "take") {
    // takeSnapshot gives the ID of the new snapshot note. Its fields are shown next to the head
    // note's fields as they now stand.
    const int taken = snapshots.takeSnapshot(note);
    return {{"snapshot", SnapshotState(host, taken)}, {"head", SnapshotState(host, note)}};
  }
  if (sub == "delete") {
    snapshots.deleteSnapshot(note, snapshot);
    return {{"deleted", snapshot}, {"head", SnapshotState(host, note)}};
  }
  if (sub == "rollback") {
    snapshots.rollback(note, snapshot);
    return {{"rolledBack", note}, {"from", snapshot}};
  }
  // Reaching this line means sub is "list". When no statement or an empty one comes back, no query
  // runs: "snapshots" is empty and "sql" shows null or the empty text.
  const std::optional<std::string> sql = notes::Snapshots::snapshotListSql(host.Note(note), "");
  ordered_json rows = ordered_json::array();
  if (sql && !sql->empty()) {
    // Query_misc is a query shared through the data module. It is closed before its text is
    // replaced and closed again after reading, so it is left closed for the next user.
    molvex::TMolvexQuery* q = host.Module().Query_misc;
    q->Close();
    // Appends the ordering to the built statement, so rows are listed by ascending Note_ID.
    q->SetSQLText(*sql + " order by Note_ID");
    q->Open();
    for (q->First(); !q->Eof(); q->Next())
      rows.push_back({{"Note_ID", q->FieldByName("Note_ID")->AsInteger()},
                      {"Title", q->FieldByName("Title")->AsString()},
                      {"Date_created", q->FieldByName("Date_created")->AsString()},
                      {"Created_by", q->FieldByName("Created_by")->AsString()}});
    q->Close();
  }
  return {{"sql", sql ? ordered_json(*sql) : ordered_json(nullptr)}, {"snapshots", rows}};
}

// The preview fields: --fields, else Global/noteFldName.txt in file order;
// the links row last when the list does not place it.
std::vector<std::string> PreviewFields(NoteHost& host, const NoteArguments& a) {
  std::vector<std::string> fields;
  if (a.options.count("--fields")) {
    fields = Names(Option(a, "--fields"));
  } else {
    // The file is found through InstallPaths in the installation. A file that cannot be read is an
    // error, not an empty field list.
    const std::string file = host.Resolve("Global\\noteFldName.txt", sys::InstallPaths::Read);
    std::string text;
    if (!sys::ReadFileBytes(file, text)) throw std::runtime_error("The file \"" + file + "\" cannot be read.");
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) {
      // Strips the carriage return of CRLF line ends so names match exactly; blank lines are
      // skipped.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) fields.push_back(line);
    }
  }
  // The lambda takes each name by value, so upper-casing leaves the list unchanged. "links",
  // "Links" and "LINKS" all count as present.
  const bool links = std::any_of(fields.begin(), fields.end(), [](std::string f) {
    std::transform(f.begin(), f.end(), f.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return f == "LINKS";
  });
  // Appended with this exact spelling, after every listed field.
  if (!links) fields.push_back("Links");
  return fields;
}

// note-preview --db D --note N [-o FILE] [--hiwords W] [--fields A,B]
ordered_json NotePreviewCommand(const NoteArguments& a) {
  const int note = IdOption(a, "--note");
  NoteHost host(a);
  const notes::FieldTexts row = host.Note(note);
  // The preview gets the installation's temp folder, resolved for writing; the result names two
  // RTF files in it.
  const fs::path temp = host.Resolve("temp", sys::InstallPaths::Write);
  notes::ReferencesHiWordMarker marker;
  notes::NotePreview preview(host.Links(), marker, temp);
  // An absent --hiwords reads as an empty string and is passed on as such.
  fs::path page = preview.noteShowHypLnks(row, PreviewFields(host, a), Option(a, "--hiwords"));
  const std::string out = Option(a, "-o");
  // With -o, the page is copied over any existing file and the reported page becomes the copy; the
  // file in temp stays.
  if (!out.empty()) {
    std::error_code ec;
    fs::copy_file(page, out, fs::copy_options::overwrite_existing, ec);
    if (ec) throw std::runtime_error("The file \"" + out + "\" cannot be written: " + ec.message());
    page = out;
  }
  return {{"page", page.string()},
          {"noteRtf", (temp / "noteRtfHiwords.rtf").string()},
          {"noteMiscRtf", (temp / "noteMiscRtfHiwords.rtf").string()}};
}

// links remove --db D --note N --links ID,ID...
ordered_json LinksCommand(const std::string& sub, const NoteArguments& a) {
  if (sub != "remove") throw NoteUsageError("links remove");
  const int note = IdOption(a, "--note");
  // An absent --links gives an empty list, which is passed on. A --links given with an empty value
  // is rejected by IdList.
  const std::vector<int> ids = a.options.count("--links") ? IdList(a, "--links") : std::vector<int>();
  NoteHost host(a);
  host.Note(note);
  return {{"removed", notes::removeLinks(host.Links(), note, ids)}};
}

// recycle delete|restore --db D --kind Reference|Note --id N
ordered_json RecycleCommand(const std::string& sub, const NoteArguments& a) {
  if (sub != "delete" && sub != "restore") throw NoteUsageError("recycle delete or restore");
  const std::string kind = Option(a, "--kind");
  if (kind != "Reference" && kind != "Note") throw NoteUsageError("--kind is Reference or Note");
  const int id = IdOption(a, "--id");
  NoteHost host(a);
  core::TDataModule1& m = host.Module();
  // Reference records are looked up in the bib table, notes in the note table.
  fulltext::TkxMolvexTable* table = kind == "Reference" ? m.Table_bib_main : m.Table_note_main;
  // FindKey below searches on the table's current index, so any named index or index field list is
  // cleared first. This makes the search use the record ID.
  if (!table->IndexName().empty() || !table->IndexFieldNames().empty()) table->SetIndexName("");
  if (!table->Active()) table->Open();
  // A successful FindKey leaves the table on that record, which is the table state SoftDelete
  // receives.
  if (!table->FindKey({Variant(id)}))
    throw std::runtime_error("There is no " + std::string(kind == "Reference" ? "reference " : "note ") +
                             std::to_string(id) + ".");
  // "T" marks a record in the recycle bin; any other value counts as live.
  const std::string deleted = table->FieldByName("Deleted")->AsString();
  if (sub == "delete") {
    if (deleted == "T") throw std::runtime_error("The record is in the recycle bin already.");
    host.Recycle().SoftDelete(table, kind);
  } else {
    if (deleted != "T") throw std::runtime_error("The record is not in the recycle bin.");
    // Restore is given kind and ID rather than the positioned table.
    host.Recycle().Restore(kind, id);
  }
  return {{sub == "delete" ? "deleted" : "restored", id}, {"kind", kind}};
}

}  // namespace

// Only the command name is looked up; each handler checks the sub-command itself.
bool IsNoteCommand(const std::string& command) {
  static const std::vector<std::string> commands = {"tempcit", "linked-ref", "snapshot", "note-preview", "links",
                                                    "recycle"};
  return std::find(commands.begin(), commands.end(), command) != commands.end();
}

ordered_json NoteCommand(const std::string& command, const std::string& sub, const NoteArguments& a) {
  // --db is required here for every note command, before dispatch.
  if (!a.options.count("--db")) throw NoteUsageError("give the user database with --db");
  // No note command takes positional arguments.
  if (!a.files.empty()) throw NoteUsageError("unexpected argument " + a.files[0]);
  try {
    if (command == "tempcit") return TempCitCommand(a);
    if (command == "linked-ref") return LinkedRefCommand(a);
    if (command == "snapshot") return SnapshotCommand(sub, a);
    if (command == "note-preview") return NotePreviewCommand(a);
    if (command == "links") return LinksCommand(sub, a);
    if (command == "recycle") return RecycleCommand(sub, a);
  } catch (const notes::NoteMessage& message) {
    // The information box of the window: the command changed nothing.
    throw std::runtime_error(message.what());
  }
  // Reached only for a command name none of the handlers above takes.
  throw NoteUsageError("unknown command " + command);
}

std::string MakeFixtureDatabase(const std::string& installDir, const std::string& fixture) {
  const std::string password = DatabasePassword();
  const fs::path data = fs::path(installDir) / "data";
  // create_directories also makes data itself, and folders that already exist are left as they
  // are.
  fs::create_directories(data / "backup");
  const std::string marker = (data / "lumora.lsl").string();
  // The marker records the database path, the backup folder and the current schema text. It is
  // saved both as data/lumora.lsl and as Global/dbReOpen.txt, so the new database is the one
  // recorded as opened last.
  const core::DatabaseMarker lines({marker, (data / "backup").string(), core::kCurrentSchemaText});
  lines.Save(marker);
  lines.Save((fs::path(installDir) / "Global" / "dbReOpen.txt").string());
  core::HeadlessDataModule host(installDir, password);
  host.NewDatabase(marker);
  // The default session holds the password while the host lives, so the
  // fixture reaches the encrypted link table too.
  std::ostringstream ignored, errors;
  // The fixture's normal output is discarded. On a non-zero status, the error text is thrown with
  // the fixture path in front.
  if (molvex::tools::RunMolvexSql({"--db", data.string(), "-f", fixture}, ignored, errors) != 0)
    throw std::runtime_error(fixture + ": " + errors.str());
  return marker;
}

}  // namespace lumora::tools
