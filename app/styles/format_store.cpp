#include "app/styles/format_store.h"

#include <stdexcept>

#include "app/importexport/row_store.h"

namespace lumora::styles {

FormatStore::~FormatStore() = default;

RowStoreFormatStore::RowStoreFormatStore(importexport::RowGroupStore& rows) : rows_(rows) {}

std::vector<FormatRow> RowStoreFormatStore::Rows(std::string_view style) {
  std::vector<FormatRow> out;
  if (auto group = rows_.Read(style))
    for (const auto& sub : group->subs) out.push_back(FormatRow::FromFields(sub));
  return out;
}

std::optional<FormatRow> RowStoreFormatStore::Find(std::string_view style, std::string_view refType) {
  for (FormatRow& r : Rows(style))
    if (r[kRefType] == refType) return std::move(r);
  return std::nullopt;
}

void RowStoreFormatStore::Append(const FormatRow& row) {
  if (!rows_.Exists(row[kJournalAbbr])) throw std::runtime_error("There is no style \"" + row[kJournalAbbr] + "\".");
  std::vector<std::string> fields = row.ToFields();
  fields.resize(rows_.SubFields().size());
  rows_.InsertSub(fields);
  currentStyle_ = row[kJournalAbbr];
  currentType_ = row[kRefType];
}

void RowStoreFormatStore::Write(const FormatRow& row) {
  std::vector<FormatRow> subs = Rows(row[kJournalAbbr]);
  bool found = false;
  for (FormatRow& r : subs) {
    if (r[kRefType] != row[kRefType]) continue;
    for (std::size_t i = kCitNumber; i < kFormatFieldCount; ++i) r.fields[i] = row.fields[i];
    found = true;
  }
  if (!found)
    throw std::runtime_error("There is no sub-style \"" + row[kRefType] + "\" in the style \"" + row[kJournalAbbr] + "\".");
  Rewrite(row[kJournalAbbr], subs);
}

void RowStoreFormatStore::Delete(std::string_view style, std::string_view refType) {
  std::vector<FormatRow> subs = Rows(style);
  std::vector<FormatRow> kept;
  for (FormatRow& r : subs)
    if (r[kRefType] != refType) kept.push_back(std::move(r));
  if (kept.size() != subs.size()) Rewrite(style, kept);
}

void RowStoreFormatStore::Rewrite(std::string_view style, const std::vector<FormatRow>& subs) {
  auto group = rows_.Read(style);
  if (!group) return;
  rows_.Delete(style);
  rows_.InsertHead(group->head);
  for (const FormatRow& r : subs) {
    std::vector<std::string> fields = r.ToFields();
    fields.resize(rows_.SubFields().size());
    rows_.InsertSub(fields);
  }
}

std::optional<FormatRow> RowStoreFormatStore::Current(std::string_view style) {
  if (currentStyle_ == style)
    if (auto row = Find(style, currentType_)) return row;
  std::vector<FormatRow> subs = Rows(style);
  if (subs.empty()) return std::nullopt;
  return subs.front();
}

void RowStoreFormatStore::SetCurrent(std::string_view style, std::string_view refType) {
  currentStyle_ = std::string(style);
  currentType_ = std::string(refType);
}

}  // namespace lumora::styles
