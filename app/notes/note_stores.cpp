/*
 * Reads and writes one field of a FieldTexts row by a linear search that compares names exactly,
 * so case matters.
 */
#include "app/notes/note_stores.h"

namespace lumora::notes {

const std::string& FieldText(const FieldTexts& row, const std::string& name) {
  static const std::string kEmpty;
  for (const auto& [field, value] : row)
    if (field == name) return value;
  return kEmpty;
}

void SetFieldText(FieldTexts& row, const std::string& name, const std::string& value) {
  for (auto& [field, text] : row) {
    if (field == name) {
      text = value;
      return;
    }
  }
  // Only an unknown name gets here, so it is added at the end and the existing field order stays
  // as it was.
  row.emplace_back(name, value);
}

}  // namespace lumora::notes
