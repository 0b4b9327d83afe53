#pragma once
// The reference analyzer and the SQL window without their windows: the
// count statement of a field over all records or over the current list,
// the retrieve statement of a counted value, the "Save as Text" lines,
// and the SQL window's run rule and saved statements.
//
// Every value from a result row goes through sql_text.h.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumora::references {

// One analyzer item: its caption, the counted field and the look-up
// table prefix ("jn", "au", "kw"), empty when counted over bib.
struct TAnalyzerItem {
  const char* Caption;
  const char* Field;
  const char* Prefix;
  const char* RetrieveColumn;
  bool Like;     // retrieve with like '%v%'
  bool Numeric;  // retrieve with column=v
};
const std::vector<TAnalyzerItem>& analyzerItems();
const TAnalyzerItem* findAnalyzerItem(std::string_view caption);

// The condition of the current list: the text right after the first
// " where " (any case), starting with the blank after "where", cut at
// the first " order by " after it (any case). Nothing when the list
// statement has no " where ".
std::optional<std::string> listCondition(std::string_view listStatement);

enum class TAnalyzeSort { FieldName, Count };
struct TAnalyzeRequest {
  std::string Item = "Journal";
  bool CurrentList = false;
  TAnalyzeSort Sort = TAnalyzeSort::Count;
  bool Ascending = false;
  std::string ListStatement;  // RefListSQL
  int FolderId = 0;
  bool ListOnGlobal = false;  // the list shows full-text hits of the global database
};
struct TAnalyzeResult {
  std::string Statement;
  std::string Database;  // "Database_data" when the count must move there, else ""
  std::string Message;   // shown instead of running, Statement then empty
};
TAnalyzeResult analyzeStatement(const TAnalyzeRequest& request);
// The statement over all records, without order.
std::string analyzeAllStatement(const TAnalyzerItem& item);
// The engine's name of the count column.
std::string analyzeCountColumn(std::string_view field);
inline constexpr const char* kAnalyzeIndexedMessage =
    "Indexed search result can not be analyzed, please use advanced search instead.";

// The references with the counted value; an empty value retrieves the
// rows whose column is null. "" for a year that is no whole number.
std::string analyzerRetrieveStatement(const TAnalyzerItem& item, std::string_view value);

// "Save as Text": one line per row, value, three blanks, count.
std::string analyzerSaveText(const std::vector<std::pair<std::string, std::string>>& rows);

// SQL window: whether running text needs the confirmation first (its
// text up to the first blank, upper-cased, is not "SELECT").
bool sqlNeedsConfirmation(std::string_view text);
inline constexpr const char* kSqlConfirmMessage =
    "SQL commands other than \"Select\" may render the database unusable by Lumora. Are you sure your command is "
    "safe?";
// A saved line: name, 40 blanks, ":" and the statement.
std::string savedSqlLine(std::string_view name, std::string_view statement);
struct TSavedSql {
  std::string Name;       // before the first run of four blanks
  std::string Statement;  // after the first " :"
};
TSavedSql parseSavedSqlLine(std::string_view line);
inline constexpr const char* kSavedSqlFile = "global\\savedSQL.txt";
// The saved list: Save with no item selected appends (when the name is
// not empty) and selects the last; with an item selected replaces it.
// Returns the selected index afterwards (-1 for none).
int saveSqlItem(std::vector<std::string>& items, int selected, std::string_view name, std::string_view statement);

// The schema page's fixed description.
extern const char* const kSqlSchemaText;

}  // namespace lumora::references
