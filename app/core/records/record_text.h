#pragma once
// The text rules that every record follows on its way into the user
// database, as plain functions over values: the tree sort key, the
// multi-valued split of the lookup tables, category names, File_as, the
// stamp texts, the date reader of the grids and query builders, attachment
// paths and the filter text of goToTabRec. The dataset handlers
// (record_rules.h, lookup_tables.h) read fields, call these and write the
// results back; nothing here touches a dataset.
//
// Text is UTF-8; sizes of fields count bytes, lengths that the rules count
// (14, 40 and 3 in File_as) count characters (code points). No cut here
// ever ends a value in half a character.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/date_time.h"

namespace lumora::sys {
class Clock;
class FormatSettings;
}  // namespace lumora::sys

namespace lumora::core {

// The largest value of the 32-bit INT fields that hold a tree sort key.
inline constexpr std::int32_t kParentOrderMax = 2147483647;
// The field sizes the rules cut to (bytes).
inline constexpr std::size_t kFileAsSize = 40;
inline constexpr std::size_t kLastPostSize = 22;
// How many characters of the first author File_as keeps before "...".
inline constexpr std::size_t kFileAsAuthorChars = 14;

// The tree sort key: the decimal digits of |parent| followed by those of
// |order|, read as a number (-1 and 3 give 13, 12 and 3 give 123). It is
// computed in 64 bits (and as text where even those would not hold it);
// a key beyond the 32-bit field gives kParentOrderMax, so a deep or wide
// tree sorts its overflowing records last instead of at a wrapped,
// arbitrary place. The format keeps its old ambiguity (1 and 23 against
// 12 and 3): other programs sort stored rows by it.
std::int32_t ParentOrder(std::int64_t parent, std::int64_t order);

// The values of a multi-valued text (authors, keywords, other names):
// the next value ends at ";", and the character after the ";" is dropped
// only when it is a blank. Values are not trimmed and empty values between
// two separators are kept; an empty text has no values. The same split
// serves adding and removing lookup rows, so both always meet the same
// values.
std::vector<std::string> SplitMultiValued(std::string_view text);

// An author value as its lookup value: the first "<" through the first ">"
// after it removed ("Smith <ed.>" gives "Smith "); without such a ">"
// nothing is removed.
std::string AuthorLookupValue(std::string_view value);

// An entry of Other_names split at its first " : " into name and scope;
// without " : " the whole entry is the name and the scope is empty.
struct TNameScope {
  std::string Name;
  std::string Scope;
};
TNameScope SplitNameScope(std::string_view entry);

// Category names as stored: "; " between names, "_" for a blank inside a
// name ("Cell biology; Genetics" gives "Cell_biology; Genetics"). An empty
// text stays empty.
std::string NormaliseCategories(std::string_view categories);

// File_as from the authors, the year and the title: the first author (the
// text before the first ";") cut to 14 characters + "...", then " ", the
// year, "  " and the title, which is cut so that the whole holds 40
// characters and then ends in "..."; trimmed. The result also fits
// maxBytes (the field's size): a title cut further keeps its "...".
std::string BuildFileAs(std::string_view authors, std::string_view year, std::string_view title,
                        std::size_t maxBytes = kFileAsSize);

// Last_post: the short date and the long time of the settings, cut to
// maxBytes at a character start.
std::string LastPostText(const sys::FormatSettings& settings, TDateTime now,
                         std::size_t maxBytes = kLastPostSize);

// A date typed or shown in the user's short date format. When that format
// spells the month as a name ("mmm"), the text is read as day, month name
// and year separated by "-", the name matched without regard to case with
// the twelve short month names, on a local copy of the settings (separator
// "-", "dd-mm-yy"); nothing process-wide changes. A text that is no date,
// or a name that matches no month, raises EConvertError.
TDateTime myStrToDate(const sys::FormatSettings& settings, std::string_view text, sys::Clock& clock);

// An attachment path as stored: when it begins with the database folder
// (databaseDir with a trailing "/"; "\" read as "/"), that folder is cut
// off. Names compare exactly: two folders whose names differ in case are
// different folders on this system. Other paths come back unchanged.
std::string RelativeAttachmentPath(std::string_view attachment, std::string_view databaseDir);

// The filter text that finds rows whose field equals value: a quoted
// literal with its quotes doubled for a text field, a number for a numeric
// field. A value that is no number for a numeric field gives nullopt (it
// can match no row).
std::optional<std::string> EqualsFilterText(std::string_view fieldName, bool numericField,
                                            std::string_view value);

// A text as an SQL string literal: quoted, embedded quotes doubled.
std::string QuotedLiteral(std::string_view text);

// Blanks (and other characters up to the blank) removed at both ends.
std::string TrimText(std::string_view text);

}  // namespace lumora::core
