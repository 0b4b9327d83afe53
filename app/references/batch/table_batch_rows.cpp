/*
 * Adapts a table component to the batch tools' row interface. The list, the selection and the
 * current row are held in memory, while Locate moves the table to a key and records it so
 * SoftDelete can pass the same Ref_ID to the bound routine. An edit runs as Locate, Edit, SetField
 * and Post; if Post fails, the pending edit is cancelled before the error goes on to the caller.
 */
#include "app/references/batch/table_batch_rows.h"

#include <stdexcept>

#include "engine/components/molvex_table.h"
#include "platform/data/fields/field.h"
#include "platform/data/fields/fields.h"

namespace lumora::references {

TTableBatchRows::TTableBatchRows(molvex::TMolvexTable& table, std::vector<long long> list,
                                 std::vector<long long> selected, std::function<void(long long)> softDelete)
    : table_(table), list_(std::move(list)), selected_(std::move(selected)), softDelete_(std::move(softDelete)) {}

long long TTableBatchRows::TableRecordCount() const { return table_.RecordCount(); }

bool TTableBatchRows::Locate(long long refId) {
  located_ = refId;
  // The key is passed as one 64-bit value. located_ is set even when FindKey finds nothing.
  return table_.FindKey({lumora::Variant(static_cast<std::int64_t>(refId))});
}

std::vector<TFieldText> TTableBatchRows::Fields() const {
  std::vector<TFieldText> fields;
  TFields& all = table_.Fields();
  for (int i = 0; i < all.Count(); ++i) fields.emplace_back(all[i]->FieldName(), all[i]->AsString());
  return fields;
}

void TTableBatchRows::Edit() { table_.Edit(); }

void TTableBatchRows::SetField(const std::string& name, const std::string& text) {
  table_.FieldByName(name)->SetAsString(text);
}

void TTableBatchRows::Post() {
  try {
    table_.Post();
  } catch (...) {
    table_.Cancel();
    throw;
  }
}

void TTableBatchRows::SoftDelete() {
  if (!softDelete_) throw std::logic_error("no recycle store is bound for deleting references");
  softDelete_(located_);
}

}  // namespace lumora::references
