#pragma once
// The engine's column types as the vocabulary compares them. The SQL dialect
// spells one type in several ways (CHAR, CHARACTER and VARCHAR; INT and
// INTEGER; BOOLEAN, BOOL and BIT; MEMO, LONGVARCHAR and BLOB(n, 1)); each
// spelling is reduced to one canonical word so that bib_fields.tsv and a
// CREATE TABLE statement compare equal when the engine would build the same
// field.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::vocab {

// Longest CHAR and BYTES column the engine accepts.
inline constexpr int kMaxCharWidth = 250;

struct SqlType {
  std::string word;  // canonical: CHAR, BYTES, SMALLINT, WORD, INTEGER, AUTOINC, LARGEINT,
                     // DECIMAL, FLOAT, MONEY, DATE, TIME, TIMESTAMP, BOOLEAN, BLOB, MEMO,
                     // FMTMEMO, GRAPHIC, TYPEDBLOB
  int width = 0;     // CHAR and BYTES only

  bool operator==(const SqlType&) const = default;
};

// The type of a type word and its parenthesised arguments, as a column
// definition writes them; nullopt for an unknown word, a missing or
// out-of-range width or a bad BLOB kind.
std::optional<SqlType> NormaliseSqlType(std::string_view word, const std::vector<std::string>& args);

// The same for a whole type text such as "CHAR(40)", "INT" or "BLOB(1,1)".
std::optional<SqlType> ParseSqlType(std::string_view text);

// "CHAR(40)", "INTEGER", ...
std::string SqlTypeText(const SqlType& type);

// True for the types that can hold words for the text index.
bool IsTextType(const SqlType& type);

}  // namespace lumora::vocab
