/*
 * Holds two tables in memory behind the row-group store interface: head rows keyed by their first
 * field, and sub rows keyed by their first two fields, a name and a sub key. The sub map orders by
 * name first, so all sub rows of one name sit together and Read and Delete walk them as one range.
 * Inserts check the row against the table's field list and raise the engine's key violation on a
 * duplicate key. The two factories give stores with the import-filter and the style field lists.
 */
#include "app/importexport/memory_row_store.h"

#include <algorithm>
#include <stdexcept>

#include "app/importexport/table_fields.h"
#include "engine/support/engine_error.h"

namespace lumora::importexport {

RowGroupStore::~RowGroupStore() = default;

MemoryRowStore::MemoryRowStore(std::string headTable, std::vector<std::string> headFields,
                               std::string subTable, std::vector<std::string> subFields)
    : headTable_(std::move(headTable)),
      subTable_(std::move(subTable)),
      headFields_(std::move(headFields)),
      subFields_(std::move(subFields)) {}

bool MemoryRowStore::Exists(std::string_view name) { return heads_.find(name) != heads_.end(); }

std::optional<RowGroup> MemoryRowStore::Read(std::string_view name) {
  const auto head = heads_.find(name);
  if (head == heads_.end()) return std::nullopt;
  RowGroup group;
  group.head = head->second;
  const std::string key(name);
  // Starting at the pair (name, empty text) lands on the name's first sub row, since an empty sub
  // key sorts before any other; the walk stops at the first other name, so the subs come in
  // sub-key order.
  for (auto it = subs_.lower_bound({key, std::string()}); it != subs_.end() && it->first.first == key; ++it)
    group.subs.push_back(it->second);
  return group;
}

void MemoryRowStore::Delete(std::string_view name) {
  const std::string key(name);
  auto it = subs_.lower_bound({key, std::string()});
  while (it != subs_.end() && it->first.first == key) it = subs_.erase(it);
  heads_.erase(key);
}

void MemoryRowStore::InsertHead(const Row& row) {
  if (row.size() != headFields_.size()) throw std::invalid_argument("row of " + headTable_ + " with a wrong field count");
  // emplace keeps an existing row, so a second head with the same first field is refused with the
  // key violation instead of replacing the first.
  if (!heads_.emplace(row[0], row).second) molvex::RaiseEngineError(molvex::MOLVEX_KEYVIOL, {}, {}, {}, headTable_, {}, "primary");
}

void MemoryRowStore::InsertSub(const Row& row) {
  // At least two fields are needed because the key is built from row[0] and row[1].
  if (row.size() != subFields_.size() || row.size() < 2)
    throw std::invalid_argument("row of " + subTable_ + " with a wrong field count");
  if (!subs_.emplace(std::make_pair(row[0], row[1]), row).second)
    molvex::RaiseEngineError(molvex::MOLVEX_KEYVIOL, {}, {}, {}, subTable_, {}, "primary");
}

bool MemoryRowStore::UpdateSub(const Row& row) {
  if (row.size() != subFields_.size() || row.size() < 2)
    throw std::invalid_argument("row of " + subTable_ + " with a wrong field count");
  const auto it = subs_.find({row[0], row[1]});
  if (it == subs_.end()) return false;
  // Only the fields after the two key fields are overwritten; false when no row has this name and
  // sub key.
  std::copy(row.begin() + 2, row.end(), it->second.begin() + 2);
  return true;
}

bool MemoryRowStore::DeleteSub(std::string_view name, std::string_view subKey) {
  return subs_.erase({std::string(name), std::string(subKey)}) > 0;
}

std::vector<std::string> MemoryRowStore::Names() {
  std::vector<std::string> names;
  // Names come out sorted, because heads_ is an ordered map.
  for (const auto& [name, row] : heads_) names.push_back(name);
  return names;
}

std::unique_ptr<MemoryRowStore> MakeMemoryFilterStore() {
  return std::make_unique<MemoryRowStore>("imp_type", ImpTypeFields(), "imp_filter", ImpFilterFields());
}

std::unique_ptr<MemoryRowStore> MakeMemoryStyleRowStore() {
  return std::make_unique<MemoryRowStore>("journal", JournalFields(), "format", FormatFields());
}

}  // namespace lumora::importexport
