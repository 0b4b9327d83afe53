/*
 * Runs the molvex-sql command. RunMolvexSql answers --help or --version, has ParseArguments fill a
 * TOptions, checks a --db folder with FolderProblem and hands any password to the default session.
 * It then either lists tables or describes one through describe.h, or splits every text with
 * SplitStatements and runs each piece with RunStatement. RunStatement builds a fresh TMolvexQuery
 * for each statement and prints rows through PrintResult, which uses FieldText, Escaped and Hex to
 * make each record one tab-separated line. Errors go to err after out is flushed, and the return
 * value is the exit code.
 */
#include "tools/molvex-sql/molvex_sql.h"

#include <unistd.h>

#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/components/molvex_query.h"
#include "engine/components/molvex_session.h"
#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_scanner.h"
#include "engine/support/field_desc.h"
#include "engine/support/value_conversion.h"
#include "platform/data/dataset/params.h"
#include "platform/sys/program_usage.h"
#include "tools/molvex-sql/describe.h"

namespace molvex::tools {

namespace {

// Used through kUsage for --help and for refused arguments; the tests look for "usage: molvex-sql"
// and the "  --continue " line in this text.
constexpr const char* kUsageText =
    "usage: molvex-sql (--db DIR | --memory) [options] (-e TEXT | -f FILE) ...\n"
    "       molvex-sql (--db DIR | --memory) [--password-file FILE] (--tables | --describe TABLE)\n"
    "  --db DIR               the database folder\n"
    "  --memory               the in-memory store\n"
    "  -e TEXT                statements to run, separated by \";\" (may repeat)\n"
    "  -f FILE                the statements of FILE (may repeat)\n"
    "  --param NAME=VALUE     the value of the parameter :NAME (may repeat)\n"
    "  --live                 ask for live results\n"
    "  --max-rows N           at most N rows a result (-1: no limit)\n"
    "  --verbose              say after each result whether it is live\n"
    "  --stop-on-error        stop at the first statement that fails (the default)\n"
    "  --continue             report a failed statement and run the next\n"
    "  --password-file FILE   the password on the first line of FILE\n"
    "  --tables               the database's tables, one a line\n"
    "  --describe TABLE       what TABLE is made of\n"
    "  --help                 this text\n"
    "  --version              the program's version\n";

constexpr lumora::sys::ProgramUsage kUsage{"molvex-sql", kUsageText};

// The parsed command line. Directory is empty for --memory, Texts holds each -e text and each -f
// file's content in the order given, and an empty Describe means --describe was not given.
struct TOptions {
  std::string Directory;
  bool Memory = false;
  bool Live = false;
  bool Verbose = false;
  bool Continue = false;
  // Goes to SetMaxRowCount unchanged; ParseArguments lets nothing below -1 or above INT32_MAX
  // through.
  std::int32_t MaxRows = -1;
  std::vector<std::string> Texts;
  bool Tables = false;
  std::string Describe;
  std::string PasswordFile;
  // NAME=VALUE of every --param, names compared without case.
  lumora::TParams Params;
};

// Fills options in one left-to-right pass, then checks that exactly one store and exactly one kind
// of action were chosen. On false, problem holds a one-line reason for RefuseArguments. A repeated
// flag sets its field again, so with both --continue and --stop-on-error the last one wins; -e and
// -f append and can be mixed.
bool ParseArguments(const std::vector<std::string>& args, TOptions& options, std::string& problem) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the next argument into out and moves i past it, so the loop never reads that value as
    // an option; at the end of args it sets problem instead.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        problem = arg + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    // A file or folder name never starts with "--": "--db --tables" lacks
    // the folder.
    auto path = [&](std::string& out) {
      if (i + 1 < args.size() && args[i + 1].starts_with("--")) {
        problem = arg + " needs a value";
        return false;
      }
      return value(out);
    };
    std::string text;
    if (arg == "--db") {
      if (!path(options.Directory)) return false;
    } else if (arg == "--memory") {
      options.Memory = true;
    } else if (arg == "--live") {
      options.Live = true;
    } else if (arg == "--verbose") {
      options.Verbose = true;
    } else if (arg == "--continue") {
      options.Continue = true;
    } else if (arg == "--stop-on-error") {
      options.Continue = false;
    } else if (arg == "--max-rows") {
      if (!value(text)) return false;
      try {
        std::size_t used = 0;
        // stoll alone would take "10x" as 10. Requiring used to reach the end refuses trailing
        // text, and the range check keeps the value in int32 from -1 up. stoll's own
        // invalid_argument for "many" lands in the same catch.
        const long long n = std::stoll(text, &used);
        if (used != text.size() || n < -1 || n > INT32_MAX) throw std::out_of_range(text);
        options.MaxRows = static_cast<std::int32_t>(n);
      } catch (const std::exception&) {
        problem = "--max-rows takes a whole number from -1 up";
        return false;
      }
    } else if (arg == "--tables") {
      options.Tables = true;
    } else if (arg == "--describe") {
      if (!value(options.Describe)) return false;
    } else if (arg == "--password-file") {
      if (!path(options.PasswordFile)) return false;
    } else if (arg == "-e") {
      if (!value(text)) return false;
      options.Texts.push_back(text);
    } else if (arg == "--param") {
      if (!value(text)) return false;
      const std::size_t equals = text.find('=');
      // equals == 0 refuses an empty name ("=x") and npos refuses a word without "="; everything
      // after the first "=" is the value, so "a=b=c" gives a the value "b=c".
      if (equals == 0 || equals == std::string::npos) {
        problem = "--param takes NAME=VALUE";
        return false;
      }
      // Each name becomes a string input parameter in Params, where RunStatement later looks it
      // up.
      options.Params.CreateParam(lumora::TFieldType::ftString, text.substr(0, equals), lumora::TParamType::ptInput)
          .SetAsString(text.substr(equals + 1));
    } else if (arg == "-f") {
      if (!path(text)) return false;
      // The file is read here, during parsing, so a missing or unreadable file is an argument
      // problem with exit code 2 rather than a failed statement. Binary mode keeps its bytes, line
      // ends included, as they are.
      std::ifstream in(text, std::ios::binary);
      std::ostringstream content;
      if (!in || !(content << in.rdbuf())) {
        problem = "cannot read " + text;
        return false;
      }
      options.Texts.push_back(content.str());
    } else if (lumora::sys::IsOption(arg)) {
      problem = "unknown option " + arg;
      return false;
    } else {
      problem = "unexpected argument " + arg;
      return false;
    }
  }
  // True both when --memory and --db are given together (true == true) and when neither is given
  // (false == false), the two cases to refuse.
  if (options.Memory == !options.Directory.empty()) {
    problem = "give either --db DIR or --memory";
    return false;
  }
  // Counts kinds of action, not statements: three -e texts count as one, while -e with --tables
  // counts as two and is refused.
  const int actions = (options.Texts.empty() ? 0 : 1) + (options.Tables ? 1 : 0) + (options.Describe.empty() ? 0 : 1);
  if (actions == 0) {
    problem = "give at least one -e TEXT or -f FILE, or --tables, or --describe TABLE";
    return false;
  }
  if (actions > 1) {
    problem = "give statements, --tables or --describe TABLE, one of them";
    return false;
  }
  return true;
}

// Tab, line feed, carriage return and backslash escaped, so that a row is
// one line.
std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Writes two lower-case digits for each byte, high nibble first: 0x3c gives "3c" (3 from bytes[i]
// >> 4, c from bytes[i] & 15). A size of 0 gives an empty string.
std::string Hex(const std::uint8_t* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

// The value of field n of record as text; false for NULL.
bool FieldText(TDataCursor& cursor, std::uint16_t n, std::uint8_t* record, std::string& text) {
  const TFieldDesc& field = cursor.FieldDesc(n);
  // A BLOB is read in two steps. GetFieldValue only fills a small reference and tells whether the
  // value is NULL; the content then comes through OpenBlob, GetBlob and FreeBlob.
  if (field.DataType() == dtBlob) {
    bool isNull = true;
    std::uint8_t reference[16] = {};
    cursor.GetFieldValue(n, record, reference, isNull);
    if (isNull) return false;
    std::int32_t size = 0;
    // OpenBlob reports the content's length in size, and CheckBlobResult gets the field name for
    // its message.
    cursor.CheckBlobResult(cursor.OpenBlob(n, record, TDataCursor::bmRead, false, true, size), field.FieldName());
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::int32_t read = 0;
    // A zero-length BLOB skips GetBlob and counts as success (code 0), so it gives an empty text
    // and not NULL.
    const std::uint16_t code = size > 0 ? cursor.GetBlob(n, record, 0, bytes.data(), size, read, false) : 0;
    // FreeBlob runs before the read's code is checked, so the opened BLOB is released even when
    // GetBlob failed.
    cursor.FreeBlob(n, record, false, true);
    cursor.CheckBlobResult(code, field.FieldName());
    // Memo subtypes print as their raw bytes; every other BLOB prints as hex of the bytes read.
    const bool textual = field.SubType() == stMemo || field.SubType() == stFormattedMemo;
    text = textual ? std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(read))
                   : Hex(bytes.data(), static_cast<std::size_t>(read));
    return true;
  }
  // Large enough for the field's stored size and for its text form after conversion, plus one zero
  // byte, so the text read back below always has an end.
  std::vector<std::uint8_t> value(std::max<std::size_t>(field.PhysicalSize(), kValueBufferSize) + 1, 0);
  bool isNull = true;
  cursor.GetFieldValue(n, record, value.data(), isNull);
  if (isNull) return false;
  // Fixed and variable byte fields print as hex of all PhysicalSize bytes.
  if (field.DataType() == dtBytes || field.DataType() == dtVarBytes) {
    text = Hex(value.data(), field.PhysicalSize());
    return true;
  }
  // Other types are converted to text in place, in the same buffer and bounded by
  // kValueBufferSize; strings are already text.
  if (field.DataType() != dtString) {
    ConvertFieldValue(field.DataType(), field.PhysicalSize(), field.PhysicalDecimals(), dtString,
                      static_cast<std::uint8_t>(kValueBufferSize), 0, value.data());
  }
  // strnlen stops at the first zero byte or at kValueBufferSize, whichever comes first.
  text.assign(reinterpret_cast<const char*>(value.data()), strnlen(reinterpret_cast<const char*>(value.data()), kValueBufferSize));
  return true;
}

// Prints one result set: the header of visible field names, each record, the row count and, with
// verbose, whether the result is live. SetToBegin rewinds the cursor first, so every row the
// cursor holds is printed, whatever its position was.
void PrintResult(TDataCursor& cursor, bool live, bool verbose, std::ostream& out) {
  std::vector<std::uint16_t> shown;
  // Field numbers run from 1 to FieldCount. Hidden fields are left out of the header and of every
  // row alike, so the columns stay aligned.
  for (std::uint16_t n = 1; n <= cursor.FieldCount; ++n) {
    if (!cursor.FieldDesc(n).Hidden()) shown.push_back(n);
  }
  std::string line;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (i > 0) line += '\t';
    line += Escaped(cursor.FieldDesc(shown[i]).FieldName());
  }
  out << line << '\n';
  // One buffer of RecordSize bytes is reused for every row, and FieldText reads the fields out of
  // it.
  std::vector<std::uint8_t> record(cursor.RecordSize, 0);
  std::int64_t rows = 0;
  cursor.SetToBegin();
  // rows counts only the records actually printed, so with --max-rows 1 the count is 1.
  while (cursor.GetNextRecord(record.data()) == 0) {
    line.clear();
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (i > 0) line += '\t';
      std::string text;
      line += FieldText(cursor, shown[i], record.data(), text) ? Escaped(text) : std::string("\\N");
    }
    out << line << '\n';
    ++rows;
  }
  out << "rows: " << rows << '\n';
  if (verbose) out << "live: " << (live ? "yes" : "no") << '\n';
}

// The statements of a script, split at its ";" tokens as the engine's own
// scanner reads them, so that a ";" inside a string, a quoted or bracketed
// name or a comment splits nothing; stretches without a token (blanks,
// comments, a ";" at the end) are no statement. A text the scanner refuses
// (an unclosed quote) stays whole, for the engine to report.
std::vector<std::string> SplitStatements(const std::string& text) {
  std::vector<std::string> statements;
  TExpressionScanner scanner;
  scanner.SetText(text);
  std::size_t start = 0;
  bool tokens = false;
  try {
    // Example: for "select 1; ; select 2;" the first ";" yields "select 1", the second finds no
    // token since the first and yields nothing, and the third yields the second select. After the
    // loop tokens is false, so nothing more is added.
    for (std::uint8_t kind = scanner.NextToken(); kind != tkEnd; kind = scanner.NextToken()) {
      if (kind != ';') {
        tokens = true;
        continue;
      }
      // The statement runs from start up to the ";" itself, leaving the ";" out; start then moves
      // to the scanner's current position.
      if (tokens) statements.push_back(text.substr(start, scanner.TokenStart() - start));
      start = scanner.Current();
      tokens = false;
    }
  } catch (const std::exception&) {
    return {text};
  }
  if (tokens) statements.push_back(text.substr(start));
  // A text with no token at all, only blanks or comments, is passed on whole rather than dropped.
  if (statements.empty()) statements.push_back(text);
  return statements;
}

// The database folder named by --db: a message when it is missing or
// cannot be read, before the engine is asked for anything.
std::string FolderProblem(const std::string& folder) {
  std::error_code ec;
  // The error_code overload keeps status from throwing. A failure gives a status that does not
  // exist, so it is reported as missing.
  const std::filesystem::file_status status = std::filesystem::status(folder, ec);
  if (!std::filesystem::exists(status)) return "the database folder " + folder + " does not exist";
  if (!std::filesystem::is_directory(status)) return folder + " is not a folder";
  // Read permission is needed to list the folder and execute permission to reach the files in it,
  // so both are checked.
  if (::access(folder.c_str(), R_OK | X_OK) != 0) return "the database folder " + folder + " cannot be read";
  // An empty string means the folder has no problem.
  return {};
}

// Runs one statement and prints its result: the rows of a SELECT, else
// "rows affected: N".
void RunStatement(const std::string& database, const std::string& statement, TOptions& options,
                  std::ostream& out) {
  // A new query for each statement, so nothing carries over between statements. The options are
  // applied before SetSQLText, and parameters are filled after it from the list that ParamCount
  // and Params give.
  TMolvexQuery query;
  query.SetDatabaseName(database);
  query.RequestLive = options.Live;
  query.SetMaxRowCount(options.MaxRows);
  query.SetSQLText(statement);
  // Named parameters (":name") take the --param values; one without a
  // value is refused by the query.
  for (int i = 0; i < query.ParamCount(); ++i) {
    lumora::TParam& param = query.Params()[i];
    // FindParam compares names without case, so --param S=... fills :s.
    if (const lumora::TParam* given = options.Params.FindParam(param.Name)) param.SetAsString(given->AsString());
  }
  query.ExecSQL();
  // Active after ExecSQL means the statement produced a result set. The live flag printed comes
  // from the statement handle, not from RequestLive, so it tells what the engine actually gave.
  if (query.Active()) {
    PrintResult(*query.Cursor(), query.StmtHandle()->LiveResultA, options.Verbose, out);
    query.Close();
  } else {
    out << "rows affected: " << query.RowsAffected() << '\n';
  }
  // Flushed after each statement, so its result is written before any error text a later statement
  // sends to err.
  out.flush();
}

}  // namespace

int RunMolvexSql(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Help and version are answered before parsing, so they need neither --db nor --memory.
  if (const std::optional<int> answered = lumora::sys::AnswerHelpOrVersion(kUsage, args, out)) return *answered;
  TOptions options;
  std::string problem;
  // RefuseArguments' return value becomes the exit code.
  if (!ParseArguments(args, options, problem)) return lumora::sys::RefuseArguments(kUsage, problem, err);
  // Only a --db run is checked, since the in-memory store has no folder.
  if (!options.Directory.empty()) {
    if (const std::string folder = FolderProblem(options.Directory); !folder.empty()) {
      err << "molvex-sql: " << folder << '\n';
      return 1;
    }
  }
  // Each statement runs through a query component of the default session,
  // which stays active (and the in-memory store with it) until the
  // process ends. A folder is named by its absolute path, so that the session takes it
  // as a path and never as a database's name.
  const std::string database =
      options.Memory ? std::string(kMemoryDatabaseName) : std::filesystem::absolute(options.Directory).string() + "/";
  // Engine errors print their own message unchanged and any other exception gets the program's
  // name in front. Both give exit code 1 after out is flushed.
  try {
    if (!options.PasswordFile.empty()) {
      // The password's first line goes to the session; it is never printed.
      std::ifstream in(options.PasswordFile, std::ios::binary);
      std::string password;
      if (!in || !std::getline(in, password)) {
        err << "molvex-sql: cannot read the password file " << options.PasswordFile << '\n';
        return 1;
      }
      // A file written with CRLF line ends leaves a "\r" at the end of the line, which is not part
      // of the password.
      if (!password.empty() && password.back() == '\r') password.pop_back();
      // The password is added before --tables, --describe or any statement, so each of them can
      // open encrypted tables in the same session.
      DefaultSession().AddPassword(password);
    }
    if (options.Tables) {
      PrintTableNames(database, out);
      return 0;
    }
    if (!options.Describe.empty()) {
      TMolvexTable table;
      table.SetDatabaseName(database);
      table.SetTableName(options.Describe);
      try {
        table.Open();
      } catch (const EMolvexEngineError& e) {
        // For this one code, PrintLockedTableDescription writes its partial description first. The
        // rethrow keeps exit code 1 and the engine's message on err, as the encrypted-table test
        // expects.
        if (e.ErrorCode() == 10498) PrintLockedTableDescription(options.Describe, out);
        throw;
      }
      // Reached only when Open succeeded; the printer reads the open table's cursor.
      PrintTableDescription(*table.Cursor(), options.Describe, out);
      return 0;
    }
  } catch (const EMolvexEngineError& e) {
    out.flush();
    err << e.what() << '\n';
    return 1;
  } catch (const std::exception& e) {
    out.flush();
    err << "molvex-sql: " << e.what() << '\n';
    return 1;
  }
  // All texts are split up front, so the numbering counts statements across every -e and -f in
  // order.
  std::vector<std::string> statements;
  for (const std::string& text : options.Texts) {
    for (std::string& statement : SplitStatements(text)) statements.push_back(std::move(statement));
  }
  // Each statement's result is printed as it comes; a failed one is named
  // by its number (from 1, over all texts) when there are several.
  int code = 0;
  for (std::size_t n = 0; n < statements.size(); ++n) {
    // Empty for a single statement, so a lone failure prints without a number.
    const std::string number = statements.size() > 1 ? "statement " + std::to_string(n + 1) + ": " : "";
    try {
      RunStatement(database, statements[n], options, out);
      // continue skips the failure handling below, so setting code and the stop check are reached
      // only after a catch.
      continue;
    } catch (const EMolvexEngineError& e) {
      out.flush();
      // Engine messages carry their own heading, so "molvex-sql: " is added only together with a
      // statement number.
      err << (number.empty() ? "" : "molvex-sql: " + number) << e.what() << '\n';
    } catch (const std::exception& e) {
      out.flush();
      err << "molvex-sql: " << number << e.what() << '\n';
    }
    code = 1;
    // Without --continue the first failure ends the loop. With --continue every statement runs,
    // and code stays 1 once any statement failed.
    if (!options.Continue) break;
  }
  return code;
}

}  // namespace molvex::tools
