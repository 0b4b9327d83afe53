/*
 * Keeps the lookup tables of authors, journals, keywords and category names in step with
 * references, notes and categories, and rebuilds the marked-category lists of Query_catTab. A
 * before-edit handler saves the old field values in that kind's edit memory. The matching
 * after-post removes the rows of those old values, adds the rows of the current ones and clears or
 * refreshes the memory, while a before-delete removes the current record's rows. Every row change
 * goes through checkAuKwAfterPost or checkAuKwBeforeDel, which split a multi-valued text and hand
 * each value to AddOrRemoveOne, keyed by value and record ID. Upkeep gates the lookup work, and a
 * TRecordDelete scope makes the after-posts return early.
 */
#include "app/core/records/lookup_tables.h"

#include "app/core/datamodule/data_module.h"
#include "app/core/records/record_text.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_table.h"
#include "platform/data/convert_error.h"
#include "platform/data/dataset/dataset.h"
#include "platform/data/fields/field.h"
#include "platform/data/format_settings.h"
#include "platform/data/utf8_text.h"
#include "platform/ui/model/form_registry.h"

namespace lumora::core {

namespace {

// Authors must stay first: JoinedAuthors takes index 0 as its start and appends the other three.
constexpr const char* kAuthorFields[] = {"Authors", "Sec_authors", "Tert_authors", "Quat_authors"};

std::string Text(TDataSet* d, const char* name) { return d->FieldByName(name)->AsString(); }

// Converts a record ID given as text, for example "42" to 42. Text that is not a whole number,
// such as "12a", raises the convert error "'12a' is not a valid integer value".
int RecordID(const std::string& text) {
  std::int32_t id = 0;
  if (!TryStrToInt(text, id)) RaiseConvertError("'" + text + "' is not a valid integer value");
  return id;
}

// cat_x is the only lookup table whose third field (a scope) is read or written here.
bool IsCatX(molvex::TMolvexTable* table) { return SameNameText(table->TableName(), "cat_x"); }

// The four author fields joined by "; ", empty fields left out.
std::string JoinedAuthors(TDataSet* d) {
  // Example: Authors "A; B", Sec_authors empty and Tert_authors "C" give "A; B; C".
  std::string joined = Text(d, "Authors");
  for (int i = 1; i < 4; ++i) {
    const std::string more = Text(d, kAuthorFields[i]);
    if (!more.empty()) joined += "; " + more;
  }
  return joined;
}

}  // namespace

LookupTables::LookupTables(TDataModule1& module) : module_(module) {}

// Read on every call, so switching real-time indexing takes effect at the next handler.
bool LookupTables::Upkeep() const { return module_.RealTimeLookupIndexing; }

void LookupTables::AddOrRemoveOne(molvex::TMolvexTable* table, const std::string& value, const std::string& scope,
                                  int id, bool add) {
  if (!table->Active()) table->Open();
  // The stored value is cut to its field; searching with the same cut
  // finds it again, and a long value never adds a second, clashing row.
  std::string key = value;
  Utf8Truncate(key, static_cast<std::size_t>(table->FieldByNumber(1)->Size()));
  // The key is value plus record ID. The same value in two records makes two rows, and a value
  // repeated within one record finds its own row and adds nothing.
  const bool found = table->FindKey({Variant(key), Variant(id)});
  // Removing a value that has no row does nothing.
  if (!add) {
    if (found) table->Delete();
    return;
  }
  const bool catX = IsCatX(table);
  // For cat_x, an existing row whose scope differs is edited in place. Example: a stored "Birds"
  // with scope "zoology" and a posted "Birds : ornithology" leave one row with scope
  // "ornithology".
  if (found) {
    if (!catX) return;
    std::string cutScope = scope;
    Utf8Truncate(cutScope, static_cast<std::size_t>(table->FieldByNumber(3)->Size()));
    if (table->FieldByNumber(3)->AsString() == cutScope) return;
    table->Edit();
    table->FieldByNumber(3)->SetAsString(cutScope);
    table->Post();
    return;
  }
  // A new row gets the value in field 1 and the ID in field 2, and a scope in field 3 only for
  // cat_x.
  table->Append();
  table->FieldByNumber(1)->SetAsString(key);
  table->FieldByNumber(2)->SetAsInteger(id);
  if (catX) {
    std::string cutScope = scope;
    Utf8Truncate(cutScope, static_cast<std::size_t>(table->FieldByNumber(3)->Size()));
    table->FieldByNumber(3)->SetAsString(cutScope);
  }
  table->Post();
}

void LookupTables::checkAuKwAfterPost(molvex::TMolvexTable* table, const std::string& text,
                                      const std::string& recordID) {
  // The ID is converted before the loop, so a bad ID raises before any row is touched.
  const int id = RecordID(recordID);
  const bool catX = IsCatX(table);
  const bool authors = SameNameText(table->TableName(), "au_x");
  for (const std::string& value : SplitMultiValued(text)) {
    if (catX) {
      const TNameScope entry = SplitNameScope(value);
      AddOrRemoveOne(table, entry.Name, entry.Scope, id, true);
    } else {
      AddOrRemoveOne(table, authors ? AuthorLookupValue(value) : value, {}, id, true);
    }
  }
}

void LookupTables::checkAuKwBeforeDel(molvex::TMolvexTable* table, const std::string& text,
                                      const std::string& recordID) {
  const int id = RecordID(recordID);
  const bool catX = IsCatX(table);
  const bool authors = SameNameText(table->TableName(), "au_x");
  for (const std::string& value : SplitMultiValued(text)) {
    // An author is removed by the same value it was added with: without
    // its annotation, or its row would stay behind for good.
    const std::string key = catX ? SplitNameScope(value).Name : authors ? AuthorLookupValue(value) : value;
    // A removal never reads the scope, so none is passed.
    AddOrRemoveOne(table, key, {}, id, false);
  }
}

// --- References ----------------------------------------------------------------

void LookupTables::Table_bib_mainBeforeEdit(TDataSet* DataSet) {
  // With upkeep off, Editing stays false, and the after-post of this edit neither removes nor adds
  // rows even if upkeep is switched on in between.
  if (!Upkeep()) return;
  bib_.Editing = true;
  // All four author fields are stored as one text, so a single checkAuKwBeforeDel call in the
  // after-post removes every author.
  bib_.Authors = JoinedAuthors(DataSet);
  bib_.SecTitle = Text(DataSet, "Sec_title");
  bib_.Keywords = Text(DataSet, "Keywords");
}

void LookupTables::AddReferenceValues(const std::string& authors0, const std::string& authors1,
                                      const std::string& authors2, const std::string& authors3,
                                      const std::string& secTitle, const std::string& keywords,
                                      const std::string& id) {
  for (const std::string* field : {&authors0, &authors1, &authors2, &authors3}) {
    if (!field->empty()) checkAuKwAfterPost(module_.Table_author_x, *field, id);
  }
  // Sec_title is one journal value as a whole and is not split.
  if (!secTitle.empty()) AddOrRemoveOne(module_.Table_journal_x, secTitle, {}, RecordID(id), true);
  if (!keywords.empty()) checkAuKwAfterPost(module_.Table_keyword_x, keywords, id);
}

void LookupTables::AddReferenceRow(TDataSet* DataSet) {
  AddReferenceValues(Text(DataSet, "Authors"), Text(DataSet, "Sec_authors"), Text(DataSet, "Tert_authors"),
                     Text(DataSet, "Quat_authors"), Text(DataSet, "Sec_title"), Text(DataSet, "Keywords"),
                     Text(DataSet, "Ref_ID"));
}

void LookupTables::Table_bib_mainAfterPost(TDataSet* DataSet) {
  // Both flags are read and cleared before anything here can throw, so a failure cannot carry them
  // into the next post.
  const bool newRecord = bib_.NewRecord;
  const bool edited = bib_.Editing;
  bib_.NewRecord = false;
  bib_.Editing = false;
  // The spell-check marks go in every case, also when a lookup table
  // fails below.
  struct ClearMarks {
    TDataModule1& module;
    // Runs on every return path, including an early return or an exception from a lookup table.
    ~ClearMarks() {
      if (IReferencesWindow* main = module.Config().Windows.Main) {
        main->Values().SpellCheckEdit = false;
        main->Values().SpellCheckEditMain = false;
      }
    }
  } clearMarks{module_};
  if (InRecordDelete()) return;

  const auto addCurrent = [&] { AddReferenceRow(DataSet); };
  // A new reference posted inside a bulk change gets no lookup rows, no refresh of Query_compRefs
  // and no collection rule.
  if (newRecord && !InBulkChange()) {
    if (Upkeep()) addCurrent();
    // Query_compRefs is reopened only while form_comp is listed as open, so that window shows the
    // new reference.
    if (module_.Config().OpenFormNames && module_.Config().OpenFormNames->Contains("form_comp")) {
      module_.Query_compRefs->Close();
      module_.Query_compRefs->Open();
    }
    if (CollectionRule) CollectionRule(DataSet, "Reference");
  } else if (edited) {
    if (Upkeep()) {
      const std::string id = Text(DataSet, "Ref_ID");
      // Every old row is removed and every current one added, so unchanged values are removed and
      // added again. Example: Keywords "a; b" changed to "b; c" removes a and b, then adds b and
      // c.
      if (!bib_.Authors.empty()) checkAuKwBeforeDel(module_.Table_author_x, bib_.Authors, id);
      if (!bib_.SecTitle.empty()) AddOrRemoveOne(module_.Table_journal_x, bib_.SecTitle, {}, RecordID(id), false);
      if (!bib_.Keywords.empty()) checkAuKwBeforeDel(module_.Table_keyword_x, bib_.Keywords, id);
      addCurrent();
    }
  }
}

void LookupTables::Table_bib_mainBeforeDelete(TDataSet* DataSet) {
  if (!Upkeep()) return;
  const std::string id = Text(DataSet, "Ref_ID");
  // The fields are read one by one here, unlike the joined text the before-edit stores.
  for (const char* field : kAuthorFields) {
    const std::string value = Text(DataSet, field);
    if (!value.empty()) checkAuKwBeforeDel(module_.Table_author_x, value, id);
  }
  const std::string secTitle = Text(DataSet, "Sec_title");
  if (!secTitle.empty()) AddOrRemoveOne(module_.Table_journal_x, secTitle, {}, RecordID(id), false);
  const std::string keywords = Text(DataSet, "Keywords");
  if (!keywords.empty()) checkAuKwBeforeDel(module_.Table_keyword_x, keywords, id);
}

// --- Notes ------------------------------------------------------------------------

void LookupTables::Table_note_mainBeforeEdit(TDataSet* DataSet) {
  if (Upkeep()) note_.Keywords = Text(DataSet, "Keywords");
}

// A new note has no old keywords, so its first post removes nothing.
void LookupTables::Table_note_mainAfterInsert(TDataSet*) { note_.Keywords.clear(); }

void LookupTables::Table_note_mainAfterPost(TDataSet* DataSet) {
  if (InRecordDelete()) return;
  const std::string keywords = Text(DataSet, "Keywords");
  // The texts are compared as a whole: "x; y" reordered to "y; x" counts as a change, and both
  // rows are removed and added again.
  if (Upkeep() && keywords != note_.Keywords) {
    const std::string id = Text(DataSet, "Note_ID");
    if (!note_.Keywords.empty()) checkAuKwBeforeDel(module_.Table_kw_n, note_.Keywords, id);
    if (!keywords.empty()) checkAuKwAfterPost(module_.Table_kw_n, keywords, id);
    // The next post of this note compares with what is stored now.
    note_.Keywords = keywords;
  }
  // Runs after every post of a note that is not inside a TRecordDelete scope, whether or not
  // upkeep is on or the keywords changed.
  if (CollectionRule) CollectionRule(DataSet, "Note");
}

void LookupTables::Table_note_mainBeforeDelete(TDataSet* DataSet) {
  if (!Upkeep()) return;
  const std::string keywords = Text(DataSet, "Keywords");
  if (!keywords.empty()) checkAuKwBeforeDel(module_.Table_kw_n, keywords, Text(DataSet, "Note_ID"));
}

// --- Categories --------------------------------------------------------------------

void LookupTables::Query_catBeforeEdit(TDataSet* DataSet) {
  if (Upkeep()) cat_.OtherNames = Text(DataSet, "Other_names");
  // Category is saved even with upkeep off; Other_names is saved only with it on.
  cat_.Category = Text(DataSet, "Category");
}

void LookupTables::Query_catAfterInsert(TDataSet*) {
  cat_.OtherNames.clear();
  cat_.Category.clear();
}

void LookupTables::Query_catAfterPost(TDataSet* DataSet) {
  if (InRecordDelete()) return;
  if (Upkeep()) CategoryRowsAfterPost(DataSet);
  if (CollectionRule) CollectionRule(DataSet, "Category");
}

void LookupTables::CategoryRowsAfterPost(TDataSet* DataSet) {
  const std::string id = Text(DataSet, "Category_ID");
  const std::string otherNames = Text(DataSet, "Other_names");
  // The rows of Other_names are redone only when its whole text changed.
  if (otherNames != cat_.OtherNames) {
    if (!cat_.OtherNames.empty()) checkAuKwBeforeDel(module_.Table_cat_x, cat_.OtherNames, id);
    if (!otherNames.empty()) checkAuKwAfterPost(module_.Table_cat_x, otherNames, id);
  }
  // The category's own name is always in cat_x, under its current name.
  const std::string category = Text(DataSet, "Category");
  // The name row is removed under the remembered name and added under the current one, with an
  // empty scope, so a rename moves the row.
  if (!cat_.Category.empty()) AddOrRemoveOne(module_.Table_cat_x, cat_.Category, {}, RecordID(id), false);
  if (!category.empty()) AddOrRemoveOne(module_.Table_cat_x, category, {}, RecordID(id), true);
  // Refreshes the memory, so a later post without a new before-edit compares against the values
  // stored now.
  cat_.OtherNames = otherNames;
  cat_.Category = category;
}

void LookupTables::Query_catBeforeDelete(TDataSet* DataSet) {
  if (!Upkeep()) return;
  const std::string id = Text(DataSet, "Category_ID");
  const std::string otherNames = Text(DataSet, "Other_names");
  if (!otherNames.empty()) checkAuKwBeforeDel(module_.Table_cat_x, otherNames, id);
  const std::string category = Text(DataSet, "Category");
  if (!category.empty()) AddOrRemoveOne(module_.Table_cat_x, category, {}, RecordID(id), false);
}

// --- Restore ---------------------------------------------------------------------------

void LookupTables::AddRecordLookups(TDataSet* DataSet, const std::string& kind) {
  // AddRecordLookups follows the upkeep setting, while AddLookupRows adds the rows regardless of
  // it.
  if (Upkeep()) AddLookupRows(DataSet, kind);
}

void LookupTables::AddLookupRows(TDataSet* DataSet, const std::string& kind) {
  // Any kind other than these three adds nothing.
  if (kind == "Reference") {
    AddReferenceRow(DataSet);
  } else if (kind == "Note") {
    const std::string keywords = Text(DataSet, "Keywords");
    if (!keywords.empty()) checkAuKwAfterPost(module_.Table_kw_n, keywords, Text(DataSet, "Note_ID"));
  } else if (kind == "Category") {
    const std::string id = Text(DataSet, "Category_ID");
    const std::string otherNames = Text(DataSet, "Other_names");
    if (!otherNames.empty()) checkAuKwAfterPost(module_.Table_cat_x, otherNames, id);
    const std::string category = Text(DataSet, "Category");
    if (!category.empty()) AddOrRemoveOne(module_.Table_cat_x, category, {}, RecordID(id), true);
  }
}

// --- Marked categories ----------------------------------------------------------------

void LookupTables::updateCatTabLists() {
  molvex::TMolvexQuery* query = module_.Query_catTab;
  if (!query->Active()) return;
  Variant current;
  // The current Category_ID is kept so the cursor can return to that row after the walk; an empty
  // query keeps none.
  if (!query->IsEmpty()) current = query->FieldByName("Category_ID")->AsVariant();
  MarkedCatNames.clear();
  MarkedCatMarks.clear();
  // Controls are disabled so bound views do not follow each row of the walk. The catch restores
  // them before rethrowing, so a failure leaves no control disabled.
  query->DisableControls();
  try {
    query->First();
    while (!query->Eof()) {
      const std::string mark = query->FieldByName("Cat_mark")->AsString();
      if (!mark.empty()) {
        MarkedCatNames.push_back(query->FieldByName("Category")->AsString());
        MarkedCatMarks.push_back(mark);
      }
      query->Next();
    }
  } catch (...) {
    query->EnableControls();
    throw;
  }
  query->EnableControls();
  // Moves back to the row that was current before the walk. Nothing is located when the query was
  // empty at the start.
  if (!current.IsNull()) query->Locate("Category_ID", current, 0);
}

}  // namespace lumora::core
