#pragma once
// Text-search statements: a phrase into a SELECT that uses the engine's
// own word search, TEXTSEARCH('word' IN 'field'), over the text-indexed
// fields of a table (the "fast search").
//
// The pure core takes the fields; the adapter reads them from a table
// component. Every word and name is quoted through sqlLiteral, so a phrase
// such as "O'Neil" stays one value.

#include <string>
#include <string_view>
#include <vector>

namespace molvex {
class TMolvexTable;
}

namespace lumora::references {

struct TReferencesState;

// The words of a phrase: maximal runs of characters other than TAB, LF,
// CR, blank, ",", ".", ";".
std::vector<std::string> SearchPhraseWords(std::string_view phrase);

// The statement for phrase over table with its text-indexed fields:
//  - the columns are table + ".*" for bib, note, task, chart, category,
//    link_rec, folder and deleted, "*" for any other table;
//  - no text-indexed field: "SELECT <columns> FROM '<table>'";
//  - else " WHERE " and one clause per word, "(" + the word's TEXTSEARCH
//    over each field, joined by " AND " (andAcrossFields) or " OR ", + ")";
//    the clauses joined by " OR " when the lower-cased phrase holds " or "
//    (the word "or" itself then searched for no longer: as a stop word it
//    would hold for every row), else by " AND ".
std::string BuildTextSearchQuery(std::string_view phrase, std::string_view table,
                                 const std::vector<std::string>& textIndexFields, bool andAcrossFields);

// The caller's side of the fast search: the statement for phrase over the
// named table.
class ITextSearchQueryBuilder {
 public:
  virtual ~ITextSearchQueryBuilder() = default;
  virtual std::string BuildTextSearchQuery(std::string_view phrase, const std::string& tableName,
                                           bool andAcrossFields) = 0;
};

// The adapter over a table component (the data module's Table_fastSrch):
// sets LastTextSearchPhrase, sets the component's TableName (it must be
// closed), opens it, reads its TextIndexFields (";"-separated) and closes
// it again, also when building fails.
class TTableTextSearchQueryBuilder : public ITextSearchQueryBuilder {
 public:
  TTableTextSearchQueryBuilder(molvex::TMolvexTable& table, TReferencesState& state);
  std::string BuildTextSearchQuery(std::string_view phrase, const std::string& tableName,
                                   bool andAcrossFields) override;

 private:
  molvex::TMolvexTable& table_;
  TReferencesState& state_;
};

}  // namespace lumora::references
