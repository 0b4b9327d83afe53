/*
 * Supplies the default behaviour of RecordSink and an in-memory RecordingSink that stores rows as
 * ordered column/text pairs. New posts append a row to Rows. With allocateIds, that row begins
 * with a Ref_ID numbered from 1, and Add numbers its rows from the same counter. Both duplicate
 * searches log their conditions in Searches and return the first row that MeetsConditions accepts.
 * MeetsConditions finds columns through ColumnText without regard to case. UpdateExisting finds a
 * row again by the text of its Ref_ID, so that column must hold the plain decimal number.
 */
#include "app/importexport/record_sink.h"

#include <stdexcept>

#include "platform/data/utf8_text.h"

namespace lumora::importexport {

namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) { return SameLowerCased(a, b); }

// An integer text read as a number; nothing for any other text.
std::optional<long long> Integer(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  // One leading sign is allowed, so " -42 " is trimmed to "-42" and read as -42.
  std::size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
  // A lone sign gives nothing. More than 18 digits is refused, which keeps v * 10 within long
  // long, since 18 nines are below 9.22e18.
  if (i == text.size() || text.size() - i > 18) return std::nullopt;
  long long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    v = v * 10 + (text[i] - '0');
  }
  return text[0] == '-' ? -v : v;
}

}  // namespace

RecordSink::~RecordSink() = default;
void RecordSink::BeginRun(const ImportRunContext&) {}
void RecordSink::EndRun() {}
void RecordSink::StartRecord(MemoryImportRecord&) {}
void RecordSink::KeepInCollection(const ExistingRecord&) {}
std::optional<ExistingRecord> RecordSink::FindStored(const std::vector<DuplicateCondition>& conditions) {
  return FindDuplicate(conditions);
}

std::string ColumnText(const ColumnValues& values, std::string_view column) {
  // The first column with a matching name wins.
  for (const auto& [name, value] : values)
    if (SameIgnoringCase(name, column)) return value;
  // A missing column reads as empty, so a kText condition with an empty value matches a row that
  // lacks the column.
  return {};
}

bool MeetsConditions(const ColumnValues& row, const std::vector<DuplicateCondition>& conditions) {
  // An empty condition list passes every row.
  for (const DuplicateCondition& c : conditions) {
    const std::string have = ColumnText(row, c.column);
    switch (c.kind) {
      case DuplicateCondition::Kind::kNumber: {
        // Both sides must read as integers, so "007" equals "7", while a missing or non-numeric
        // column fails.
        const std::optional<long long> a = Integer(have), b = Integer(c.value);
        if (!a || !b || *a != *b) return false;
        break;
      }
      case DuplicateCondition::Kind::kDate:
        // Stored dates are read as 'yyyy-mm-dd' (the sink gives them so).
        if (have != c.value) return false;
        break;
      case DuplicateCondition::Kind::kText:
        if (!SameIgnoringCase(have, c.value)) return false;
        break;
    }
  }
  return true;
}

void RecordingSink::PostNew(const MemoryImportRecord& record) {
  // posts_ counts the failing post too. With FailAtPost 2, the second post throws and stores
  // nothing. At 0 it never fires, because the counter is already 1 after the first increment.
  if (++posts_ == FailAtPost) throw std::runtime_error("the record cannot be posted (test failure)");
  ColumnValues row;
  if (allocateIds_) row.emplace_back("Ref_ID", std::to_string(nextId_++));
  for (const auto& [name, value] : record.Written())
    if (!SameIgnoringCase(name, "Ref_ID") || !allocateIds_) row.emplace_back(name, value);
  Rows.push_back(std::move(row));
}

long long RecordingSink::Add(ColumnValues values) {
  const long long id = nextId_++;
  values.insert(values.begin(), {"Ref_ID", std::to_string(id)});
  Rows.push_back(std::move(values));
  return id;
}

std::optional<ExistingRecord> RecordingSink::FindDuplicate(const std::vector<DuplicateCondition>& conditions) {
  return Find(conditions, false);
}

std::optional<ExistingRecord> RecordingSink::FindStored(const std::vector<DuplicateCondition>& conditions) {
  return Find(conditions, true);
}

std::optional<ExistingRecord> RecordingSink::Find(const std::vector<DuplicateCondition>& conditions, bool recycled) {
  Searches.push_back(conditions);
  for (const ColumnValues& row : Rows) {
    // Only "T" exactly marks a row as recycled. FindStored passes recycled rows as well.
    if ((!recycled && ColumnText(row, "Deleted") == "T") || !MeetsConditions(row, conditions)) continue;
    // A row whose Ref_ID is not an integer is returned with refId 0.
    const std::optional<long long> id = Integer(ColumnText(row, "Ref_ID"));
    return ExistingRecord{id.value_or(0), row};
  }
  return std::nullopt;
}

void RecordingSink::UpdateExisting(long long refId, const ColumnValues& values) {
  for (ColumnValues& row : Rows) {
    if (ColumnText(row, "Ref_ID") != std::to_string(refId)) continue;
    for (const auto& [name, value] : values) {
      bool found = false;
      // Every column matching the name without regard to case gets the value. Names not present
      // are appended at the end.
      for (auto& [have, text] : row)
        if (SameIgnoringCase(have, name)) {
          text = value;
          found = true;
        }
      if (!found) row.emplace_back(name, value);
    }
    // Only the first row with that Ref_ID text is changed.
    return;
  }
  throw std::runtime_error("Record " + std::to_string(refId) + " not found.");
}

void RecordingSink::KeepInCollection(const ExistingRecord& existing) { Collected.push_back(existing.refId); }

}  // namespace lumora::importexport
