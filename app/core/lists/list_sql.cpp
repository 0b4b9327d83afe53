/*
 * Implements the text rewrites of list statements as stateless string functions. Positions come
 * from plain searches, many of them on an ASCII-lower-cased copy whose offsets match the original,
 * and every insert moves later offsets by its own length. The three Deleted-condition entry points
 * differ only in their test for an existing filter, and all of them insert through one routine
 * that works on the statement joined into a single line.
 */
#include "app/core/lists/list_sql.h"

#include <string_view>

namespace lumora::core {

namespace {

// ASCII letters only, so that every position in the copy is the same
// position in the statement.
std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Each CR LF becomes one blank, so "a\r\nb" gives "a b"; the next search starts right after that
// blank, and a lone LF stays.
std::string JoinCrLf(std::string text) {
  for (std::size_t p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", p + 1))
    text.replace(p, 2, " ");
  return text;
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Steps 4 and 5 of the Deleted condition on a one-line statement.
std::string InsertDeletedCondition(std::string sql) {
  const std::string lower = LowerAscii(sql);
  const std::size_t where = lower.find(" where ");
  const std::size_t order = lower.find(" order by ");
  if (where == std::string::npos) {
    sql.insert(order == std::string::npos ? sql.size() : order, " where Deleted=''");
    return sql;
  }
  static constexpr std::string_view kOpen = "Deleted='' AND (";
  // " where " is 7 characters long, so "t where a=1 order by b" becomes "t where Deleted='' AND
  // (a=1) order by b".
  sql.insert(where + 7, kOpen);
  if (order == std::string::npos)
    sql += ")";
  else
    sql.insert(order > where ? order + kOpen.size() : order, ")");
  return sql;
}

}  // namespace

std::string AddDeletedCondition(const std::string& sql) {
  const std::string lower = LowerAscii(sql);
  // When one of these is found, the statement comes back as given, with its CR LF kept.
  if (Contains(lower, " deleted=''") || Contains(lower, " deleted = ''") || Contains(lower, " deleted <> 't'"))
    return sql;
  return InsertDeletedCondition(JoinCrLf(sql));
}

std::string AddDeletedConditionAlways(const std::string& sql) { return InsertDeletedCondition(JoinCrLf(sql)); }

std::string AddLinkDeletedCondition(const std::string& sql) {
  std::string line = JoinCrLf(sql);
  // The test runs on the joined text, but a hit returns the statement as given.
  if (Contains(LowerAscii(line), " deleted")) return sql;
  return InsertDeletedCondition(std::move(line));
}

bool IsTextSearchStatement(const std::string& sql) { return Contains(sql, "WHERE (TEXTSEARCH"); }

TBibListLine RewriteBibListLine(const std::string& line, const std::string& gridColumns,
                                const std::string& sortClause) {
  TBibListLine out{line, false};
  std::string& text = out.Line;
  struct Star {
    std::string_view Pattern;
    std::string_view Prefix;
  };
  static constexpr Star kStars[] = {{" bib.*", " bib."}, {"bib_del.*", "bib_del."}, {"match_bib.*", "match_bib."}};
  for (const Star& star : kStars) {
    const std::size_t p = text.find(star.Pattern);
    if (p == std::string::npos) continue;
    // gridColumns starts with ", ", so the result is one list such as " bib.Ref_ID, ...,
    // Parent_order, Title"; only the first pattern found is replaced.
    text.replace(p, star.Pattern.size(), std::string(star.Prefix) + kBibKeyColumns + gridColumns);
    break;
  }
  if (const std::size_t p = text.find(" ORDER BY "); p != std::string::npos) text.resize(p);
  // The columns are already replaced and an upper-case ORDER BY already cut here, yet WriteBack
  // stays false.
  if (Contains(text, " order by ")) return out;
  // A sort of "Title" gives " ORDER BY Title NOCASE".
  text += sortClause.empty() ? std::string(" ORDER BY Ref_ID DESC") : " ORDER BY " + sortClause + " NOCASE";
  out.WriteBack = true;
  return out;
}

std::string NoteListColumns(const std::string& sql) {
  std::string out = sql;
  if (const std::size_t p = out.find(" note.*"); p != std::string::npos) out.replace(p + 1, 6, kNoteListColumns);
  return out;
}

std::string ApplySnapshotRule(const std::string& sql, bool showSnapshots) {
  std::string out = sql;
  // With the leading blank, only a condition standing right after a " where " is found, which is
  // where this function puts it.
  const std::size_t own = out.find(std::string(" ") + kSnapshotCondition);
  if (!showSnapshots && own == std::string::npos) {
    const std::size_t where = LowerAscii(out).find(" where ");
    if (where != std::string::npos) out.insert(where + 7, kSnapshotCondition);
  } else if (showSnapshots && own != std::string::npos) {
    out.erase(own + 1, std::string_view(kSnapshotCondition).size());
  }
  return out;
}

std::string ApplyCompletedTaskRule(const std::string& sql, bool completedToggleDown) {
  std::string out = sql;
  const std::size_t own = out.find(kCompletedCondition);
  std::string others = LowerAscii(out);
  // The lower-cased copy keeps the same positions, so erasing the own condition there stops its
  // "complete" from counting as a mention by the statement.
  if (own != std::string::npos) others.erase(own, std::string_view(kCompletedCondition).size());
  if (completedToggleDown || Contains(others, " complete")) {
    if (own != std::string::npos) out.erase(own, std::string_view(kCompletedCondition).size());
  } else if (own == std::string::npos) {
    const std::size_t where = out.find(" where ");
    if (where != std::string::npos) out.insert(where + 7, kCompletedCondition);
  }
  return out;
}

bool JoinsCollectionLinks(const std::string& sql) { return Contains(sql, "=link_rec.Link_to_ID"); }

std::string ListHistoryEntry(const std::string& firstLine, const std::string& folderID, bool onGlobalDatabase,
                             const std::string& searchText) {
  std::string entry = firstLine;
  static constexpr std::string_view kParam = ":Folder_ID";
  if (const std::size_t p = entry.find(kParam); p != std::string::npos) entry.replace(p, kParam.size(), folderID);
  if (onGlobalDatabase) entry = "fts(" + searchText + ")fts " + entry;
  return entry;
}

void PushListHistory(std::vector<std::string>& history, const std::string& entry) {
  if (history.empty()) return;
  // Only the newest entry is compared, so an older duplicate can be pushed again. One insert adds
  // at most one entry, so a single pop_back keeps the size at 10.
  if (entry != history.front()) history.insert(history.begin(), entry);
  if (history.size() > kMaxListHistory) history.pop_back();
}

std::string GridColumnList(const std::string& fileText) {
  std::string out;
  std::size_t start = 0;
  // "<=" adds one more pass for text after the last LF: "Title\r\nYear\n" gives ", Title, Year",
  // and an empty file gives "".
  while (start <= fileText.size()) {
    std::size_t end = fileText.find('\n', start);
    if (end == std::string::npos) end = fileText.size();
    std::string line = fileText.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out += ", " + line;
    start = end + 1;
  }
  return out;
}

std::string FirstUrl(const std::string& url) {
  std::size_t p = url.find("; ");
  if (p == std::string::npos) p = url.find(' ');
  return p == std::string::npos ? url : url.substr(0, p);
}

std::optional<std::string> PdfTabCaption(const std::string& attachment) {
  if (attachment.empty()) return std::string("PDF");
  const std::size_t dot = attachment.rfind('.');
  const std::size_t slash = attachment.find_last_of("/\\");
  // The dot must come after the last slash or backslash, so "dir.pdf/file" does not count, while
  // "Doc.PDF" gives "PDF*".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
      LowerAscii(attachment.substr(dot)) == ".pdf")
    return std::string("PDF*");
  return std::nullopt;
}

// A count of 0 or less gives plain "Links".
std::string LinksTabCaption(int links) { return links > 0 ? "Links (" + std::to_string(links) + ")" : "Links"; }

}  // namespace lumora::core
