/*
 * Holds the engine's stores in ordered maps: style rows by (style, ref type), references by
 * Ref_ID, and journal names and settings by text. The style and reference stores keep the key of
 * their current entry rather than a pointer. Each read therefore looks the entry up again and sees
 * a row or record that Put has replaced since.
 */
#include "app/citation/memory_stores.h"

#include "app/citation/text_helpers.h"

namespace lumora::citation {

StyleStore::~StyleStore() = default;
ReferenceStore::~ReferenceStore() = default;
JournalNameStore::~JournalNameStore() = default;
SettingsStore::~SettingsStore() = default;
Prompter::~Prompter() = default;
NatCitResolver::~NatCitResolver() = default;
OpenWindows::~OpenWindows() = default;

MemoryStyleStore::MemoryStyleStore(const std::vector<FormatRow>& rows) {
  for (const FormatRow& row : rows) Put(row);
}

void MemoryStyleStore::Put(const FormatRow& row) { rows_[Key{row.Journal_abbr(), row.Ref_type()}] = row; }

bool MemoryStyleStore::FindStyle(std::string_view style) {
  // An empty ref type sorts before every other ref type of the same style, so lower_bound lands on
  // the style's first row. The style check rejects a row of the next style.
  auto it = rows_.lower_bound(Key{std::string(style), std::string()});
  if (it == rows_.end() || it->first.first != style) return false;
  current_ = it->first;
  return true;
}

bool MemoryStyleStore::FindRow(std::string_view style, std::string_view refType) {
  Key key{std::string(style), std::string(refType)};
  if (!rows_.contains(key)) return false;
  current_ = std::move(key);
  return true;
}

const FormatRow* MemoryStyleStore::Current() const {
  if (!current_) return nullptr;
  auto it = rows_.find(*current_);
  return it == rows_.end() ? nullptr : &it->second;
}

MemoryReferenceStore::MemoryReferenceStore(const std::vector<ReferenceRecord>& records) {
  for (const ReferenceRecord& r : records) Put(r);
}

void MemoryReferenceStore::Put(const ReferenceRecord& record) {
  auto& fields = records_[record.refId];
  // Clearing first makes Put a full replacement, so no field of an earlier record with this Ref_ID
  // survives. REF_ID is written last, so it always equals refId, even when the record has a field
  // of that name.
  fields.clear();
  for (const auto& [name, value] : record.fields) fields[UpperCase(name)] = value;
  fields["REF_ID"] = std::to_string(record.refId);
}

bool MemoryReferenceStore::Locate(long long refId) {
  if (!records_.contains(refId)) return false;
  current_ = refId;
  return true;
}

std::string MemoryReferenceStore::Field(std::string_view name) const {
  auto record = records_.find(current_);
  if (record == records_.end()) return {};
  auto field = record->second.find(UpperCase(name));
  return field == record->second.end() ? std::string() : field->second;
}

std::optional<JournalName> MemoryJournalNameStore::Find(std::string_view original) const {
  auto it = names_.find(original);
  if (it == names_.end()) return std::nullopt;
  return it->second;
}

// Put, Remove and Read all upper-case the key, so "abc" and "ABC" name one setting.
void MemorySettingsStore::Put(const std::string& key, const std::string& value) { values_[UpperCase(key)] = value; }

void MemorySettingsStore::Remove(const std::string& key) { values_.erase(UpperCase(key)); }

std::optional<std::string> MemorySettingsStore::Read(std::string_view key) const {
  auto it = values_.find(UpperCase(key));
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

}  // namespace lumora::citation
