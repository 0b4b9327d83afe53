#pragma once
// The field lists the search tests share: a few labels of
// "global\fields.txt" with their bib fields, and the day they take for
// today.

#include "app/references/statements/field_map.h"
#include "app/references/statements/search_dates.h"

namespace lumora::references::testing {

inline FieldMap FixtureFieldMap() {
  return FieldMap({"Abstract", "Authors", "Date Created", "Date Modified", "Journal, Book etc.", "Keywords",
                   "Reference ID", "Reference Type ID", "Subject", "Title", "Year"},
                  {"Abstract", "Authors", "Date_created", "Date_modified", "Sec_title", "Keywords", "Ref_ID",
                   "Ref_type_ID", "Subject", "Title", "Year_pub"});
}

// 15 March 2024.
inline TDay FixtureToday() { return *ReadIsoDate("2024-03-15"); }

}  // namespace lumora::references::testing
