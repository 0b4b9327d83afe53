/*
 * Derives the statement and database a report layout's list dataset runs, from how the references
 * list is currently filled. A list showing the whole table gets a fixed statement per grouping; a
 * query list has its ORDER BY stripped, :folder_id filled in, the author or keyword table joined
 * when grouping by them, the column list replaced by "*", and the layout's own ORDER BY appended.
 * Full-text results, recognised by match_bib, cannot be grouped by folder, author or keyword, so
 * those fall back to the whole database with a message. The helpers match SQL words without regard
 * to case.
 */
#include "app/references/statements/report_data.h"

#include <cctype>

namespace lumora::references {
namespace {

// Naive case-insensitive search from position from; returns npos when part does not fit in the
// rest of text, and from itself for an empty part when from <= text.size().
std::size_t FindNoCase(std::string_view text, std::string_view part, std::size_t from = 0) {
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

// Keeps everything from the first " ORDER BY" on, or "" when there is none.
std::string OrderPart(std::string_view statement) {
  const std::size_t at = FindNoCase(statement, " ORDER BY");
  return at == std::string_view::npos ? std::string() : std::string(statement.substr(at));
}

// Example: "select bib.* from bib where Deleted=''" with au_x gives "select bib.* from bib, au_x
// where Deleted='' and  bib.Ref_ID=au_x.Ref_ID"; without a where part, substr(6) drops the leading
// " and  " so the join stands alone after " where ".
std::string Joined(std::string s, const char* table, const char* join) {
  const std::size_t where = FindNoCase(s, " where ");
  std::string head = where == std::string::npos ? s : s.substr(0, where);
  const std::string condition = where == std::string::npos ? std::string() : s.substr(where + 7);
  // The table is added only when head does not already name it anywhere, case-insensitively.
  if (FindNoCase(head, table) == std::string::npos) head += std::string(", ") + table;
  if (condition.empty()) return head + " where " + std::string(join).substr(6);
  return head + " where " + condition + join;
}

}  // namespace

TReportData reportStatement(bool listIsTable, std::string_view groupName, std::string_view listStatement, int folderId,
                            std::string_view layoutOrder) {
  TReportData data;
  if (listIsTable) {
    struct Row {
      const char* Name;
      const char* Statement;
      const char* Order;
    };
    // Folders are bib.Folder_ID in a current database (there is no fld_bib).
    static const Row rows[] = {
        {"Group By Year", "select * from bib", " ORDER BY Year_pub DESC"},
        {"Group By Journal", "select * from bib", " ORDER BY Sec_title ASC"},
        {"Group By Folder", "select bib.*, folder.* from bib, folder where bib.Folder_ID=folder.Folder_ID",
         " ORDER BY folder.Folder ASC, Year_pub DESC"},
        {"Group By Author", "select bib.*, au_x.* from bib, au_x where bib.Ref_ID=au_x.Ref_ID",
         " ORDER BY au_x.Author ASC, Year_pub DESC"},
        {"Group By Keyword", "select bib.*, kw_x.* from bib, kw_x where bib.Ref_ID=kw_x.Ref_ID",
         " ORDER BY kw_x.Keyword ASC, Year_pub DESC"},
    };
    // An unknown group name keeps this plain statement.
    data.Statement = "select * from bib";
    for (const Row& row : rows) {
      if (groupName == row.Name) data.Statement = std::string(row.Statement) + row.Order;
    }
    return data;
  }
  std::string s(listStatement);
  const std::size_t order = FindNoCase(s, " ORDER BY");
  // The list's own ordering is dropped; only the layout's ORDER BY is appended at the end.
  if (order != std::string::npos) s.resize(order);
  const std::string folder = std::to_string(folderId);
  // Each match of the 10-character parameter is replaced, and the next search starts past the
  // inserted number.
  for (std::size_t at = FindNoCase(s, ":folder_id"); at != std::string::npos;
       at = FindNoCase(s, ":folder_id", at + folder.size())) {
    s.replace(at, 10, folder);
  }
  const bool hits = FindNoCase(s, "match_bib") != std::string::npos;
  auto whole = [&](const char* what, const char* statement) {
    data.Message = std::string("Indexed search result can not be grouped by ") + what +
                   ", the whole database will be reported instead.";
    data.Database = "Database_data";
    s = statement;
  };
  if (groupName == "Group By Folder") {
    if (hits) whole("Folder", "select bib.* from bib");
  } else if (groupName == "Group By Author") {
    if (hits) {
      whole("Author", "select bib.*, au_x.* from bib, au_x where bib.Ref_ID=au_x.Ref_ID");
    } else {
      s = Joined(s, "au_x", " and  bib.Ref_ID=au_x.Ref_ID");
    }
  } else if (groupName == "Group By Keyword") {
    if (hits) {
      whole("Keyword", "select bib.*, kw_x.* from bib, kw_x where bib.Ref_ID=kw_x.Ref_ID");
    } else {
      s = Joined(s, "kw_x", " and  bib.Ref_ID=kw_x.Ref_ID");
    }
  }
  const std::size_t from = FindNoCase(s, " from ");
  // Keeps the first seven characters and replaces the column list with "*": "select bib.*, au_x.*
  // from bib, au_x ..." becomes "select * from bib, au_x ...". Skipped when " from " is missing or
  // starts before position 7.
  if (s.size() >= 7 && from != std::string::npos && from >= 7) s = s.substr(0, 7) + "*" + s.substr(from);
  data.Statement = s + OrderPart(layoutOrder);
  return data;
}

std::string reportLayoutPath(std::string_view programFolder, std::string_view name) {
  std::string path(programFolder);
  // Adds a separator only when the folder is non-empty and does not already end in "/".
  if (!path.empty() && path.back() != '/') path += '/';
  return path + "Reports/References/" + std::string(name) + ".QR2";
}

std::string reportMissingMessage(std::string_view path) {
  return "File \"" + std::string(path) + "\" does not exist.";
}

}  // namespace lumora::references
