/*
 * Applies the data module's record rules to whichever dataset raises an event. Bind hooks each
 * handler, and the lookup tables' handlers, onto the module's datasets. Each BeforePost handler
 * then runs a fixed sequence of shared steps (edit stamps, Last_post, tree-order key, import
 * target, web flag, categories) on the row buffer before the engine writes it. Insert handlers
 * fill creation stamps and defaults, and delete handlers remove the record's link_rec rows. The
 * scratch query Query_misc is shared: WebFlag, runQueryMisc and ExecMisc each close and reuse it,
 * so each call discards the previous result.
 */
#include "app/core/records/record_rules.h"

#include <filesystem>

#include "app/core/datamodule/data_module.h"
#include "app/core/records/lookup_tables.h"
#include "app/core/records/record_text.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_table.h"
#include "fulltext/update/kx_molvex_table.h"
#include "platform/data/convert_error.h"
#include "platform/data/dataset/dataset.h"
#include "platform/data/fields/field.h"
#include "platform/data/fields/field_type.h"
#include "platform/data/format_settings.h"
#include "platform/data/strings.h"
#include "platform/data/utf8_text.h"
#include "platform/sys/clock.h"

namespace lumora::core {

namespace {

// F looks a field up by name in the given dataset; Text reads that field as a string.
TField* F(TDataSet* d, const char* name) { return d->FieldByName(name); }
std::string Text(TDataSet* d, const char* name) { return F(d, name)->AsString(); }

bool IsTextType(TFieldType type) {
  return type == TFieldType::ftString || type == TFieldType::ftFixedChar || type == TFieldType::ftWideString ||
         type == TFieldType::ftMemo || type == TFieldType::ftFmtMemo;
}

// Writes a text, cut at a character start to a fixed-size field.
void SetText(TDataSet* d, const char* name, std::string value) {
  TField* field = F(d, name);
  // Blob fields and fields that declare no size take the whole text; only sized fields are
  // shortened, so a 12-byte value in a size-10 field keeps at most 10 bytes.
  if (!field->IsBlob() && field->Size() > 0) Utf8Truncate(value, static_cast<std::size_t>(field->Size()));
  field->SetAsString(value);
}

bool Editing(TDataSet* d) { return d->State() == TDataSetState::dsEdit; }
bool Inserting(TDataSet* d) { return d->State() == TDataSetState::dsInsert; }

// The ID text must be a whole number, else a conversion error is raised before any SQL is built,
// so callers put only digits from to_string into their statements.
int IntegerID(const std::string& text) {
  std::int64_t id = 0;
  if (!TryStrToInt64(text, id)) RaiseConvertError("'" + text + "' is not a valid integer value");
  return static_cast<int>(id);
}

}  // namespace

RecordRules::RecordRules(TDataModule1& module, LookupTables& lookups) : module_(module), lookups_(lookups) {}

// Uses the injected Clock when one is set, otherwise the process's default clock.
sys::Clock& RecordRules::Now() const { return Clock ? *Clock : sys::DefaultClock(); }

// --- Common rules -------------------------------------------------------------------

void RecordRules::EditedStamps(TDataSet* d) {
  // Only an edited row gets these stamps; new rows get Created_by and Date_created from the insert
  // handlers instead.
  if (!Editing(d)) return;
  F(d, "Date_modified")->SetAsDateTime(Now().Date());
  SetText(d, "Modified_by", module_.CurrentUserName);
}

void RecordRules::LastPost(TDataSet* d) {
  TField* field = F(d, "Last_post");
  // The text is cut to the field's own size, or to kLastPostSize when the field declares none.
  field->SetAsString(LastPostText(Format, Now().Now(), field->Size() > 0 ? field->Size() : kLastPostSize));
}

void RecordRules::TreeOrder(TDataSet* d, const char* parentField, const char* orderField, const char* keyField) {
  // The key joins the digits of parent and order: parent 12 and order 3 give "123", stored as 123;
  // keys past the 32-bit range become kParentOrderMax.
  F(d, keyField)->SetAsInteger(ParentOrder(F(d, parentField)->AsLargeInt(), F(d, orderField)->AsLargeInt()));
}

void RecordRules::ImportTarget(TDataSet* d, bool categories) {
  // The text "-1" and the ID -1 both mean no import target; folder name, folder ID and categories
  // are each applied on their own.
  if (module_.ImportFolderName != "-1") SetText(d, "Folder", module_.ImportFolderName);
  if (module_.ImportFolderID != -1) F(d, "Folder_ID")->SetAsInteger(module_.ImportFolderID);
  if (categories && !module_.ImportTarget.Categories.empty()) SetText(d, "Categories", module_.ImportTarget.Categories);
}

void RecordRules::WebFlag(TDataSet* d) {
  TField* folder = F(d, "Folder_ID");
  if (folder->IsNull()) return;
  // The folder's flag is read through the scratch query; only "T" sets the record's flag, so this
  // step never clears a flag that is already set.
  runQueryMisc("select Web_post_hide from folder where Folder_ID=" + std::to_string(folder->AsInteger()));
  molvex::TMolvexQuery* misc = module_.Query_misc;
  if (!misc->IsEmpty() && misc->FieldByNumber(1)->AsString() == "T") SetText(d, "Web_post_hide", "T");
}

void RecordRules::Categories(TDataSet* d) {
  const std::string categories = Text(d, "Categories");
  // Empty categories are left as they are; otherwise blanks inside names become underscores while
  // "; " separators stay, so "Old books; New" becomes "Old_books; New".
  if (categories.empty()) return;
  const std::string normalised = NormaliseCategories(categories);
  SetText(d, "Categories", normalised);
  // The category is added only when the setting is on and the category-names module has installed
  // its callback.
  if (AddCategoryIfMissing && addCatIfNeeded) addCatIfNeeded(normalised);
}

void RecordRules::AttachmentPath(TDataSet* d) {
  const std::string attachment = Text(d, "Attachment");
  if (attachment.empty() || module_.CurrentDatabasePath.empty()) return;
  // Backslashes become slashes so parent_path finds the directory on any platform:
  // "C:\data\lib.db" gives the directory "C:/data".
  std::string path = module_.CurrentDatabasePath;
  for (char& c : path)
    if (c == '\\') c = '/';
  const std::string dir = std::filesystem::path(path).parent_path().string();
  const std::string relative = RelativeAttachmentPath(attachment, dir);
  // The field is written only when the path actually became relative, so an unchanged attachment
  // causes no field change.
  if (relative != attachment) SetText(d, "Attachment", relative);
}

int RecordRules::BibTypeID(const std::string& typeName) {
  molvex::TMolvexTable* types = module_.Table_bib_type;
  // The table is opened only if it was closed, and on every exit, including an exception, it is
  // left closed again in that case.
  const bool wasOpen = types->Active();
  if (!wasOpen) types->Open();
  int id = -1;
  try {
    // The second field holds the type's number, as text in the shipped
    // table; a row whose number is not a whole number counts as missing.
    std::int32_t number = 0;
    if (!typeName.empty() && types->Locate(types->FieldByNumber(1)->FieldName(), Variant(typeName), 0) &&
        TryStrToInt(TrimText(types->FieldByNumber(2)->AsString()), number))
      id = number;
  } catch (...) {
    if (!wasOpen) types->Close();
    throw;
  }
  if (!wasOpen) types->Close();
  return id;
}

// --- References ---------------------------------------------------------------------

void RecordRules::Table_bib_mainAfterInsert(TDataSet* DataSet) {
  // Creation stamps are written as soon as the row is inserted, before the user edits it.
  SetText(DataSet, "Created_by", module_.CurrentUserName);
  F(DataSet, "Date_created")->SetAsDateTime(Now().Date());
}

void RecordRules::Table_bib_mainBeforePost(TDataSet* DataSet) {
  TDataSet* d = DataSet;
  const bool inserting = Inserting(d);
  // The lookup tables learn that a post starts, and whether it is an insert, before any field here
  // is changed.
  lookups_.ReferencePostStarts(inserting);
  EditedStamps(d);
  // An empty Priority defaults to "Normal" on every post, not only on insert.
  if (Text(d, "Priority").empty()) SetText(d, "Priority", "Normal");
  const std::string type = Text(d, "Ref_type");
  // Only new "Note" and "Document" references get the current user as author and the current year
  // when these fields are empty.
  if (inserting && (type == "Note" || type == "Document")) {
    if (Text(d, "Authors").empty()) SetText(d, "Authors", module_.CurrentUserName);
    if (Text(d, "Year_pub").empty()) SetText(d, "Year_pub", std::to_string(Now().CurrentYear()));
  }
  // Fills the creation date only when it is still null, for example when the after-insert handler
  // did not run for this row.
  if (inserting && F(d, "Date_created")->IsNull()) F(d, "Date_created")->SetAsDateTime(Now().Date());
  // Ref_type_ID is recomputed on each post; it is -1 when Ref_type is empty or not found in
  // bib_type.
  F(d, "Ref_type_ID")->SetAsInteger(BibTypeID(type));
  // File_as is rebuilt from the first author, year and title only when the module's auto-update
  // setting is on; its width is the field's size, or kFileAsSize.
  if ((inserting || Editing(d)) && module_.AutoUpdateFileAs) {
    TField* fileAs = F(d, "File_as");
    fileAs->SetAsString(BuildFileAs(Text(d, "Authors"), Text(d, "Year_pub"), Text(d, "Title"),
                                    fileAs->Size() > 0 ? fileAs->Size() : kFileAsSize));
  }
  LastPost(d);
  TField* deleted = F(d, "LUDeleted");
  // A row counts as modified unless it is flagged as deleted; a null LUDeleted counts as not
  // deleted.
  if (deleted->IsNull() || !deleted->AsBoolean()) F(d, "LUModified")->SetAsBoolean(true);
  const std::string url = Text(d, "Url");
  const std::string trimmed = TrimText(url);
  // Url is written back only when trimming removed something.
  if (trimmed != url) SetText(d, "Url", trimmed);
  AttachmentPath(d);
  // References take the import folder but never the import categories.
  ImportTarget(d, false);
  WebFlag(d);
  Categories(d);
}

// --- Notes ------------------------------------------------------------------------------

void RecordRules::Table_note_mainNewRecord(TDataSet* DataSet) {
  // A new note gets the parent its module last chose; the default is -1.
  F(DataSet, "Parent")->SetAsInteger(NewRecordParents.Note);
}

void RecordRules::Table_note_mainAfterInsert(TDataSet* DataSet) {
  F(DataSet, "Note_type_ID")->SetAsInteger(0);
  SetText(DataSet, "Created_by", module_.CurrentUserName);
  F(DataSet, "Date_created")->SetAsDateTime(Now().Date());
  // The lookup tables' own insert handler runs after the stamps are written.
  lookups_.Table_note_mainAfterInsert(DataSet);
}

void RecordRules::Table_note_mainBeforePost(TDataSet* DataSet) {
  TDataSet* d = DataSet;
  EditedStamps(d);
  AttachmentPath(d);
  LastPost(d);
  ImportTarget(d, true);
  TreeOrder(d, "Parent", "Note_order", "Parent_order");
  WebFlag(d);
  // The note's text, ID and title are passed to the data module's citation scan on each post.
  module_.scanNoteTempCit(Text(d, "Note"), F(d, "Note_ID")->AsInteger(), Text(d, "Title"));
  Categories(d);
}

void RecordRules::Query_noteBeforePost(TDataSet* DataSet) {
  // Posts through Query_note refresh only the tree-order key.
  TreeOrder(DataSet, "Parent", "Note_order", "Parent_order");
}

// --- Tasks ------------------------------------------------------------------------------

void RecordRules::Query_taskNewRecord(TDataSet* DataSet) {
  F(DataSet, "Parent")->SetAsInteger(NewRecordParents.Task);
}

void RecordRules::Query_taskAfterInsert(TDataSet* DataSet) {
  TDataSet* d = DataSet;
  // Today is read once, so Date_created and Date_start agree even if the date changes between the
  // two writes.
  const TDateTime today = Now().Date();
  F(d, "Task_type_ID")->SetAsInteger(0);
  SetText(d, "Created_by", module_.CurrentUserName);
  F(d, "Date_created")->SetAsDateTime(today);
  SetText(d, "Priority", "Normal");
  SetText(d, "Status", "Not Started");
  F(d, "Date_start")->SetAsDateTime(today);
  SetText(d, "Complete", "N");
}

void RecordRules::Query_taskBeforePost(TDataSet* DataSet) {
  TDataSet* d = DataSet;
  EditedStamps(d);
  LastPost(d);
  TreeOrder(d, "Parent", "Task_order", "Parent_order");
  ImportTarget(d, true);
  // Complete "Y" stamps today's date on each post; any other value clears Date_completed.
  if (Text(d, "Complete") == "Y")
    F(d, "Date_completed")->SetAsDateTime(Now().Date());
  else
    F(d, "Date_completed")->Clear();
  WebFlag(d);
  Categories(d);
  const std::string type = Text(d, "Task_type");
  if (!type.empty()) {
    TField* id = F(d, "Task_type_ID");
    // The task type's ID comes from the third record-type list's name=value pairs. A missing list,
    // an unknown name or a value that is not numeric clears Task_type_ID; an empty Task_type
    // leaves it as it is.
    const TStringList* types = module_.RecordTypeLists.size() > 2 ? module_.RecordTypeLists[2].get() : nullptr;
    const int index = types ? types->IndexOfName(type) : -1;
    std::int32_t value = 0;
    if (index >= 0 && TryStrToInt(types->ValueFromIndex(index), value))
      id->SetAsInteger(value);
    else
      id->Clear();
  }
}

// Deleting a task removes its links in both directions first.
void RecordRules::Query_taskBeforeDelete(TDataSet* DataSet) { UpdLinkTable("Task", Text(DataSet, "Task_ID")); }

// --- Charts ------------------------------------------------------------------------------

void RecordRules::Query_chartNewRecord(TDataSet* DataSet) {
  F(DataSet, "Parent")->SetAsInteger(NewRecordParents.Chart);
}

void RecordRules::Query_chartBeforePost(TDataSet* DataSet) {
  TDataSet* d = DataSet;
  EditedStamps(d);
  LastPost(d);
  TreeOrder(d, "Parent", "Chart_order", "Parent_order");
  ImportTarget(d, true);
  WebFlag(d);
  Categories(d);
}

void RecordRules::Query_chartBeforeDelete(TDataSet* DataSet) { UpdLinkTable("Chart", Text(DataSet, "Chart_ID")); }

// --- Folders ------------------------------------------------------------------------------

void RecordRules::Query_folderNewRecord(TDataSet* DataSet) {
  SetText(DataSet, "Created_by", module_.CurrentUserName);
  F(DataSet, "Date_created")->SetAsDateTime(Now().Date());
  F(DataSet, "Parent")->SetAsInteger(NewRecordParents.Folder);
}

void RecordRules::Query_folderBeforePost(TDataSet* DataSet) {
  // Only an edited folder gets Last_post; a new folder gets only the order key.
  if (Editing(DataSet)) LastPost(DataSet);
  TreeOrder(DataSet, "Parent", "Fld_order", "Parent_order");
}

void RecordRules::Query_folderBeforeDelete(TDataSet* DataSet) {
  UpdLinkTable("Folder", Text(DataSet, "Folder_ID"));
}

// --- Links ----------------------------------------------------------------------------------

void RecordRules::Table_link_recBeforePost(TDataSet* DataSet) {
  TreeOrder(DataSet, "Link_parent", "Link_order", "Link_parent_order");
}

// --- Library ----------------------------------------------------------------------------------

void RecordRules::Query_catalogBeforePost(TDataSet* DataSet) {
  F(DataSet, "Cat_type_ID")->SetAsInteger(BibTypeID(Text(DataSet, "Cat_type")));
  LastPost(DataSet);
}

void RecordRules::Query_catalogBeforeDelete(TDataSet* DataSet) {
  const std::string id = Text(DataSet, "Catalog_ID");
  UpdLinkTable("Catalog", id);
  // After the links, the catalogue's serial rows are deleted by numeric ID. The serial master and
  // detail queries are then reopened so they stop showing those rows, and the detail query's SQL
  // is set again with its :Catalog_ID parameter.
  ExecMisc("delete from serial where Catalog_ID=" + std::to_string(IntegerID(id)));
  module_.Query_serial_m->Close();
  module_.Query_serial_m->Open();
  module_.Query_serial_d->Close();
  module_.Query_serial_d->SetSQLText("select * from serial where catalog_ID=:Catalog_ID");
  module_.Query_serial_d->Open();
}

void RecordRules::Query_borrowerBeforePost(TDataSet* DataSet) { LastPost(DataSet); }
void RecordRules::Table_circulBeforePost(TDataSet* DataSet) { LastPost(DataSet); }
void RecordRules::Query_interlibBeforePost(TDataSet* DataSet) { LastPost(DataSet); }
void RecordRules::Query_lenderBeforePost(TDataSet* DataSet) { LastPost(DataSet); }
void RecordRules::Query_serial_dBeforePost(TDataSet* DataSet) { LastPost(DataSet); }
void RecordRules::Query_supplierBeforePost(TDataSet* DataSet) { LastPost(DataSet); }

// --- Shared routines ------------------------------------------------------------------------------

void RecordRules::PostBeforeCloseForm(TDataSet* DataSet) {
  // Pending edits or inserts are posted, so a closing form does not leave the dataset in either
  // state.
  if (Editing(DataSet) || Inserting(DataSet)) DataSet->Post();
}

void RecordRules::runQueryMisc(const std::string& sql) {
  molvex::TMolvexQuery* misc = module_.Query_misc;
  // The query is closed first so its SQL text can be replaced.
  misc->Close();
  misc->SetSQLText(sql);
  misc->Open();
}

void RecordRules::ExecMisc(const std::string& sql) {
  molvex::TMolvexQuery* misc = module_.Query_misc;
  misc->Close();
  misc->SetSQLText(sql);
  misc->ExecSQL();
}

void RecordRules::goToTabRec(TDataSet* DataSet, const std::string& fieldName, const std::string& value) {
  // The dataset's own filter is remembered and put back on every exit: after FindFirst, after an
  // exception, and after an empty value.
  const std::string remembered = DataSet->Filter();
  if (value.empty()) {
    // An empty value does not move the position: the filter is cleared and then restored without a
    // search.
    DataSet->SetFilter("");
  } else {
    const TField* field = DataSet->FieldByName(fieldName);
    // Any field that is not a text type compares as a number: "12" on an integer field gives
    // "Field=12", while "O'Hara" on a text field gives "Field='O''Hara'".
    const std::optional<std::string> filter = EqualsFilterText(fieldName, !IsTextType(field->DataType()), value);
    // A value that cannot equal the field finds nothing: the position and
    // the filter stay as they are.
    if (!filter) return;
    DataSet->SetFilter(*filter);
    try {
      DataSet->FindFirst();
    } catch (...) {
      DataSet->SetFilter(remembered);
      throw;
    }
  }
  DataSet->SetFilter(remembered);
}

TDateTime RecordRules::myStrToDate(const std::string& text) { return core::myStrToDate(Format, text, Now()); }

void RecordRules::UpdLinkTable(const std::string& kind, const std::string& recordID) {
  // The ID is written back from the parsed integer, so only digits reach the SQL, and kind is
  // passed as a quoted literal.
  const std::string id = std::to_string(IntegerID(recordID));
  ExecMisc("delete from link_rec where Link_from=" + QuotedLiteral(kind) + " AND Link_from_ID=" + id);
  ExecMisc("delete from link_rec where Link_to=" + QuotedLiteral(kind) + " AND Link_to_ID=" + id);
}

// --- Binding ---------------------------------------------------------------------------------------

void RecordRules::Bind() {
  TDataModule1& m = module_;
  LookupTables& l = lookups_;
  // Wraps an owner and a member-function pointer into a handler that takes the dataset raising the
  // event.
  const auto on = [](auto* owner, auto method) {
    return [owner, method](TDataSet* DataSet) { (owner->*method)(DataSet); };
  };

  for (TDataSet* bib : {static_cast<TDataSet*>(m.Table_bib_main)}) {
    bib->AfterInsert = on(this, &RecordRules::Table_bib_mainAfterInsert);
    bib->BeforePost = on(this, &RecordRules::Table_bib_mainBeforePost);
    bib->BeforeEdit = on(&l, &LookupTables::Table_bib_mainBeforeEdit);
    bib->AfterPost = on(&l, &LookupTables::Table_bib_mainAfterPost);
    bib->BeforeDelete = on(&l, &LookupTables::Table_bib_mainBeforeDelete);
  }
  // The three note datasets share the same note handlers, so every note editor applies the same
  // rules.
  for (TDataSet* note : {static_cast<TDataSet*>(m.Table_note_main), static_cast<TDataSet*>(m.Table_compNote1),
                         static_cast<TDataSet*>(m.Table_compNote2)}) {
    note->OnNewRecord = on(this, &RecordRules::Table_note_mainNewRecord);
    note->AfterInsert = on(this, &RecordRules::Table_note_mainAfterInsert);
    note->BeforePost = on(this, &RecordRules::Table_note_mainBeforePost);
    note->BeforeEdit = on(&l, &LookupTables::Table_note_mainBeforeEdit);
    note->AfterPost = on(&l, &LookupTables::Table_note_mainAfterPost);
    note->BeforeDelete = on(&l, &LookupTables::Table_note_mainBeforeDelete);
  }
  m.Query_note->BeforePost = on(this, &RecordRules::Query_noteBeforePost);

  m.Query_task->OnNewRecord = on(this, &RecordRules::Query_taskNewRecord);
  m.Query_task->AfterInsert = on(this, &RecordRules::Query_taskAfterInsert);
  m.Query_task->BeforePost = on(this, &RecordRules::Query_taskBeforePost);
  m.Query_task->BeforeDelete = on(this, &RecordRules::Query_taskBeforeDelete);

  m.Query_chart->OnNewRecord = on(this, &RecordRules::Query_chartNewRecord);
  m.Query_chart->AfterInsert = on(this, &RecordRules::Query_chartAfterInsert);
  m.Query_chart->BeforePost = on(this, &RecordRules::Query_chartBeforePost);
  m.Query_chart->BeforeDelete = on(this, &RecordRules::Query_chartBeforeDelete);

  m.Query_folder->OnNewRecord = on(this, &RecordRules::Query_folderNewRecord);
  m.Query_folder->BeforePost = on(this, &RecordRules::Query_folderBeforePost);
  m.Query_folder->BeforeDelete = on(this, &RecordRules::Query_folderBeforeDelete);

  m.Table_link_rec->BeforePost = on(this, &RecordRules::Table_link_recBeforePost);
  m.Table_link_rec->AfterPost = on(this, &RecordRules::Table_link_recAfterPost);

  m.Query_catalog->BeforePost = on(this, &RecordRules::Query_catalogBeforePost);
  m.Query_catalog->BeforeDelete = on(this, &RecordRules::Query_catalogBeforeDelete);
  m.Query_borrower->BeforePost = on(this, &RecordRules::Query_borrowerBeforePost);
  m.Table_circul->BeforePost = on(this, &RecordRules::Table_circulBeforePost);
  m.Query_interlib->BeforePost = on(this, &RecordRules::Query_interlibBeforePost);
  m.Query_lender->BeforePost = on(this, &RecordRules::Query_lenderBeforePost);
  m.Query_serial_d->BeforePost = on(this, &RecordRules::Query_serial_dBeforePost);
  m.Query_supplier->BeforePost = on(this, &RecordRules::Query_supplierBeforePost);

  // The categories' lookup part; the category-names rules join these.
  for (TDataSet* cat : {static_cast<TDataSet*>(m.Query_cat), static_cast<TDataSet*>(m.Query_catTab)}) {
    cat->BeforeEdit = on(&l, &LookupTables::Query_catBeforeEdit);
    cat->AfterInsert = on(&l, &LookupTables::Query_catAfterInsert);
    cat->BeforeDelete = on(&l, &LookupTables::Query_catBeforeDelete);
  }
  m.Query_cat->AfterPost = on(&l, &LookupTables::Query_catAfterPost);
  // Query_catTab also refreshes the category tab lists after each post and on each open.
  m.Query_catTab->AfterPost = [&l](TDataSet* DataSet) {
    l.Query_catAfterPost(DataSet);
    l.updateCatTabLists();
  };
  m.Query_catTab->AfterOpen = [&l](TDataSet*) { l.updateCatTabLists(); };
}

}  // namespace lumora::core
