/*
 * Builds an HTML preview page of a note's fields, turning values into links that run searches or
 * open linked records, and writes the page and any rich-text fields to files under tempDir_.
 * noteShowHypLnks walks the requested field names and asks noteGetFldLinkSrch for each cell, which
 * picks the link kind by the upper-cased field name. Highlight words are marked through marker_,
 * and the links row reads links_. Search links carry a select statement and highlight words, both
 * form-URL-encoded.
 */
#include "app/notes/note_preview.h"

#include <cctype>
#include <fstream>
#include <stdexcept>

#include "app/core/settings.h"
#include "app/references/hit_word_marks.h"
#include "platform/data/date_time.h"
#include "platform/data/format_settings.h"
#include "platform/sys/html_escape.h"

namespace lumora::notes {

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr const char* kGreyOpen = "<font color=\"#808080\">";
constexpr const char* kGreyClose = "</font>";
constexpr const char* kLabelCell = "<TD Align=\"Right\" valign=\"Top\" width=\"120\">";
constexpr const char* kValueCell = "<TD Align=\"Left\">";

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The field's text, its name compared without case.
std::string Value(const FieldTexts& note, std::string_view name) {
  // An unknown field gives an empty string, which noteShowHypLnks treats as nothing to show.
  const std::string upper = Upper(name);
  for (const auto& [field, value] : note)
    if (Upper(field) == upper) return value;
  return {};
}

std::string Doubled(std::string_view text) {
  std::string out;
  for (char c : text) {
    out += c;
    // Doubling each single quote lets the value sit inside a quoted SQL literal: O'Neil becomes
    // O''Neil.
    if (c == '\'') out += '\'';
  }
  return out;
}

std::vector<std::string> SplitAtSemicolonBlank(const std::string& value) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Splits only at "; " exactly: "a; b;c" gives "a" and "b;c", and an empty value gives one empty
  // item.
  for (std::size_t at = value.find("; "); at != std::string::npos; at = value.find("; ", start)) {
    parts.push_back(value.substr(start, at - start));
    start = at + 2;
  }
  parts.push_back(value.substr(start));
  return parts;
}

// A date shown in the user's format as 'yyyy-mm-dd'; other text as it is.
std::string IsoDate(const std::string& value) {
  TDateTime date;
  // Text that does not parse as a date is put in the statement as stored.
  if (!TryStrToDate(value, date)) return value;
  return FormatDateTime("yyyy-mm-dd", date);
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  // Parent directories are created first; the file is rewritten in binary so CR LF pairs stay as
  // written, and a failed flush raises an error naming the path.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) throw std::runtime_error("Cannot write " + path.string());
}

}  // namespace

std::string ReferencesHiWordMarker::markHiWords(std::string_view html, std::string_view hiWords) {
  return references::markHiWords(html, hiWords);
}

std::string ReferencesHiWordMarker::rtfMarkHiWords(std::string_view rtf, std::string_view hiWords) {
  return references::rtfMarkHiWords(rtf, hiWords);
}

std::string formUrlEncode(std::string_view text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // Letters, digits and the listed punctuation stay, a blank becomes "+", and every other byte
    // becomes %XX in upper-case hex: "a b&c" gives "a+b%26c".
    if (std::isalnum(c) || std::string_view("*@._-$!'()").find(ch) != std::string_view::npos) {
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


std::string NotePreview::SearchLink(const std::string& target, const std::string& text) const {
  // target and text are inserted as given, so callers escape or encode them first.
  return "<a href=\"" + target + "\" class=\"chin\">" + text + "</a>";
}

std::string NotePreview::ListLinks(const std::string& value, std::string_view hiWords,
                                   const std::string& statementHead, const std::string& statementTail) {
  const std::vector<std::string> items = SplitAtSemicolonBlank(value);
  std::string html;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Each item gets its own statement with its quotes doubled, and its link's hiwords is the item
    // itself rather than the page's highlight words.
    const std::string statement = statementHead + Doubled(items[i]) + statementTail;
    html += "\r<font>" +
            SearchLink("lumora://NoteSQL=" + formUrlEncode(statement) + "&hiwords=" + formUrlEncode(items[i]),
                       marker_.markHiWords(sys::EscapeHtml(items[i]), hiWords)) +
            "</font>";
    if (i + 1 < items.size()) html += "; ";
  }
  return html;
}

std::string NotePreview::RichText(const std::string& value, std::string_view hiWords, const char* file,
                                  const char* marker) {
  // Only text starting with "{\rtf" counts as rich text; it is marked and written to its own file,
  // and the page gets the fixed marker string in its place.
  if (value.rfind("{\\rtf", 0) != 0) return marker_.markHiWords(sys::EscapeHtml(value), hiWords);
  WriteFile(tempDir_ / file, marker_.rtfMarkHiWords(value, hiWords));
  return marker;
}

std::string NotePreview::noteGetFldLinkSrch(const std::string& fieldName, std::string_view hiWords,
                                            const FieldTexts& note) {
  const std::string field = Upper(fieldName);
  const std::string value = Value(note, fieldName);
  const std::string marked = marker_.markHiWords(sys::EscapeHtml(value), hiWords);
  // The clicked link highlights the whole field value, not the words passed in.
  const std::string words = "&hiwords=" + formUrlEncode(value);
  if (field == "FOLDER")
    return SearchLink("lumora://FolderID=" + sys::EscapeHtml(Value(note, "Folder_ID")) + words, marked);
  if (field == "KEYWORDS")
    return ListLinks(value, hiWords, "select note.*, kw_n.* from note, kw_n where kw_n.keyword = '",
                     "' and note.Note_ID=kw_n.Note_ID");
  if (field == "CATEGORIES")
    return ListLinks(value, hiWords, "select note.*, cat_x.* from note, cat_x where cat_x.Category = '",
                     "' and note.Note_ID=cat_x.Rec_ID and cat_x.Rec_module='Note'");
  const bool isDate = field == "DATE_TARGET" || field == "DATE_CREATED" || field == "DATE_MODIFIED";
  if (isDate || field == "CREATED_BY" || field == "MODIFIED_BY" || field == "WEB_POST_HIDE" || field == "LAST_POST" ||
      field == "NOTE_TYPE" || field == "PRIORITY" || field == "NOTE_MARK") {
    // fieldName goes into the statement as given, not upper-cased; date fields are first turned to
    // yyyy-mm-dd.
    const std::string statement = "select note.* from note where " + fieldName + " = '" +
                                  Doubled(isDate ? IsoDate(value) : value) + "' order by Parent_order";
    return SearchLink("lumora://NoteSQL=" + formUrlEncode(statement) + words, marked);
  }
  if (field == "WEB_URL" || field == "ATTACHMENT") return SearchLink(sys::EscapeHtml(value), sys::EscapeHtml(value));
  if (field == "NOTE") return RichText(value, hiWords, "noteRtfHiwords.rtf", kNoteRtfMarker);
  if (field == "NOTE_MISC") return RichText(value, hiWords, "noteMiscRtfHiwords.rtf", kNoteMiscRtfMarker);
  if (field == "LINKS") {
    int id = 0;
    // A Note_ID that is not a number gives an empty cell.
    return core::Settings::ParseInteger(Value(note, "Note_ID"), id) ? linksRow(id) : std::string();
  }
  return marked;
}

std::string NotePreview::linksRow(int noteId) {
  const std::vector<LinkRow> leaving = links_.linksFrom("Note", noteId);
  // A note with no leaving rows gives no row at all; one whose rows are all deleted or "TempCit"
  // still gets the label with an empty cell.
  if (leaving.empty()) return {};
  std::string html = std::string("<TR>") + kLabelCell + kGreyOpen + "Links: " + kGreyClose + "</TD>" + kValueCell;
  std::vector<const LinkRow*> shown;
  for (const LinkRow& row : leaving)
    if (row.deleted != "T" && row.relationship != "TempCit") shown.push_back(&row);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const LinkRow& row = *shown[i];
    html += kCrLf;
    const std::string text = sys::EscapeHtml(row.toRec);
    auto item = [&](const char* label, const std::string& href) {
      html += std::string(kGreyOpen) + label + kGreyClose + "<a href=" + href + ">" + text + "</a>" + kGreyOpen +
              "]" + kGreyClose;
    };
    const std::string id = std::to_string(row.toId);
    // Web targets use the escaped record text itself as the quoted address.
    if (row.to == "Reference")
      item("[Reference: ", "lumora://RefID=" + id);
    else if (row.to == "Note")
      item("[Note: ", "lumora://NoteID=" + id);
    else if (row.to == "Task")
      item("[Task: ", "lumora://TaskID=" + id);
    else if (row.to == "Chart")
      item("[Chart: ", "lumora://ChartID=" + id);
    else if (row.to == "Web")
      item("[Web: ", "\"" + text + "\"");
    if (i + 1 < shown.size()) html += "; ";
  }
  return html + kCrLf + "</TD></TR>";
}

std::filesystem::path NotePreview::noteShowHypLnks(const FieldTexts& note, const std::vector<std::string>& fields,
                                                   std::string_view hiWords) {
  std::string page = std::string("<HTML><BODY>") + kCrLf +
                     "<table border=\"0\" width=\"100%\" bgcolor=\"#FFFFFF\" cellspacing=\"4\">" + kCrLf;
  for (const std::string& name : fields) {
    // The links row is a whole table row built by linksRow, so it is added bare, and even when the
    // note has no value named Links.
    if (Upper(name) == "LINKS") {
      page += noteGetFldLinkSrch(name, hiWords, note) + kCrLf;
      continue;
    }
    if (Value(note, name).empty()) continue;
    page += std::string("<TR>") + kLabelCell + sys::EscapeHtml(name) + ": </TD>" + kValueCell +
            noteGetFldLinkSrch(name, hiWords, note) + "</TD></TR>" + kCrLf;
  }
  page += std::string("</table>") + kCrLf + "</BODY></HTML>" + kCrLf;
  // Each preview goes to the same file name, replacing the previous page.
  const std::filesystem::path path = tempDir_ / "noteHypLnks.htm";
  WriteFile(path, page);
  return path;
}

}  // namespace lumora::notes
