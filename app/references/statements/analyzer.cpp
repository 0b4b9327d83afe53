/*
 * Builds the analyzer's statements and the SQL window's helpers as plain strings. analyzeStatement
 * looks up an item by caption in a fixed table and counts its field, either over all of bib or
 * under the current list's condition. It joins the item's look-up table when the item has a
 * prefix, then appends the chosen order. analyzerRetrieveStatement turns one counted value back
 * into a select over bib. The saved-SQL helpers write and read "name, blanks, colon, statement"
 * lines in a list the caller owns.
 */
#include "app/references/statements/analyzer.h"

#include <cctype>

#include "app/references/sql_text.h"

namespace lumora::references {
namespace {

// Compares byte by byte through tolower, starting at from; npos when part is longer than text or
// is never found.
std::size_t FindNoCase(std::string_view text, std::string_view part, std::size_t from = 0) {
  if (part.size() > text.size()) return std::string_view::npos;
  for (std::size_t i = from; i + part.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < part.size() && std::tolower(static_cast<unsigned char>(text[i + k])) ==
                                  std::tolower(static_cast<unsigned char>(part[k]))) {
      ++k;
    }
    if (k == part.size()) return i;
  }
  return std::string_view::npos;
}

}  // namespace

const std::vector<TAnalyzerItem>& analyzerItems() {
  // Built once on the first call; the pointers findAnalyzerItem returns point into this table and
  // stay valid until the program ends.
  static const std::vector<TAnalyzerItem> items = {
      {"Journal", "journal", "jn", "sec_title", false, false},
      {"Year", "year_pub", "", "year_pub", false, true},
      {"Reference Type", "ref_type", "", "ref_type", false, false},
      {"Author", "author", "au", "authors", true, false},
      {"Keyword", "keyword", "kw", "keywords", true, false},
      {"Subject", "subject", "", "subject", false, false},
      {"Edition", "edition", "", "edition", false, false},
      {"Publisher", "publisher", "", "publisher", false, false},
      {"Type of Work", "type_work", "", "type_work", false, false},
      {"Location", "location", "", "location", false, false},
      {"Country", "country", "", "country", false, false},
      {"Language", "language", "", "language", false, false},
  };
  return items;
}

const TAnalyzerItem* findAnalyzerItem(std::string_view caption) {
  for (const TAnalyzerItem& item : analyzerItems()) {
    // The caption must match exactly, case included; an unknown caption gives nullptr.
    if (caption == item.Caption) return &item;
  }
  return nullptr;
}

std::optional<std::string> listCondition(std::string_view listStatement) {
  const std::size_t where = FindNoCase(listStatement, " where ");
  if (where == std::string_view::npos) return std::nullopt;
  // Adding 6 skips " where" but keeps the blank after it, so callers can write " WHERE" + c; e.g.
  // "select * from bib where a=1 order by b" gives " a=1".
  std::string c(listStatement.substr(where + 6));
  const std::size_t order = FindNoCase(c, " order by ");
  if (order != std::string::npos) c.resize(order);
  return c;
}

std::string analyzeAllStatement(const TAnalyzerItem& item) {
  const std::string f = item.Field;
  // Prefix is an empty C string for items counted over bib, so its first character tells the two
  // statement forms apart.
  if (*item.Prefix) {
    return "select distinct " + f + ", count(" + f + ") from " + item.Prefix + "_x group by " + f;
  }
  return "select " + f + ", count(" + f + ") from bib group by " + f;
}

std::string analyzeCountColumn(std::string_view field) { return "COUNT of " + std::string(field); }

TAnalyzeResult analyzeStatement(const TAnalyzeRequest& request) {
  TAnalyzeResult result;
  const TAnalyzerItem* item = findAnalyzerItem(request.Item);
  // An unknown item gives a result whose Statement, Database and Message are all empty.
  if (!item) return result;
  if (request.ListOnGlobal) {
    // Over a global full-text list, a current-list count is refused with the message, while an
    // all-records count is moved to "Database_data".
    if (request.CurrentList) {
      result.Message = kAnalyzeIndexedMessage;
      return result;
    }
    result.Database = "Database_data";
  }
  const std::string f = item->Field;
  const std::string p = item->Prefix;
  std::string statement;
  if (!request.CurrentList) {
    statement = analyzeAllStatement(*item);
  } else {
    // A list statement without " where " leaves c empty, so the count covers all rows of the
    // tables used.
    std::string c = listCondition(request.ListStatement).value_or("");
    const std::string folder = std::to_string(request.FolderId);
    // The 10 replaced characters are ":folder_id", and each later search starts past the inserted
    // digits; FolderId 12 turns "Folder_ID=:folder_id" into "Folder_ID=12".
    for (std::size_t at = FindNoCase(c, ":folder_id"); at != std::string::npos;
         at = FindNoCase(c, ":folder_id", at + folder.size())) {
      c.replace(at, 10, folder);
    }
    // A current database keeps folders in bib.Folder_ID: fld_bib joins
    // only when the list itself names it.
    const bool fldBib = FindNoCase(request.ListStatement, "fld_bib") != std::string_view::npos;
    const std::string tables = fldBib ? "bib, fld_bib" : "bib";
    std::string cond = c;
    if (!p.empty()) {
      const std::string join = "bib.ref_ID=" + p + "_x.ref_ID";
      // With no list condition the join alone follows WHERE, carrying its own blank: for Journal
      // this gives "from bib, jn_x WHERE bib.ref_ID=jn_x.ref_ID group by journal".
      cond = c.empty() ? " " + join : c + " and " + join;
      statement = "select distinct " + f + ", count(" + f + ") from " + tables + ", " + p + "_x WHERE" + cond +
                  " group by " + f;
    } else {
      statement = "select " + f + ", count(" + f + ") from " + tables + (c.empty() ? "" : " WHERE" + c) +
                  " group by " + f;
    }
  }
  if (request.Sort == TAnalyzeSort::FieldName) {
    statement += " order by " + f + (request.Ascending ? " ASC" : " DESC");
  } else {
    // Count order sorts by column position 2, the count, so the count expression is not repeated.
    statement += request.Ascending ? " order by 2 ASC" : " order by 2 DESC";
  }
  result.Statement = std::move(statement);
  return result;
}

std::string analyzerRetrieveStatement(const TAnalyzerItem& item, std::string_view value) {
  const std::string column = item.RetrieveColumn;
  const std::string head = "select * from bib where " + column;
  // An empty value stands for rows where the column holds nothing, matched with "is null".
  if (value.empty()) return head + " is null";
  if (item.Numeric) {
    const auto n = readInteger(value);
    // For a numeric item, text that is not an integer gives "" instead of a statement.
    return n ? head + "=" + std::to_string(*n) : std::string();
  }
  // Like items match the value anywhere inside the column, while the remaining items need equality
  // with a quoted literal.
  if (item.Like) return head + " like '%" + sqlEscape(value) + "%'";
  return head + "=" + sqlLiteral(value);
}

std::string analyzerSaveText(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::string text;
  for (const auto& [value, count] : rows) text += value + "   " + count + "\n";
  return text;
}

bool sqlNeedsConfirmation(std::string_view text) {
  // Only the text before the first blank is checked, so a leading blank or "select" followed by a
  // newline makes first differ from "SELECT" and asks for confirmation.
  std::string first(text.substr(0, text.find(' ')));
  for (char& ch : first) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return first != "SELECT";
}

std::string savedSqlLine(std::string_view name, std::string_view statement) {
  // parseSavedSqlLine recovers the two parts by cutting the name at the first four blanks and
  // taking the statement after the first " :".
  return std::string(name) + std::string(40, ' ') + ":" + std::string(statement);
}

TSavedSql parseSavedSqlLine(std::string_view line) {
  TSavedSql saved;
  // With no run of four blanks, find gives npos and the whole line becomes the name.
  saved.Name = std::string(line.substr(0, line.find("    ")));
  const std::size_t colon = line.find(" :");
  // A line with no " :" leaves Statement empty.
  if (colon != std::string_view::npos) saved.Statement = std::string(line.substr(colon + 2));
  return saved;
}

int saveSqlItem(std::vector<std::string>& items, int selected, std::string_view name, std::string_view statement) {
  // A valid selection is overwritten in place and stays selected.
  if (selected >= 0 && selected < static_cast<int>(items.size())) {
    items[static_cast<std::size_t>(selected)] = savedSqlLine(name, statement);
    return selected;
  }
  if (!name.empty()) items.push_back(savedSqlLine(name, statement));
  // An empty name appends nothing, so an empty list gives -1; otherwise the last line becomes the
  // selection.
  return items.empty() ? -1 : static_cast<int>(items.size()) - 1;
}

const char* const kSqlSchemaText =
    "Table: bib\n"
    "ref_ID +\nauthors A\ntitle A\nkeywords A\nref_mark A\nref_user A\nyear_pub S\nref_type A\nsubject A\n"
    "sec_authors A\nsec_title A\nnotes A\nplace_pub A\npublisher A\nvolume A\nnumber A\npage_start S\npage_end S\n"
    "tert_authors A\ntert_title A\nedition A\ndate_pub D\ntype_work A\nquat_authors A\nquat_title A\nisbn_issn A\n"
    "label A\nabstract M\ndate_input D\navailability L\nlocation A\naddress A\nlanguage A\ncountry A\nurl A\n"
    "custom_1 A\ncustom_2 A\ncustom_3 A\ncustom_4 A\npriority A\nref_doc M\n\n"
    "Table: au_x\nauthor A\nref_ID S\n\n"
    "Table: jn_x\njournal A\nref_ID S\n\n"
    "Table: kw_x\nkeyword A\nref_ID S\n\n"
    "Table: folder\nfolder_ID +\nparent I\nfolder A\n\n"
    "Table: fld_bib\nfolder_ID I\nref_ID I\n\n"
    "A: Alpha (Text)\n+: Autoincrement\nS: Short Integer\nI: Long Integer\nD: Date\nM: Memo\nO: OLE Data\n"
    "G: Graphic Data\n";

}  // namespace lumora::references
