/*
 * Runs each statement through two engines and compares what they give: our engine through a query
 * statement over a data directory, and an in-memory SQLite database through its C API, both turned
 * into DiffResult rows of DiffCell values. Ours and Theirs map every cell to one of four kinds and
 * read an empty text as NULL on both sides, so CompareResults can match results first as multisets
 * and then, when order keys are given, by position and by runs of equal keys. ToSqliteDialect
 * rewrites our dialect into SQLite's by scanning the text into tokens and letting a Translator
 * rebuild it, recursing into function arguments. The DiffEngines constructor registers the
 * NOCASE_UPPER collation that translated NOCASE orderings name, so it precedes every Theirs or
 * Both call.
 */
#include "engine/sql/tests/sql_differential_helpers.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "engine/sql/query_statement.h"
#include "engine/sql/tests/sql_table_helpers.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/support/data_types.h"
#include "engine/support/date_time_values.h"
#include "engine/support/engine_error.h"
#include "engine/support/little_endian.h"

namespace lumora::testing {

using namespace molvex;

// ---- cells ----

std::string DiffCell::Show() const {
  char text[64];
  switch (Kind) {
    case Null:
      return "NULL";
    case Integer:
      return std::to_string(Number);
    case Real:
      // %.17g prints enough digits for the double to read back unchanged, and drops a zero
      // fraction: 2.5 shows as 2.5 and 1.0 as 1, which is why the dialect tests expect "2 2.5" and
      // "3 1".
      std::snprintf(text, sizeof text, "%.17g", Float);
      return text;
    case Text:
      return "'" + String + "'";
  }
  return "?";
}

// Builds a text key for sorting rows before a multiset comparison: the leading digit puts NULL
// before numbers before texts, and only a consistent arrangement and equal keys for equal cells
// matter, not numeric order.
std::string DiffCell::SortKey() const {
  char text[64];
  switch (Kind) {
    case Null:
      return "0";
    case Integer:
    case Real:
      // Integers and reals share one format so that integer 5 and real 5.0 both give
      // "1+5.000000000e+00" and land in the same place whichever type each engine produced.
      std::snprintf(text, sizeof text, "1%+.9e", Kind == Integer ? static_cast<double>(Number) : Float);
      return text;
    case Text:
      return "2" + String;
  }
  return "";
}

// NULL matches only NULL and a text only an identical text; two integers must be equal exactly,
// and any other pair of numbers may differ by 1e-9 relative to the larger magnitude (at least 1),
// so integer 3 matches real 3.0 and 1.5 matches 1.5000000001.
bool SameCell(const DiffCell& a, const DiffCell& b) {
  if (a.Kind == DiffCell::Null || b.Kind == DiffCell::Null) return a.Kind == b.Kind;
  if (a.Kind == DiffCell::Text || b.Kind == DiffCell::Text) return a.Kind == b.Kind && a.String == b.String;
  if (a.Kind == DiffCell::Integer && b.Kind == DiffCell::Integer) return a.Number == b.Number;
  const double x = a.Kind == DiffCell::Integer ? static_cast<double>(a.Number) : a.Float;
  const double y = b.Kind == DiffCell::Integer ? static_cast<double>(b.Number) : b.Float;
  return std::fabs(x - y) <= 1e-9 * std::max({1.0, std::fabs(x), std::fabs(y)});
}

namespace {

std::string ShowRow(const DiffRow& row) {
  std::string text;
  // Cells are joined with " | " for failure messages only; the test fixture's own row text uses
  // blanks instead.
  for (std::size_t i = 0; i < row.size(); ++i) text += (i ? " | " : "") + row[i].Show();
  return text;
}

bool SameRow(const DiffRow& a, const DiffRow& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!SameCell(a[i], b[i])) return false;
  }
  return true;
}

std::string RowKey(const DiffRow& row) {
  std::string key;
  // The separator after each cell keeps the cell boundaries in the key, so two rows compare cell
  // by cell rather than as one run of text.
  for (const DiffCell& cell : row) key += cell.SortKey() + '\x1f';
  return key;
}

std::vector<DiffRow> SortedRows(std::vector<DiffRow> rows) {
  // The rows are taken by value and sorted by their keys; RowKey is rebuilt on every comparison,
  // and the stable sort keeps rows with equal keys in their incoming order.
  std::stable_sort(rows.begin(), rows.end(), [](const DiffRow& a, const DiffRow& b) { return RowKey(a) < RowKey(b); });
  return rows;
}

// "" when the two lists hold the same rows in any order.
std::string CompareMultisets(const std::vector<DiffRow>& ours, const std::vector<DiffRow>& theirs) {
  // Both sides are sorted by the same key, so equal rows stand at equal positions and a pairwise
  // walk finds the first difference; the count check comes after, so a shorter list that is a
  // prefix of the longer is reported as a count difference.
  const std::vector<DiffRow> a = SortedRows(ours);
  const std::vector<DiffRow> b = SortedRows(theirs);
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (!SameRow(a[i], b[i])) return "first differing row (sorted): ours " + ShowRow(a[i]) + ", SQLite " + ShowRow(b[i]);
  }
  if (a.size() != b.size()) {
    return "row counts differ: ours " + std::to_string(a.size()) + ", SQLite " + std::to_string(b.size());
  }
  return "";
}

std::string OrderKey(const DiffRow& row, const DiffOrder& order) {
  std::string key;
  for (int k : order.Keys) {
    // Order keys are zero-based column positions; a position outside the row yields "?" for the
    // whole key instead of reading past the row.
    if (k < 0 || static_cast<std::size_t>(k) >= row.size()) return "?";
    std::string part = row[static_cast<std::size_t>(k)].SortKey();
    // Under NoCase the key is lowered so 'A' and 'a' give the same key and may appear in either
    // order within their run.
    if (order.NoCase) std::transform(part.begin(), part.end(), part.begin(), [](unsigned char c) { return std::tolower(c); });
    key += part + '\x1f';
  }
  return key;
}

}  // namespace

// Prints at most maxRows rows followed by "..." when more exist, or only the error text for a
// failed result.
std::string DiffResult::Show(std::size_t maxRows) const {
  if (Failed) return "error: " + Error + "\n";
  std::string text = std::to_string(Rows.size()) + " rows, " + std::to_string(Changes) + " changed\n";
  for (std::size_t i = 0; i < Rows.size() && i < maxRows; ++i) text += "  " + ShowRow(Rows[i]) + "\n";
  if (Rows.size() > maxRows) text += "  ...\n";
  return text;
}

std::string CompareResults(const DiffResult& ours, const DiffResult& theirs, const DiffOrder& order) {
  if (ours.Failed || theirs.Failed) {
    // When either side fails only the fact of failing is compared, never the messages, since the
    // two engines word their errors differently.
    return ours.Failed == theirs.Failed ? "" : ours.Failed ? "only ours failed" : "only SQLite failed";
  }
  if (ours.Changes != theirs.Changes) {
    return "affected rows differ: ours " + std::to_string(ours.Changes) + ", SQLite " + std::to_string(theirs.Changes);
  }
  // After the multiset check both lists hold the same number of rows, which makes indexing theirs
  // by positions of ours in range below.
  if (std::string multiset = CompareMultisets(ours.Rows, theirs.Rows); !multiset.empty()) return multiset;
  if (order.Keys.empty()) return "";
  // The same keys in the same order; each run of equal keys the same rows.
  std::size_t start = 0;
  // The loop runs one step past the last row so that the final run of equal keys is also compared;
  // rows tied on the ordering keys may come in any order, so each run is compared as a multiset.
  for (std::size_t i = 0; i <= ours.Rows.size(); ++i) {
    if (i < ours.Rows.size()) {
      if (OrderKey(ours.Rows[i], order) != OrderKey(theirs.Rows[i], order)) {
        return "order differs at row " + std::to_string(i + 1) + ": ours " + ShowRow(ours.Rows[i]) + ", SQLite " +
               ShowRow(theirs.Rows[i]);
      }
      // While row i still has the key of the run's first row the run grows; otherwise the run
      // [start, i) is checked. With keys K, K, L the first check covers rows 1 and 2, the last one
      // row 3.
      if (i == start || OrderKey(ours.Rows[i], order) == OrderKey(ours.Rows[start], order)) continue;
    }
    const auto first = static_cast<std::ptrdiff_t>(start);
    const auto last = static_cast<std::ptrdiff_t>(i);
    if (std::string run = CompareMultisets({ours.Rows.begin() + first, ours.Rows.begin() + last},
                                           {theirs.Rows.begin() + first, theirs.Rows.begin() + last});
        !run.empty()) {
      return "rows of equal keys differ from row " + std::to_string(start + 1) + ": " + run;
    }
    start = i;
  }
  return "";
}

// ---- our engine ----

namespace {

DiffCell OurCell(TDataCursor& cursor, std::uint16_t n, const std::uint8_t* record) {
  const TFieldDesc& field = cursor.FieldDesc(n);
  // The buffer holds at least 8 bytes for the widest number and one more zeroed byte, so a string
  // filling the field's physical size still has a terminating zero after it.
  std::vector<std::uint8_t> value(std::max<std::size_t>(field.PhysicalSize(), 8) + 1, 0);
  bool isNull = true;
  cursor.GetFieldValue(n, record, value.data(), isNull);
  DiffCell cell;
  if (isNull) return cell;
  auto integer = [&](std::int64_t number) {
    cell.Kind = DiffCell::Integer;
    cell.Number = number;
  };
  switch (field.DataType()) {
    case dtString:
      cell.String = reinterpret_cast<const char*>(value.data());
      // An empty string reads as NULL, the same rule Theirs applies, so an empty text and a NULL
      // compare equal across the engines.
      cell.Kind = cell.String.empty() ? DiffCell::Null : DiffCell::Text;
      break;
    case dtSmallInt:
      integer(GetLEInt16(value.data()));
      break;
    case dtWord:
      integer(GetLE16(value.data()));
      break;
    case dtBoolean:
      // A boolean becomes integer 0 or 1, which is how SQLite stores truth values.
      integer(GetLE16(value.data()) != 0 ? 1 : 0);
      break;
    case dtInteger:
      integer(GetLEInt32(value.data()));
      break;
    case dtLargeInt:
      integer(static_cast<std::int64_t>(GetLE64(value.data())));
      break;
    case dtFloat:
      cell.Kind = DiffCell::Real;
      cell.Float = GetLEDouble(value.data());
      break;
    case dtDate: {
      int year = 0, month = 0, day = 0;
      DecodeDayNumber(GetLEInt32(value.data()), year, month, day);
      char text[16];
      // Dates become YYYY-MM-DD text, the form SQLite's date functions use, so the engines compare
      // them as equal texts.
      std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
      cell.Kind = DiffCell::Text;
      cell.String = text;
      break;
    }
    case dtBlob:
      if (field.SubType() == stMemo) {
        // A memo reads as its text, empty as NULL like a string.
        cell.String = SqlBlobText(cursor, n, record);
        cell.Kind = cell.String.empty() ? DiffCell::Null : DiffCell::Text;
        break;
      }
      // A blob that is not a memo is handled by the default case.
      [[fallthrough]];
    default:
      cell.Kind = DiffCell::Text;
      // Any other type becomes a marker text naming the type number, which no SQLite cell matches,
      // so such a column shows up as a difference.
      cell.String = "<type " + std::to_string(field.DataType()) + ">";
      break;
  }
  return cell;
}

// Our case-insensitive order: both texts in upper case, then bytes (SQLite's
// NOCASE folds to lower case, which puts '_' before the letters).
int CompareUpperCase(void*, int n1, const void* s1, int n2, const void* s2) {
  // SQLite collation callback over byte counts rather than terminated strings. Bytes are compared
  // after toupper over the shared length, and a shorter text that is a prefix sorts first; 'AB'
  // precedes 'a_b' because 'B' comes before '_'.
  const auto* a = static_cast<const unsigned char*>(s1);
  const auto* b = static_cast<const unsigned char*>(s2);
  for (int i = 0; i < n1 && i < n2; ++i) {
    const int x = std::toupper(a[i]);
    const int y = std::toupper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return n1 == n2 ? 0 : n1 < n2 ? -1 : 1;
}

}  // namespace

DiffEngines::DiffEngines() : session_(std::make_unique<TDataSession>()) {
  // The session's sleep function is replaced by one that returns at once.
  session_->SetSleepFunction([](std::uint32_t) {});
  session_->SetPrivateDirectory(private_.path().string());
  database_ = session_->OpenDirectory("", dir_.path().string() + "/", false);
  sqlite3_open(":memory:", &sqlite_);
  // Makes SQLite's LIKE match letter case exactly.
  sqlite3_exec(sqlite_, "PRAGMA case_sensitive_like = ON", nullptr, nullptr, nullptr);
  // The name registered here is the one the translation appends for each NOCASE ordering item.
  sqlite3_create_collation(sqlite_, "NOCASE_UPPER", SQLITE_UTF8, nullptr, &CompareUpperCase);
}

// Only the SQLite handle needs closing here; the session is owned by its unique_ptr.
DiffEngines::~DiffEngines() { sqlite3_close(sqlite_); }

DiffResult DiffEngines::Ours(std::string_view text, std::int32_t maxRows) {
  DiffResult result;
  try {
    sql::TQueryStatement statement(database_);
    statement.Prepare(text);
    // A negative maxRows leaves the statement's row limit unset; a limit stops reading rows before
    // any sorting, as the dialect tests show.
    if (maxRows >= 0) statement.SetMaximumRows(maxRows);
    TDataCursor* cursor = statement.Run();
    result.Changes = statement.AffectedRows;
    if (cursor != nullptr) {
      // A statement that yields a cursor is a query, so its changed-row count is reported as 0,
      // matching Theirs, which counts changes only for statements without columns.
      result.Changes = 0;
      std::vector<std::uint8_t> record(cursor->RecordSize, 0);
      cursor->SetToBegin();
      while (cursor->GetNextRecord(record.data()) == 0) {
        DiffRow row;
        // Fields are numbered from 1; hidden fields, such as the count column a table built with
        // AVG carries, are left out of both the rows and the names so results line up with
        // SQLite's.
        for (std::uint16_t n = 1; n <= cursor->FieldCount; ++n) {
          if (!cursor->FieldDesc(n).Hidden()) row.push_back(OurCell(*cursor, n, record.data()));
        }
        result.Rows.push_back(std::move(row));
      }
      for (std::uint16_t n = 1; n <= cursor->FieldCount; ++n) {
        if (!cursor->FieldDesc(n).Hidden()) result.Names.emplace_back(cursor->FieldDesc(n).FieldName());
      }
    }
  } catch (const EMolvexEngineError& e) {
    result.Failed = true;
    // The error text is the engine's code, a blank and the detail, as in "11949 A GROUP BY clause
    // must exist ..."; exceptions of other types are not caught here.
    result.Error = std::to_string(e.ErrorCode()) + " " + e.Detail();
  }
  return result;
}

DiffResult DiffEngines::Theirs(std::string_view text) {
  DiffResult result;
  sqlite3_stmt* statement = nullptr;
  // Only the first statement in the text is compiled, since the tail pointer is not used; Both
  // runs multi-statement setup instead.
  if (sqlite3_prepare_v2(sqlite_, std::string(text).c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    result.Failed = true;
    result.Error = sqlite3_errmsg(sqlite_);
    return result;
  }
  const bool select = sqlite3_column_count(statement) > 0;
  int code = SQLITE_ROW;
  while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
    DiffRow row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      DiffCell cell;
      switch (sqlite3_column_type(statement, i)) {
        case SQLITE_INTEGER:
          cell.Kind = DiffCell::Integer;
          cell.Number = sqlite3_column_int64(statement, i);
          break;
        case SQLITE_FLOAT:
          cell.Kind = DiffCell::Real;
          cell.Float = sqlite3_column_double(statement, i);
          break;
        case SQLITE_TEXT:
          cell.String = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
          // An empty text becomes NULL, mirroring OurCell.
          cell.Kind = cell.String.empty() ? DiffCell::Null : DiffCell::Text;
          break;
        // NULL and blob values both leave the default-constructed cell, which is the NULL kind.
        default:
          break;
      }
      row.push_back(std::move(cell));
    }
    result.Rows.push_back(std::move(row));
  }
  // A step error marks the result failed, while rows read before it stay in the result.
  if (code != SQLITE_DONE) {
    result.Failed = true;
    result.Error = sqlite3_errmsg(sqlite_);
  }
  sqlite3_finalize(statement);
  if (!select && !result.Failed) result.Changes = sqlite3_changes(sqlite_);
  return result;
}

// Runs setup statements on both engines with separate texts and reports failures as non-fatal test
// failures; the results themselves are discarded. sqlite3_exec runs every statement in the text.
void DiffEngines::Both(std::string_view ours, std::string_view theirs) {
  const DiffResult a = Ours(ours);
  EXPECT_FALSE(a.Failed) << ours << "\n" << a.Error;
  char* error = nullptr;
  sqlite3_exec(sqlite_, std::string(theirs).c_str(), nullptr, nullptr, &error);
  if (error != nullptr) {
    ADD_FAILURE() << theirs << "\n" << error;
    sqlite3_free(error);
  }
}

// ---- the translation ----

namespace {

struct Token {
  enum TKind : std::uint8_t { Name, Bracketed, Quoted, Number, Symbol } Kind;
  std::string Text;
  // Matches only Name tokens, case-insensitively against a word that must be given in upper case,
  // so a quoted or bracketed text never counts as a keyword.
  bool Is(std::string_view word) const {
    if (Kind != Name || Text.size() != word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (std::toupper(static_cast<unsigned char>(Text[i])) != word[i]) return false;
    }
    return true;
  }
  bool IsSymbol(std::string_view s) const { return Kind == Symbol && Text == s; }
};
using Tokens = std::vector<Token>;

// Splits statement text into names, numbers, bracketed or double-quoted identifiers, single-quoted
// strings and symbols; whitespace is dropped, and the two-character operators listed below become
// one symbol.
Tokens Scan(std::string_view text) {
  Tokens tokens;
  std::size_t i = 0;
  auto isNameChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; };
  while (i < text.size()) {
    const char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      std::size_t j = i;
      while (j < text.size() && isNameChar(text[j])) ++j;
      tokens.push_back({Token::Name, std::string(text.substr(i, j - i))});
      i = j;
    } else if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
      std::size_t j = i;
      while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '.')) ++j;
      tokens.push_back({Token::Number, std::string(text.substr(i, j - i))});
      i = j;
    } else if (c == '[') {
      const std::size_t j = text.find(']', i);
      tokens.push_back({Token::Bracketed, std::string(text.substr(i + 1, j - i - 1))});
      // An unclosed bracket takes the rest of the text as the identifier and ends the scan.
      i = j == std::string_view::npos ? text.size() : j + 1;
    } else if (c == '\'' || c == '"') {
      std::size_t j = i + 1;
      std::string value;
      while (j < text.size()) {
        if (text[j] == c) {
          // A doubled quote inside the literal stands for one quote character, so 'it''s' yields
          // it's; an unterminated literal takes the rest of the text.
          if (j + 1 < text.size() && text[j + 1] == c) {
            value += c;
            j += 2;
            continue;
          }
          break;
        }
        value += text[j++];
      }
      tokens.push_back({c == '\'' ? Token::Quoted : Token::Bracketed, value});
      i = j + 1;
    } else {
      std::string symbol(1, c);
      if (i + 1 < text.size()) {
        const std::string two(text.substr(i, 2));
        if (two == "<>" || two == "<=" || two == ">=" || two == "||" || two == "!=") symbol = two;
      }
      tokens.push_back({Token::Symbol, symbol});
      i += symbol.size();
    }
  }
  return tokens;
}

// Wraps the text in the quote character and doubles each quote inside, undoing what Scan did: it's
// becomes 'it''s'.
std::string Quote(const std::string& text, char q) {
  std::string out(1, q);
  for (char c : text) {
    out += c;
    if (c == q) out += c;
  }
  return out + q;
}

class Translator {
 public:
  explicit Translator(Tokens tokens) : t_(std::move(tokens)) {}

  // Translates tokens [from, to) into text.
  std::string Range(std::size_t from, std::size_t to) {
    // Emits the tokens as text pieces joined by blanks, rewriting our forms into SQLite's as it
    // goes. Function calls are translated through Function, which calls Range again for each
    // argument, so nested calls and sub-selects inside arguments are rewritten too.
    std::vector<std::string> out;
    // Per parenthesis level: the TOP count to append as LIMIT and where
    // the level's ORDER BY list starts in out.
    struct Level {
      std::string limit;
      std::size_t orderStart = SIZE_MAX;
    };
    // The first level stands for the statement itself and is never popped inside the loop.
    std::vector<Level> levels(1);
    auto closeLevel = [&] {
      if (!levels.back().limit.empty()) out.push_back("LIMIT " + levels.back().limit);
      levels.pop_back();
    };
    for (std::size_t i = from; i < to; ++i) {
      const Token& token = t_[i];
      // Only the listed functions, written directly before an opening parenthesis, are rewritten;
      // other calls pass through token by token.
      if (token.Kind == Token::Name && i + 1 < to && t_[i + 1].IsSymbol("(") && IsFunction(token)) {
        const std::size_t close = Matching(i + 1, to);
        out.push_back(Function(token, i + 2, close));
        // Jumps to the closing parenthesis, which the loop's increment then steps past; with no
        // match close equals to and the loop ends.
        i = close;
      } else if (token.IsSymbol("(")) {
        out.push_back("(");
        levels.emplace_back();
      } else if (token.IsSymbol(")")) {
        // An unmatched closing parenthesis keeps the base level.
        if (levels.size() > 1) closeLevel();
        out.push_back(")");
      } else if (token.Is("TOP") && i + 1 < to && t_[i + 1].Kind == Token::Number) {
        // TOP n vanishes from its place and becomes LIMIT n when its level closes, so "ORDER BY ID
        // DESC TOP 2" ends as "ORDER BY ID DESC LIMIT 2". TOP not followed by a number stays a
        // name.
        levels.back().limit = t_[++i].Text;
      } else if (token.Is("NOJOINOPTIMIZE")) {
      } else if (token.Is("ORDER") && i + 1 < to && t_[i + 1].Is("BY")) {
        out.push_back("ORDER BY");
        ++i;
        // Records where this level's ORDER BY items begin, so a later NOCASE can rewrite them.
        levels.back().orderStart = out.size();
      } else if (token.Is("NOCASE") && levels.back().orderStart != SIZE_MAX) {
        // COLLATE NOCASE after each item, before its direction.
        std::vector<std::string> items(out.begin() + static_cast<std::ptrdiff_t>(levels.back().orderStart), out.end());
        out.resize(levels.back().orderStart);
        int depth = 0;
        bool collated = false;
        for (const std::string& item : items) {
          if (item == "(") ++depth;
          if (item == ")") --depth;
          if (depth == 0 && (item == "ASC" || item == "DESC" || item == ",")) {
            if (!collated) out.push_back("COLLATE NOCASE_UPPER");
            collated = item != ",";
            if (item == ",") collated = false;
          }
          out.push_back(item);
        }
        if (!collated) out.push_back("COLLATE NOCASE_UPPER");
      } else if (token.Is("ASCENDING") || token.Is("ASC")) {
        out.push_back("ASC");
      } else if (token.Is("DESCENDING") || token.Is("DESC")) {
        out.push_back("DESC");
      } else if ((token.IsSymbol("=") || token.IsSymbol("<>")) && i + 1 < to && t_[i + 1].Is("NULL")) {
        // Our x = NULL holds for a NULL x, so it becomes IS NULL and <> NULL becomes IS NOT NULL.
        out.push_back(token.Text == "=" ? "IS NULL" : "IS NOT NULL");
        ++i;
      } else if (token.IsSymbol("/")) {
        // a / b becomes a * 1.0 / b, which SQLite evaluates left to right as a real division: 7 /
        // 2 gives 3.5 instead of 3.
        out.push_back("* 1.0 /");
      } else if (token.Is("UNION") || token.Is("WHERE") || token.Is("GROUP") || token.Is("HAVING")) {
        // These words end the ORDER BY list, so a later NOCASE does not reach back into it.
        levels.back().orderStart = SIZE_MAX;
        out.push_back(token.Text);
      } else {
        out.push_back(Plain(token));
      }
    }
    while (levels.size() > 1) closeLevel();
    if (!levels.back().limit.empty()) out.push_back("LIMIT " + levels.back().limit);
    std::string text;
    for (const std::string& piece : out) text += (text.empty() ? "" : " ") + piece;
    return text;
  }

  const Tokens& tokens() const { return t_; }

 private:
  // Bracketed and double-quoted identifiers come out double-quoted and strings single-quoted; all
  // else is written as scanned.
  static std::string Plain(const Token& token) {
    switch (token.Kind) {
      case Token::Bracketed:
        return Quote(token.Text, '"');
      case Token::Quoted:
        return Quote(token.Text, '\'');
      default:
        return token.Text;
    }
  }

  // Functions whose syntax or result differs between the dialects; each is rewritten in Function.
  static bool IsFunction(const Token& token) {
    for (const char* name : {"IF", "IFNULL", "POS", "SUBSTRING", "REPLACE", "TRIM", "EXTRACT", "CAST", "AVG"}) {
      if (token.Is(name)) return true;
    }
    return false;
  }

  // Returns the index of the parenthesis that closes the one at open, or to when none does.
  std::size_t Matching(std::size_t open, std::size_t to) const {
    int depth = 0;
    for (std::size_t i = open; i < to; ++i) {
      if (t_[i].IsSymbol("(")) ++depth;
      if (t_[i].IsSymbol(")") && --depth == 0) return i;
    }
    return to;
  }

  // The arguments between from and to, cut at top-level commas and at the
  // words the function's syntax uses; the first word kept in words.
  std::vector<std::pair<std::size_t, std::size_t>> Arguments(const Token& name, std::size_t from, std::size_t to,
                                                             std::vector<std::string>& words) const {
    std::vector<const char*> separators;
    // Each function's keyword separators cut arguments just as commas do, so their order alone
    // decides what each argument is: SUBSTRING(S FROM 2 FOR 3) gives S, 2 and 3.
    if (name.Is("IF") || name.Is("IFNULL")) separators = {"THEN", "ELSE"};
    if (name.Is("POS")) separators = {"IN"};
    if (name.Is("SUBSTRING")) separators = {"FROM", "FOR"};
    if (name.Is("REPLACE")) separators = {"WITH", "IN"};
    if (name.Is("TRIM") || name.Is("EXTRACT")) separators = {"FROM"};
    if (name.Is("CAST")) separators = {"AS"};
    std::vector<std::pair<std::size_t, std::size_t>> arguments;
    int depth = 0;
    std::size_t start = from;
    for (std::size_t i = from; i < to; ++i) {
      const Token& token = t_[i];
      if (token.IsSymbol("(")) ++depth;
      if (token.IsSymbol(")")) --depth;
      if (depth != 0) continue;
      bool cut = token.IsSymbol(",");
      for (const char* word : separators) cut = cut || token.Is(word);
      // TRIM's leading LEADING, TRAILING or BOTH is kept as a word and is not an argument.
      if (i == from && (token.Is("LEADING") || token.Is("TRAILING") || token.Is("BOTH"))) {
        words.push_back(token.Text);
        start = i + 1;
        continue;
      }
      if (cut) {
        arguments.emplace_back(start, i);
        start = i + 1;
      }
    }
    // The last argument runs to the end, so an empty list still yields one empty argument.
    arguments.emplace_back(start, to);
    return arguments;
  }

  std::string Function(const Token& name, std::size_t from, std::size_t to) {
    std::vector<std::string> words;
    const auto arguments = Arguments(name, from, to, words);
    // A missing argument becomes NULL.
    auto arg = [&](std::size_t n) {
      return n < arguments.size() ? Range(arguments[n].first, arguments[n].second) : std::string("NULL");
    };
    if (name.Is("IF")) return "(CASE WHEN " + arg(0) + " THEN " + arg(1) + " ELSE " + arg(2) + " END)";
    if (name.Is("IFNULL")) return "(CASE WHEN " + arg(0) + " IS NULL THEN " + arg(1) + " ELSE " + arg(2) + " END)";
    // POS(x IN y) becomes instr(y, x), and REPLACE(a WITH b IN c) below becomes replace(c, a, b).
    if (name.Is("POS")) return "instr(" + arg(1) + ", " + arg(0) + ")";
    if (name.Is("SUBSTRING")) {
      return "substr(" + arg(0) + ", " + arg(1) + (arguments.size() > 2 ? ", " + arg(2) : std::string()) + ")";
    }
    if (name.Is("REPLACE")) return "replace(" + arg(2) + ", " + arg(0) + ", " + arg(1) + ")";
    if (name.Is("TRIM")) {
      const std::string how = words.empty() ? "BOTH" : Token{Token::Name, words[0]}.Is("LEADING") ? "LEADING"
                                                     : Token{Token::Name, words[0]}.Is("TRAILING") ? "TRAILING"
                                                                                                  : "BOTH";
      const char* function = how == "LEADING" ? "ltrim(" : how == "TRAILING" ? "rtrim(" : "trim(";
      // TRIM(BOTH 'c' FROM S) becomes trim(S, 'c'); LEADING and TRAILING pick ltrim and rtrim.
      return function + arg(1) + ", " + arg(0) + ")";
    }
    // Our AVG over no value is 0, which coalesce supplies where SQLite gives NULL.
    if (name.Is("AVG")) return "coalesce(avg(" + Range(from, to) + "), 0)";
    if (name.Is("EXTRACT")) {
      const Token& part = t_[arguments[0].first];
      const std::string value = arg(1);
      auto format = [&](const char* f) { return "CAST(strftime('" + std::string(f) + "', " + value + ") AS INTEGER)"; };
      if (part.Is("YEAR")) return format("%Y");
      if (part.Is("MONTH")) return format("%m");
      if (part.Is("DAY")) return format("%d");
      if (part.Is("DAYOFYEAR")) return format("%j");
      // SQLite's %w counts Sunday as 0; ((w + 6) % 7) + 1 gives Monday 1 through Sunday 7, so
      // Sunday 0 becomes 7.
      if (part.Is("DAYOFWEEK")) return "((" + format("%w") + " + 6) % 7 + 1)";
      if (part.Is("WEEK")) {
        // Moving back three days and then to the next Thursday on or after finds the Thursday of
        // the date's Monday-started week; its day of year minus one, divided by 7, plus one, is
        // the ISO week, so day 10 gives week 2. This / is emitted directly and stays an integer
        // division.
        return "((CAST(strftime('%j', date(" + value + ", '-3 days', 'weekday 4')) AS INTEGER) - 1) / 7 + 1)";
      }
      return "NULL";
    }
    // CAST: the type words after AS.
    const auto& type = arguments.size() > 1 ? arguments[1] : arguments[0];
    const Token& word = t_[type.first];
    std::string sqliteType = "TEXT";
    if (word.Is("INTEGER") || word.Is("INT") || word.Is("SMALLINT") || word.Is("LARGEINT")) sqliteType = "INTEGER";
    if (word.Is("FLOAT")) sqliteType = "REAL";
    // A date cast keeps the value unchanged, since dates already compare as YYYY-MM-DD text.
    if (word.Is("DATE")) return "(" + arg(0) + ")";
    return "CAST(" + arg(0) + " AS " + sqliteType + ")";
  }

  Tokens t_;
};

// Index of the first top-level token that is word, from start; t.size() when none.
std::size_t FindWord(const Tokens& t, std::size_t start, std::string_view word) {
  int depth = 0;
  for (std::size_t i = start; i < t.size(); ++i) {
    if (t[i].IsSymbol("(")) ++depth;
    if (t[i].IsSymbol(")")) --depth;
    if (depth == 0 && t[i].Is(word)) return i;
  }
  return t.size();
}

}  // namespace

// Most statements go straight through Range; UPDATE and DELETE with further sources are first
// reshaped, since SQLite writes them differently.
std::string ToSqliteDialect(std::string_view ours) {
  Translator translator(Scan(ours));
  const Tokens& t = translator.tokens();
  const std::size_t end = t.size();
  // UPDATE target [alias] SET ... FROM target [alias], more WHERE ...:
  // SQLite names only the further sources after FROM.
  if (!t.empty() && t[0].Is("UPDATE")) {
    // "UPDATE d x SET K = 1 FROM d x, e WHERE ..." becomes "UPDATE d AS x SET K = 1 FROM e WHERE
    // ...": next skips the repeated target and its alias up to a comma, join word or WHERE.
    const std::size_t from = FindWord(t, 0, "FROM");
    if (from < end) {
      std::size_t next = from + 1;
      while (next < end && !t[next].IsSymbol(",") && !t[next].Is("JOIN") && !t[next].Is("INNER") &&
             !t[next].Is("LEFT") && !t[next].Is("WHERE"))
        ++next;
      std::size_t set = FindWord(t, 0, "SET");
      std::string target = translator.Range(1, set);
      // With SET at index 3 the target is a table and an alias, which SQLite's UPDATE takes only
      // after AS.
      if (set - 1 == 2) target = translator.Range(1, 2) + " AS " + translator.Range(2, 3);
      std::string text = "UPDATE " + target + " " + translator.Range(set, from);
      if (next < end && t[next].IsSymbol(",")) {
        text += " FROM " + translator.Range(next + 1, end);
      } else if (next < end && !t[next].Is("WHERE")) {
        text += " FROM " + translator.Range(next, end);  // JOIN ... ON: not generated
      } else {
        // No further source: the WHERE part, if any, follows SET directly.
        text += " " + translator.Range(next, end);
      }
      return text;
    }
  }
  // DELETE FROM target [alias], more WHERE ...: the target's rows that have
  // a joined row.
  if (t.size() > 2 && t[0].Is("DELETE")) {
    // "DELETE FROM d x, e WHERE ..." becomes "DELETE FROM d WHERE rowid IN (SELECT x.rowid FROM d
    // x, e WHERE ...)"; without a comma before the WHERE the statement is translated as it stands.
    const std::size_t comma = FindWord(t, 0, "WHERE");
    std::size_t first = 2;
    while (first < comma && !t[first].IsSymbol(",")) ++first;
    if (first < comma) {
      const std::string table = translator.Range(2, 3);
      // A comma past index 3 means an alias stands just before it; otherwise the table name itself
      // qualifies rowid.
      const std::string alias = first > 3 ? translator.Range(first - 1, first) : table;
      return "DELETE FROM " + table + " WHERE rowid IN (SELECT " + alias + ".rowid FROM " + translator.Range(2, end) +
             ")";
    }
  }
  return translator.Range(0, end);
}

}  // namespace lumora::testing
