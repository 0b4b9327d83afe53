/*
 * Holds the table of record kinds and the text helpers built on it. Lookups go by kind name or by
 * table name. Display text for a reference is built from several fields, while other kinds read
 * their own text field. LinkSortNumber turns a link description into a sortable date or number.
 * ResetLastFolderPerModule fills the per-module last-folder list from the same table.
 */
#include "app/core/links/link_text.h"

#include <cmath>

#include "platform/data/dataset/dataset.h"
#include "platform/data/db_consts.h"
#include "platform/data/fields/field.h"
#include "platform/data/format_settings.h"
#include "platform/data/strings.h"
#include "platform/sys/format_settings.h"

namespace lumora::core {

namespace {

// Each entry gives the kind, table, key field, text field, last-folder key, last-folder ID key and
// no-folder message. A null text field means a reference-style display text. Folder has no keys or
// message, so it takes no part in collections or the last-folder list.
constexpr TRecordKind kKinds[] = {
    {"Reference", "bib", "Ref_ID", nullptr, "lastRefFld", "lastRefFldID",
     "You need to create a references folder (not a collection) first, and add or import to that folder."},
    {"Note", "note", "Note_ID", "Title", "lastNoteFld", "lastNoteFldID",
     "You need to create a notes folder (not a collection) first, and add or import to that folder."},
    {"Task", "task", "Task_ID", "Task", "lastTaskFld", "lastTaskFldID",
     "You need to create a tasks folder (not a collection) first, and add or import to that folder."},
    {"Chart", "chart", "Chart_ID", "Chart_name", "lastChartFld", "lastChartFldID",
     "You need to create a charts folder (not a collection) first, and add or import to that folder."},
    {"Category", "category", "Category_ID", "Category", "lastCatFld", "lastCatFldID",
     "You need to create a categories folder (not a collection) first, and add or import to that folder."},
    {"Folder", "folder", "Folder_ID", "Folder", nullptr, nullptr, nullptr},
};

std::string Text(TDataSet* d, const char* name) { return d->FieldByName(name)->AsString(); }

}  // namespace

const TRecordKind* FindRecordKind(std::string_view kind) {
  for (const TRecordKind& k : kKinds)
    if (kind == k.Kind) return &k;
  return nullptr;
}

const TRecordKind* FindRecordKindByTable(std::string_view table) {
  for (const TRecordKind& k : kKinds)
    if (table == k.Table) return &k;
  return nullptr;
}

// An unknown kind goes to DatabaseError, and found is dereferenced only after that call.
const TRecordKind& RequireRecordKind(std::string_view kind) {
  const TRecordKind* found = FindRecordKind(kind);
  if (!found) DatabaseError("Unknown record kind \"" + std::string(kind) + "\"");
  return *found;
}

// Without a ';', find gives npos and substr takes the whole text. For example, "Smith; Jones"
// gives "Smith".
std::string FirstAuthor(std::string_view authors) { return std::string(authors.substr(0, authors.find(';'))); }

// For example, ("Smith; Jones", "2001", "Book", "Cells") gives "Smith 2001  (Book) Cells", with
// two spaces before the parenthesis.
std::string ReferenceDisplayText(std::string_view authors, std::string_view year, std::string_view refType,
                                 std::string_view title) {
  std::string text = FirstAuthor(authors);
  text += ' ';
  text += year;
  text += "  (";
  text += refType;
  text += ") ";
  text += title;
  return text;
}

std::string RecordDisplayText(TDataSet* DataSet, const TRecordKind& kind) {
  if (!kind.TextField)
    return ReferenceDisplayText(Text(DataSet, "Authors"), Text(DataSet, "Year_pub"), Text(DataSet, "Ref_type"),
                                Text(DataSet, "Title"));
  return Text(DataSet, kind.TextField);
}

std::optional<double> LinkSortNumber(std::string_view description, const sys::FormatSettings& format,
                                     sys::Clock& clock) {
  if (description.empty()) return std::nullopt;
  // A date or time in the user's format holds its date or time separator;
  // the reader itself takes any separator, which would read "12.5" as the
  // 12th of May where the format writes "12/5".
  const bool dateLike = description.find(format.DateSeparator()) != std::string_view::npos ||
                        description.find(format.TimeSeparator()) != std::string_view::npos;
  TDateTime moment = 0;
  // A date is tried only for dateLike text, and a result that is not finite is skipped.
  if (dateLike && format.TryStrToDateTime(description, moment, clock) && std::isfinite(moment)) return moment;
  double number = 0;
  // Text without a separator reads as a plain number. For example, with a "/" date format, "12.5"
  // gives 12.5.
  if (TryStrToFloat(description, number) && std::isfinite(number)) return number;
  return std::nullopt;
}

// Writes two lines for each kind that has a last-folder key, ten lines in all. For example,
// Reference gives "lastRefFld=None" and "lastRefFldID=-1".
void ResetLastFolderPerModule(TStrings& list) {
  list.Clear();
  for (const TRecordKind& k : kKinds) {
    if (!k.LastFolderKey) continue;
    list.Add(std::string(k.LastFolderKey) + "=None");
    list.Add(std::string(k.LastFolderIDKey) + "=-1");
  }
}

}  // namespace lumora::core
