#pragma once
// A fixture's rows (app/citation/fixture.h) written into real tables: the
// style rows into "format" (and their names into "journal"), the journal
// names into "journal_name", the settings into "ini" and the references
// into "bib". The tests of the binding and the benchmark over the binding
// put the same rows into a global and a user database this way.

#include "app/citation/binding/citation_binding.h"
#include "app/citation/fixture.h"

namespace lumora::citation::binding {

// Adds or replaces a setting of table "ini" (key and value by position).
void PutSetting(molvex::TMolvexTable& ini, const std::string& key, const std::string& value);
// Appends a style row, and the style's row of "journal" when it is missing.
void AppendStyleRow(molvex::TMolvexTable& format, molvex::TMolvexTable& journal, const FormatRow& row);
// Appends a reference; its fields by name. The Ref_ID is the table's next
// one at or above record.refId: lower numbers of the counter are taken by
// rows that are deleted again. The Ref_ID given comes back.
long long AppendReference(molvex::TMolvexTable& bib, const ReferenceRecord& record);
// Every row of the fixture into the open tables (journal and journalName
// required); references in the order of their Ref_IDs. Raises
// std::runtime_error for a field the table lacks or a reference that
// cannot keep its Ref_ID.
void WriteFixtureRows(const Fixture& fixture, const RequestTables& tables);

}  // namespace lumora::citation::binding
