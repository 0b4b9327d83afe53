/*
 * Builds the two status texts of a module list from its SQL statement and row count, following the
 * rules laid out in the header. The statement is first flattened to one line. Its lower-case copy
 * has the same length, so every position found in the copy cuts the same span from the original,
 * and the extracted search words keep their case. CutStatusText then caps the bar text at
 * kStatusTextLimit bytes.
 */
#include "app/core/mainframe/list_status.h"

#include <algorithm>
#include <cctype>

namespace lumora::core {

namespace {

// The text between the first from and the first to after it; empty when
// either is missing.
std::string Between(const std::string& text, const std::string& lower, const std::string& from,
                    const std::string& to) {
  // Positions come from the lower-case copy and are applied to text, which is the same length. For
  // example, "where ('Smith' in categories)" with from "('" and to "' in " finds start 8 and end
  // 13 and yields "Smith".
  const std::size_t a = lower.find(from);
  if (a == std::string::npos) return {};
  const std::size_t start = a + from.size();
  const std::size_t b = lower.find(to, start);
  if (b == std::string::npos) return {};
  return text.substr(start, b - start);
}

}  // namespace

std::string CutStatusText(const std::string& text) {
  // The limit counts bytes, not characters.
  if (text.size() <= kStatusTextLimit) return text;
  std::size_t cut = kStatusTextLimit;
  // Never split a UTF-8 sequence.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  // The result can be up to kStatusTextLimit bytes plus the three dots.
  return text.substr(0, cut) + "...";
}

ListStatusTexts ModListStatusTexts(const ListStatusInput& in) {
  // Each line break (CR LF, CR or LF) becomes one blank.
  std::string sql;
  for (std::size_t i = 0; i < in.Sql.size(); ++i) {
    const char c = in.Sql[i];
    // A CR directly followed by LF is skipped so only the LF becomes a blank: "a\r\nb" gives "a
    // b", not "a  b".
    if (c == '\r' && i + 1 < in.Sql.size() && in.Sql[i + 1] == '\n') continue;
    sql += (c == '\r' || c == '\n') ? ' ' : c;
  }
  std::string lower = sql;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  const std::string n = std::to_string(in.Count);
  // The path is fetched only in the folder and collection cases, since the callback recomputes it
  // each time.
  const auto path = [&in] { return in.FolderPath ? in.FolderPath() : std::string(); };

  ListStatusTexts out;
  std::string status = "Items: " + n;
  // ":Folder_ID" is matched case-sensitively on sql, unlike " where " and the other markers, which
  // are matched on the lower-case copy.
  if (sql.find(":Folder_ID") != std::string::npos) {
    out.Top = "Folder:  " + n;
    status += "  |  Folder: " + path();
  } else if (lower.find(" where ") != std::string::npos) {
    out.Top = "Search:  " + n;
    const auto collection = [&] {
      status += "  |  Collection: " + path();
      out.Top = "Collection:  " + n;
    };
    if (lower.find(" in categories) and deleted") != std::string::npos) {
      status += "  |  Search: " + Between(sql, lower, "('", "' in ");
    } else if (lower.find(" in categories)) and deleted") != std::string::npos) {
      status += "  |  Search: " + Between(sql, lower, " where (", ") and deleted=");
    } else if (in.TextSearchDescription && !in.TextSearchDescription->empty()) {
      status += "  |  Search: " + *in.TextSearchDescription;
      // Clearing through the pointer means a description shows in one status update only.
      in.TextSearchDescription->clear();
    } else if (in.FolderIsCollection) {
      collection();
    } else if (in.ListWord != "composition") {
      status += "  |  Search: " + Between(sql, lower, "deleted='' and ", "order by ");
    } else {
      collection();
    }
  } else {
    out.Top = "All: " + n;
    status += "  |  All";
  }
  out.Status = CutStatusText(status);
  return out;
}

}  // namespace lumora::core
