#include "app/core/listwindows/preview_pages.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "app/core/links/recycle_text.h"
#include "app/core/listwindows/list_window_traits.h"
#include "app/core/records/record_text.h"
#include "platform/data/dataset/dataset.h"
#include "platform/data/date_time.h"
#include "platform/data/fields/field.h"
#include "platform/sys/install_paths.h"
#include "platform/sys/text_file.h"
#include "platform/sys/html_escape.h"

namespace lumora::core {

namespace {

// Converts through unsigned char, because std::toupper is undefined for negative char values; row
// keys and lookups both pass through here, which makes field names match without regard to case.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The category search fields, by upper-case name, with the name the
// statement uses.
struct CategoryField {
  const char* Upper;
  const char* Name;
  bool Date;
};
// Searched linearly by upper-case name; Date marks the fields whose statement compares the
// yyyy-mm-dd day instead of the displayed text.
constexpr CategoryField kCategoryFields[] = {
    {"CREATED_BY", "Created_by", false},     {"MODIFIED_BY", "Modified_by", false},
    {"WEB_POST_HIDE", "Web_post_hide", false}, {"LAST_POST", "Last_post", false},
    {"CAT_TYPE", "Cat_type", false},         {"PRIORITY", "Priority", false},
    {"CAT_MARK", "Cat_mark", false},         {"DATE_CREATED", "Date_created", true},
    {"DATE_MODIFIED", "Date_modified", true}};

// Escapes first so the marker works on HTML text; without a marker or words the escaped text is
// returned unchanged.
std::string Marked(std::string_view value, std::string_view hiWords, const THiWordMarker& marker) {
  const std::string escaped = sys::EscapeHtml(value);
  return marker && !hiWords.empty() ? marker(escaped, hiWords) : escaped;
}

// An anchor of class "chin"; the target's "&" written as an entity.
std::string Anchor(const std::string& target, const std::string& text) {
  // The text goes in as it is, because callers pass already-escaped, marked HTML.
  return "<a class=\"chin\" href=\"" + sys::EscapeHtml(target) + "\">" + text + "</a>";
}

std::string Target(const char* command, const std::string& statement, std::string_view hiWords) {
  return std::string("lumora://") + command + FormValueEncode(statement) + "&hiwords=" + FormValueEncode(hiWords);
}

}  // namespace

// A missing field reads as an empty string, which PreviewPageHtml treats as a field to skip.
std::string TPreviewRow::Value(std::string_view field) const {
  const auto it = Values.find(Upper(field));
  return it == Values.end() ? std::string() : it->second;
}

std::string TPreviewRow::Date(std::string_view field) const {
  const auto it = Dates.find(Upper(field));
  return it == Dates.end() ? std::string() : it->second;
}

void TPreviewRow::Set(std::string_view field, std::string value) { Values[Upper(field)] = std::move(value); }

// A date field keeps its displayed text under Values, so Value still returns what the grid shows,
// and its day separately under Dates.
void TPreviewRow::SetDate(std::string_view field, std::string value, std::string isoDay) {
  Values[Upper(field)] = std::move(value);
  Dates[Upper(field)] = std::move(isoDay);
}

// Field numbers run from 1 to FieldCount. A null date field takes the plain branch. When
// DateTimeToParts fails the day stays empty, and the category statement then falls back to the
// displayed text.
TPreviewRow PreviewRowOf(TDataSet* dataSet) {
  TPreviewRow row;
  if (dataSet == nullptr || !dataSet->Active() || dataSet->IsEmpty()) return row;
  for (int i = 1; i <= dataSet->FieldCount(); ++i) {
    TField* f = dataSet->FieldByNumber(i);
    const TFieldType type = f->DataType();
    if ((type == TFieldType::ftDate || type == TFieldType::ftDateTime) &&
        !f->IsNull()) {
      std::int32_t day = 0, ms = 0;
      std::string iso;
      if (DateTimeToParts(f->AsDateTime(), day, ms)) iso = DateToText(day);
      row.SetDate(f->FieldName(), f->AsString(), iso);
    } else {
      row.Set(f->FieldName(), f->AsString());
    }
  }
  return row;
}

// Example: "a b=c" becomes "a+b%3dc". The c < 0x80 test keeps locale letters above ASCII from
// passing isalnum.
std::string FormValueEncode(std::string_view text) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) && c < 0x80) {
      out += ch;
    } else if (std::strchr("*@._-$!'()", ch) != nullptr && c != 0) {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}


// Dispatches on the upper-case field name. A FOLDER anchor carries the row's Folder_ID unencoded,
// with the folder's name as the highlight words.
std::string GetFldLinkSrch(const std::string& fieldName, std::string_view hiWords, const TPreviewRow& row,
                           const THiWordMarker& marker) {
  const std::string name = Upper(fieldName);
  const std::string v = row.Value(fieldName);
  if (name == "FOLDER")
    return Anchor("lumora://FolderID=" + row.Value("Folder_ID") + "&hiwords=" + FormValueEncode(v),
                  Marked(v, hiWords, marker));
  if (name == "OTHER_NAMES") {
    std::string html;
    std::size_t start = 0;
    bool first = true;
    // Splits at "; ": "Smith; Jones" gives two anchors joined by "; ". An empty value, or a
    // trailing "; ", still yields one empty name, because start equal to the size enters the loop
    // once more.
    while (start <= v.size()) {
      const std::size_t end = v.find("; ", start);
      const std::string n = v.substr(start, end == std::string::npos ? std::string::npos : end - start);
      const std::string statement = "select note.*, kw_n.* from note, kw_n where kw_n.keyword = " + QuotedLiteral(n) +
                                    " and note.Note_ID=kw_n.Note_ID";
      if (!first) html += "; ";
      first = false;
      html += "\r<font>" + Anchor(Target("NoteSQL=", statement, n), Marked(n, hiWords, marker)) + "</font>";
      if (end == std::string::npos) break;
      start = end + 2;
    }
    return html;
  }
  if (name == "REC_DATA") {
    // The stored copy is text: each entry escaped, one a line.
    std::string html;
    // Each entry is marked separately; a named one reads "[name]: value", and entries are
    // separated by "<br>".
    for (const TRecDataEntry& e : ParseRecData(v)) {
      if (!html.empty()) html += "<br>\r\n";
      const std::string entry = e.Name.empty() ? e.Value : "[" + e.Name + "]: " + e.Value;
      html += Marked(entry, hiWords, marker);
    }
    return html;
  }
  // The statement quotes the value with QuotedLiteral; for date fields the stored day replaces the
  // displayed text, while the highlight words stay the displayed text.
  for (const CategoryField& c : kCategoryFields) {
    if (name != c.Upper) continue;
    std::string literal = v;
    if (c.Date && !row.Date(fieldName).empty()) literal = row.Date(fieldName);
    const std::string statement = std::string("select category.* from category where ") + c.Name + " = " +
                                  QuotedLiteral(literal) + " order by Parent_order";
    return Anchor(Target("CatSQL=", statement, v), Marked(v, hiWords, marker));
  }
  // Any field not named above is shown as plain, escaped and marked text, without a link.
  return Marked(v, hiWords, marker);
}

std::string PlainCaption(std::string_view fieldName) {
  std::string caption(fieldName);
  for (char& c : caption)
    if (c == '_') c = ' ';
  return caption;
}

// Fields appear in list order. The caption is looked up by upper-case name and falls back to the
// field name as given, and it is escaped because it comes from outside the row.
std::string PreviewPageHtml(const std::vector<std::string>& fields, std::string_view hiWords, const TPreviewRow& row,
                            const THiWordMarker& marker, const TPreviewCaptions& captions) {
  std::string html =
      "<html>\r\n<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head>\r\n<body>\r\n"
      "<table border=\"0\" width=\"100%\" bgcolor=\"#FFFFFF\" cellspacing=\"4\">\r\n";
  for (const std::string& field : fields) {
    if (row.Value(field).empty()) continue;
    std::string upper = field;
    // The same byte-wise upper-casing as Upper, so the caption keys match the row's keys.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto caption = captions.find(upper);
    html += "<tr><td align=\"right\" valign=\"top\" width=\"120\">" +
            sys::EscapeHtml(caption == captions.end() ? field : caption->second) +
            ": </td><td align=\"left\">" + GetFldLinkSrch(field, hiWords, row, marker) + "</td></tr>\r\n";
  }
  html += "</table>\r\n</body>\r\n</html>\r\n";
  return html;
}

// Resolves the page file for writing and writes it in one atomic step. On failure it throws with
// errno's text; otherwise it returns the path for the viewer to open.
std::string ShowHypLnks(const ListWindowTraits& traits, const sys::InstallPaths& paths,
                        const std::vector<std::string>& fields, std::string_view hiWords, const TPreviewRow& row,
                        const THiWordMarker& marker, const TPreviewCaptions& captions) {
  const std::string path = paths.resolve(traits.PageFile, sys::InstallPaths::Write);
  if (!sys::WriteFileAtomically(path, PreviewPageHtml(fields, hiWords, row, marker, captions)))
    throw std::runtime_error("Cannot create file \"" + path + "\". " + std::strerror(errno));
  return path;
}

}  // namespace lumora::core
