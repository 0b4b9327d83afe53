/*
 * Writes a fixture's rows into open tables through each table's append or edit, then post, cycle.
 * Fields are set by name through SetText, or by position where the layout is fixed: the ini key
 * and value, and the format fields. References go last and in ascending Ref_ID order, because each
 * one reaches its Ref_ID by advancing the table's counter past lower values.
 */
#include "app/citation/binding/fixture_rows.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "app/citation/text_helpers.h"
#include "engine/components/molvex_table.h"
#include "platform/data/fields/field.h"
#include "platform/data/variant.h"

namespace lumora::citation::binding {

namespace {

void SetText(molvex::TMolvexTable& table, const std::string& field, const std::string& value) {
  TField* f = table.FindField(field);
  if (f == nullptr) throw std::runtime_error("table " + table.TableName() + " has no field \"" + field + "\"");
  // An empty value clears the field instead of storing an empty string; a missing field raises
  // std::runtime_error naming the table and the field.
  if (value.empty())
    f->Clear();
  else
    f->SetAsString(value);
}

}  // namespace

void PutSetting(molvex::TMolvexTable& ini, const std::string& key, const std::string& value) {
  // An existing key is edited in place, so a setting written twice keeps one row holding the last
  // value.
  if (ini.FindKey({Variant(key)})) {
    ini.Edit();
  } else {
    ini.Append();
    ini.Fields()[0]->SetAsString(key);
  }
  SetText(ini, ini.Fields()[1]->FieldName(), value);
  ini.Post();
}

void AppendStyleRow(molvex::TMolvexTable& format, molvex::TMolvexTable& journal, const FormatRow& row) {
  if (!journal.FindKey({Variant(row.Journal_abbr())})) {
    journal.Append();
    SetText(journal, "Journal_abbr", row.Journal_abbr());
    journal.Post();
  }
  format.Append();
  // Format fields are matched by position: row.Field(i) goes into the table's i-th field, for the
  // first kFormatFieldCount fields.
  for (int i = 0; i < kFormatFieldCount; ++i) SetText(format, format.Fields()[i]->FieldName(), row.Field(i));
  format.Post();
}

long long AppendReference(molvex::TMolvexTable& bib, const ReferenceRecord& record) {
  std::vector<long long> fillers;
  long long id = 0;
  // Each empty posted row takes the counter's next Ref_ID, and rows below record.refId are set
  // aside as fillers; with the counter at 3 and refId 5, rows 3 and 4 are fillers and row 5 is
  // kept.
  for (;;) {
    bib.Append();
    bib.Post();
    id = bib.FieldByName("Ref_ID")->AsInteger();
    if (id >= record.refId) break;
    fillers.push_back(id);
  }
  // The cursor still stands on the last posted row, the one that is kept.
  bib.Edit();
  for (const auto& [name, value] : record.fields) {
    // The Ref_ID is the counter's, taken above.
    if (SameText(name, "Ref_ID")) continue;
    SetText(bib, name, value);
  }
  bib.Post();
  for (const long long filler : fillers) {
    // Fillers are deleted only after the kept row is posted, when the counter has already passed
    // them.
    if (bib.FindKey({Variant(static_cast<int>(filler))})) bib.Delete();
  }
  // The id can be above refId when the counter was already past it; WriteFixtureRows checks for
  // this.
  return id;
}

void WriteFixtureRows(const Fixture& fixture, const RequestTables& tables) {
  for (const FormatRow& row : fixture.styleRows) AppendStyleRow(*tables.format, *tables.journal, row);
  for (const JournalNameRow& row : fixture.journalNames) {
    tables.journalName->Append();
    SetText(*tables.journalName, "Journal_original", row.original);
    SetText(*tables.journalName, "Journal_full", row.names.full);
    SetText(*tables.journalName, "Journal_abbr", row.names.abbreviation);
    tables.journalName->Post();
  }
  for (const auto& [key, value] : fixture.settings) PutSetting(*tables.ini, key, value);
  std::vector<ReferenceRecord> references = fixture.references;
  // Sorting a copy by ascending Ref_ID lets each record reach its id in turn; two records with the
  // same refId fail, because the second takes the next counter value.
  std::sort(references.begin(), references.end(),
            [](const ReferenceRecord& a, const ReferenceRecord& b) { return a.refId < b.refId; });
  for (const ReferenceRecord& record : references) {
    if (AppendReference(*tables.bib, record) != record.refId) {
      throw std::runtime_error("reference " + std::to_string(record.refId) + " took another Ref_ID");
    }
  }
}

}  // namespace lumora::citation::binding
