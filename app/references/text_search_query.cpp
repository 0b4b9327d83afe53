/*
 * Builds SELECT statements for text search, plus an adapter that supplies a table's text index
 * fields. A phrase splits into words at blanks, tabs, line ends, commas, full stops and
 * semicolons. Each word becomes a parenthesized group of TEXTSEARCH tests, one per field, joined
 * by OR or, on request, by AND. The groups join by AND, or by OR when the phrase holds " or ".
 * TTableTextSearchQueryBuilder records the phrase in shared state and opens the table to read its
 * field list. It closes the table on leaving, even when Open throws.
 */
#include "app/references/text_search_query.h"

#include "app/citation/text_helpers.h"
#include "app/references/references_state.h"
#include "app/references/sql_text.h"
#include "engine/components/molvex_table.h"

namespace lumora::references {

namespace {

// Tables whose columns are written as "name.*", matched without case. The given spelling is kept,
// and any other table gets "*".
constexpr std::string_view kStarTables[] = {"bib", "folder", "note", "task", "chart", "category", "link_rec", "deleted"};

// Apostrophes, brackets and hyphens are not breaks, so "x')" stays one word.
bool IsWordBreak(char c) {
  return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',' || c == '.' || c == ';';
}

std::vector<std::string> SplitFieldList(std::string_view list) {
  std::vector<std::string> fields;
  std::size_t i = 0;
  // The <= bound lets an empty list pass once, giving an empty field that is dropped. "Title;
  // Abstract;" gives Title and Abstract.
  while (i <= list.size()) {
    const std::size_t semicolon = list.find(';', i);
    const std::string field = citation::Trim(list.substr(i, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - i));
    if (!field.empty()) fields.push_back(field);
    if (semicolon == std::string_view::npos) break;
    i = semicolon + 1;
  }
  return fields;
}

}  // namespace

std::vector<std::string> SearchPhraseWords(std::string_view phrase) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < phrase.size()) {
    while (i < phrase.size() && IsWordBreak(phrase[i])) ++i;
    const std::size_t begin = i;
    while (i < phrase.size() && !IsWordBreak(phrase[i])) ++i;
    if (i > begin) words.emplace_back(phrase.substr(begin, i - begin));
  }
  return words;
}

std::string BuildTextSearchQuery(std::string_view phrase, std::string_view table,
                                 const std::vector<std::string>& textIndexFields, bool andAcrossFields) {
  std::string columns = "*";
  const std::string lowerTable = citation::LowerCase(table);
  for (std::string_view known : kStarTables) {
    if (lowerTable == known) columns = std::string(table) + ".*";
  }
  std::string statement = "SELECT " + columns + " FROM " + sqlLiteral(table);
  if (textIndexFields.empty()) return statement;
  // Blanks are needed on both sides, so "cats Or dogs" switches to OR but "or dogs" does not.
  const bool orJoined = citation::LowerCase(phrase).find(" or ") != std::string::npos;
  const char* joiner = orJoined ? " OR " : " AND ";
  const char* fieldJoiner = andAcrossFields ? " AND " : " OR ";
  std::vector<std::string> words = SearchPhraseWords(phrase);
  if (orJoined) {
    // "or" is a stop word of text indexes, and TEXTSEARCH of a stop word
    // holds for every row: joined by OR, its clause would list the whole
    // table. The word that asked for OR is no search word.
    std::vector<std::string> searched;
    for (const std::string& word : words) {
      if (!citation::SameText(word, "or")) searched.push_back(word);
    }
    // When "or" is the only word it is kept, so the statement still has a clause.
    if (!searched.empty()) words = std::move(searched);
  }
  std::string clauses;
  for (const std::string& word : words) {
    if (!clauses.empty()) clauses += joiner;
    clauses += '(';
    for (std::size_t f = 0; f < textIndexFields.size(); ++f) {
      if (f > 0) clauses += fieldJoiner;
      clauses += "TEXTSEARCH(" + sqlLiteral(word) + " IN " + sqlLiteral(textIndexFields[f]) + ")";
    }
    clauses += ')';
  }
  return statement + " WHERE " + clauses;
}

TTableTextSearchQueryBuilder::TTableTextSearchQueryBuilder(molvex::TMolvexTable& table, TReferencesState& state)
    : table_(table), state_(state) {}

std::string TTableTextSearchQueryBuilder::BuildTextSearchQuery(std::string_view phrase, const std::string& tableName,
                                                               bool andAcrossFields) {
  state_.LastTextSearchPhrase = std::string(phrase);
  table_.Close();
  table_.SetTableName(tableName);
  // Closes the table on return or on an exception from Open. The catch keeps the destructor from
  // throwing during unwinding.
  struct TCloser {
    molvex::TMolvexTable& Table;
    ~TCloser() {
      try {
        Table.Close();
      } catch (...) {
        // Closing a table that failed to open has nothing to release.
      }
    }
  } closer{table_};
  table_.Open();
  // The field list is read while the table is open, and the closer runs after the statement is
  // built.
  return references::BuildTextSearchQuery(phrase, tableName, SplitFieldList(table_.TextIndexFields()), andAcrossFields);
}

}  // namespace lumora::references
