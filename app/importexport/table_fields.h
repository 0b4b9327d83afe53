#pragma once
// The field order of the four global tables that exchange files carry. The
// files hold one line per field in this order, and the copy command copies
// fields by position, so the order is fixed once here and the schema of the
// global database follows it.

#include <string>
#include <vector>

namespace lumora::importexport {

// imp_type: one row per import filter.
const std::vector<std::string>& ImpTypeFields();
// imp_filter: one row per sub-filter (reference type) of a filter.
const std::vector<std::string>& ImpFilterFields();
// journal: one row per output style.
const std::vector<std::string>& JournalFields();
// format: one row per sub-style, at its fixed positions.
const std::vector<std::string>& FormatFields();

// The position of name in fields (exact), or -1.
int FieldPosition(const std::vector<std::string>& fields, const std::string& name);

}  // namespace lumora::importexport
