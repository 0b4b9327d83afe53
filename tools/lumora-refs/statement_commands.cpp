/*
 * Turns the analyze, sort, filter-add and report command lines into statement texts. Parse fills a
 * TArgs from every argument after the command word, taking options by name and keeping the rest in
 * order as positional values. RunStatementCommand then checks the positional count for the
 * command, builds the request for the matching statement builder and prints the text with a line
 * end. For analyze and report with --db, the printed statement is also run through RunMolvexSql,
 * whose exit code becomes the command's. Argument problems give exit code 2, and a filter-add
 * refusal gives exit code 1.
 */
#include "tools/lumora-refs/statement_commands.h"

#include <ostream>

#include "app/references/statements/analyzer.h"
#include "app/references/statements/field_map.h"
#include "app/references/statements/report_data.h"
#include "app/references/statements/sort_filter.h"
#include "app/references/sql_text.h"
#include "tools/molvex-sql/molvex_sql.h"

namespace lumora::references::tools {
namespace {

// HaveList is kept apart from List so that an empty --list value still counts as a list; Folder
// stays 0 without --folder.
struct TArgs {
  std::vector<std::string> Positional;
  std::string List, Database, Global, Layout, To;
  int Folder = 0;
  bool HaveList = false, ByName = false, Asc = false, Exact = false, Range = false;
};

// Starts at index 1 to skip the command word; a repeated option keeps its last value, and any
// other argument starting with "--" is refused, so a positional value can never start with "--".
bool Parse(const std::vector<std::string>& args, TArgs& a, std::string& problem) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Advances i past the value so it is not read again as an option; for example, in "filter-add
    // F --to --exact", "--exact" becomes the --to text.
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) {
        problem = arg + " needs a value";
        return false;
      }
      into = args[++i];
      return true;
    };
    std::string folder;
    if (arg == "--list") {
      if (!value(a.List)) return false;
      a.HaveList = true;
    } else if (arg == "--folder") {
      if (!value(folder)) return false;
      const auto n = readInteger(folder);
      if (!n) {
        problem = "--folder needs a whole number";
        return false;
      }
      a.Folder = *n;
    } else if (arg == "--db") {
      if (!value(a.Database)) return false;
    } else if (arg == "--global") {
      if (!value(a.Global)) return false;
    } else if (arg == "--layout") {
      if (!value(a.Layout)) return false;
    } else if (arg == "--to") {
      if (!value(a.To)) return false;
    } else if (arg == "--by-name") {
      a.ByName = true;
    } else if (arg == "--asc") {
      a.Asc = true;
    } else if (arg == "--exact") {
      a.Exact = true;
    } else if (arg == "--range") {
      a.Range = true;
    } else if (arg.starts_with("--")) {
      problem = "unknown option " + arg;
      return false;
    } else {
      a.Positional.push_back(arg);
    }
  }
  return true;
}

}  // namespace

// Looks only at the first word; an empty list is not a statement command.
bool IsStatementCommand(const std::vector<std::string>& args) {
  if (args.empty()) return false;
  const std::string& c = args[0];
  return c == "analyze" || c == "sort" || c == "filter-add" || c == "report";
}

// args[0] is read without a check, so args must hold the command word, which IsStatementCommand
// confirms.
int RunStatementCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  TArgs a;
  std::string problem;
  const std::string& c = args[0];
  if (!Parse(args, a, problem)) {
    err << "lumora-refs: " << problem << '\n';
    return 2;
  }
  std::string result;
  if (c == "analyze") {
    // Exactly one item is allowed, and it must be known to findAnalyzerItem, so "Colour" exits
    // with code 2 before any statement is built.
    if (a.Positional.size() != 1 || !findAnalyzerItem(a.Positional[0])) {
      err << "lumora-refs: analyze takes one item (Journal, Year, Author ...)\n";
      return 2;
    }
    TAnalyzeRequest request;
    request.Item = a.Positional[0];
    request.CurrentList = a.HaveList;
    request.ListStatement = a.List;
    request.FolderId = a.Folder;
    // Without --by-name the counts order the rows, and without --asc the order is descending.
    request.Sort = a.ByName ? TAnalyzeSort::FieldName : TAnalyzeSort::Count;
    request.Ascending = a.Asc;
    result = analyzeStatement(request).Statement;
  } else if (c == "sort") {
    if (a.Global.empty() || a.Positional.empty() || a.Positional.size() > 3) {
      err << "lumora-refs: sort takes one to three LABEL[:asc|:desc] and --global DIR\n";
      return 2;
    }
    // Both files come from the --global folder, which is why sort refuses to run without it.
    const FieldMap fields = FieldMap::LoadFiles(a.Global + "/fields.txt", a.Global + "/fldFldName.txt");
    std::vector<TSortLevel> levels;
    for (const std::string& level : a.Positional) {
      // The last colon splits the label from its direction. "Title:asc" gives Title ascending.
      // "Year" has no colon, so substr(0, npos) keeps the whole label and sortDefaultAscending
      // picks the direction. Any suffix other than "asc", such as ":up", counts as descending.
      const std::size_t colon = level.rfind(':');
      TSortLevel l;
      l.DisplayName = level.substr(0, colon);
      l.Ascending = colon == std::string::npos ? sortDefaultAscending(l.DisplayName) : level.substr(colon + 1) == "asc";
      levels.push_back(l);
    }
    result = sortText(levels, fields, "");
  } else if (c == "filter-add") {
    // --range expects FIELD START END, three positional values; otherwise FIELD VALUE, two.
    const std::size_t wanted = a.Range ? 3 : 2;
    if (a.Positional.size() != wanted) {
      err << "lumora-refs: filter-add takes FIELD VALUE, or FIELD --range START END\n";
      return 2;
    }
    TFilterInput input;
    input.Range = a.Range;
    if (a.Range) {
      input.Start = a.Positional[1];
      input.End = a.Positional[2];
    } else {
      input.Value = a.Positional[1];
    }
    input.Partial = !a.Exact;
    // Without --to the condition starts an empty filter text, as in " (Authors = 'O''Brien')".
    const TFilterAddition added = filterAdd(a.To, a.Positional[0], input);
    // A message means the value was refused, as with "19x9" for Year_Pub: exit code 1 and nothing
    // on standard output.
    if (!added.Message.empty()) {
      err << "lumora-refs: " << added.Message << '\n';
      return 1;
    }
    // filter-add returns here, so --db never runs its text.
    out << added.Text << '\n';
    return 0;
  } else {
    if (a.Positional.size() != 1) {
      err << "lumora-refs: report takes one layout name\n";
      return 2;
    }
    // A report message goes to standard error but is not a failure: the statement is still
    // printed, with exit code 0 unless --db runs it.
    const TReportData data = reportStatement(!a.HaveList, a.Positional[0], a.List, a.Folder, a.Layout);
    if (!data.Message.empty()) err << data.Message << '\n';
    result = data.Statement;
  }
  out << result << '\n';
  // The sort text is only an ordering clause, so it is never run even with --db.
  if (a.Database.empty() || c == "sort") return 0;
  out.flush();
  return molvex::tools::RunMolvexSql({"--db", a.Database, "-e", result}, out, err);
}

}  // namespace lumora::references::tools
