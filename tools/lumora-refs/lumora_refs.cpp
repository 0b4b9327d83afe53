#include "tools/lumora-refs/lumora_refs.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/references/case_insensitive_sql.h"
#include "app/references/hit_word_marks.h"
#include "app/references/references_state.h"
#include "app/references/smart_translators.h"
#include "app/references/text_search_query.h"
#include "engine/components/molvex_table.h"
#include "engine/support/engine_error.h"
#include "tools/molvex-sql/molvex_sql.h"

namespace lumora::references::tools {

namespace {

constexpr const char* kUsage =
    "usage: lumora-refs smart TEXT [--db FOLDER]\n"
    "       lumora-refs fast PHRASE (--fields F1,F2 | --db FOLDER) [--table T] [--and]\n"
    "       lumora-refs caseins STATEMENT --fields F1,F2\n"
    "       lumora-refs mark-html PHRASE [FILE]\n"
    "       lumora-refs mark-rtf PHRASE [FILE]\n";

struct TOptions {
  std::string Command;
  std::vector<std::string> Positional;
  std::string Database;
  std::string Table = "bib";
  std::vector<std::string> Fields;
  bool HaveFields = false;
  bool AndAcross = false;
};

std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  for (std::string part; std::getline(stream, part, ',');) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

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
  const std::size_t wanted = c == "mark-html" || c == "mark-rtf" ? 2 : 1;
  if (c != "smart" && c != "fast" && c != "caseins" && c != "mark-html" && c != "mark-rtf") {
    problem = "unknown command " + c;
    return false;
  }
  if (options.Positional.empty() || options.Positional.size() > wanted) {
    problem = c + " takes " + (wanted == 1 ? "one text" : "a phrase and at most one file");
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

}  // namespace

int RunLumoraRefs(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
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
    } else {
      std::string document;
      if (!ReadDocument(options, in, document, problem)) {
        err << "lumora-refs: " << problem << '\n';
        return 2;
      }
      result = options.Command == "mark-html" ? markHiWords(document, text) : rtfMarkHiWords(document, text);
    }
    out << result << '\n';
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
