#pragma once
// The texts of the recycle store: the readable copy of a record kept in
// `Rec_data`, its reader for the recycle-bin window, and the question asked
// before an attachment file is deleted with its record.
//
// Rec_data: for each field in the table's order whose value as text is not
// empty, one entry "[" + name + "]: " + value + "<br>" CR LF. A value keeps
// its own line breaks; the reader splits only at "<br>" CR LF, so a value
// that itself holds "<br>" CR LF reads back as two entries, the second
// without a name (the window shows it as text).

#include <string>
#include <string_view>
#include <vector>

namespace lumora {
class TDataSet;
}

namespace lumora::core {

// The separator that ends each entry.
inline constexpr std::string_view kRecDataBreak = "<br>\r\n";

// Appends one entry (nothing for an empty value).
void AppendRecDataEntry(std::string& recData, std::string_view name, std::string_view value);
// The entries of every field of the dataset's current record.
std::string BuildRecData(TDataSet* DataSet);

struct TRecDataEntry {
  std::string Name;   // empty when the entry does not begin with "[" ... "]: "
  std::string Value;
};
std::vector<TRecDataEntry> ParseRecData(std::string_view recData);

// An attachment path as a file of this system: "\" read as "/", and a
// relative path taken relative to the database folder (the folder of the
// marker file). Empty for an empty attachment.
std::string ResolveAttachmentPath(std::string_view attachment, std::string_view databaseMarkerPath);

// "Do you also want to delete the attachment file: "<path>" for the
// record: "<record>"?"
std::string AttachmentQuestion(std::string_view path, std::string_view recordPart);

}  // namespace lumora::core
