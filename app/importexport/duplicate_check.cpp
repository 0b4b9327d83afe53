/*
 * Decides whether each imported record is dropped, posted or handled as a duplicate.
 * checkDupThenPost counts the filled mapped columns and tidies the abstract. It then posts at
 * once, or turns the configured labels into typed conditions through DuplicateConditions, which
 * the desktop sink turns into a filter with DuplicateFilterText. A duplicate that is found is
 * logged in the state's log and handled by the option digit.
 */
#include "app/importexport/duplicate_check.h"

#include "app/core/records/record_text.h"
#include "app/importexport/import_state.h"
#include "app/importexport/tagged_import.h"
#include "platform/data/date_time.h"
#include "platform/data/utf8_text.h"
#include "platform/sys/clock.h"
#include "platform/sys/text_file.h"

namespace lumora::importexport {

namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) { return SameLowerCased(a, b); }

// Accepts an optional sign and 1 to 18 digits, so the value fits 64 bits: "+42" passes, while "",
// "-" and "4.2" fail.
bool IsIntegerText(std::string_view s) {
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  if (s.empty() || s.size() > 18) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// "0" to "3" give that digit; anything else, "" or "12" included, counts as 3.
int OptionOf(const std::string& text) {
  return text.size() == 1 && text[0] >= '0' && text[0] <= '3' ? text[0] - '0' : 3;
}

}  // namespace

std::vector<std::string> LoadDuplicateFields(const std::string& path) {
  std::string bytes;
  // An unreadable file gives the three defaults; a readable empty one gives no labels, so no
  // condition is built.
  if (!sys::ReadFileBytes(path, bytes)) return {"Authors", "Title", "Year"};
  std::vector<std::string> labels;
  for (std::string& line : sys::SplitTextLines(sys::DecodeTextBytes(bytes)))
    if (!line.empty()) labels.push_back(std::move(line));
  return labels;
}

// Paragraph breaks are kept, and any other line break becomes one space without doubling a space
// before it: "a \r\nb\r\n\r\nc" gives "a b\r\n\r\nc".
std::string CleanAbstract(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (s.substr(i, 4) == "\r\n\r\n") {
      out += "\r\n\r\n";
      i += 4;
      continue;
    }
    if (s[i] == '\r' || s[i] == '\n') {
      i += s.substr(i, 2) == "\r\n" ? 2 : 1;
      if (!out.empty() && out.back() == ' ') out.pop_back();
      out += ' ';
      continue;
    }
    out += s[i++];
  }
  return out;
}

// Numeric columns take the trimmed value only when it is integer text (" 1998 " gives 1998,
// "c1998" gives nothing). Columns whose name holds "date", Date_freeform aside, must parse as a
// date and compare by day; all others compare as given.
std::vector<DuplicateCondition> DuplicateConditions(const ImportState& state, const MemoryImportRecord& record,
                                                    const std::vector<std::string>& labels) {
  std::vector<DuplicateCondition> out;
  for (const std::string& label : labels) {
    const std::string column = state.ColumnOfLabel(label);
    if (column.empty()) continue;
    const std::string value = record.Get(column);
    if (value.empty()) continue;
    const std::string lower = Utf8LowerCase(column);
    if (lower == "ref_id" || lower == "year_pub" || lower == "custom_number") {
      // A number compared with text would be no condition the engine can
      // evaluate; such a value never stands in these columns after mapping.
      std::string number(value);
      while (!number.empty() && number.back() == ' ') number.pop_back();
      while (!number.empty() && number.front() == ' ') number.erase(0, 1);
      if (IsIntegerText(number)) out.push_back({column, DuplicateCondition::Kind::kNumber, number});
    } else if (lower.find("date") != std::string::npos && lower != "date_freeform") {
      TDateTime date = 0;
      std::int32_t day = 0, ms = 0;
      if (state.Settings().TryStrToDate(value, date, state.Clock() ? *state.Clock() : sys::DefaultClock()) &&
          DateTimeToParts(date, day, ms))
        out.push_back({column, DuplicateCondition::Kind::kDate, DateToText(day)});
    } else {
      out.push_back({column, DuplicateCondition::Kind::kText, value});
    }
  }
  return out;
}

// Numbers go unquoted and other values go through QuotedLiteral, e.g. Year_pub=1998 AND Title=
// followed by the quoted title.
std::string DuplicateFilterText(const std::vector<DuplicateCondition>& conditions) {
  std::string out;
  for (const DuplicateCondition& c : conditions) {
    if (!out.empty()) out += " AND ";
    out += c.column;
    out += c.kind == DuplicateCondition::Kind::kNumber ? "=" + c.value : "=" + core::QuotedLiteral(c.value);
  }
  return out;
}

DuplicateOutcome checkDupThenPost(ImportState& state, const ImportRunContext& context, MemoryImportRecord& record,
                                  RecordSink& sink) {
  int filled = 0;
  for (const std::string& column : state.FieldColumns())
    if (!column.empty() && !record.Get(column).empty()) ++filled;

  const std::string abstract = record.Get("Abstract");
  if (!abstract.empty()) record.Set("Abstract", CleanAbstract(abstract));

  // A sparse record is dropped when it comes from the web or lacks Authors or Title; an offline
  // record with both goes on.
  if (filled < kMinFilledColumns && (context.web || record.Get("Authors").empty() || record.Get("Title").empty()))
    return DuplicateOutcome::kDropped;

  if (!context.duplicates.check || context.web) {
    sink.PostNew(record);
    return DuplicateOutcome::kPosted;
  }
  const std::vector<DuplicateCondition> conditions = DuplicateConditions(state, record, context.duplicates.fields);
  // Without a condition every record would match: nothing is searched.
  std::optional<ExistingRecord> existing;
  if (!conditions.empty()) existing = sink.FindDuplicate(conditions);
  if (!existing) {
    sink.PostNew(record);
    return DuplicateOutcome::kPosted;
  }

  ImportLog& log = state.Log();
  log.lines.push_back("Duplicate Record: (" + record.Get("Year_pub") + ") " + record.Get("Authors") + " \"" +
                      record.Get("Title") + "\" in Folder: \"" + existing->Get("Folder") + "\".");
  log.lines.emplace_back();
  ++log.errorCount;
  ++log.duplicateCount;

  // 0 posts the new record marked "D"; 1 posts it and marks the existing one; 2 merges the
  // non-empty columns, Ref_ID and Priority aside, into the existing record without a new one; 3
  // posts nothing. Only 2 skips KeepInCollection.
  const int option = OptionOf(context.duplicates.option);
  switch (option) {
    case 0:
      record.Set("Ref_mark", "D");
      sink.PostNew(record);
      break;
    case 1:
      sink.PostNew(record);
      sink.UpdateExisting(existing->refId, {{"Ref_mark", "D"}});
      break;
    case 2: {
      ColumnValues merged;
      for (const auto& [column, value] : record.Written())
        if (!value.empty() && !SameIgnoringCase(column, "Ref_ID") && !SameIgnoringCase(column, "Priority"))
          merged.emplace_back(column, value);
      sink.UpdateExisting(existing->refId, merged);
      break;
    }
    default:
      break;
  }
  if (option != 2) sink.KeepInCollection(*existing);
  return DuplicateOutcome::kDuplicate;
}

}  // namespace lumora::importexport
