/*
 * Names the fields of the four exchange tables in table order. Each list is built once on first
 * use and returned by reference. FieldPosition finds a name's index by exact, case-sensitive
 * comparison and returns -1 when the name is absent; for example, "Ref_type" in ImpFilterFields
 * gives 1.
 */
#include "app/importexport/table_fields.h"

namespace lumora::importexport {

const std::vector<std::string>& ImpTypeFields() {
  static const std::vector<std::string> fields = {
      "Imp_type", "typeDetail", "defRefType",    "Favorite", "Last_update", "Note",
      "Example",  "Category",   "Database_name", "Provider", "Based_on"};
  return fields;
}

const std::vector<std::string>& ImpFilterFields() {
  // Imp_type at field 0 ties each sub row to its head row. Together with Ref_type at field 1, it
  // forms the sub table's key order.
  static const std::vector<std::string> fields = {"Imp_type", "Ref_type", "filterDetail", "refType_tag"};
  return fields;
}

const std::vector<std::string>& JournalFields() {
  static const std::vector<std::string> fields = {
      "Journal_abbr", "Based_on",  "Favorite",    "Last_update", "Journal_full", "Category",
      "Comments",     "Publisher", "Pub_contact", "Call_number", "Cite_note"};
  return fields;
}

const std::vector<std::string>& FormatFields() {
  // Journal_abbr at field 0 links a format row to its journal row. Ref_type follows it as the
  // second key field.
  static const std::vector<std::string> fields = {"Journal_abbr", "Ref_type",     "Cit_number",
                                                  "Cit_misc",     "Cit_sequence", "Cit_detail",
                                                  "Bib_sort",     "Bib_sequence", "Bib_detail"};
  return fields;
}

int FieldPosition(const std::vector<std::string>& fields, const std::string& name) {
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i] == name) return static_cast<int>(i);
  return -1;
}

}  // namespace lumora::importexport
