/*
 * Reduces a column's type to the canonical SqlType that the vocabulary compares. ParseSqlType
 * splits a whole type text at its first parenthesis and at each comma, then passes the word and
 * its arguments to NormaliseSqlType. NormaliseSqlType tries the case-folded word against the
 * argument-less table, then the width-taking character and byte words, then the numeric words,
 * then BLOB with its kind number. An unknown word, a wrong argument count or a number that does
 * not parse gives nullopt. SqlTypeText writes the canonical form back and adds a width only for
 * CHAR and BYTES.
 */
#include "tools/lumora-datagen/sql_types.h"

#include <charconv>

#include "tools/lumora-datagen/source_text.h"

namespace lumora::vocab {

namespace {

// Trims spaces only, then requires from_chars to use up the whole rest. So "12" and " 12 " give
// 12, while "12x", "", "+5" and a value too large for int give nullopt.
std::optional<int> ParseInt(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// One spelling and the canonical word it stands for. The spelling is compared with the FoldCase
// result of the column's word.
struct Simple {
  const char* word;
  const char* canonical;
};

// Words that take no arguments (FLOAT and DECIMAL take optional ones that
// the engine does not use).
constexpr Simple kSimple[] = {
    {"smallint", "SMALLINT"}, {"word", "WORD"},          {"integer", "INTEGER"},
    {"int", "INTEGER"},       {"autoinc", "AUTOINC"},    {"largeint", "LARGEINT"},
    {"money", "MONEY"},       {"date", "DATE"},          {"time", "TIME"},
    {"timestamp", "TIMESTAMP"}, {"boolean", "BOOLEAN"},  {"bool", "BOOLEAN"},
    {"bit", "BOOLEAN"},       {"longvarbinary", "BLOB"}, {"longvarchar", "MEMO"},
    {"memo", "MEMO"},         {"graphic", "GRAPHIC"},
};

}  // namespace

std::optional<SqlType> NormaliseSqlType(std::string_view word, const std::vector<std::string>& args) {
  const std::string w = FoldCase(word);
  for (const Simple& s : kSimple) {
    if (w == s.word) {
      // A word that takes no arguments but is written with them, such as INT(4), is not a type the
      // engine knows.
      if (!args.empty()) return std::nullopt;
      return SqlType{s.canonical, 0};
    }
  }
  if (w == "char" || w == "character" || w == "varchar" || w == "bytes" || w == "varbytes" ||
      w == "binary" || w == "varbinary") {
    // There must be exactly one width, from 1 to kMaxCharWidth. VARCHAR(40) gives CHAR with width
    // 40; CHAR(0) and BINARY(251) give nullopt.
    if (args.size() != 1) return std::nullopt;
    const auto width = ParseInt(args[0]);
    if (!width || *width < 1 || *width > kMaxCharWidth) return std::nullopt;
    const bool is_char = w == "char" || w == "character" || w == "varchar";
    return SqlType{is_char ? "CHAR" : "BYTES", *width};
  }
  if (w == "float" || w == "decimal" || w == "numeric") {
    // Precision and scale only have to parse as numbers and are then dropped. DECIMAL(10,2),
    // NUMERIC and NUMERIC(5) all give DECIMAL with width 0.
    if (args.size() > 2) return std::nullopt;
    for (const std::string& a : args) {
      if (!ParseInt(a)) return std::nullopt;
    }
    return SqlType{w == "float" ? "FLOAT" : "DECIMAL", 0};
  }
  if (w == "blob") {
    // Bare BLOB stays BLOB. With arguments it needs a numeric size and a kind, and the kind picks
    // the type: BLOB(1, 1) gives MEMO, BLOB(1,3) gives FMTMEMO, and a kind of 4 gives nullopt.
    if (args.empty()) return SqlType{"BLOB", 0};
    if (args.size() != 2 || !ParseInt(args[0])) return std::nullopt;
    const auto kind = ParseInt(args[1]);
    if (!kind) return std::nullopt;
    switch (*kind) {
      case 1: return SqlType{"MEMO", 0};
      case 2: return SqlType{"BLOB", 0};
      case 3: return SqlType{"FMTMEMO", 0};
      case 5: return SqlType{"GRAPHIC", 0};
      case 7: return SqlType{"TYPEDBLOB", 0};
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<SqlType> ParseSqlType(std::string_view text) {
  // With no '(' the find returns npos, so the whole text becomes the word. Trimming trailing
  // spaces lets "CHAR (40)" read like "CHAR(40)".
  const size_t open = text.find('(');
  std::string_view word = text.substr(0, open);
  while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
  if (word.empty()) return std::nullopt;
  std::vector<std::string> args;
  if (open != std::string_view::npos) {
    if (!text.ends_with(')')) return std::nullopt;
    // Drops the '(' and the final ')'. "CHAR()" leaves nothing inside and is rejected. The
    // arguments are split untrimmed, so "BLOB(1, 1)" passes "1" and " 1", and ParseInt trims them.
    std::string_view inner = text.substr(open + 1, text.size() - open - 2);
    if (inner.empty()) return std::nullopt;
    for (;;) {
      const size_t comma = inner.find(',');
      args.emplace_back(inner.substr(0, comma));
      if (comma == std::string_view::npos) break;
      inner.remove_prefix(comma + 1);
    }
  }
  return NormaliseSqlType(word, args);
}

// Only CHAR and BYTES get their width back, so a type read from FLOAT(8) is written as FLOAT.
std::string SqlTypeText(const SqlType& type) {
  if (type.word == "CHAR" || type.word == "BYTES") {
    return type.word + "(" + std::to_string(type.width) + ")";
  }
  return type.word;
}

bool IsTextType(const SqlType& type) {
  // MEMO and FMTMEMO count as text; BLOB, BYTES and GRAPHIC do not.
  return type.word == "CHAR" || type.word == "MEMO" || type.word == "FMTMEMO";
}

}  // namespace lumora::vocab
