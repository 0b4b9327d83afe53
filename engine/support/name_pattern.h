#pragma once
// Wildcard matching of names, without regard to case.
//
// Mode 0 is the file-name form: "*" stands for any run of characters
// (also none) and every other character, "?" included, stands for itself.
// Mode 1 is the SQL-like form: "%" for any run, "_" for exactly one
// character. In either mode a one-character escape makes the pattern
// character after it literal.
//
// Quirks kept on purpose, since stored patterns rely on them: a pattern that
// is the wildcard alone matches every name, the empty one included, while a
// longer rest of a pattern never matches the empty rest of a name ("*"
// matches "" but "**" does not).

#include <string_view>

namespace molvex {

enum TNamePatternMode : int {
  npmFileName = 0,  // "*"
  npmSqlLike = 1,   // "%" and "_"
};

// Whether name matches pattern. Both are short strings (cut to 255 bytes);
// characters compare after simple upper-case mapping. escape is empty for
// none; an escape of more than one character is ignored.
bool MatchNamePattern(std::string_view name, std::string_view pattern, int mode,
                      std::string_view escape = {});

}  // namespace molvex
