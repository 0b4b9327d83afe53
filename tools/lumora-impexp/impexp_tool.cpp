/*
 * Runs the lumora-impexp command line: each command works on import filters, styles, exchange
 * files, the global database or a user database, and returns its result as JSON. Run picks the
 * command from the first argument. It hands some command families their own arguments; for the
 * rest it turns the arguments into Arguments with Parse and calls one command function. Commands
 * on the global database open its two tables through GlobalTables, which closes them and
 * deactivates every session when it goes out of scope. ImpexpTool prints the result and maps each
 * error type to its exit status: 0 on success, 1 on failure, the usage status for bad arguments,
 * and 3 when nothing was recognised.
 */
#include "tools/lumora-impexp/impexp_tool.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "app/core/datamodule/data_module.h"
#include "app/core/database_secret.h"
#include "app/core/records/record_text.h"
#include "app/importexport/desktop_sink.h"
#include "app/importexport/duplicate_check.h"
#include "app/importexport/exchange_file.h"
#include "app/importexport/filter_def.h"
#include "app/importexport/filter_repository.h"
#include "app/importexport/filter_source.h"
#include "app/importexport/import_run.h"
#include "app/importexport/import_record.h"
#include "app/importexport/import_state.h"
#include "app/importexport/normalisers.h"
#include "app/importexport/replace_rules.h"
#include "app/importexport/tagged_import.h"
#include "app/importexport/memory_row_store.h"
#include "app/importexport/table_fields.h"
#include "app/importexport/table_row_store.h"
#include "app/styles/font_style.h"
#include "app/styles/sub_style.h"
#include "app/styles/template.h"
#include "app/styles/template_editor.h"
#include "app/styles/template_labels.h"
#include "engine/components/molvex_query.h"
#include "platform/data/fields/field.h"
#include "engine/components/molvex_session.h"
#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
#include "engine/support/engine_error.h"
#include "platform/sys/format_settings.h"
#include "platform/sys/program_usage.h"
#include "platform/sys/text_file.h"
#include "tools/lumora-admin/lumora_admin.h"
#include "tools/lumora-impexp/csv_commands.h"
#include "tools/lumora-impexp/export_commands.h"
#include "tools/lumora-impexp/filter_vocab.h"
#include "tools/lumora-impexp/impexp_usage.h"
#include "tools/lumora-impexp/note_commands.h"
#include "tools/lumora-impexp/compile_commands.h"
#include "tools/lumora-impexp/composition_commands.h"
#include "tools/lumora-impexp/notebook_commands.h"
#include "tools/lumora-impexp/style_dialogs.h"
#include "tools/lumora-impexp/user_database.h"
#include "tools/molvex-sql/molvex_sql.h"

namespace lumora::tools {

namespace {

using nlohmann::ordered_json;
using namespace lumora::importexport;

// Bad arguments: exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// No command, or one the tool does not have: the message and the usage as
// text, exit status 2.
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An import that read a file with something in it but recognised no
// record: the result on standard output, the message on standard error,
// exit status kNothingRecognisedExitCode.
class NothingRecognised : public std::runtime_error {
 public:
  // Keeps the partial result beside the message, so ImpexpTool can still print the counts and the
  // log on standard output while the message goes to standard error.
  NothingRecognised(const std::string& what, ordered_json result)
      : std::runtime_error(what), result(std::move(result)) {}
  // The import's result object as it would have been returned, with its "message" entry already
  // added.
  ordered_json result;
};

// Differs from 0, from the general failure status 1 and from the usage status, so a caller can
// tell an unrecognised input apart from a broken run.
constexpr int kNothingRecognisedExitCode = 3;
// The program name and usage text, used to answer --help and --version and to refuse bad arguments
// in the shared format.
constexpr sys::ProgramUsage kProgram{"lumora-impexp", kImpexpUsage};

// Options whose value names a file or folder: such a value never starts
// with "--" ("-o --db" lacks the file).
bool IsPathOption(const std::string& a) {
  // Every name here is also in IsValueOption's list; Parse asks IsPathOption only after an option
  // is known to take a value.
  static const std::vector<std::string> options = {
      "-o", "--plain-out", "--out", "--global", "--db", "--detail-file", "--casewords", "--filter-file",
      "--filters-dir", "--reftypes-dir", "--source-dir", "--vocab-dir", "--fixture", "--global-dir"};
  return std::find(options.begin(), options.end(), a) != options.end();
}

// The lines of the usage that show command (its line and the lines that
// go on from it), for a usage error of that command.
std::string CommandUsage(const std::string& command) {
  // Walks kImpexpUsage one line at a time. A line indented two spaces starts a command entry. A
  // line indented nine spaces continues the entry above it. Any other line ends the current entry.
  // The lines of the matching entry are collected, so the result is empty for a command the usage
  // does not list.
  std::string lines;
  bool inCommand = false;
  std::string_view rest = kImpexpUsage;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    // Without a final newline the last line is the whole rest, and rest becomes empty so the loop
    // stops after it.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // Continuation lines belong to whichever entry line came before them, so they are kept only
    // while that entry matched.
    if (line.starts_with("         ")) {
      if (inCommand) lines += std::string(line) + "\n";
      continue;
    }
    // A new entry line, or any line that is neither kind, closes the previous entry before the new
    // one is tested.
    inCommand = false;
    if (!line.starts_with("  ")) continue;
    // The names run from column 2 to the first blank: "  lif-import|lsf-import --global G" gives
    // "lif-import|lsf-import". With no blank, find gives npos and the substring takes the rest of
    // the line.
    const std::string_view names = line.substr(2, line.find(' ', 2) - 2);
    // Tests each '|'-separated piece. For "lif-import|lsf-import" the pieces are checked at 0..10
    // and at 11..21. Then at becomes 22, which is past the size, so the loop ends. The <= lets the
    // last piece (the one with no bar after it) be tested.
    for (std::size_t at = 0; at <= names.size();) {
      const std::size_t bar = std::min(names.find('|', at), names.size());
      if (names.substr(at, bar - at) == command) inCommand = true;
      at = bar + 1;
    }
    // The entry line loses its two-space indent and gains the program name, so it reads as a full
    // command line.
    if (inCommand) lines += "lumora-impexp " + std::string(line.substr(2)) + "\n";
  }
  return lines;
}

// Filled by Parse from the arguments after the command.
struct Arguments {
  // Positional arguments in order, including everything after "--".
  std::vector<std::string> files;
  // One value per option. A repeated option keeps its last value, and a flag is stored as "1".
  std::map<std::string, std::string> options;  // "-o", "--plain-out"
  // Kept as a list, because --set may appear many times and a map would keep only the last one.
  std::vector<std::string> sets;               // every "--set code=value", in order
};

// Options that take the next argument as their value; Parse rejects any other word starting with
// '-' unless it is a flag.
bool IsValueOption(const std::string& a) {
  static const std::vector<std::string> options = {"-o",   "--plain-out", "--pattern", "--fw",     "--rw",
                                                   "--cc", "--casewords", "--sa",      "--af",     "--ap",
                                                   "--pf", "--sk",        "--df",      "--fd",     "--sd",
                                                   "--locale", "--field", "--filter-file",
                                                   "--filters-dir", "--filter", "--reftypes-dir",
                                                   "--style", "--type", "--detail-file", "--sequence",
                                                   "--insert", "--delete", "--up", "--down",
                                                   "--to-generic", "--to-type", "--in", "--check", "--uncheck",
                                                   "--member", "--label", "--kind", "--cite-note",
                                                   "--type-label", "--global-dir", "--cit-number", "--bib-sort",
                                                   "--out", "--source-dir", "--global", "--answer", "--filters",
                                                   "--styles", "--from", "--to", "--db", "--folder", "--keywords",
                                                   "--categories", "--date", "--exclude", "--dup-fields",
                                                   "--dup-option", "--fields", "--sql", "--vocab-dir", "--fixture",
                                                   "--note", "--refs", "--order", "--relationship", "--snapshot",
                                                   "--hiwords", "--links", "--id", "--install-dir",
                                                   "--format", "--ids", "--stop-after", "--encoding", "--user",
                                                   "--batch-ms"};
  return std::find(options.begin(), options.end(), a) != options.end();
}

// Reads args from index from (past the command, or past the command and its sub-command). Flags
// are recognised first, then --set, then "--", then value options. A lone "-" has size 1, so it is
// taken as a file rather than as an unknown option.
Arguments Parse(const std::vector<std::string>& args, std::size_t from) {
  Arguments parsed;
  for (std::size_t i = from; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--year-flag" || a == "--web" || a == "--double-byte" || a == "--thereafter" || a == "--text" ||
        a == "--dup-check" || a == "--file-as" || a == "--overwrite" || a == "--summary") {
      // Presence is all that matters for these, and the rest of the code only tests count or find
      // on them.
      parsed.options[a] = "1";
    } else if (a == "--set") {
      if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
      parsed.sets.push_back(args[++i]);
    } else if (a == "--") {
      // Everything after "--" is a file, even a word that starts with '-'; the cast gives the
      // iterator offset a signed type.
      parsed.files.insert(parsed.files.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    } else if (IsValueOption(a)) {
      // A path option never takes a value starting with "--": "-o --db D" fails here rather than
      // writing to a file named "--db". A non-path option such as --pattern may take "--x" as its
      // value.
      if (i + 1 >= args.size() || (IsPathOption(a) && args[i + 1].starts_with("--")))
        throw UsageError(a + " needs a value");
      parsed.options[a] = args[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      throw UsageError("unknown option " + a);
    } else {
      parsed.files.push_back(a);
    }
  }
  return parsed;
}

// Writes each of the filter's type codes under its short key, and its replace rules as objects in
// rule order; ordered_json keeps this key order in the output.
ordered_json TypeCodesJson(const TypeCodes& c) {
  ordered_json j;
  j["sr"] = c.sr, j["ts"] = c.ts, j["ft"] = c.ft, j["lt"] = c.lt, j["df"] = c.df, j["fd"] = c.fd;
  j["sd"] = c.sd, j["sa"] = c.sa, j["af"] = c.af, j["sk"] = c.sk, j["ap"] = c.ap, j["pf"] = c.pf;
  j["vg"] = c.vg, j["vt"] = c.vt, j["dg"] = c.dg, j["dt"] = c.dt;
  j["rules"] = ordered_json::array();
  for (const ReplaceRule& r : c.rules) j["rules"].push_back({{"key", r.key}, {"fw", r.fw}, {"rw", r.rw}, {"cc", r.cc}});
  return j;
}

// One sub-filter's parsed codes: the field map, the excluded text and each complex key with its
// sequence items, each list in its stored order.
ordered_json SubCodesJson(const SubFilterCodes& c) {
  ordered_json j;
  j["fieldMap"] = ordered_json::array();
  for (const FieldMapping& m : c.fieldMap) j["fieldMap"].push_back({{"field", m.field}, {"tags", m.tags}});
  j["excluded"] = c.excluded;
  j["complex"] = ordered_json::array();
  for (const ComplexKey& k : c.complex) {
    ordered_json items = ordered_json::array();
    for (const SequenceItem& i : k.items) items.push_back({{"name", i.name}, {"bp", i.bp}, {"ap", i.ap}});
    j["complex"].push_back({{"key", k.key}, {"items", items}});
  }
  return j;
}

// A filter as its rows (fields by name) with the parsed codes beside them.
ordered_json FilterJson(const RowGroup& rows) {
  // Names the head values by ImpTypeFields index. For the s-th sub row it names the values from
  // index 1 of ImpFilterFields, leaving out column 0, and pairs them with the s-th sub-filter that
  // FilterFromRows parsed.
  const auto& headFields = ImpTypeFields();
  const auto& subFields = ImpFilterFields();
  const FilterDef filter = FilterFromRows(rows, headFields, subFields);
  ordered_json j;
  for (std::size_t i = 0; i < headFields.size(); ++i) j[headFields[i]] = rows.head[i];
  j["codes"] = TypeCodesJson(filter.codes);
  j["subFilters"] = ordered_json::array();
  for (std::size_t s = 0; s < rows.subs.size(); ++s) {
    ordered_json sub;
    for (std::size_t i = 1; i < subFields.size(); ++i) sub[subFields[i]] = rows.subs[s][i];
    sub["codes"] = SubCodesJson(filter.subFilters[s].codes);
    j["subFilters"].push_back(std::move(sub));
  }
  return j;
}

// Same shape as FilterJson for a style: the journal head by JournalFields, and each sub-style by
// FormatFields from index 1, with no parsed codes.
ordered_json StyleJson(const RowGroup& rows) {
  ordered_json j;
  for (std::size_t i = 0; i < JournalFields().size(); ++i) j[JournalFields()[i]] = rows.head[i];
  j["subStyles"] = ordered_json::array();
  for (const Row& row : rows.subs) {
    ordered_json sub;
    for (std::size_t i = 1; i < FormatFields().size(); ++i) sub[FormatFields()[i]] = row[i];
    j["subStyles"].push_back(std::move(sub));
  }
  return j;
}

// The filters of source files as the store would hold them (sub-filters in
// key order).
std::vector<RowGroup> LoadFilters(const std::vector<std::string>& files, MemoryRowStore& store) {
  // The caller gives a fresh store, so a name repeated anywhere in the list is caught. The error
  // names the file where the repeat is found, and nothing is returned for any of the files.
  std::vector<RowGroup> groups;
  for (const std::string& path : files) {
    const RowGroup rows = FilterToRows(LoadFilterSourceFile(path), ImpTypeFields(), ImpFilterFields());
    // head[0] is the key the store is asked about, and the key used to read the group back.
    if (store.Exists(rows.head[0]))
      throw std::runtime_error("The import filter \"" + rows.head[0] + "\" is given twice (" + path + ").");
    store.InsertHead(rows.head);
    for (const Row& sub : rows.subs) store.InsertSub(sub);
    // Read back from the store rather than taking rows as they are, so the sub-filters come in the
    // store's order.
    groups.push_back(*store.Read(rows.head[0]));
  }
  return groups;
}

// errno is read right after the failed call, so the message gives that call's reason.
std::string ReadWhole(const std::string& path) {
  std::string bytes;
  if (!sys::ReadFileBytes(path, bytes))
    throw std::runtime_error("The file \"" + path + "\" cannot be read: " + std::strerror(errno));
  return bytes;
}

// The file is written in one step through sys::WriteFileAtomically; on failure the message carries
// errno's text.
void WriteWhole(const std::string& path, const std::string& bytes) {
  if (!sys::WriteFileAtomically(path, bytes))
    throw std::runtime_error("The file \"" + path + "\" cannot be written: " + std::strerror(errno));
}

// Writes the decoded plain lines, joined with CRLF, only when --plain-out was given; otherwise it
// does nothing.
void WritePlain(const Arguments& a, const std::vector<std::string>& lines) {
  const auto plain = a.options.find("--plain-out");
  if (plain != a.options.end()) WriteWhole(plain->second, JoinCrLf(lines));
}

// Exactly one positional argument; none or several is a usage error naming what was wanted.
const std::string& Single(const Arguments& a, const char* what) {
  if (a.files.size() != 1) throw UsageError(std::string("give one ") + what);
  return a.files[0];
}

// Decodes one exchange file into plain lines, which are written to --plain-out if it was given.
// The lines are imported into the given empty memory store. Each name the import stored is then
// listed once, in the order it first appeared, read back from the store, so a name given twice
// shows the form stored last.
ordered_json Decode(const Arguments& a, const ExchangeFormat& format, std::unique_ptr<MemoryRowStore> store,
                    const char* key, ordered_json (*toJson)(const RowGroup&)) {
  const std::string& path = Single(a, "exchange file");
  const std::vector<std::string> lines = DecodeExchangeFile(ReadWhole(path), path);
  WritePlain(a, lines);
  // Every head row in file order; one given twice keeps its last form.
  const ImportOutcome outcome = ImportExchangeLines(format, *store, lines, [](const std::string&) { return true; });
  ordered_json list = ordered_json::array();
  std::vector<std::string> shown;
  for (const std::string& name : outcome.stored) {
    // outcome.stored can repeat a name; shown keeps the first position and drops the repeats.
    if (std::find(shown.begin(), shown.end(), name) != shown.end()) continue;
    shown.push_back(name);
    list.push_back(toJson(*store->Read(name)));
  }
  return {{key, list}};
}

// The fallback is used only when the option is absent; an option given with an empty value returns
// "".
std::string Option(const Arguments& a, const std::string& name, const std::string& fallback = {}) {
  const auto it = a.options.find(name);
  return it == a.options.end() ? fallback : it->second;
}

// Adds the state's log lines under "log", so a caller sees what the run logged along with the
// value.
ordered_json WithLog(ordered_json j, const ImportState& state) {
  j["log"] = state.Log().lines;
  return j;
}

// --- Commands on a global database -------------------------------------------

std::string FolderName(const std::string& folder) {
  // An absolute, lexically normalised path that always ends in '/': "db" under /work gives
  // "/work/db/". Callers rely on the slash when they append "User" or "Global/".
  std::string name = std::filesystem::absolute(folder).lexically_normal().string();
  if (name.empty() || name.back() != '/') name.push_back('/');
  return name;
}

// The two tables of one kind in the global database of --global, open,
// with their row store; every session inactive again afterwards.
class GlobalTables {
 public:
  // Checks that --global is given and names an existing folder before opening anything. Filters
  // use the tables imp_type and imp_filter; styles use journal and format. The row store is built
  // on these two tables.
  GlobalTables(const Arguments& a, bool filters) {
    const auto g = a.options.find("--global");
    if (g == a.options.end()) throw UsageError("give the global database folder with --global");
    const std::string db = FolderName(g->second);
    if (!std::filesystem::is_directory(db)) throw std::runtime_error("The folder \"" + g->second + "\" does not exist.");
    head_.SetDatabaseName(db);
    sub_.SetDatabaseName(db);
    head_.SetTableName(filters ? "imp_type" : "journal");
    sub_.SetTableName(filters ? "imp_filter" : "format");
    store_ = filters ? MakeTableFilterStore(head_, sub_) : MakeTableStyleRowStore(head_, sub_);
  }
  // The store is released before the tables it was made from are closed. Then every session is
  // deactivated, so a later command, or the user database opened afterwards, starts with no active
  // session.
  ~GlobalTables() {
    store_.reset();
    head_.Close();
    sub_.Close();
    molvex::Sessions().DeactivateAll();
  }
  // Valid only while this object lives.
  RowGroupStore& Store() { return *store_; }

 private:
  // Head and sub table of the chosen kind, named in the constructor.
  molvex::TMolvexTable head_, sub_;
  std::unique_ptr<TableRowGroupStore> store_;
};

// Declared here because MakeGlobalDatabase, defined before it, loads the "filters" steps through
// it.
ordered_json FilterLoadCommand(const Arguments& a);

// The files of one folder with the extension, in byte order of their names.
std::vector<std::string> FilesOf(const std::string& folder, const std::string& extension) {
  // Only regular files whose extension matches exactly. Sorting makes the load order the same
  // however the directory lists its entries.
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().extension() == extension) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// The global database in the folder db, by the steps of source/steps.tsv
// (the list tools/make-install follows too): "sql" scripts, "seed" folders
// of tab-separated rows and "filters" folders of import filters, checked
// against the vocabulary the build generates ("vocab/" in a source).
void MakeGlobalDatabase(const std::string& db, const std::string& source) {
  // Each line of steps.tsv is a step kind, a TAB and a path; any later TAB and what follows it are
  // ignored. Blank lines and lines starting with '#' are skipped. The sessions guard deactivates
  // every session when the function leaves, on an error too.
  const std::string list = source + "/steps.tsv";
  std::vector<std::string> lines;
  if (!sys::ReadTextFileLines(list, lines)) throw std::runtime_error("There is no \"" + list + "\".");
  struct Sessions {
    ~Sessions() { molvex::Sessions().DeactivateAll(); }
  } sessions;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    if (line.empty() || line[0] == '#') continue;
    const std::size_t tab = line.find('\t');
    // The location is 1-based, so the first line of the list is reported as ":1:".
    const std::string where = list + ":" + std::to_string(n + 1) + ": ";
    if (tab == std::string::npos) throw std::runtime_error(where + "a step and its source, a TAB between");
    const std::string kind = line.substr(0, tab);
    std::string path = line.substr(tab + 1);
    if (const std::size_t end = path.find('\t'); end != std::string::npos) path.erase(end);
    // "vocab/import" becomes LUMORA_VOCAB_OUT + "/import": substr(5) keeps the slash. Any other
    // path is taken as relative to the source folder.
    path = path.rfind("vocab/", 0) == 0 ? std::string(LUMORA_VOCAB_OUT) + path.substr(5) : source + "/" + path;
    // The tools' normal output is discarded; their error output becomes the message when a step
    // fails.
    std::ostringstream ignored, errors;
    if (kind == "sql") {
      if (!std::filesystem::is_regular_file(path)) throw std::runtime_error(where + "there is no \"" + path + "\".");
      // A nonzero exit of the SQL tool stops the build, with the script's path and that tool's
      // errors.
      if (molvex::tools::RunMolvexSql({"--db", db, "-f", path}, ignored, errors) != 0)
        throw std::runtime_error(path + ": " + errors.str());
    } else if (kind == "seed" || kind == "filters") {
      if (!std::filesystem::is_directory(path))
        throw std::runtime_error(where + "there is no folder \"" + path + "\".");
      const std::vector<std::string> files = FilesOf(path, kind == "seed" ? ".tsv" : ".filter");
      // An empty seed or filters folder is no fault; the step simply does nothing.
      if (files.empty()) continue;
      if (kind == "seed") {
        // One seed run gets every .tsv file of the folder, in sorted order.
        std::vector<std::string> seed = {"seed", "--db", db};
        seed.insert(seed.end(), files.begin(), files.end());
        if (RunLumoraAdmin(seed, ignored, errors) != 0) throw std::runtime_error(errors.str());
      } else {
        // Loads the filters the way the filter-load command would, with the vocabulary check on,
        // so a filter using an unknown name stops the build.
        Arguments load;
        load.options = {{"--global", db}, {"--vocab-dir", LUMORA_VOCAB_OUT}};
        load.files = files;
        FilterLoadCommand(load);
      }
    } else {
      throw std::runtime_error(where + "unknown step \"" + kind + "\"");
    }
  }
}

// The shipped files of Global/ (the creation script among them, not the
// record of the database opened last) and the field lists the build
// generates, copied into global.
void CopyGlobalFiles(const std::string& global) {
  // Either folder may be missing and is then skipped. global must end with '/', because file names
  // are appended to it directly.
  for (const char* folder : {LUMORA_DATA_GLOBAL_DIR, LUMORA_VOCAB_GLOBAL_DIR}) {
    if (!std::filesystem::is_directory(folder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string ext = entry.path().extension().string();
      // dbReOpen.txt is always left out, even though it is a .txt file.
      if (!entry.is_regular_file() || entry.path().filename() == "dbReOpen.txt") continue;
      // Only these four extensions are copied; each copy overwrites a file of the same name.
      if (ext != ".txt" && ext != ".htm" && ext != ".sql" && ext != ".lcs") continue;
      std::filesystem::copy_file(entry.path(), global + entry.path().filename().string(),
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
}

// mkdb --out DIR [--source-dir D] [--fixture FILE.sql]: a global database in
// DIR and a user database in DIR/User/ from data/Global/database_create.sql;
// with --fixture an installation in DIR instead: Global/ (the global
// database and the shipped files), index/, refTypes/ (the generated
// reference types), and data/ with a user database made by the creation
// script, FILE.sql run on it.
ordered_json MakeDatabaseCommand(const Arguments& a) {
  // The fixture file is checked, and the password is fetched, before any folder is made. A bad
  // argument or a missing password therefore leaves the disk untouched.
  const auto out = a.options.find("--out");
  if (out == a.options.end()) throw UsageError("give the new database folder with --out");
  const std::string source = Option(a, "--source-dir", LUMORA_GLOBAL_DB_DIR);
  const std::string fixture = Option(a, "--fixture");
  if (a.options.count("--fixture") && !std::filesystem::is_regular_file(fixture))
    throw std::runtime_error("There is no fixture \"" + fixture + "\".");
  const std::string db = FolderName(out->second);
  // Without --fixture the user database's link table is encrypted with the
  // configured password: without one nothing is made.
  const std::string password = a.options.count("--fixture") ? std::string() : ConfiguredDatabasePassword();
  std::error_code ec;
  // create_directories is satisfied by a folder that already exists; the emptiness test below is
  // what refuses one that has content.
  std::filesystem::create_directories(db, ec);
  if (ec) throw std::runtime_error("The folder \"" + out->second + "\" cannot be made: " + ec.message());
  // A folder that already holds files is refused, so the new tables are never mixed with existing
  // files.
  if (!std::filesystem::is_empty(db)) throw std::runtime_error("The folder \"" + out->second + "\" is not empty.");
  if (!a.options.count("--fixture")) {
    MakeGlobalDatabase(db, source);
    // Without --fixture the folder itself is the global database, and the user database is made in
    // its "User" subfolder.
    const std::string user = MakeUserDatabase(db + "User", LUMORA_DATA_DIR "/Global/database_create.sql", password);
    return {{"global", db}, {"db", user}};
  }
  // With --fixture the folder becomes an installation: the global database moves down into
  // "Global/" beside "index".
  const std::string global = db + "Global/";
  std::filesystem::create_directories(global);
  std::filesystem::create_directories(db + "index");
  MakeGlobalDatabase(global, source);
  CopyGlobalFiles(global);
  // The reference types' labels, so the citation engine of the installation
  // finds the fields its styles name.
  if (std::filesystem::is_directory(LUMORA_VOCAB_OUT "/refTypes"))
    std::filesystem::copy(LUMORA_VOCAB_OUT "/refTypes", db + "refTypes", std::filesystem::copy_options::recursive);
  // MakeFixtureDatabase gives the marker file's path; the database folder reported is that file's
  // parent, with a trailing slash.
  const std::string marker = MakeFixtureDatabase(db, fixture);
  return {{"global", global},
          {"database", std::filesystem::path(marker).parent_path().string() + "/"},
          {"marker", marker}};
}

// Splits on commas and drops empty pieces: "A,,B," gives {"A","B"} and "" gives none. Blanks are
// kept, so "A, B" gives "A" and " B".
std::vector<std::string> SplitNames(const std::string& list) {
  std::vector<std::string> names;
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = list.find(',', at);
    std::string name = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    if (!name.empty()) names.push_back(std::move(name));
    if (comma == std::string::npos) return names;
    at = comma + 1;
  }
}

// lif-import / lsf-import --global G IN --answer yes|no
ordered_json ImportCommand(const Arguments& a, const ExchangeFormat& format, bool filters) {
  // The answer is checked, and the file is read, before the tables are opened, so a bad argument
  // or an unreadable file fails without touching the database.
  const std::string& path = Single(a, "exchange file");
  const std::string answer = Option(a, "--answer");
  if (answer != "yes" && answer != "no") throw UsageError("give the answer to the overwrite question: --answer yes|no");
  const std::string bytes = ReadWhole(path);
  GlobalTables tables(a, filters);
  ordered_json asked = ordered_json::array();
  // Every overwrite question is recorded in asked and given the same answer, so the result shows
  // what the import would have asked.
  const ImportOutcome outcome = ImportExchangeFile(format, tables.Store(), bytes, path, [&](const std::string& q) {
    asked.push_back(q);
    return answer == "yes";
  });
  return {{"stored", outcome.stored}, {"skipped", outcome.skipped}, {"asked", asked}};
}

// lif-export --filters "A,B" / lsf-export --styles "A,B", --global G -o OUT
ordered_json ExportCommand(const Arguments& a, const ExchangeFormat& format, bool filters) {
  // The names come from --filters or --styles, depending on the kind.
  const char* option = filters ? "--filters" : "--styles";
  const std::vector<std::string> names = SplitNames(Option(a, option));
  if (names.empty()) throw UsageError(std::string("give the names to export with ") + option + " \"A,B\"");
  const auto out = a.options.find("-o");
  if (out == a.options.end()) throw UsageError("give the exchange file with -o");
  std::vector<std::string> lines;
  {
    GlobalTables tables(a, filters);
    lines = ExchangePlainLines(format, tables.Store(), names);
  }
  WriteWhole(out->second, EncodeExchangeFile(format, lines));
  WritePlain(a, lines);
  return {{"written", out->second}, {filters ? "filters" : "styles", names}};
}

// filter-copy / style-copy --global G --from A --to B
ordered_json CopyCommand(const Arguments& a, const ExchangeFormat& format, bool filters) {
  // Both names are needed before the database is opened; the result reports whether BaseOn made
  // the copy.
  if (!a.options.count("--from") || !a.options.count("--to")) throw UsageError("give --from NAME and --to NAME");
  GlobalTables tables(a, filters);
  const bool copied = BaseOn(format, tables.Store(), a.options.at("--from"), a.options.at("--to"));
  return {{"copied", copied}, {"from", a.options.at("--from")}, {"to", a.options.at("--to")}};
}

// filter-load --global G F.filter...: each filter inserted, or replacing
// the stored one of its name. Every file is read before anything is written.
// With --vocab-dir V every name the filters use is checked against the
// generated vocabulary V/import/ first (filter_vocab.h).
ordered_json FilterLoadCommand(const Arguments& a) {
  // The order of steps: the vocabulary check, then parsing every file into memory (which rejects
  // repeated names), then opening the global tables. A bad file therefore stops the load before
  // anything is written.
  if (a.files.empty()) throw UsageError("give one or more .filter files");
  if (a.options.count("--vocab-dir")) CheckFilterVocabulary(a.files, a.options.at("--vocab-dir"));
  auto parsed = MakeMemoryFilterStore();
  const std::vector<RowGroup> groups = LoadFilters(a.files, *parsed);
  GlobalTables tables(a, true);
  RowGroupStore& store = tables.Store();
  ordered_json loaded = ordered_json::array();
  for (const RowGroup& rows : groups) {
    // The old form is read before it is deleted, so that it can be put back if writing the new one
    // fails.
    const std::optional<RowGroup> old = store.Read(rows.head[0]);
    store.Delete(rows.head[0]);
    try {
      store.InsertHead(rows.head);
      for (const Row& sub : rows.subs) store.InsertSub(sub);
    } catch (...) {
      // The stored filter comes back in place of the part written.
      store.Delete(rows.head[0]);
      if (old) {
        store.InsertHead(old->head);
        for (const Row& sub : old->subs) store.InsertSub(sub);
      }
      throw;
    }
    loaded.push_back(rows.head[0]);
  }
  return {{"loaded", loaded}};
}

// A run that stopped: the records handed over go to standard output, the
// error with their count to standard error.
class CollectError : public std::runtime_error {
 public:
  // records go to standard output and detail to standard error; ImpexpTool then returns 1.
  CollectError(const std::string& what, ordered_json records, ordered_json detail)
      : std::runtime_error(what), records(std::move(records)), detail(std::move(detail)) {}
  ordered_json records, detail;
};

// --- References in a user database -------------------------------------------

std::string VocabDir(const Arguments& a) { return Option(a, "--vocab-dir", LUMORA_VOCAB_OUT); }

// Every filter of the global database --global, read into memory (the
// tables are closed again before the user database is opened).
std::unique_ptr<MemoryRowStore> ReadGlobalFilters(const Arguments& a) {
  // The GlobalTables object dies on return, which closes the global tables and deactivates the
  // sessions before the caller opens the user database. A name the store lists but cannot read is
  // skipped.
  auto copy = MakeMemoryFilterStore();
  GlobalTables tables(a, true);
  RowGroupStore& store = tables.Store();
  for (const std::string& name : store.Names()) {
    const std::optional<RowGroup> rows = store.Read(name);
    if (!rows) continue;
    copy->InsertHead(rows->head);
    for (const Row& sub : rows->subs) copy->InsertSub(sub);
  }
  return copy;
}

// The first field of the first row of a statement on the user database
// (its scratch query), "" when there is none.
std::string FirstValue(core::TDataModule1& dm, const std::string& sql) {
  // Uses the module's shared scratch query, closing it before and after, so the caller must not
  // hold that query open across the call. A row whose first field is empty also gives "", the same
  // as no row.
  molvex::TMolvexQuery* q = dm.Query_misc;
  q->Close();
  q->SetSQLText(sql);
  q->Open();
  std::string value = q->IsEmpty() ? std::string() : q->FieldByNumber(1)->AsString();
  q->Close();
  return value;
}

// The references folder of that name, made under the root references
// folder when there is none: its ID and whether it is a collection.
std::pair<long long, bool> ImportFolderOf(core::TDataModule1& dm, const std::string& name) {
  // Only folders of type References that are not marked deleted are matched; with several of one
  // name, the first row is the one used.
  const std::string where = " from folder where Folder=" + core::QuotedLiteral(name) +
                            " and Fld_type='References' and (Deleted is null or Deleted<>'T')";
  std::string id = FirstValue(dm, "select Folder_ID" + where);
  if (id.empty()) {
    // The new folder goes under the references folder whose Parent is -1, or directly under -1
    // when there is no such folder.
    std::string parent = FirstValue(dm, "select Folder_ID from folder where Fld_type='References' and Parent=-1");
    if (parent.empty()) parent = "-1";
    molvex::TMolvexQuery* q = dm.Query_misc;
    q->Close();
    q->SetSQLText("insert into folder (Folder, Parent, Fld_type, Fld_search, Fld_order, Deleted) values (" +
                  core::QuotedLiteral(name) + ", " + std::to_string(std::stoll(parent)) + ", 'References', '', 0, '')");
    q->ExecSQL();
    id = FirstValue(dm, "select Folder_ID" + where);
    if (id.empty()) throw std::runtime_error("The folder \"" + name + "\" cannot be made.");
  }
  // A folder whose Fld_search is "L" is reported as a collection.
  return {std::stoll(id), FirstValue(dm, "select Fld_search" + where) == "L"};
}

// Category names as the import dialog joins them: "; " kept, every other
// blank "_".
std::string ImportCategoriesText(const std::string& text) {
  // Only the two-character separator "; " is kept. Within each name every space becomes '_': "Soil
  // Science; Field work" gives "Soil_Science; Field_work". A ';' with no space after it stays
  // inside a name.
  std::string out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t sep = text.find("; ", at);
    std::string name = text.substr(at, sep == std::string::npos ? std::string::npos : sep - at);
    for (char& c : name)
      if (c == ' ') c = '_';
    if (!out.empty()) out += "; ";
    out += name;
    if (sep == std::string::npos) return out;
    at = sep + 2;
  }
}

// import --global G --db D --filter NAME|--filter-file F [--folder NAME]
//        [--keywords K] [--categories C] [--date TEXT] [--exclude F,...]
//        [--dup-check [--dup-fields A,B] [--dup-option N]] [--web]
//        [--user NAME] [--batch-ms MS] FILE
// --user stands for the settings' "user name" for this run: the name the
// record rules stamp into Created_by (the sample database is built as the
// user "Sample" without changing the global settings).
// --batch-ms: the longest a batch of posts stays open (desktop_sink.h);
// instruction counts of the import use a long one, so that the batches do
// not depend on the clock.
ordered_json ImportReferencesCommand(const Arguments& a) {
  // Argument checks come first, then the two folders and the import file are checked, all before
  // any database is opened. --filter-file wins over --filter. Without a filter file, the named
  // filter is read from the global database into memory, and that database is closed again before
  // the user database is opened.
  const std::string& file = Single(a, "import file");
  if (!a.options.count("--global") || !a.options.count("--db"))
    throw UsageError("give the global database with --global and the user database with --db");
  // What is missing is named before anything is opened.
  for (const std::string& folder : {Option(a, "--global"), Option(a, "--db")}) {
    if (!std::filesystem::is_directory(folder)) throw std::runtime_error("The folder \"" + folder + "\" does not exist.");
  }
  std::error_code ec;
  // The error_code overload gives false for a path it cannot examine, rather than throwing.
  if (!std::filesystem::is_regular_file(file, ec)) throw std::runtime_error("The file \"" + file + "\" does not exist.");
  std::unique_ptr<MemoryRowStore> store;
  std::unique_ptr<FilterRepository> filters;
  std::string filterName = Option(a, "--filter");
  if (a.options.count("--filter-file")) {
    filters = std::make_unique<FolderFilterRepository>(std::vector<std::string>{Option(a, "--filter-file")});
    // Without --filter, the filter file's own impType is the filter name.
    if (filterName.empty()) filterName = LoadFilterSourceFile(Option(a, "--filter-file")).impType;
  } else if (!filterName.empty()) {
    store = ReadGlobalFilters(a);
    filters = std::make_unique<StoreFilterRepository>(*store);
  } else {
    throw UsageError("give the filter with --filter NAME or --filter-file F.filter");
  }

  // Locale-dependent settings default to en_US; the same settings go to the import state, the host
  // and the sink.
  const sys::FormatSettings format = sys::FormatSettings::fromLocale(Option(a, "--locale", "en_US"));
  const std::string vocab = VocabDir(a);
  ImportState state(format);
  state.SetRefTypesDir(vocab + "/refTypes");
  // Both field lists are required, and a missing one stops the run before the user database is
  // opened.
  if (!state.LoadFieldLists(vocab + "/Global/fields.txt", vocab + "/Global/fldFldName.txt"))
    throw std::runtime_error("The field lists of \"" + vocab + "/Global\" cannot be read.");
  state.SetCaseWordFile(LUMORA_DATA_DIR "/Global/CaseWord.txt");

  ImportRunContext context;
  context.filePath = file;
  context.filterName = filterName;
  context.web = a.options.count("--web") > 0;
  context.keywords = Option(a, "--keywords");
  if (a.options.count("--categories")) context.categories = ImportCategoriesText(Option(a, "--categories"));
  context.createdDate = Option(a, "--date");
  context.fieldsNotToImport = SplitNames(Option(a, "--exclude"));
  context.duplicates.check = a.options.count("--dup-check") > 0;
  // With no --dup-fields, the list comes from dupCheckFields.txt in the vocabulary.
  context.duplicates.fields = a.options.count("--dup-fields")
                                  ? SplitNames(Option(a, "--dup-fields"))
                                  : LoadDuplicateFields(vocab + "/Global/dupCheckFields.txt");
  context.duplicates.option = Option(a, "--dup-option", "3");
  // The option must be one character from '0' to '3'; the default is "3".
  if (context.duplicates.option.size() != 1 || context.duplicates.option[0] < '0' || context.duplicates.option[0] > '3')
    throw UsageError("--dup-option takes 0, 1, 2 or 3");

  UserDatabaseHost host(Option(a, "--global"), Option(a, "--db"), format);
  core::TDataModule1& dm = host.Module();
  if (a.options.count("--user")) dm.CurrentUserName = Option(a, "--user");
  // The first undeleted References folder with an empty Fld_search is stored as lastRefFldID. When
  // there is none, the value is left as it was.
  const std::string plain = FirstValue(
      dm, "select Folder_ID from folder where Fld_type='References' and (Fld_search is null or Fld_search='') and "
          "(Deleted is null or Deleted<>'T')");
  if (!plain.empty()) host.LastFolders().SetValue("lastRefFldID", plain);
  if (a.options.count("--folder")) {
    const auto [id, collection] = ImportFolderOf(dm, Option(a, "--folder"));
    // The folder list's current folder: a collection keeps what it gets.
    dm.Query_folder->Close();
    dm.Query_folder->SetSQLText("select * from folder where Folder_ID=" + std::to_string(id));
    dm.Query_folder->Open();
    // Only a plain folder is named in the context; for a collection, context.folderName and
    // folderId stay unset.
    if (!collection) {
      context.folderName = Option(a, "--folder");
      context.folderId = id;
    }
  }
  DesktopSink sink(dm, &host.Links(), format);
  if (a.options.count("--batch-ms")) {
    const std::string ms = Option(a, "--batch-ms");
    // At most 9 digits, so the value is at most 999,999,999 and always fits the long that
    // std::stol returns.
    if (ms.empty() || ms.size() > 9 || ms.find_first_not_of("0123456789") != std::string::npos)
      throw UsageError("--batch-ms takes a number of milliseconds");
    sink.SetBatchTime(std::chrono::milliseconds(std::stol(ms)));
  }
  const ImportRunReport report = RunTaggedImport(*filters, state, sink, context);
  ordered_json j = {{"imported", report.imported},
                    {"errors", report.errors},
                    {"duplicates", report.duplicates},
                    {"log", report.log}};
  // Messages the host gathered are added only when there are some.
  if (!host.Messages().empty()) j["messages"] = host.Messages();
  // The result on standard output, the error once, on standard error.
  if (!report.error.empty()) throw CollectError(report.error, j, {{"error", report.error}});
  // All three counts at zero on a file with content means no record was recognised, which gives
  // exit status 3. An empty file gives the same zero counts as a normal result.
  if (report.imported == 0 && report.errors == 0 && report.duplicates == 0 &&
      std::filesystem::file_size(file, ec) > 0) {
    const std::string message = "No record was recognised in " + file + " with the filter " + filterName + ".";
    j["message"] = message;
    throw NothingRecognised(message, j);
  }
  return j;
}

// dump --db D [--fields F,...] [--sql "select ..."]: the rows as objects,
// every value as text (dates 'yyyy-mm-dd').
ordered_json DumpCommand(const Arguments& a) {
  // The folder is made absolute and given its trailing slash before the existence check. The query
  // is given that folder as its database name.
  if (!a.options.count("--db")) throw UsageError("give the user database with --db");
  const std::string db = FolderName(Option(a, "--db"));
  if (!std::filesystem::is_directory(db)) throw std::runtime_error("The folder \"" + Option(a, "--db") + "\" does not exist.");
  std::string sql = Option(a, "--sql", "select * from bib order by Ref_ID");
  // Lowercases at most the first 7 characters. The text must start with "select", and if there is
  // a seventh character it must be a blank, tab or newline. "SELECT *" passes; "selected" and
  // "select*" fail.
  std::string head = sql.substr(0, std::min<std::size_t>(sql.size(), 7));
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (head.rfind("select", 0) != 0 || (head.size() > 6 && head[6] != ' ' && head[6] != '\n' && head[6] != '\t'))
    throw UsageError("--sql takes one SELECT statement");
  // Every session is deactivated when the command leaves, after an error too.
  struct Sessions {
    ~Sessions() { molvex::Sessions().DeactivateAll(); }
  } sessions;
  try {
    // A missing password is tolerated here, unlike in mkdb.
    molvex::DefaultSession().AddPassword(ConfiguredDatabasePassword());
  } catch (const core::DatabaseSecretError&) {
    // Without a configured password the encrypted link table cannot be
    // read; the other tables can.
  }
  const std::vector<std::string> fields = SplitNames(Option(a, "--fields"));
  molvex::TMolvexQuery query;
  query.SetDatabaseName(db);
  query.SetSQLText(sql);
  query.Open();
  ordered_json rows = ordered_json::array();
  for (query.First(); !query.Eof(); query.Next()) {
    const ColumnValues values = RowValues(&query);
    ordered_json row = ordered_json::object();
    // Without --fields every column of the row is written. With --fields only those are written,
    // in the order given, and an unknown name stops the dump.
    if (fields.empty()) {
      for (const auto& [name, value] : values) row[name] = value;
    } else {
      for (const std::string& f : fields) {
        if (!query.FindField(f)) throw std::runtime_error("The result has no field \"" + f + "\".");
        row[f] = ColumnText(values, f);
      }
    }
    rows.push_back(std::move(row));
  }
  query.Close();
  return rows;
}

// filters --global G: every filter (name, default type, sub-filters) as
// one array.
ordered_json FiltersCommand(const Arguments& a) {
  // Reads the global filters into memory first, so the global tables are closed before the list is
  // built. A name the repository cannot find is left out.
  const std::unique_ptr<MemoryRowStore> store = ReadGlobalFilters(a);
  StoreFilterRepository repository(*store);
  ordered_json list = ordered_json::array();
  for (const std::string& name : store->Names()) {
    const std::optional<FilterDef> filter = repository.Find(name);
    if (!filter) continue;
    ordered_json subs = ordered_json::array();
    for (const SubFilterDef& sub : filter->subFilters)
      subs.push_back({{"Ref_type", sub.refType}, {"refType_tag", sub.refTypeTag}});
    list.push_back({{"name", name}, {"defRefType", filter->defRefType}, {"subFilters", subs}});
  }
  return list;
}

// pattern pos|length --pattern P TEXT
ordered_json PatternCommand(const std::string& what, const Arguments& a) {
  // The state is started with an empty run before posRE is used. posRE is called before the
  // sub-command is checked.
  if (a.files.size() != 1 || !a.options.count("--pattern")) throw UsageError("give --pattern P and one TEXT");
  ImportState state;
  state.StartRun({});
  const std::string pattern = Option(a, "--pattern");
  const int pos = state.posRE(pattern, a.files[0]);
  if (what == "pos") return WithLog({{"value", pos}}, state);
  // The length is computed when the pattern matched (pos > 0) or contains no "RE(". An "RE("
  // pattern that did not match gives 0 without calling lengthRE.
  if (what == "length") return WithLog({{"value", pos > 0 || pattern.find("RE(") == std::string::npos ? state.lengthRE(pattern) : 0}}, state);
  throw UsageError("pattern pos or pattern length");
}

// Without --casewords, the list is set empty, so the result does not depend on any case-word file
// on disk.
void SetUpCaseWords(ImportState& state, const Arguments& a) {
  if (a.options.count("--casewords"))
    state.SetCaseWordFile(Option(a, "--casewords"));
  else
    state.SetCaseWords({});
}

// rule --fw F --rw R --cc C [--casewords FILE] TEXT
ordered_json RuleCommand(const Arguments& a) {
  if (a.files.size() != 1) throw UsageError("give one TEXT");
  ImportState state;
  SetUpCaseWords(state, a);
  state.StartRun({});
  // A rule built only from --fw, --rw and --cc, with an empty key, applied once to the text.
  const ReplaceRule rule{"", Option(a, "--fw"), Option(a, "--rw"), Option(a, "--cc")};
  return WithLog({{"value", ApplyRule(state, rule, a.files[0])}}, state);
}

// normalise authors|date|keywords|journal|endpage|integer ...
ordered_json NormaliseCommand(const std::string& what, const Arguments& a) {
  // Unset codes take the defaults below: af "Smart Parsing", ap "0" and df "3"; the other codes
  // default to empty.
  ImportState state(sys::FormatSettings::fromLocale(Option(a, "--locale", "en_US")));
  SetUpCaseWords(state, a);
  state.StartRun({});
  TypeCodes codes;
  codes.sa = Option(a, "--sa"), codes.af = Option(a, "--af", "Smart Parsing"), codes.ap = Option(a, "--ap", "0");
  codes.pf = Option(a, "--pf"), codes.sk = Option(a, "--sk"), codes.df = Option(a, "--df", "3");
  codes.fd = Option(a, "--fd"), codes.sd = Option(a, "--sd");
  // The "pf" label names its own column here.
  if (!codes.pf.empty()) state.SetFieldLists({codes.pf}, {codes.pf});
  MemoryImportRecord record;
  ordered_json j;
  // endpage takes START and END as two positional arguments, while every other normaliser takes
  // exactly one TEXT.
  if (what == "endpage") {
    if (a.files.size() != 2) throw UsageError("give START and END");
    record.Set("Page_start", a.files[0]);
    record.Set("Page_end", a.files[1]);
    fixEndPage(state, record);
    j["value"] = record.Get("Page_end");
    j["Page_end"] = record.Get("Page_end");
    // Reports the state's PageCountMode as it is after fixEndPage has run.
    j["pageCountMode"] = state.PageCountMode;
    return WithLog(j, state);
  }
  if (a.files.size() != 1) throw UsageError("give one TEXT");
  const std::string& text = a.files[0];
  if (what == "authors") {
    j["value"] = returnRightAuthors(state, codes, record, text);
    // The pf column is reported only when it has a label and the normaliser put a value into it.
    if (!codes.pf.empty() && !record.Get(codes.pf).empty()) j[codes.pf] = record.Get(codes.pf);
  } else if (what == "date") {
    // --year-flag is passed on as a true or false value. Year_pub is reported only when the
    // normaliser filled it.
    j["value"] = returnRightDate(state, codes, record, text, a.options.count("--year-flag") > 0);
    if (!record.Get("Year_pub").empty()) j["Year_pub"] = record.Get("Year_pub");
  } else if (what == "keywords") {
    j["value"] = returnRightKeywords(codes, text);
  } else if (what == "journal") {
    j["value"] = returnRightJournal(text);
  } else if (what == "integer") {
    // The field named in the check defaults to "Year".
    j["value"] = checkPostInteger(state, record, text, Option(a, "--field", "Year"));
  } else {
    throw UsageError("normalise authors, date, keywords, journal, endpage or integer");
  }
  return WithLog(j, state);
}

// Keeps every record handed over as JSON.
class RecordingHandler : public RecordHandler {
 public:
  // withColumns adds, for each simple field, the table column the engine maps it to.
  explicit RecordingHandler(bool withColumns) : withColumns_(withColumns) {}
  void HandleRecord(TaggedImport& engine, CollectedRecord& record) override {
    ordered_json fields = ordered_json::array();
    for (const CollectedField& f : record.fields) {
      ordered_json field = {{"tag", f.tag}, {"field", f.field}, {"value", f.value}};
      if (f.complex) field["complex"] = true;
      // Complex fields never get a column, even when withColumns is set.
      if (withColumns_ && !f.complex) field["column"] = engine.returnTabFldName(f.field);
      fields.push_back(std::move(field));
    }
    records.push_back({{"filter", record.filter},
                       {"sub_filter", record.subFilter},
                       {"line", record.line},
                       {"fields", std::move(fields)},
                       {"raw_lines", record.rawLines}});
  }
  // Every record handed over, in order, each with its filter, sub-filter, line, fields and raw
  // lines.
  ordered_json records = ordered_json::array();

 private:
  bool withColumns_;
};


// collect (--filter-file F | --filters-dir D --filter NAME) [--web]
//         [--reftypes-dir D] FILE
ordered_json CollectCommand(const Arguments& a) {
  // --filter-file wins over --filters-dir. Without --filter, the file's impType names the filter.
  // With a folder, --filter is required, because no single file gives the name.
  const std::string& file = Single(a, "import file");
  std::unique_ptr<FolderFilterRepository> filters;
  std::string name = Option(a, "--filter");
  if (a.options.count("--filter-file")) {
    const std::string path = Option(a, "--filter-file");
    filters = std::make_unique<FolderFilterRepository>(std::vector<std::string>{path});
    if (name.empty()) name = LoadFilterSourceFile(path).impType;
  } else if (a.options.count("--filters-dir")) {
    if (name.empty()) throw UsageError("give --filter NAME with --filters-dir");
    filters = std::make_unique<FolderFilterRepository>(Option(a, "--filters-dir"));
  } else {
    throw UsageError("give --filter-file F or --filters-dir D --filter NAME");
  }
  ImportState state;
  // Columns are shown when --web or --reftypes-dir is given; only the latter sets the folder the
  // reference types are read from.
  const bool columns = a.options.count("--web") || a.options.count("--reftypes-dir");
  if (a.options.count("--reftypes-dir")) state.SetRefTypesDir(Option(a, "--reftypes-dir"));
  RecordingHandler handler(columns);
  TaggedImport engine(*filters, state, handler);
  ImportRunContext context;
  context.filePath = file;
  context.filterName = name;
  context.web = a.options.count("--web") > 0;
  engine.impByFilter(context);
  // A run that stopped still returns the records collected before the stop, on standard output,
  // with exit status 1.
  if (!context.result.error.empty())
    throw CollectError(context.result.error, std::move(handler.records),
                       {{"error", context.result.error},
                        {"recordsHandedOver", context.result.recordsHandedOver},
                        {"log", context.result.log}});
  return std::move(handler.records);
}

ordered_json StyleDefaultCommand(const Arguments& a) {
  if (!a.options.count("--style") || !a.options.count("--type")) throw UsageError("give --style NAME and --type TYPE");
  // Unlike StyleJson, this writes every format field from index 0.
  const styles::FormatRow row = styles::defaultFirstSubStyle(a.options.at("--style"), a.options.at("--type"));
  ordered_json j;
  for (std::size_t i = 0; i < styles::kFormatFieldCount; ++i) j[FormatFields()[i]] = row.fields[i];
  return j;
}

// The labels of --reftypes-dir and --type; without the folder, stored
// labels are shown as they are.
styles::TemplateLabels ToolLabels(const Arguments& a, const std::vector<std::string>& extra) {
  // Without a folder, both label lists are extra itself, so each label maps to itself. With a
  // folder, the --type labels are loaded when a type is given.
  const auto dir = a.options.find("--reftypes-dir");
  if (dir == a.options.end()) return styles::TemplateLabels(extra, extra);
  styles::TemplateLabels labels(dir->second);
  if (a.options.count("--type")) labels.loadAvlFld(a.options.at("--type"));
  return labels;
}

ordered_json TemplateCommand(const Arguments& a) {
  // The label conversions need no template, so they return before the detail file is read.
  if (a.options.count("--to-generic") || a.options.count("--to-type")) {
    const styles::TemplateLabels labels = ToolLabels(a, {});
    if (a.options.count("--to-generic")) return {{"label", labels.selToGenericField(a.options.at("--to-generic"))}};
    return {{"label", labels.genericToSelField(a.options.at("--to-type"))}};
  }
  if (!a.options.count("--detail-file")) throw UsageError("give --detail-file F, or --to-generic or --to-type LABEL");
  std::string detail = ReadWhole(a.options.at("--detail-file"));
  while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
  std::optional<std::string_view> sequence;
  if (a.options.count("--sequence")) sequence = a.options.at("--sequence");
  styles::Template tmpl = styles::Template::Read(detail, sequence);

  std::string command;
  // Exactly one of the four edits must be given; a second one is a usage error.
  for (const char* c : {"--insert", "--delete", "--up", "--down"})
    if (a.options.count(c)) {
      if (!command.empty()) throw UsageError("give one of --insert, --delete, --up, --down");
      command = c;
    }
  if (command.empty()) throw UsageError("give --insert, --delete, --up or --down N");
  const std::string& number = a.options.at(command);
  // N counts the entries from 1; 0 is no selection.
  if (number.empty() || number.size() > 6 || number.find_first_not_of("0123456789") != std::string::npos)
    throw UsageError(command + " needs an entry number");
  const int n = std::stoi(number);
  if (n > static_cast<int>(tmpl.size())) throw UsageError("the template has " + std::to_string(tmpl.size()) + " entries");

  // Without --reftypes-dir the labels come only from these, so the template's labels and the
  // inserted field are added for the editor to know them.
  std::vector<std::string> extra = tmpl.Labels();
  const std::string field = a.options.count("--field") ? a.options.at("--field") : std::string();
  if (!field.empty()) extra.push_back(field);
  const styles::TemplateLabels labels = ToolLabels(a, extra);
  styles::TemplateEditor editor(labels);
  editor.Load(styles::TemplateKind::Bib, std::move(tmpl));
  styles::TemplatePane& pane = editor.Pane(styles::TemplateKind::Bib);
  // The entry number counts from 1, so "3" selects index 2 and "0" gives -1; the result adds 1
  // back.
  pane.selected = n - 1;
  if (command == "--insert") {
    if (field.empty()) throw UsageError("give the field to insert with --field LABEL");
    const auto& items = editor.Available().items;
    // The field must be among the editor's available fields before it is selected and inserted.
    if (std::find(items.begin(), items.end(), field) == items.end())
      throw std::runtime_error("\"" + field + "\" is not an available field.");
    editor.SelectAvailable({field});
    editor.Insert(styles::TemplateKind::Bib);
  } else if (command == "--delete") {
    editor.Delete(styles::TemplateKind::Bib);
  } else if (command == "--up") {
    editor.Up(styles::TemplateKind::Bib);
  } else {
    editor.Down(styles::TemplateKind::Bib);
  }
  return {{"sequence", pane.tmpl.Sequence()},
          {"detail", pane.tmpl.Detail()},
          {"items", pane.items},
          {"selected", pane.selected + 1}};
}

// "Define Font Style" on a value: the boxes of --uncheck cleared, then those
// of --check checked, each a click with the dialog's rules.
ordered_json FontStyleCommand(const Arguments& a) {
  if (!a.options.count("--in")) throw UsageError("give the font value with --in");
  // The box names accepted by --check and --uncheck, each with its dialog box.
  static const std::vector<std::pair<std::string, styles::FontBox>> boxes = {
      {"plain", styles::FontBox::Plain},         {"bold", styles::FontBox::Bold},
      {"italic", styles::FontBox::Italic},       {"underline", styles::FontBox::Underline},
      {"caps", styles::FontBox::UpperCase},      {"scaps", styles::FontBox::SmallCaps},
      {"super", styles::FontBox::Superscript},   {"sub", styles::FontBox::Subscript}};
  styles::FontStyle font = styles::FontStyle::Read(a.options.at("--in"));
  // --uncheck is applied before --check, so a box named in both ends up checked.
  for (const char* option : {"--uncheck", "--check"}) {
    const auto it = a.options.find(option);
    if (it == a.options.end()) continue;
    // The added comma lets the loop take the last name too. An empty piece, as in "bold,,italic",
    // is an unknown box.
    std::string names = it->second + ",";
    for (std::size_t pos = 0, comma; (comma = names.find(',', pos)) != std::string::npos; pos = comma + 1) {
      const std::string name = names.substr(pos, comma - pos);
      const auto box = std::find_if(boxes.begin(), boxes.end(), [&](const auto& b) { return b.first == name; });
      if (box == boxes.end())
        throw UsageError("unknown box " + name + " (plain, bold, italic, underline, caps, scaps, super, sub)");
      // Each box is set like one click in the dialog, whose rules may change other boxes too.
      font.Set(box->second, std::string_view(option) == "--check");
    }
  }
  return {{"value", font.Build()}, {"plain", font.plain}};
}

DialogArguments DialogArgs(const Arguments& a) {
  // The dialog commands get every option and each --set in order; the two flags are turned into
  // bools.
  DialogArguments d;
  d.options = a.options;
  d.sets = a.sets;
  d.doubleByte = a.options.count("--double-byte") > 0;
  d.thereafter = a.options.count("--thereafter") > 0;
  return d;
}

// Command families are tried in order: composition, compile, note and notebook, csv, pattern and
// normalise, then the commands that take the common Parse. Composition, compile, notebook and csv
// commands get the arguments unparsed.
ordered_json Run(const std::vector<std::string>& args) {
  if (args.empty())
    throw CommandError("give a command: filter-show, lif-encode, lif-decode, lsf-decode, mkdb, lif-import, lif-export, "
        "filter-load, filter-copy, lsf-import, lsf-export, style-copy, import, dump, filters, csv-import, csv-export, pattern, rule, normalise, collect, style-default, template, fontstyle, citmisc, fieldformat, authorformat, tempcit, linked-ref, snapshot, note-preview, links, recycle, sql, folder, notes, outline, chapters, sugread, glossary, quickadd, compile, lcs, draft, export, handheld-export, handheld-import");
  const std::string& command = args[0];
  if (IsCompositionCommand(command)) return CompositionCommand(args);
  if (IsCompileCommand(command)) return CompileCommand(args);
  if (IsNoteCommand(command) || IsNotebookCommand(command, "")) {
    // snapshot, links, recycle, sql, folder and notes take a sub-command.
    const bool sub = command == "snapshot" || command == "links" || command == "recycle" || command == "sql" ||
                     command == "folder" || command == "notes";
    // A sub-command is required and must not look like an option: "snapshot --db D" is a usage
    // error.
    if (sub && (args.size() < 2 || args[1].empty() || args[1][0] == '-')) throw UsageError("give what to " + command);
    const std::string subCommand = sub ? args[1] : std::string();
    // A notebook command is checked again with its sub-command and parses its own arguments from
    // index 2.
    if (IsNotebookCommand(command, subCommand)) return NotebookCommand(command, subCommand, NotebookArguments(args, 2));
    // A sub-command shifts the start of parsing to index 2.
    const Arguments a = Parse(args, sub ? 2 : 1);
    return NoteCommand(command, subCommand, NoteArguments{a.options, a.files});
  }
  if (IsCsvCommand(command)) return CsvCommand(command, {args.begin() + 1, args.end()});
  if (command == "pattern" || command == "normalise") {
    if (args.size() < 2) throw UsageError("give what to " + command);
    // The word after pattern or normalise is its sub-command, so parsing starts at index 2.
    const Arguments a = Parse(args, 2);
    return command == "pattern" ? PatternCommand(args[1], a) : NormaliseCommand(args[1], a);
  }
  // From here on, an unknown option or a missing value is a usage error before any command runs.
  const Arguments a = Parse(args, 1);
  if (command == "rule") return RuleCommand(a);
  if (command == "collect") return CollectCommand(a);
  if (command == "style-default") return StyleDefaultCommand(a);
  if (command == "template") return TemplateCommand(a);
  if (command == "fontstyle") return FontStyleCommand(a);
  if (command == "citmisc") {
    if (!a.options.count("--in")) throw UsageError("give the Cit_misc file with --in");
    std::string citMisc = ReadWhole(a.options.at("--in"));
    while (!citMisc.empty() && (citMisc.back() == '\n' || citMisc.back() == '\r')) citMisc.pop_back();
    return CitMiscCommand(DialogArgs(a), citMisc);
  }
  if (command == "fieldformat") return FieldFormatCommand(DialogArgs(a));
  if (command == "authorformat") return AuthorFormatCommand(DialogArgs(a));
  if (command == "filter-show") {
    if (a.files.empty()) throw UsageError("give one or more .filter files");
    auto store = MakeMemoryFilterStore();
    ordered_json list = ordered_json::array();
    // Each file is loaded into one shared memory store, which rejects a name given in two files.
    for (const RowGroup& rows : LoadFilters(a.files, *store)) list.push_back(FilterJson(rows));
    return {{"filters", list}};
  }
  if (command == "lif-encode") {
    if (a.files.empty()) throw UsageError("give one or more .filter files");
    const auto out = a.options.find("-o");
    if (out == a.options.end()) throw UsageError("give the exchange file with -o");
    auto store = MakeMemoryFilterStore();
    const std::vector<RowGroup> groups = LoadFilters(a.files, *store);
    // Exchange lines from the parsed groups, in file order, without going through a database.
    const std::vector<std::string> lines =
        ExchangePlainLinesOf(FilterExchangeFormat(), ImpTypeFields(), ImpFilterFields(), groups);
    WriteWhole(out->second, EncodeExchangeFile(FilterExchangeFormat(), lines));
    WritePlain(a, lines);
    ordered_json names = ordered_json::array();
    for (const RowGroup& rows : groups) names.push_back(rows.head[0]);
    return {{"written", out->second}, {"filters", names}};
  }
  if (command == "lif-decode") return Decode(a, FilterExchangeFormat(), MakeMemoryFilterStore(), "filters", FilterJson);
  if (command == "lsf-decode") return Decode(a, StyleExchangeFormat(), MakeMemoryStyleRowStore(), "styles", StyleJson);
  if (command == "mkdb") return MakeDatabaseCommand(a);
  if (command == "lif-import") return ImportCommand(a, FilterExchangeFormat(), true);
  if (command == "lsf-import") return ImportCommand(a, StyleExchangeFormat(), false);
  if (command == "lif-export") return ExportCommand(a, FilterExchangeFormat(), true);
  if (command == "lsf-export") return ExportCommand(a, StyleExchangeFormat(), false);
  if (command == "filter-copy") return CopyCommand(a, FilterExchangeFormat(), true);
  if (command == "style-copy") return CopyCommand(a, StyleExchangeFormat(), false);
  if (command == "filter-load") return FilterLoadCommand(a);
  if (command == "import") return ImportReferencesCommand(a);
  if (command == "dump") return DumpCommand(a);
  if (command == "filters") return FiltersCommand(a);
  // ExportCommand with a command and ExportArguments is the other overload, not the
  // lif-export/lsf-export one above.
  if (IsExportCommand(command)) return ExportCommand(command, ExportArguments{a.options, a.files});
  throw CommandError("unknown command " + command);
}

// Two-space indent, non-ASCII characters kept as they are, and invalid UTF-8 replaced rather than
// thrown as an error.
std::string Dump(const ordered_json& j) { return j.dump(2, ' ', false, ordered_json::error_handler_t::replace); }

}  // namespace

// Help and version are answered first; an option given in place of the command is refused.
int ImpexpTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (const std::optional<int> answered = sys::AnswerHelpOrVersion(kProgram, args, out)) return *answered;
  if (!args.empty() && sys::IsOption(args[0])) return sys::RefuseUnknownOption(kProgram, args[0], err);
  // A usage error of a command: the message and that command's usage.
  const auto usage = [&](const std::exception& e) {
    ordered_json j = {{"error", e.what()}};
    // The usage lines of the command in args[0] are attached when the usage text lists that
    // command.
    if (const std::string lines = CommandUsage(args[0]); !lines.empty()) j["usage"] = lines;
    err << Dump(j) << "\n";
    return sys::kUsageExitCode;
  };
  try {
    // The specific error types are caught before std::exception, since they derive from
    // std::runtime_error and would otherwise fall into the general case.
    const ordered_json result = Run(args);
    // --text: the built value alone, as the dialog's OK would store it.
    if (std::find(args.begin(), args.end(), "--text") != args.end() && result.contains("value") &&
        result["value"].is_string())
      out << result["value"].get<std::string>() << "\n";
    else
      out << Dump(result) << "\n";
    return 0;
  } catch (const CommandError& e) {
    // An unknown command, or no command at all, is refused in the shared format.
    return sys::RefuseArguments(kProgram, e.what(), err);
  } catch (const NothingRecognised& e) {
    // Nothing recognised: the result still goes to standard output and the message to standard
    // error, with its own exit status.
    out << Dump(e.result) << "\n";
    err << Dump({{"error", e.what()}}) << "\n";
    return kNothingRecognisedExitCode;
  } catch (const CollectError& e) {
    out << Dump(e.records) << "\n";
    err << Dump(e.detail) << "\n";
    return 1;
  } catch (const UsageError& e) {
    return usage(e);
  } catch (const DialogUsageError& e) {
    return usage(e);
  } catch (const ExportRunError& e) {
    // An export that stopped prints its partial result the same way a stopped collection does, and
    // returns 1.
    out << Dump(e.result) << "\n";
    err << Dump({{"error", e.what()}}) << "\n";
    return 1;
  } catch (const ExportUsageError& e) {
    return usage(e);
  } catch (const NoteUsageError& e) {
    return usage(e);
  } catch (const CsvUsageError& e) {
    return usage(e);
  } catch (const std::exception& e) {
    // Any other failure prints its message as JSON on standard error and returns 1.
    err << Dump({{"error", e.what()}}) << "\n";
    return 1;
  }
}

}  // namespace lumora::tools
