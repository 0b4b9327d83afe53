/*
 * Accesses the nine positional fields of one format row and converts whole rows to and from table
 * field lists.
 */
#include "app/styles/format_row.h"

#include "app/importexport/code_string.h"

namespace lumora::styles {

std::string FormatRow::Code(FormatField f, std::string_view code) const {
  return importexport::ReadCode(fields[f], code);
}

FormatRow FormatRow::FromFields(const std::vector<std::string>& row) {
  FormatRow r;
  // Fields past the ninth are dropped; a short row leaves the remaining fields empty.
  for (std::size_t i = 0; i < kFormatFieldCount && i < row.size(); ++i) r.fields[i] = row[i];
  return r;
}

std::vector<std::string> FormatRow::ToFields() const { return {fields.begin(), fields.end()}; }

}  // namespace lumora::styles
