#pragma once
// Outside text written into the engine's SQL: string literals and names.
//
// Every builder of SQL text in the program writes values and names through
// these, so that no typed text can end a literal or add a clause, and so
// that a field whose name the parser reads as a keyword (COUNT, TRIM, IF)
// is still read as a field.
//
//  - A string literal is 'text' with every "'" doubled.
//  - A name in double quotes ("Table name") has every '"' doubled; statements
//    write table, index and column names that way.
//  - A name in brackets ([Note text]) ends at its first "]": the scanner
//    knows no escape for it, so a name is put in brackets as it is.
//  - A name is plain when the scanner reads it as one name token (a letter
//    or "_", then letters, digits and "_"; ASCII only) and the parser does
//    not read it as a keyword; any other name goes in brackets.
//
// The reserved words are the parser's own: its function, aggregate and
// constant names, the words it reads between operands, and the words a
// statement puts around a condition. They compare without regard to case.

#include <string>
#include <string_view>

namespace molvex {

// 'text' with every "'" doubled.
std::string SqlStringLiteral(std::string_view text);
// text with every "'" doubled: the inside of a literal whose quote marks the
// caller writes itself ("'%" + SqlQuotesDoubled(v) + "%'").
std::string SqlQuotesDoubled(std::string_view text);

// text in double quotes with every '"' doubled: names in statements, and
// the password of ENCRYPTED WITH.
std::string SqlDoubleQuoted(std::string_view text);
// [name], the name as it is.
std::string SqlBracketedName(std::string_view name);

// Whether the scanner reads word as one plain name token.
bool IsPlainSqlName(std::string_view word);
// Whether the parser reads word, written plainly, as a keyword.
bool IsReservedSqlWord(std::string_view word);

// name as a condition refers to a field: plain when it is a plain name and
// no reserved word, else in brackets.
std::string SqlFieldName(std::string_view name);

}  // namespace molvex
