#pragma once
// The preview pages of the Links window and the recycle bin: the current
// row's fields as an HTML table, the category, date, folder and name fields
// as search links (commands of the command interface). Pure functions over
// the row's values; the windows write the page to temp/ and show it.
//
// Page: html and body, one table (border 0, width 100%, background
// #FFFFFF, cell spacing 4); per field of the field list whose value is not
// empty one row: the caption cell (right, top, 120 pixels) with the
// field's caption (the window's column caption; its name when it has
// none) and ": ", the value cell (left) with the value's HTML.
//
// Value HTML, by the upper-case field name (v the value, marked: v with the
// highlight words marked, encoded: the form-value encoding):
// | field                                   | HTML                                            |
// |-----------------------------------------|-------------------------------------------------|
// | FOLDER                                  | link "lumora://FolderID=" Folder_ID             |
// |                                         | "&hiwords=" v encoded                           |
// | OTHER_NAMES                             | per name n of v split at "; ": a font element   |
// |                                         | with a link "lumora://NoteSQL=" (the notes of   |
// |                                         | keyword n) "&hiwords=" n encoded; "; " between  |
// | CREATED_BY, MODIFIED_BY, WEB_POST_HIDE, | link "lumora://CatSQL=" (the categories whose   |
// | LAST_POST, CAT_TYPE, PRIORITY, CAT_MARK | field equals v) "&hiwords=" v encoded           |
// | DATE_CREATED, DATE_MODIFIED             | the same with the date written yyyy-mm-dd       |
// | REC_DATA                                | the stored copy's entries, one a line           |
// | any other                               | v marked                                        |
// Links are anchors of class "chin" whose text is the marked value.
//
// Safety: every value placed in a statement is a literal with its quotes
// doubled; names and values are HTML-escaped before the words are marked;
// attributes are double-quoted and the "&" of "&hiwords=" is written
// "&amp;", so a value holding "<", "&" or a quote cannot change the page,
// and the viewer hands back the target as it was built.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {
class TDataSet;
}
namespace lumora::sys {
class InstallPaths;
}

namespace lumora::core {

struct ListWindowTraits;

// The row's values by field name (compared without regard to case); a date
// field also has its day as yyyy-mm-dd.
struct TPreviewRow {
  std::map<std::string, std::string> Values;  // upper-case name -> text
  std::map<std::string, std::string> Dates;   // upper-case name -> yyyy-mm-dd
  std::string Value(std::string_view field) const;
  std::string Date(std::string_view field) const;
  void Set(std::string_view field, std::string value);
  void SetDate(std::string_view field, std::string value, std::string isoDay);
};
// The current record of a dataset (an empty row when closed or empty).
TPreviewRow PreviewRowOf(TDataSet* dataSet);

// Marks the highlight words in HTML text (the references module's marker);
// empty: nothing marked.
using THiWordMarker = std::function<std::string(std::string_view html, std::string_view words)>;

// The form-value encoding: ASCII letters, digits and * @ . _ - $ ! ' ( )
// stay, a blank becomes "+", every other byte "%" and two lower-case hex
// digits.
std::string FormValueEncode(std::string_view text);

// linkGetFldLinkSrch / deletedGetFldLinkSrch.
std::string GetFldLinkSrch(const std::string& fieldName, std::string_view hiWords, const TPreviewRow& row,
                           const THiWordMarker& marker = {});
inline std::string linkGetFldLinkSrch(const std::string& f, std::string_view w, const TPreviewRow& r,
                                      const THiWordMarker& m = {}) {
  return GetFldLinkSrch(f, w, r, m);
}
inline std::string deletedGetFldLinkSrch(const std::string& f, std::string_view w, const TPreviewRow& r,
                                         const THiWordMarker& m = {}) {
  return GetFldLinkSrch(f, w, r, m);
}

// What the caption cell shows for a field: its caption, by the upper-case
// field name; a field without one shows its name.
using TPreviewCaptions = std::map<std::string, std::string>;
// A field's caption when no list names one: the name with blanks for its
// underscores ("Rec_data" -> "Rec data").
std::string PlainCaption(std::string_view fieldName);

// The whole page.
std::string PreviewPageHtml(const std::vector<std::string>& fields, std::string_view hiWords, const TPreviewRow& row,
                            const THiWordMarker& marker = {}, const TPreviewCaptions& captions = {});

// linkShowHypLnks / deletedShowHypLnks: the page written to the traits's
// page file in the instance root; its path. Raises std::runtime_error when
// it cannot be written.
std::string ShowHypLnks(const ListWindowTraits& traits, const sys::InstallPaths& paths,
                        const std::vector<std::string>& fields, std::string_view hiWords, const TPreviewRow& row,
                        const THiWordMarker& marker = {}, const TPreviewCaptions& captions = {});

}  // namespace lumora::core
