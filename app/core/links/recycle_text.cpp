/*
 * Builds the Rec_data text of a record, reads it back, and turns a stored attachment into a path
 * to ask about. BuildRecData walks fields 1 to FieldCount through AppendRecDataEntry, and
 * ParseRecData splits at kRecDataBreak. ResolveAttachmentPath turns backslashes into slashes and
 * joins a relative path to the marker file's folder, and AttachmentQuestion quotes the path and
 * the record text.
 */
#include "app/core/links/recycle_text.h"

#include <filesystem>

#include "platform/data/dataset/dataset.h"
#include "platform/data/fields/field.h"

namespace lumora::core {

namespace {

// With every backslash turned into a slash, std::filesystem on any system can split a path such as
// "C:\data\db\my.lsl" into "C:/data/db" and "my.lsl".
std::string Slashes(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

}  // namespace

void AppendRecDataEntry(std::string& recData, std::string_view name, std::string_view value) {
  // Empty values leave no entry, so an empty field and a field that was never there read back the
  // same.
  if (value.empty()) return;
  recData += '[';
  recData += name;
  recData += "]: ";
  recData += value;
  recData += kRecDataBreak;
}

std::string BuildRecData(TDataSet* DataSet) {
  std::string recData;
  // Fields are numbered from 1.
  for (int i = 1; i <= DataSet->FieldCount(); ++i) {
    const TField* field = DataSet->FieldByNumber(i);
    AppendRecDataEntry(recData, field->FieldName(), field->AsString());
  }
  return recData;
}

std::vector<TRecDataEntry> ParseRecData(std::string_view recData) {
  std::vector<TRecDataEntry> entries;
  while (!recData.empty()) {
    // If no break is found, the entry runs to the end and the rest becomes empty, which ends the
    // loop. A trailing break also leaves the rest empty, so "a<br>\r\nb<br>\r\n" gives two entries
    // and no empty third one.
    const std::size_t end = recData.find(kRecDataBreak);
    std::string_view entry = recData.substr(0, end);
    recData = end == std::string_view::npos ? std::string_view() : recData.substr(end + kRecDataBreak.size());
    TRecDataEntry parsed;
    // The name ends at the first "]: ", so any later "]: " inside the value stays in the value,
    // for example "[Abstract]: x [y]: z" gives Abstract and "x [y]: z".
    const std::size_t close = entry.find("]: ");
    if (!entry.empty() && entry.front() == '[' && close != std::string_view::npos) {
      parsed.Name = std::string(entry.substr(1, close - 1));
      parsed.Value = std::string(entry.substr(close + 3));
    } else {
      parsed.Value = std::string(entry);
    }
    entries.push_back(std::move(parsed));
  }
  return entries;
}

std::string ResolveAttachmentPath(std::string_view attachment, std::string_view databaseMarkerPath) {
  if (attachment.empty()) return {};
  const std::filesystem::path path(Slashes(attachment));
  // An absolute path, or one with no marker to resolve against, is returned with only its slashes
  // changed. A relative "Attachments/a.pdf" with "/data/db/my.lsl" gives
  // "/data/db/Attachments/a.pdf".
  if (path.is_absolute() || databaseMarkerPath.empty()) return path.string();
  return (std::filesystem::path(Slashes(databaseMarkerPath)).parent_path() / path).string();
}

std::string AttachmentQuestion(std::string_view path, std::string_view recordPart) {
  std::string text = "Do you also want to delete the attachment file: \"";
  text += path;
  text += "\" for the record: \"";
  text += recordPart;
  text += "\"?";
  return text;
}

}  // namespace lumora::core
