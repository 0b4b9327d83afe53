#pragma once
// The smart search box's translators: what the user types (a where-clause,
// a whole select statement, a coded query, a natural-language query or
// plain words) into one statement over the references table bib.
//
// Each translator returns a condition without the leading "where". Typed
// values reach the statement only through sqlEscape (sql_text.h) and
// numbers only when they read as integers, so a typed apostrophe stays part
// of the value. The typed "where ..." and "select ..." forms are the user's
// own SQL on the user's own database and run as typed.

#include <string>
#include <string_view>

namespace lumora::references {

// The whole statement for the box text T:
//  1. T trimmed and lower-cased starts "where ": "select bib.* from bib
//     where " + T trimmed less its first six characters;
//  2. it starts "select ": T as typed;
//  3. T holds "=": "select bib.* from bib where " + codToSql(T);
//  4. " " + T lower-cased holds one of " before ", " after ", " between ",
//     " published ", " by ", " about ", " in ", " written ", " edited ":
//     natToSql(T) after the same prefix;
//  5. else stdToSql(T) after it.
std::string smartStatement(std::string_view T);

// A coded query: "AU=smith", or clauses "(AU=smith) and (PY=1999)" joined
// by the exact text ") and (". A clause that gives no condition joins
// nothing.
std::string codToSql(std::string_view text);
// One coded clause: AU, TI, KW, RT (upper-cased value in a LIKE pattern)
// and PY (year_pub = the value, when it reads as an integer); the code is
// trimmed and compared without case; any other code gives "".
std::string fldGetSql(std::string_view code, std::string_view value);
// Plain words, cut at every blank: each word (and the word with its first
// character upper-cased) looked for in authors, title and keywords; the
// word conditions joined by " AND ".
std::string stdToSql(std::string_view text);
// A natural-language query: "by", "published by", "edited by", "about",
// "before", "after", "between", "in" and a reference type from the first
// word left over (see the .cpp for every rule).
std::string natToSql(std::string_view text);

// Whether word, trimmed and lower-cased, is one of the keywords "before",
// "after", "between", "published", "by", "about", "authored", "in",
// "written", "edited".
bool metHot(std::string_view word);
// text trimmed, its first character upper-cased, the rest unchanged.
std::string capWord(std::string_view text);

}  // namespace lumora::references
