/*
 * Keeps MemoryImportRecord's columns in a map keyed by the UTF-8 lower-cased name. Get and Set
 * ignore case, while Written reports each column under the spelling of its first Set, in
 * lower-case key order.
 */
#include "app/importexport/import_record.h"

#include "platform/data/utf8_text.h"

namespace lumora::importexport {

ImportRecord::~ImportRecord() = default;

std::string MemoryImportRecord::Get(std::string_view column) const {
  const auto it = values_.find(Utf8LowerCase(column));
  return it == values_.end() ? std::string() : it->second.value;
}

void MemoryImportRecord::Set(std::string_view column, std::string_view value) {
  Slot& slot = values_[Utf8LowerCase(column)];
  // Later writes keep the first spelling: Set("Title") then Set("TITLE") leaves the name "Title"
  // with the second value.
  if (slot.name.empty()) slot.name.assign(column);
  slot.value.assign(value);
}

std::vector<std::pair<std::string, std::string>> MemoryImportRecord::Written() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [key, slot] : values_) out.emplace_back(slot.name, slot.value);
  return out;
}

}  // namespace lumora::importexport
