/*
 * Implements the engine's stores over molvex tables: style rows from "format" with style names
 * from "journal", references by Ref_ID from "bib", journal names from "journal_name", and settings
 * through core::Settings. Every look-up first calls PrepareTable, which opens only shared tables
 * and, where asked, puts the table back on its primary index, and then runs a key search. A failed
 * search returns false or none and leaves the store's own state as it was. TableStyleStore keeps
 * the nine texts of the row it positioned. Current re-reads them when the shared cursor has moved,
 * and ClearCurrent hides the row until the next successful find.
 */
#include "app/citation/binding/table_stores.h"

#include <limits>

#include "app/core/settings.h"
#include "engine/components/molvex_table.h"
#include "platform/data/fields/field.h"
#include "platform/data/variant.h"

namespace lumora::citation::binding {

namespace {

// A shared table closed is opened first; with primary, the table is put on
// its primary index.
void PrepareTable(molvex::TMolvexTable& table, TableUse use, bool primary = true) {
  // A Given table is never opened here: its owner decides whether it is active.
  if (use == TableUse::Shared && !table.Active()) table.Open();
  // SetIndexName("") is called only when a named index or an index field list is set, so a table
  // already on its primary index is left untouched. Locate passes primary=false to keep the
  // owner's index.
  if (primary && table.Active() && (!table.IndexName().empty() || !table.IndexFieldNames().empty())) {
    table.SetIndexName("");
  }
}

// The field's text; an empty text for a null field.
std::string Text(const TField* field) { return field == nullptr || field->IsNull() ? std::string() : field->AsString(); }

// Whether the table stands on a record.
bool OnRecord(const molvex::TMolvexTable& table) { return table.Active() && !table.IsEmpty(); }

}  // namespace

// --- Styles -----------------------------------------------------------------------------------

TableStyleStore::TableStyleStore(molvex::TMolvexTable& format, molvex::TMolvexTable* journal, TableUse use)
    : format_(format), journal_(journal), use_(use) {}

bool TableStyleStore::Ready() {
  PrepareTable(format_, use_);
  return true;
}

FormatRow TableStyleStore::ReadRow() const {
  FormatRow row;
  // Reads at most kFormatFieldCount fields; a table with fewer fields leaves the remaining entries
  // as FormatRow gives them.
  for (int i = 0; i < kFormatFieldCount && i < format_.Fields().Count(); ++i) {
    row.fields[static_cast<std::size_t>(i)] = Text(format_.Fields()[i]);
  }
  return row;
}

bool TableStyleStore::FindStyle(std::string_view style) {
  Ready();
  if (!format_.FindKey({Variant(style)})) return false;
  cleared_ = false;
  row_ = ReadRow();
  return true;
}

bool TableStyleStore::FindRow(std::string_view style, std::string_view refType) {
  Ready();
  // SetKey puts the table in key-edit state, so the two assignments below set search values rather
  // than editing the record, and GotoKey then searches on them.
  format_.SetKey();
  bool found = false;
  try {
    format_.FieldByName("Journal_abbr")->SetAsString(std::string(style));
    format_.FieldByName("Ref_type")->SetAsString(std::string(refType));
    found = format_.GotoKey();
  } catch (...) {
    // If setting a field throws, for example on an unknown field name, the table is taken out of
    // key-edit state before the exception goes on, so it is not left there for other users of the
    // cursor.
    if (format_.State() == TDataSetState::dsSetKey) format_.Cancel();
    throw;
  }
  // On a miss, cleared_ and row_ keep whatever an earlier find left.
  if (!found) return false;
  cleared_ = false;
  row_ = ReadRow();
  return true;
}

void TableStyleStore::ClearCurrent() {
  cleared_ = true;
  row_.reset();
}

const FormatRow* TableStyleStore::Current() const {
  // cleared_ starts true and is set again by ClearCurrent and Close, so there is no row until
  // FindStyle or FindRow succeeds.
  if (cleared_ || !OnRecord(format_)) return nullptr;
  // Another user of the shared cursor may have moved it: the row read
  // before is dropped and the table's current row read.
  const bool moved = !row_ || Text(format_.Fields()[0]) != row_->Journal_abbr() ||
                     Text(format_.Fields()[1]) != row_->Ref_type();
  if (moved) row_ = ReadRow();
  // Points into the mutable row_, which the next re-read, find or ClearCurrent replaces.
  return &*row_;
}

void TableStyleStore::Open() {
  if (use_ == TableUse::Shared && !format_.Active()) format_.Open();
}

void TableStyleStore::Close() {
  // The cache is cleared only on a shared close, because a Given table stays as its owner left it.
  if (use_ != TableUse::Shared) return;
  format_.Close();
  ClearCurrent();
}

bool TableStyleStore::StyleExists(std::string_view style) {
  if (journal_ == nullptr) return false;
  PrepareTable(*journal_, use_);
  return journal_->FindKey({Variant(style)});
}

std::vector<std::string> TableStyleStore::StyleNames() {
  std::vector<std::string> names;
  if (journal_ == nullptr) return names;
  PrepareTable(*journal_, use_);
  // Walks the whole table from First, taking each name from the first field, and leaves the cursor
  // at Eof.
  for (journal_->First(); !journal_->Eof(); journal_->Next()) names.push_back(Text(journal_->Fields()[0]));
  return names;
}

// --- References ---------------------------------------------------------------------------------

TableReferenceStore::TableReferenceStore(molvex::TMolvexTable& bib, TableUse use) : bib_(bib), use_(use) {}

bool TableReferenceStore::Locate(long long refId) {
  // Ref_ID is a 32-bit field: a larger number names no reference.
  if (refId < std::numeric_limits<std::int32_t>::min() || refId > std::numeric_limits<std::int32_t>::max()) {
    return false;
  }
  // The table's own index on Ref_ID (the data module's scan table sets it).
  PrepareTable(bib_, use_, false);
  // The range check above keeps the conversion to int lossless.
  if (!bib_.FindKey({Variant(static_cast<int>(refId))})) return false;
  // Nothing resets located_ to false, so CurrentRefId and Field give empty results only until the
  // first successful Locate.
  located_ = true;
  return true;
}

long long TableReferenceStore::CurrentRefId() const {
  // Gives 0 when nothing was located, when the table is closed or empty, or when Ref_ID is null.
  if (!located_ || !OnRecord(bib_)) return 0;
  const TField* id = bib_.FindField("Ref_ID");
  return id == nullptr || id->IsNull() ? 0 : id->AsLargeInt();
}

std::string TableReferenceStore::Field(std::string_view name) const {
  if (!located_ || !OnRecord(bib_)) return {};
  // FindField gives null for an unknown name, and Text turns that into an empty text.
  return Text(bib_.FindField(name));
}

// --- Journal names ----------------------------------------------------------------------------------

TableJournalNameStore::TableJournalNameStore(molvex::TMolvexTable& names, TableUse use) : names_(names), use_(use) {}

std::optional<JournalName> TableJournalNameStore::Find(std::string_view original) const {
  PrepareTable(names_, use_);
  if (!names_.FindKey({Variant(original)})) return std::nullopt;
  return JournalName{Text(names_.FindField("Journal_full")), Text(names_.FindField("Journal_abbr"))};
}

void TableJournalNameStore::Open() {
  if (use_ == TableUse::Shared && !names_.Active()) names_.Open();
}

void TableJournalNameStore::Close() {
  // Shared tables are closed without checking whether they are active; Given tables are left
  // alone.
  if (use_ == TableUse::Shared) names_.Close();
}

// --- Settings ----------------------------------------------------------------------------------------

std::optional<std::string> IniSettingsStore::Read(std::string_view key) const { return settings_.read(key); }

std::optional<int> IniSettingsStore::ReadInteger(std::string_view key, bool& notANumber) const {
  int value = 0;
  // Reset on every call, so a true from an earlier key does not carry over.
  notANumber = false;
  // There are three outcomes: kMissing gives none with the flag false, kNotANumber gives none with
  // the flag true, and kNumber gives the value.
  switch (settings_.readInteger(key, value)) {
    case core::IntegerRead::kMissing:
      return std::nullopt;
    case core::IntegerRead::kNotANumber:
      notANumber = true;
      return std::nullopt;
    case core::IntegerRead::kNumber:
      break;
  }
  return value;
}

}  // namespace lumora::citation::binding
