/*
 * Serves the sub-style rows of a style from a row group store, converting each stored sub-row into
 * a FormatRow by position. The current sub-style is kept only in memory as a style and type pair,
 * and Current falls back to the style's first row when that pair no longer matches.
 * TableFormatStore forwards every call to a RowStoreFormatStore over the tables' row store. After
 * Append and SetCurrent it also locates the format table on the affected row.
 */
#include "app/styles/format_store.h"

#include <stdexcept>

#include "app/importexport/row_store.h"
#include "app/importexport/table_row_store.h"

namespace lumora::styles {

FormatStore::~FormatStore() = default;

RowStoreFormatStore::RowStoreFormatStore(importexport::RowGroupStore& rows) : rows_(rows) {}

std::vector<FormatRow> RowStoreFormatStore::Rows(std::string_view style) {
  std::vector<FormatRow> out;
  // A style the store cannot read yields an empty list rather than an error.
  if (auto group = rows_.Read(style))
    for (const auto& sub : group->subs) out.push_back(FormatRow::FromFields(sub));
  return out;
}

std::optional<FormatRow> RowStoreFormatStore::Find(std::string_view style, std::string_view refType) {
  // The search runs over a fresh copy of the rows and returns the first one whose type matches.
  for (FormatRow& r : Rows(style))
    if (r[kRefType] == refType) return std::move(r);
  return std::nullopt;
}

void RowStoreFormatStore::Append(const FormatRow& row) {
  // The style is checked before anything is inserted, so a row for a missing style changes
  // nothing.
  if (!rows_.Exists(row[kJournalAbbr])) throw std::runtime_error("There is no style \"" + row[kJournalAbbr] + "\".");
  std::vector<std::string> fields = row.ToFields();
  // The field list is padded with empty texts, or cut, to the store's sub-field count.
  fields.resize(rows_.SubFields().size());
  rows_.InsertSub(fields);
  // The current pair is recorded only after InsertSub returns, so an insert that throws leaves the
  // previous current sub-style in place.
  currentStyle_ = row[kJournalAbbr];
  currentType_ = row[kRefType];
}

void RowStoreFormatStore::Write(const FormatRow& row) {
  std::vector<std::string> fields = row.ToFields();
  fields.resize(rows_.SubFields().size());
  // UpdateSub reports false when no row has this style and type; that case is raised as a
  // runtime_error.
  if (!rows_.UpdateSub(fields))
    throw std::runtime_error("There is no sub-style \"" + row[kRefType] + "\" in the style \"" + row[kJournalAbbr] + "\".");
}

void RowStoreFormatStore::Delete(std::string_view style, std::string_view refType) {
  rows_.DeleteSub(style, refType);
}

std::optional<FormatRow> RowStoreFormatStore::Current(std::string_view style) {
  // The stored pair is used only for the same style and only while its row still exists; Delete
  // never clears it. Otherwise the first row in key order is used, and a style without rows gives
  // nullopt.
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

// rows_ is declared before store_, so it is built first; store_ keeps a reference to *rows_ and
// depends on this order.
TableFormatStore::TableFormatStore(molvex::TMolvexTable& journal, molvex::TMolvexTable& format)
    : rows_(importexport::MakeTableStyleRowStore(journal, format)),
      store_(std::make_unique<RowStoreFormatStore>(*rows_)) {}

TableFormatStore::TableFormatStore(core::TDataModule1& module)
    : rows_(importexport::MakeModuleStyleRowStore(module)), store_(std::make_unique<RowStoreFormatStore>(*rows_)) {}

TableFormatStore::~TableFormatStore() = default;

std::vector<FormatRow> TableFormatStore::Rows(std::string_view style) { return store_->Rows(style); }

std::optional<FormatRow> TableFormatStore::Find(std::string_view style, std::string_view refType) {
  return store_->Find(style, refType);
}

void TableFormatStore::Append(const FormatRow& row) {
  store_->Append(row);
  // The table is located only after the append has succeeded, so the row exists when it is placed
  // on.
  rows_->LocateSub(row[kJournalAbbr], row[kRefType]);
}

void TableFormatStore::Write(const FormatRow& row) { store_->Write(row); }

void TableFormatStore::Delete(std::string_view style, std::string_view refType) { store_->Delete(style, refType); }

std::optional<FormatRow> TableFormatStore::Current(std::string_view style) { return store_->Current(style); }

void TableFormatStore::SetCurrent(std::string_view style, std::string_view refType) {
  store_->SetCurrent(style, refType);
  rows_->LocateSub(style, refType);
}

}  // namespace lumora::styles
