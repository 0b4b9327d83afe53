/*
 * Carries the dataset rules for categories, which are bound as handlers by Bind. Post-time checks
 * live in Query_catBeforePost, which calls UniqueName first and RewriteInRecords last.
 * RewriteInRecords rewrites names through Query_misc and shows a busy bar. addCatIfNeeded becomes
 * RecordRules' hook for creating missing categories, and Query_folderAfterPost copies a renamed
 * folder into its records. All SQL runs through RecordRules on Query_misc, and each step closes
 * that query before the next statement, because each step reuses it.
 */
#include "app/core/categories/category_rules.h"

#include <vector>

#include "app/core/categories/category_text.h"
#include "app/core/datamodule/data_module.h"
#include "app/core/links/link_text.h"
#include "app/core/records/lookup_tables.h"
#include "app/core/records/record_rules.h"
#include "app/core/records/record_text.h"
#include "engine/components/molvex_query.h"
#include "platform/data/dataset/dataset.h"
#include "platform/data/fields/field.h"
#include "platform/data/utf8_text.h"
#include "platform/sys/clock.h"
#include "platform/ui/model/busy.h"
#include "platform/ui/model/dialogs.h"

namespace lumora::core {

namespace {

std::string Text(TDataSet* d, const char* name) { return d->FieldByName(name)->AsString(); }

// For a non-blob field with a positive Size, the value is cut with Utf8Truncate before it is
// stored; blob fields and fields of size 0 take the value whole.
void SetText(TDataSet* d, const char* name, std::string value) {
  TField* field = d->FieldByName(name);
  if (!field->IsBlob() && field->Size() > 0) Utf8Truncate(value, static_cast<std::size_t>(field->Size()));
  field->SetAsString(value);
}

// The size of category.Category.
constexpr std::size_t kCategorySize = 40;

// The records whose Categories a category name is rewritten in, in order.
constexpr const char* kTaggedTables[] = {"bib", "note", "task", "chart"};

// The table whose records carry a folder type's name.
const char* FolderTypeTable(const std::string& type) {
  // Any other folder type, such as "Composition", gives nullptr, and Query_folderAfterPost then
  // updates nothing.
  if (type == "References") return "bib";
  if (type == "Notes") return "note";
  if (type == "Tasks") return "task";
  if (type == "Charts") return "chart";
  if (type == "Categories") return "category";
  return nullptr;
}

// The busy state of one pass over a table, put back also on failure.
class TPassProgress {
 public:
  // A null busy UI makes every member a no-op. Otherwise the constructor pushes the hourglass and
  // shows the bar at 0 of max, and the destructor hides the bar and pops the cursor, even when an
  // engine error unwinds the pass.
  TPassProgress(ui::IBusyUi* busy, int max) : busy_(busy) {
    if (!busy_) return;
    busy_->PushCursor(ui::TCursorKind::crHourGlass);
    busy_->SetProgressMax(max);
    busy_->SetProgressPosition(0);
    busy_->SetProgressVisible(true);
  }
  ~TPassProgress() {
    if (!busy_) return;
    busy_->SetProgressVisible(false);
    busy_->SetProgressPosition(0);
    busy_->PopCursor();
  }
  TPassProgress(const TPassProgress&) = delete;
  TPassProgress& operator=(const TPassProgress&) = delete;
  void Step(int position) {
    if (busy_) busy_->SetProgressPosition(position);
  }

 private:
  ui::IBusyUi* busy_;
};

}  // namespace

CategoryRules::CategoryRules(TDataModule1& module, RecordRules& rules, LookupTables& lookups)
    : module_(module), rules_(rules), lookups_(lookups) {}

void CategoryRules::Bind() {
  TDataModule1& m = module_;
  // Adapts a member function taking a TDataSet* into a handler that captures this, so one
  // CategoryRules serves both category datasets.
  const auto on = [this](void (CategoryRules::*method)(TDataSet*)) {
    return [this, method](TDataSet* DataSet) { (this->*method)(DataSet); };
  };
  for (TDataSet* cat : {static_cast<TDataSet*>(m.Query_cat), static_cast<TDataSet*>(m.Query_catTab)}) {
    cat->OnNewRecord = on(&CategoryRules::Query_catNewRecord);
    cat->AfterInsert = on(&CategoryRules::Query_catAfterInsert);
    cat->BeforeEdit = on(&CategoryRules::Query_catBeforeEdit);
    cat->BeforePost = on(&CategoryRules::Query_catBeforePost);
    cat->BeforeDelete = on(&CategoryRules::Query_catBeforeDelete);
  }
  m.Query_cat->AfterPost = on(&CategoryRules::Query_catAfterPost);
  // The category-tab query also refreshes the lookups' category-tab lists after the shared
  // after-post step.
  m.Query_catTab->AfterPost = [this](TDataSet* DataSet) {
    Query_catAfterPost(DataSet);
    lookups_.updateCatTabLists();
  };
  m.Query_folder->AfterPost = on(&CategoryRules::Query_folderAfterPost);
  // RecordRules calls this hook with a record's Categories text; Bind must run before any record
  // post that expects missing categories to be created.
  rules_.addCatIfNeeded = [this](const std::string& categories) { addCatIfNeeded(categories); };
}

void CategoryRules::Query_catNewRecord(TDataSet* DataSet) {
  // The parent comes from RecordRules::NewRecordParents.Category at the moment the row is created.
  DataSet->FieldByName("Parent")->SetAsInteger(rules_.NewRecordParents.Category);
}

void CategoryRules::Query_catAfterInsert(TDataSet* DataSet) {
  lookups_.Query_catAfterInsert(DataSet);
  SetText(DataSet, "Created_by", module_.CurrentUserName);
  // Only the date part of rules_.Now() is stored as the creation date.
  DataSet->FieldByName("Date_created")->SetAsDateTime(rules_.Now().Date());
}

void CategoryRules::Query_catBeforeEdit(TDataSet* DataSet) { lookups_.Query_catBeforeEdit(DataSet); }

void CategoryRules::UniqueName(TDataSet* d) {
  const std::string name = Text(d, "Category");
  // The lookup counts every row with the name, deleted ones included, unlike addCatIfNeeded, which
  // looks only at rows with an empty Deleted.
  rules_.runQueryMisc("select Category from category where Category = " + QuotedLiteral(name));
  const bool used = !module_.Query_misc->IsEmpty();
  module_.Query_misc->Close();
  if (!used) return;
  // The name the row had when editing began, as kept by the lookups. It is empty for a new row, so
  // a new row that matches an existing name is always asked about.
  const std::string& old = lookups_.CategoryEdit().Category;
  // ImportFolderName "-1" means no import is running. During an import, even an unchanged name
  // that another row has is asked about.
  const bool importing = module_.ImportFolderName != "-1";
  if (!importing && !old.empty() && old == name) return;
  ui::IDialogs& dialogs = *module_.Config().Dialogs;
  if (dialogs.MessageDlg("The category name \"" + name + "\" has been used already. Do you want to use another name?",
                         ui::TMsgDlgType::mtConfirmation, ui::mbYesNo) != ui::mrYes)
    return;
  // The typed name is not checked again; a duplicate typed here is stored as is.
  SetText(d, "Category", dialogs.InputBox("Input Box", "New category name: ", name));
}

void CategoryRules::Query_catBeforePost(TDataSet* DataSet) {
  TDataSet* d = DataSet;
  const bool deleting = Text(d, "Deleted") == "T";
  if (!Text(d, "Category").empty() && !deleting) UniqueName(d);

  // These steps run in the order the header lists. RewriteInRecords comes after them, so records
  // are changed only once the row's own fields are set.
  rules_.EditedStamps(d);
  rules_.LastPost(d);
  rules_.TreeOrder(d, "Parent", "Cat_order", "Parent_order");
  rules_.ImportTarget(d, false);
  std::optional<int> typeID;
  // An unknown Cat_type returns false, and Cat_type_ID keeps its previous value.
  if (CategoryTypeID(Text(d, "Cat_type"), typeID)) {
    if (typeID)
      d->FieldByName("Cat_type_ID")->SetAsInteger(*typeID);
    else
      d->FieldByName("Cat_type_ID")->Clear();
  }

  const std::string& old = lookups_.CategoryEdit().Category;
  const std::string name = Text(d, "Category");
  // When a deleted row was never renamed, old can be empty, and the current name is removed from
  // the records instead.
  if (deleting && delCatFromRecs)
    RewriteInRecords(old.empty() ? name : old, "");
  else if (!old.empty() && old != name)
    RewriteInRecords(old, name);
  rules_.WebFlag(d);
}

void CategoryRules::RewriteInRecords(const std::string& oldName, const std::string& newName) {
  if (oldName.empty()) return;
  std::string word = oldName;
  // Records store blanks as "_", so the text search uses that form. The full old name goes to
  // RewriteCategoryName, which builds the same form itself.
  for (char& c : word)
    if (c == ' ') c = '_';
  molvex::TMolvexQuery* misc = module_.Query_misc;
  for (const char* table : kTaggedTables) {
    const std::string key = FindRecordKindByTable(table)->KeyField;
    // The rows are collected first and rewritten once each: a rewrite that
    // leaves the word in place (a change of letter case) cannot bring a
    // row back.
    rules_.runQueryMisc("select " + key + " from " + table + " where textSearch(" + QuotedLiteral(word) +
                        " in Categories)");
    std::vector<int> ids;
    // Only the key column is read, so the rewrite loop below can reuse Query_misc one row at a
    // time.
    for (misc->First(); !misc->Eof(); misc->Next()) ids.push_back(misc->FieldByNumber(1)->AsInteger());
    misc->Close();
    // One progress pass per table, restored at the end of each loop turn. The test shows
    // ProgressMax left at 0 after the final chart pass when that pass found no rows.
    TPassProgress progress(module_.Config().Busy, static_cast<int>(ids.size()));
    int position = 0;
    for (const int id : ids) {
      const std::string where = " where " + key + "=" + std::to_string(id);
      rules_.runQueryMisc("select Categories from " + std::string(table) + where);
      const std::string text = misc->IsEmpty() ? std::string() : misc->FieldByNumber(1)->AsString();
      misc->Close();
      if (const std::optional<std::string> rewritten = RewriteCategoryName(text, oldName, newName))
        rules_.ExecMisc("update " + std::string(table) + " set Categories=" + QuotedLiteral(*rewritten) + where);
      // Both sides point into kTaggedTables, so the pointer comparison picks the bib pass; only
      // that pass moves the bar.
      if (table == kTaggedTables[0]) progress.Step(++position);
    }
  }
}

void CategoryRules::Query_catAfterPost(TDataSet* DataSet) { lookups_.Query_catAfterPost(DataSet); }

void CategoryRules::Query_catBeforeDelete(TDataSet* DataSet) {
  // Link rows are updated before the lookups drop their rows for this category.
  rules_.UpdLinkTable("Category", Text(DataSet, "Category_ID"));
  lookups_.Query_catBeforeDelete(DataSet);
}

void CategoryRules::addCatIfNeeded(const std::string& categories) {
  for (std::string name : SplitCategoryNames(categories)) {
    // Record texts write blanks as "_", while category rows keep blanks. For example,
    // "Cell_biology" is looked up as "Cell biology".
    for (char& c : name)
      if (c == '_') c = ' ';
    if (name.empty()) continue;
    // Names are cut to the 40-byte Category column before lookup, so a long name matches the row
    // that an earlier insert stored cut.
    Utf8Truncate(name, kCategorySize);
    rules_.runQueryMisc("select Category from category where Category=" + QuotedLiteral(name) + " and Deleted = ''");
    const bool found = !module_.Query_misc->IsEmpty();
    module_.Query_misc->Close();
    // The lookup runs after each insert, so a name that appears twice in one text is inserted
    // once.
    if (found) continue;
    // A plain statement: no dataset events fire, so the new row gets no stamps, tree order or
    // unique-name check.
    rules_.ExecMisc("insert into category (Category, Parent, Folder, Folder_ID) values (" + QuotedLiteral(name) +
                    ", -1, 'New Categories', " + std::to_string(NewCategoriesFolderID) + ")");
  }
}

void CategoryRules::Query_folderAfterPost(TDataSet* DataSet) {
  const char* table = FolderTypeTable(Text(DataSet, "Fld_type"));
  const TField* id = DataSet->FieldByName("Folder_ID");
  // Nothing is copied for a folder type without a table or for a folder without an ID.
  if (!table || id->IsNull()) return;
  rules_.ExecMisc("update " + std::string(table) + " set Folder=" + QuotedLiteral(Text(DataSet, "Folder")) +
                  " where Folder_ID=" + std::to_string(id->AsInteger()));
}

}  // namespace lumora::core
