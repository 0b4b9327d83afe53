/*
 * Maps a format field name, matched without regard to case, to its position in the row;
 * kFormatFieldNames must stay in the order of FormatField.
 */
#include "app/citation/format_row.h"

#include "app/citation/text_helpers.h"

namespace lumora::citation {

const std::array<std::string_view, kFormatFieldCount> kFormatFieldNames = {
    "Journal_abbr", "Ref_type", "Cit_number", "Cit_misc", "Cit_sequence",
    "Cit_detail", "Bib_sort", "Bib_sequence", "Bib_detail"};

int FormatFieldPosition(std::string_view name) {
  for (int i = 0; i < kFormatFieldCount; ++i) {
    if (SameText(kFormatFieldNames[static_cast<std::size_t>(i)], name)) return i;
  }
  return -1;
}

}  // namespace lumora::citation
