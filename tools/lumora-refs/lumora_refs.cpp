/*
 * The lumora-refs entry point. It first answers --help and --version and refuses a leading unknown
 * option. It then hands the arguments to the batch, statement and citation-text command families
 * in that order, and parses the remaining commands itself. Those commands build SQL statements
 * (smart search, text search, case-insensitive, query files, glance, lookup, refine), repair
 * category text or mark words in HTML or RTF documents. With --db, the printed statement is also
 * run through molvex-sql on that folder.
 */
#include "tools/lumora-refs/lumora_refs.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <tuple>
#include <utility>

#include "app/references/case_insensitive_sql.h"
#include "app/references/hit_word_marks.h"
#include "app/references/references_state.h"
#include "app/references/smart_translators.h"
#include "app/references/statements/category_repair.h"
#include "app/references/statements/field_map.h"
#include "app/references/statements/glance.h"
#include "app/references/statements/lookup_list.h"
#include "app/references/statements/query_builder.h"
#include "app/references/statements/refine_search.h"
#include "app/references/statements/search_dates.h"
#include "app/references/text_search_query.h"
#include "engine/components/molvex_table.h"
#include "engine/support/engine_error.h"
#include "platform/sys/clock.h"
#include "platform/sys/install_paths.h"
#include "platform/sys/program_usage.h"
#include "tools/lumora-refs/batch_commands.h"
#include "tools/lumora-refs/citetext_commands.h"
#include "tools/lumora-refs/statement_commands.h"
#include "tools/molvex-sql/molvex_sql.h"

namespace lumora::references::tools {

namespace {

constexpr const char* kUsage =
    "usage: lumora-refs smart TEXT [--db FOLDER]\n"
    "       lumora-refs fast PHRASE (--fields F1,F2 | --db FOLDER) [--table T] [--and]\n"
    "       lumora-refs caseins STATEMENT --fields F1,F2\n"
    "       lumora-refs mark-html PHRASE [FILE]\n"
    "       lumora-refs mark-rtf PHRASE [FILE]\n"
    "       lumora-refs query FILE.lqf [--global DIR] [--today DATE] [--db FOLDER]\n"
    "       lumora-refs glance PARENT [CHILD] [--today DATE] [--db FOLDER]\n"
    "       lumora-refs lookup LABEL [--retrieve VALUE] [--global DIR] [--db FOLDER]\n"
    "       lumora-refs refine PHRASE [--by LABEL=VALUE]... [--date LABEL=VALUE] [--cmp <|=|>]\n"
    "                   (--fields F1,F2 | --db FOLDER)\n"
    "       lumora-refs repair-categories TEXT\n";

// Every command of the tool, for --help: this file's, then those of
// statement_commands.h, citetext_commands.h and batch_commands.h.
constexpr const char* kHelp =
    "usage: lumora-refs COMMAND ARGUMENTS...\n"
    "  smart TEXT [--db FOLDER]                              the smart search box's statement\n"
    "  fast PHRASE (--fields F1,F2 | --db FOLDER) [--table T] [--and]  the text-search statement\n"
    "  caseins STATEMENT --fields F1,F2                      the statement made case-insensitive\n"
    "  mark-html PHRASE [FILE]                               an HTML document with the phrase's words marked\n"
    "  mark-rtf PHRASE [FILE]                                an RTF document with the phrase's words marked\n"
    "  query FILE.lqf [--global DIR] [--today DATE] [--db FOLDER]  the query builder's statement\n"
    "  glance PARENT [CHILD] [--today DATE] [--db FOLDER]    the glance tree's statement\n"
    "  lookup LABEL [--retrieve VALUE] [--global DIR] [--db FOLDER]  the lookup list's statement\n"
    "  refine PHRASE [--by LABEL=VALUE]... [--date LABEL=VALUE] [--cmp <|=|>] (--fields F1,F2 | --db FOLDER)\n"
    "  repair-categories TEXT                                the category text repaired\n"
    "  analyze ITEM [--list STATEMENT --folder N] [--by-name] [--asc] [--db FOLDER]  the analyzer's count statement\n"
    "  sort LABEL[:asc|:desc]... --global DIR                the sort text of up to three levels\n"
    "  filter-add FIELD (VALUE [--exact] | --range START END) [--to TEXT]  the filter text with a condition added\n"
    "  report GROUP [--list STATEMENT --folder N] [--layout ORDER] [--db FOLDER]  a report's list statement\n"
    "  tempcit (--db FOLDER --ids ID,ID... | --ref 'ID|AUTHORS|YEAR|TITLE|FILE_AS'...) [--symbols \"S E N\"]\n"
    "          [--order ORDER] [--latex PREFIX] [--file-as] [--prefix TEXT]  a temporary citation\n"
    "  bibtexkey AUTHORS YEAR ID                             the LaTeX key\n"
    "  dde-parse TEXT                                        a word-processor bridge text parsed\n"
    "  note-scan --db FOLDER --note ID [--symbols \"S E N\"] [--user NAME]  a note's citation links rebuilt\n"
    "  similarity A B                                        how alike two texts are\n"
    "  titlecase --words FILE TEXT                           the text in title case\n"
    "  sentencecase TEXT                                     the text in sentence case\n"
    "  replace-all [--case] [--word] [--regex] FIND REPLACE < text  every match replaced\n"
    "  --db FOLDER    also run the statement on the database folder and print its rows\n"
    "  --help         this text\n"
    "  --version      the program's version\n";

// Ties the program name to the full help text that AnswerHelpOrVersion prints.
constexpr lumora::sys::ProgramUsage kProgram{"lumora-refs", kHelp};

// Table defaults to bib and Comparison to "=". HaveFields tells an empty --fields list apart from
// none.
struct TOptions {
  std::string Command;
  std::vector<std::string> Positional;
  std::string Database;
  std::string Table = "bib";
  std::vector<std::string> Fields;
  bool HaveFields = false;
  bool AndAcross = false;
  std::string GlobalDir;
  std::string Today;
  std::string Retrieve;
  bool HaveRetrieve = false;
  std::vector<std::string> By;
  std::string Date;
  std::string Comparison = "=";
};

// Empty pieces are dropped, so "Title,,Authors," gives "Title" and "Authors".
std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  for (std::string part; std::getline(stream, part, ',');) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

// Options are accepted for every command, and checks such as the --by count apply whatever the
// command.
bool Parse(const std::vector<std::string>& args, TOptions& options, std::string& problem) {
  if (args.empty()) {
    problem = "give a command";
    return false;
  }
  options.Command = args[0];
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) {
        problem = arg + " needs a value";
        return false;
      }
      into = args[++i];
      return true;
    };
    std::string text;
    if (arg == "--db") {
      if (!value(options.Database)) return false;
    } else if (arg == "--table") {
      if (!value(options.Table)) return false;
    } else if (arg == "--fields") {
      if (!value(text)) return false;
      options.Fields = SplitCommas(text);
      options.HaveFields = true;
    } else if (arg == "--global") {
      if (!value(options.GlobalDir)) return false;
    } else if (arg == "--today") {
      if (!value(options.Today)) return false;
    } else if (arg == "--retrieve") {
      if (!value(options.Retrieve)) return false;
      options.HaveRetrieve = true;
    } else if (arg == "--by") {
      if (!value(text)) return false;
      options.By.push_back(text);
    } else if (arg == "--date") {
      if (!value(options.Date)) return false;
    } else if (arg == "--cmp") {
      if (!value(options.Comparison)) return false;
    } else if (arg == "--and") {
      options.AndAcross = true;
    } else if (arg.starts_with("--")) {
      problem = "unknown option " + arg;
      return false;
    } else {
      options.Positional.push_back(arg);
    }
  }
  const std::string& c = options.Command;
  // mark-html, mark-rtf and glance take one or two positionals, and the others take exactly one.
  // For example, "glance Year" and "glance Year 2001" pass, but "smart a b" fails.
  const std::size_t wanted = c == "mark-html" || c == "mark-rtf" || c == "glance" ? 2 : 1;
  if (c != "smart" && c != "fast" && c != "caseins" && c != "mark-html" && c != "mark-rtf" && c != "query" &&
      c != "glance" && c != "lookup" && c != "refine" && c != "repair-categories") {
    problem = "unknown command " + c;
    return false;
  }
  // At least one positional is required, so RunLumoraRefs can read Positional[0] without a check.
  if (options.Positional.empty() || options.Positional.size() > wanted) {
    problem = c + " takes " + (wanted == 1 ? "one text" : c == "glance" ? "a parent and at most one child" : "a phrase and at most one file");
    return false;
  }
  if (c == "refine" && !options.HaveFields && options.Database.empty()) {
    problem = "refine needs --fields or --db";
    return false;
  }
  if (options.By.size() > 2) {
    problem = "refine takes at most two --by";
    return false;
  }
  for (const std::string& pair : options.By) {
    if (pair.find('=') == std::string::npos) {
      problem = "--by takes LABEL=VALUE";
      return false;
    }
  }
  if (!options.Date.empty() && options.Date.find('=') == std::string::npos) {
    problem = "--date takes LABEL=VALUE";
    return false;
  }
  if (options.Comparison != "<" && options.Comparison != "=" && options.Comparison != ">") {
    problem = "--cmp takes <, = or >";
    return false;
  }
  // --today is validated here, so TodayOf can dereference ReadIsoDate's result.
  if (!options.Today.empty() && !ReadIsoDate(options.Today)) {
    problem = "--today takes a date yyyy-mm-dd";
    return false;
  }
  if (c == "fast" && !options.HaveFields && options.Database.empty()) {
    problem = "fast needs --fields or --db";
    return false;
  }
  if (c == "caseins" && !options.HaveFields) {
    problem = "caseins needs --fields";
    return false;
  }
  return true;
}

std::string DatabaseName(const std::string& folder) { return std::filesystem::absolute(folder).string() + "/"; }

// A second positional names the file; otherwise standard input is read whole. Both are read in
// binary so the bytes are kept unchanged.
bool ReadDocument(const TOptions& options, std::istream& in, std::string& text, std::string& problem) {
  std::ostringstream content;
  if (options.Positional.size() == 2) {
    std::ifstream file(options.Positional[1], std::ios::binary);
    if (!file || !(content << file.rdbuf())) {
      problem = "cannot read " + options.Positional[1];
      return false;
    }
  } else {
    content << in.rdbuf();
  }
  text = content.str();
  return true;
}

// Without --global, the field files come from the installed desktop program's paths. With it, the
// two named files are read from that folder.
FieldMap LoadFields(const TOptions& options) {
  if (options.GlobalDir.empty()) return FieldMap::Load(sys::InstallPaths::ForProgram(sys::ProgramKind::kDesktop));
  const std::filesystem::path folder(options.GlobalDir);
  return FieldMap::LoadFiles((folder / "fields.txt").string(), (folder / "fldFldName.txt").string());
}

TDay TodayOf(const TOptions& options) {
  return options.Today.empty() ? Today(sys::DefaultClock()) : *ReadIsoDate(options.Today);
}

// Splits at the first '=', so "Year=2001=x" gives "Year" and "2001=x". Parse has already ensured
// that an '=' is present.
std::pair<std::string, std::string> SplitPair(const std::string& pair) {
  const std::size_t cut = pair.find('=');
  return {pair.substr(0, cut), pair.substr(cut + 1)};
}

// The statement of a statement-building command, or the message that
// stands in its place (problem).
std::string BuildStatement(const TOptions& options, std::string& problem) {
  // An empty problem means success: query copies the builder's Error, which may be empty, and the
  // other branches set problem only on failure.
  const std::string& c = options.Command;
  const std::string& text = options.Positional[0];
  if (c == "query") {
    if (!std::filesystem::exists(text)) {
      problem = "cannot read " + text;
      return {};
    }
    const TQueryBuild build = buildQueryStatement(LoadQueryFile(text), LoadFields(options), TodayOf(options));
    problem = build.Error;
    return build.Statement;
  }
  if (c == "glance") {
    // A child node is built against today's date, while a parent alone gives its top-level
    // statement.
    std::string statement = options.Positional.size() == 2
                                ? glanceStatement(text, options.Positional[1], TodayOf(options))
                                : glanceTopStatement(text);
    if (statement.empty()) problem = "the glance node runs nothing";
    return statement;
  }
  if (c == "lookup") {
    const std::string field = LoadFields(options).FieldName(text);
    if (field.empty()) {
      problem = "no field has the label " + text;
      return {};
    }
    if (options.HaveRetrieve) {
      // ReadIsoDate is passed so date fields can parse the value. An empty statement means the
      // value did not fit the field.
      std::string statement = retrieveStatement(field, options.Retrieve, ReadIsoDate);
      if (statement.empty()) problem = "the value does not suit the field " + field;
      return statement;
    }
    const TLookupStatement lookup = lookupStatement(text, field);
    problem = lookup.Message;
    return lookup.Statement;
  }
  // refine
  if (text.empty()) {
    problem = kRefineNeedsFastSearchMessage;
    return {};
  }
  TRefineInputs inputs;
  if (!options.By.empty()) std::tie(inputs.Field1, inputs.Value1) = SplitPair(options.By[0]);
  if (options.By.size() > 1) std::tie(inputs.Field2, inputs.Value2) = SplitPair(options.By[1]);
  if (!options.Date.empty()) std::tie(inputs.DateField, inputs.DateValue) = SplitPair(options.Date);
  inputs.Comparison = options.Comparison;
  std::string search;
  // With --fields the search uses those fields directly; otherwise the builder reads the
  // database's table through the folder name.
  if (options.HaveFields) {
    search = BuildTextSearchQuery(text, "bib", options.Fields, false);
  } else {
    TReferencesState state;
    molvex::TMolvexTable table;
    table.SetDatabaseName(DatabaseName(options.Database));
    search = TTableTextSearchQueryBuilder(table, state).BuildTextSearchQuery(text, "bib", false);
  }
  return refineStatement(search, combineRefineConditions(inputs, ReadIsoDate));
}

}  // namespace

// The order matters: help and version win over everything, and a leading option that is neither is
// refused before any family sees it. The three families take their commands before Parse, which
// would reject them as unknown.
int RunLumoraRefs(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  if (const std::optional<int> answered = lumora::sys::AnswerHelpOrVersion(kProgram, args, out)) return *answered;
  if (!args.empty() && lumora::sys::IsOption(args[0])) return lumora::sys::RefuseUnknownOption(kProgram, args[0], err);
  if (IsBatchCommand(args)) return RunBatchCommand(args, in, out, err);
  if (IsStatementCommand(args)) return RunStatementCommand(args, out, err);
  if (IsCiteTextCommand(args)) return RunCiteTextCommand(args, out, err);
  TOptions options;
  std::string problem;
  if (!Parse(args, options, problem)) {
    err << "lumora-refs: " << problem << '\n' << kUsage;
    return 2;
  }
  const std::string& text = options.Positional[0];
  try {
    std::string result;
    if (options.Command == "smart") {
      result = smartStatement(text);
    } else if (options.Command == "fast") {
      if (options.HaveFields) {
        result = BuildTextSearchQuery(text, options.Table, options.Fields, options.AndAcross);
      } else {
        TReferencesState state;
        molvex::TMolvexTable table;
        table.SetDatabaseName(DatabaseName(options.Database));
        result = TTableTextSearchQueryBuilder(table, state).BuildTextSearchQuery(text, options.Table, options.AndAcross);
      }
    } else if (options.Command == "caseins") {
      result = makeSqlCaseIns(text, options.Fields);
    } else if (options.Command == "repair-categories") {
      // repair-categories prints at once, and its output never goes to --db.
      out << repairCategories(text) << '\n';
      return 0;
    } else if (!options.Command.starts_with("mark-")) {
      result = BuildStatement(options, problem);
      if (!problem.empty()) {
        err << "lumora-refs: " << problem << '\n';
        return 1;
      }
    } else {
      std::string document;
      if (!ReadDocument(options, in, document, problem)) {
        err << "lumora-refs: " << problem << '\n';
        // An unreadable document is a usage error and gives 2, unlike statement problems, which
        // give 1.
        return 2;
      }
      result = options.Command == "mark-html" ? markHiWords(document, text) : rtfMarkHiWords(document, text);
    }
    out << result << '\n';
    // caseins and the mark commands never run against --db. The flush keeps the statement printed
    // ahead of molvex-sql's output.
    if (options.Database.empty() || options.Command == "caseins" || options.Command.starts_with("mark-")) return 0;
    out.flush();
    return molvex::tools::RunMolvexSql({"--db", options.Database, "-e", result}, out, err);
  } catch (const molvex::EMolvexEngineError& e) {
    err << e.what() << '\n';
    return 1;
  } catch (const std::exception& e) {
    err << "lumora-refs: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace lumora::references::tools
