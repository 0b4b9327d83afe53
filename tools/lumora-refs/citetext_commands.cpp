/*
 * Implements the citation-text subcommands: tempcit, bibtexkey, dde-parse and note-scan. Parse
 * accepts every option for every command and then validates per command. RunCiteTextCommand
 * dispatches and turns exceptions into exit code 1, with parse errors giving 2. tempcit fills an
 * in-memory CommandWindow from --ref texts and/or bib rows and lets TempCitationCopier build the
 * citation. note-scan opens the database under a fixed alias, rescans a note's text into link_rec,
 * and prints the TempCit rows it finds.
 */
#include "tools/lumora-refs/citetext_commands.h"

#include <exception>
#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>

#include "app/citation/memory_stores.h"
#include "app/references/citetext/bridge_texts.h"
#include "app/references/citetext/note_citation_scan.h"
#include "app/references/citetext/scratch_query.h"
#include "app/references/citetext/temp_citation_copier.h"
#include "app/references/citetext/temp_citation_text.h"
#include "app/references/references_state.h"
#include "app/references/sql_text.h"
#include "app/references/text_search_query.h"
#include "engine/components/molvex_database.h"
#include "engine/components/molvex_table.h"
#include "platform/sys/clock.h"
#include "platform/sys/format_settings.h"

namespace lumora::references::tools {

namespace {

constexpr const char* kUsage =
    "usage: lumora-refs tempcit (--db FOLDER --ids ID,ID... | --ref 'ID|AUTHORS|YEAR|TITLE|FILE_AS'...)\n"
    "                   [--symbols \"S E N\"] [--order ORDER] [--latex PREFIX] [--file-as] [--prefix TEXT]\n"
    "       lumora-refs bibtexkey AUTHORS YEAR ID\n"
    "       lumora-refs dde-parse TEXT\n"
    "       lumora-refs note-scan --db FOLDER --note ID [--symbols \"S E N\"] [--user NAME]\n";

// symbols defaults to start, end and number symbols separated by single blanks. latexSet
// distinguishes an empty --latex from none.
struct Options {
  std::string command;
  std::vector<std::string> positional;
  std::string database;
  std::vector<std::string> ids;
  std::vector<std::string> refs;
  std::string symbols = "[ ] #";
  std::string order;
  std::string latex;
  bool latexSet = false;
  bool fileAs = false;
  std::string prefix;
  std::string note;
  std::string user;
};

// Empty pieces inside the text are kept, but a trailing separator adds none. For example, "1,,2"
// gives "1", "", "2", and "a," gives just "a".
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  for (std::string part; std::getline(stream, part, separator);) parts.push_back(part);
  return parts;
}

// Options are accepted for any command, and checks that do not fit the command are applied only
// after the loop. --ids and --ref accumulate across repeats.
bool Parse(const std::vector<std::string>& args, Options& o, std::string& problem) {
  o.command = args[0];
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) {
        problem = arg + " needs a value";
        return false;
      }
      into = args[++i];
      return true;
    };
    std::string text;
    if (arg == "--db") {
      if (!value(o.database)) return false;
    } else if (arg == "--ids") {
      if (!value(text)) return false;
      for (const std::string& id : Split(text, ',')) o.ids.push_back(id);
    } else if (arg == "--ref") {
      if (!value(text)) return false;
      o.refs.push_back(text);
    } else if (arg == "--symbols") {
      if (!value(o.symbols)) return false;
    } else if (arg == "--order") {
      if (!value(o.order)) return false;
    } else if (arg == "--latex") {
      if (!value(o.latex)) return false;
      o.latexSet = true;
    } else if (arg == "--file-as") {
      o.fileAs = true;
    } else if (arg == "--prefix") {
      if (!value(o.prefix)) return false;
    } else if (arg == "--note") {
      if (!value(o.note)) return false;
    } else if (arg == "--user") {
      if (!value(o.user)) return false;
    } else if (arg.starts_with("--")) {
      problem = "unknown option " + arg;
      return false;
    } else {
      o.positional.push_back(arg);
    }
  }
  // Splitting on single blanks means "[  ] #" with two blanks yields four parts and is rejected.
  if (Split(o.symbols, ' ').size() != 3) {
    problem = "--symbols takes three symbols separated by blanks";
    return false;
  }
  if (o.command == "bibtexkey" && (o.positional.size() != 3 || !readInteger(o.positional[2]))) {
    problem = "bibtexkey takes AUTHORS YEAR ID";
    return false;
  }
  if (o.command == "dde-parse" && o.positional.size() != 1) {
    problem = "dde-parse takes one text";
    return false;
  }
  if (o.command == "tempcit") {
    // Exactly one of --ref or --ids must be given: the equality test rejects both and neither.
    // --ids also needs --db.
    if (!o.positional.empty() || (o.refs.empty() == o.ids.empty()) || (!o.ids.empty() && o.database.empty())) {
      problem = "tempcit takes --db with --ids, or --ref";
      return false;
    }
    for (const std::string& id : o.ids) {
      if (!readInteger(id)) {
        problem = "--ids takes Ref_IDs separated by commas";
        return false;
      }
    }
    for (const std::string& ref : o.refs) {
      std::vector<std::string> parts = Split(ref, '|');
      // TITLE and FILE_AS may be left off. TempCit pads each --ref to five parts, so
      // "5|Smith|2001" becomes "5", "Smith", "2001", "", "".
      if (parts.size() < 3 || !readInteger(parts[0])) {
        problem = "--ref takes ID|AUTHORS|YEAR[|TITLE[|FILE_AS]]";
        return false;
      }
    }
  }
  if (o.command == "note-scan" && (o.database.empty() || !readInteger(o.note) || !o.positional.empty())) {
    problem = "note-scan takes --db FOLDER --note ID";
    return false;
  }
  return true;
}

std::string DatabaseName(const std::string& folder) { return std::filesystem::absolute(folder).string() + "/"; }

// Maps the three symbols to the settings keys in order. multCitOrder is set only when --order was
// given, so the store's default applies otherwise.
citation::MemorySettingsStore Symbols(const Options& o) {
  std::vector<std::string> s = Split(o.symbols, ' ');
  citation::MemorySettingsStore settings;
  settings.Put("startSymbol", s[0]);
  settings.Put("endSymbol", s[1]);
  settings.Put("numberSymbol", s[2]);
  if (!o.order.empty()) settings.Put("multCitOrder", o.order);
  return settings;
}

// The references the command names, as the window's list and records.
struct CommandWindow : ISelectionRows, IReferenceRecords, ICategoryTagger, IClipboard {
  std::vector<long long> selected;
  std::map<long long, CitedReference> records;
  std::string clipboard;
  // The selection is the order of the command line: --ref references first, then --ids.
  std::vector<long long> SelectedRefIds() override { return selected; }
  // The current reference is the first selected one, or 0 when nothing is selected.
  long long CurrentRefId() override { return selected.empty() ? 0 : selected.front(); }
  std::optional<CitedReference> Read(long long refId) override {
    auto it = records.find(refId);
    if (it == records.end()) return std::nullopt;
    return it->second;
  }
  // Category posts are ignored, and the clipboard is only a string kept in memory.
  void PostCategories(long long, const std::string&) override {}
  void SetText(const std::string& text) override { clipboard = text; }
  std::string Text() override { return clipboard; }
};

// A repeated ID appears twice in the selection, but its record is overwritten by the later entry.
// A missing --ids row returns 1 before anything is printed.
int TempCit(const Options& o, std::ostream& out, std::ostream& err) {
  CommandWindow window;
  for (const std::string& ref : o.refs) {
    std::vector<std::string> p = Split(ref, '|');
    p.resize(5);
    CitedReference r{*readInteger(p[0]), p[1], p[2], p[3], p[4], ""};
    window.selected.push_back(r.refId);
    window.records[r.refId] = r;
  }
  if (!o.ids.empty()) {
    TQueryScratch query(DatabaseName(o.database));
    for (const std::string& id : o.ids) {
      long long refId = *readInteger(id);
      window.selected.push_back(refId);
      // refId comes from a parsed integer, so only its digits reach the statement.
      QueryRows rows = query.Select("select * from bib where Ref_ID=" + std::to_string(refId));
      if (rows.rows.empty()) {
        err << "lumora-refs: no reference " << refId << '\n';
        return 1;
      }
      window.records[refId] = {refId, rows.Value(0, "Authors"), rows.Value(0, "Year_pub"), rows.Value(0, "Title"),
                               rows.Value(0, "File_as"), rows.Value(0, "Categories")};
    }
  }
  citation::MemorySettingsStore settings = Symbols(o);
  TempCitationWindowSettings w;
  w.latexCitePrefix = o.latex;
  w.tagUsesFileAs = o.fileAs;
  // The one window object fills four of the five roles, with settings as the fifth.
  TempCitationCopier copier({window, window, settings, window, window}, w, "");
  // latexSet picks the LaTeX form even when the given prefix is empty.
  out << copier.Copy(o.latexSet, o.prefix) << '\n';
  return 0;
}

// Maps each request kind to its output name; None has no name and gives "".
const char* RequestName(BridgeRequestKind kind) {
  switch (kind) {
    case BridgeRequestKind::General: return "getGen";
    case BridgeRequestKind::Citation: return "getCit";
    case BridgeRequestKind::Bibliography: return "getBib";
    case BridgeRequestKind::NaturalCitation: return "getNatCit";
    case BridgeRequestKind::None: break;
  }
  return "";
}

// The text is tried as a request first and, only if that yields None, as a command. Output is
// tab-separated name/value lines, with only the fields that the kind carries.
int DdeParse(const std::string& text, std::ostream& out) {
  BridgeRequest request = parseRequest(text);
  if (request.kind != BridgeRequestKind::None) {
    out << "request\t" << RequestName(request.kind) << '\n';
    if (request.kind == BridgeRequestKind::Citation || request.kind == BridgeRequestKind::Bibliography) {
      out << "ref_id\t" << request.refId << '\n';
    }
    if (request.kind == BridgeRequestKind::Citation) out << "cit_raw\t" << request.citRaw << '\n';
    if (request.kind == BridgeRequestKind::Bibliography) out << "cit_num\t" << request.citNum << '\n';
    if (request.kind == BridgeRequestKind::NaturalCitation) out << "nat_cit\t" << request.natCit << '\n';
    return 0;
  }
  BridgeCommand command = parseCommand(text);
  const char* kind = command.kind == BridgeCommandKind::Search   ? "search"
                     : command.kind == BridgeCommandKind::Format ? "format"
                                                                 : "none";
  out << "command\t" << kind << '\n'
      << "target\t" << command.target << '\n'
      << "name\t" << command.command << '\n'
      << "argument\t" << command.argument << '\n';
  // Only format commands that isFormatCommand accepts get file lines. A command name containing
  // "Rtf" selects the RTF macros: Word gets an open macro plus a save-as for RTF, while
  // WordPerfect gets one macro.
  if (command.kind == BridgeCommandKind::Format && isFormatCommand(command.command)) {
    const std::string& f = command.argument;
    out << "backup\t" << backupPath(f) << '\n' << "tmp\t" << tmpPath(f) << '\n';
    bool rtf = command.command.find("Rtf") != std::string::npos;
    if (command.target == kTargetWord) {
      out << "macro\t" << wordOpenMacro(f) << '\n';
      if (rtf) out << "macro\t" << wordSaveAsMacro(f) << '\n';
    } else if (command.target == kTargetWordPerfect) {
      out << "macro\t" << (rtf ? wordPerfectRtfMacro(f) : wordPerfectHtmlMacro(f)) << '\n';
    }
  }
  return 0;
}

// The folder is registered under the alias "lumora_refs_notescan", and the query, both tables and
// the transaction all reach it through that alias. A missing note throws, and RunCiteTextCommand
// reports that with exit code 1.
int NoteScan(const Options& o, std::ostream& out) {
  // The ID is rebuilt from the parsed integer, so only its digits enter the SQL text.
  const std::string id = std::to_string(*readInteger(o.note));
  molvex::TMolvexDatabase database;
  database.SetDatabaseName("lumora_refs_notescan");
  database.SetDirectory(std::filesystem::absolute(o.database).string());
  database.Open();
  TQueryScratch query("lumora_refs_notescan");
  QueryRows note = query.Select("select Note, Title from note where Note_ID=" + id);
  if (note.rows.empty()) throw std::runtime_error("no note " + id);
  molvex::TMolvexTable links;
  links.SetDatabaseName("lumora_refs_notescan");
  links.SetTableName("link_rec");
  molvex::TMolvexTable fastSrch;
  fastSrch.SetDatabaseName("lumora_refs_notescan");
  TReferencesState state;
  TTableTextSearchQueryBuilder textSearch(fastSrch, state);
  TLinkRecTableWriter writer(links);
  TDatabaseTransaction transaction(database);
  citation::MemorySettingsStore settings = Symbols(o);
  sys::SystemClock clock;
  sys::FormatSettings formats;
  NoteCitationScanner scanner({query, writer, transaction, textSearch, settings}, o.user, clock, formats);
  int pairs = scanner.scanNoteTempCit(note.Value(0, "Note"), id, note.Value(0, "Title"));
  // The link table is closed before the written rows are read back through the query.
  links.Close();
  out << "pairs\t" << pairs << '\n';
  // Rows are ordered by tag and target, so repeated runs on the same data print the same order.
  QueryRows rows = query.Select(
      "select Link_to_ID, Link_from_tag, Description from link_rec where Link_from='Note' and Link_from_ID=" + id +
      " and Link_relationship='TempCit' order by Link_from_tag, Link_to_ID");
  for (const auto& row : rows.rows) out << row[0] << '\t' << row[1] << '\t' << row[2] << '\n';
  database.Close();
  return 0;
}

}  // namespace

// Only the first argument is checked; the rest is left to Parse.
bool IsCiteTextCommand(const std::vector<std::string>& args) {
  if (args.empty()) return false;
  const std::string& c = args[0];
  return c == "tempcit" || c == "bibtexkey" || c == "dde-parse" || c == "note-scan";
}

int RunCiteTextCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options o;
  std::string problem;
  if (!Parse(args, o, problem)) {
    err << "lumora-refs: " << problem << '\n' << kUsage;
    return 2;
  }
  try {
    if (o.command == "bibtexkey") {
      // The key is made from a reference holding only ID, authors and year, and the other fields
      // are empty.
      out << genBibTexKey({*readInteger(o.positional[2]), o.positional[0], o.positional[1], "", "", ""}) << '\n';
      return 0;
    }
    if (o.command == "dde-parse") return DdeParse(o.positional[0], out);
    if (o.command == "tempcit") return TempCit(o, out, err);
    // After the three checks above, note-scan is the only command left, because IsCiteTextCommand
    // admits just four.
    return NoteScan(o, out);
  } catch (const std::exception& e) {
    err << "lumora-refs: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace lumora::references::tools
