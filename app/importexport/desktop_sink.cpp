/*
 * Stores imported records through the desktop data module: new and changed rows go through
 * Table_bib_main so its post handler runs, and duplicate searches go through a filtered
 * Table_bib_main_scan. BeginRun must come before the posts and EndRun after them. In between,
 * running_ lets BeginBatch open a transaction; PostDone commits it when the batch is full or old,
 * and CommitBatch also ends it before RecordCount and at EndRun. Write converts each text value to
 * its field and refuses what does not fit, and a failed row is cancelled before the error goes on.
 */
#include "app/importexport/desktop_sink.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "app/core/datamodule/data_module.h"
#include "app/core/links/link_rules.h"
#include "app/importexport/duplicate_check.h"
#include "app/importexport/tagged_import.h"
#include "engine/components/molvex_database.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_session.h"
#include "engine/components/molvex_table.h"
#include "engine/storage/data_session.h"
#include "fulltext/update/kx_molvex_table.h"
#include "platform/data/dataset/dataset.h"
#include "platform/data/date_time.h"
#include "platform/data/fields/field.h"
#include "platform/sys/clock.h"

namespace lumora::importexport {

namespace {

bool IsDateField(const TField* f) {
  return f->DataType() == TFieldType::ftDate || f->DataType() == TFieldType::ftDateTime;
}

bool IsCharField(const TField* f) {
  return f->DataType() == TFieldType::ftString || f->DataType() == TFieldType::ftFixedChar ||
         f->DataType() == TFieldType::ftWideString;
}

bool Changing(TDataSet* d) { return d->State() == TDataSetState::dsInsert || d->State() == TDataSetState::dsEdit; }

}  // namespace

// Nulls give empty text and dates give their day only. A whole float under 1e15 in magnitude,
// which fits long long, prints without decimals (2004.0 gives "2004"); other floats use AsString.
ColumnValues RowValues(TDataSet* dataset) {
  ColumnValues out;
  for (int i = 0; i < dataset->FieldCount(); ++i) {
    TField* f = dataset->Fields()[i];
    std::string text;
    if (f->IsNull()) {
    } else if (IsDateField(f)) {
      std::int32_t day = 0, ms = 0;
      if (DateTimeToParts(f->AsDateTime(), day, ms)) text = DateToText(day);
    } else if (f->DataType() == TFieldType::ftFloat) {
      const double v = f->AsFloat();
      text = std::floor(v) == v && std::fabs(v) < 1e15 ? std::to_string(static_cast<long long>(v)) : f->AsString();
    } else {
      text = f->AsString();
    }
    out.emplace_back(f->FieldName(), std::move(text));
  }
  return out;
}

DesktopSink::DesktopSink(core::TDataModule1& module, core::LinkRules* links, sys::FormatSettings format,
                         sys::Clock* clock)
    : module_(module), links_(links), format_(std::move(format)), clock_(clock) {}

// The index buffer is only ever raised for the run: a session at 4 MiB keeps 4 MiB, while one at
// 256 KiB gets 1 MiB.
void DesktopSink::BeginRun(const ImportRunContext& context) {
  module_.ImportFolderName = context.folderName;
  module_.ImportFolderID = static_cast<int>(context.folderId);
  module_.ImportTarget.Categories = context.categories;
  molvex::TMolvexTable* scan = module_.Table_bib_main_scan;
  savedOptions_ = scan->FilterOptions();
  scan->SetFilterOptionsValue(savedOptions_ | foCaseInsensitive);
  running_ = true;
  if (molvex::TDataSession* session = EngineSession()) {
    savedIndexBufferMemory_ = session->IndexBufferMemory();
    session->SetIndexBufferMemory(std::max(*savedIndexBufferMemory_, kImportIndexBufferMemory));
  }
  molvex::TMolvexTable* types = module_.Table_bib_type;
  // Only a table this run finds closed is opened and marked, so EndRun closes nothing the caller
  // had open.
  openedTypes_ = types != nullptr && !types->Active();
  if (!openedTypes_) return;
  try {
    types->Open();
  } catch (...) {
    // The handler opens it again for each record and reports what fails
    // there, at the record.
    openedTypes_ = false;
  }
}

// The module's import fields are reset even without a BeginRun. The rest is skipped then, so a
// second EndRun does nothing more.
void DesktopSink::EndRun() {
  module_.ImportFolderName = "-1";
  module_.ImportFolderID = -1;
  module_.ImportTarget.Categories.clear();
  if (!running_) return;
  running_ = false;
  // The session's own budget first, so that the commit's trim brings the
  // page cache back to it.
  if (savedIndexBufferMemory_) {
    if (molvex::TDataSession* session = EngineSession()) session->SetIndexBufferMemory(*savedIndexBufferMemory_);
    savedIndexBufferMemory_.reset();
  }
  CommitBatch();
  if (openedTypes_) {
    openedTypes_ = false;
    module_.Table_bib_type->Close();
  }
  molvex::TMolvexTable* scan = module_.Table_bib_main_scan;
  scan->SetFilter("");
  // The case-insensitive bit is cleared from the saved options, so it is off after the run
  // whatever it was before.
  scan->SetFilterOptionsValue(savedOptions_ & ~static_cast<unsigned>(foCaseInsensitive));
}

void DesktopSink::StartRecord(MemoryImportRecord& record) {
  // What the table's after-insert handler gives a new row and the mapping
  // does not write again.
  if (!module_.CurrentUserName.empty()) record.Set("Created_by", module_.CurrentUserName);
}

// An empty value makes the field null, and date text is parsed in the user's format. Character
// fields with a size refuse longer values by byte count, so a 10-byte field refuses 11 bytes of
// UTF-8 even when they hold fewer characters.
void DesktopSink::Write(TDataSet* table, const std::string& column, const std::string& value) {
  TField* f = table->FindField(column);
  if (!f) throw std::runtime_error("The references table has no field \"" + column + "\".");
  if (value.empty()) {
    f->Clear();
    return;
  }
  if (IsDateField(f)) {
    TDateTime date = 0;
    if (!format_.TryStrToDate(value, date, clock_ ? *clock_ : sys::DefaultClock()))
      throw std::runtime_error("\"" + value + "\" is not a valid date for the field " + f->FieldName() + ".");
    f->SetAsDateTime(date);
    return;
  }
  if (IsCharField(f) && f->Size() > 0 && value.size() > static_cast<std::size_t>(f->Size()))
    throw std::runtime_error("The value of the field " + f->FieldName() + " is longer than " +
                             std::to_string(f->Size()) + " bytes.");
  f->SetAsString(value);
}

// The row is cancelled only while it is still in insert or edit, so a row a handler already
// cancelled is not cancelled again; the error goes on to the caller.
void DesktopSink::PostTable() {
  fulltext::TkxMolvexTable* table = module_.Table_bib_main;
  try {
    module_.PostBibOrNote(table);
  } catch (...) {
    if (Changing(table)) table->Cancel();
    throw;
  }
}

molvex::TDataSession* DesktopSink::EngineSession() const {
  molvex::TMolvexSession& session = module_.Table_bib_main->GetDBSession();
  return session.Active() ? session.EngineSession() : nullptr;
}

// The table is opened even when no batch starts. No batch starts outside a run, over an open
// batch, or inside a transaction the caller holds, and batch_ then stays null so PostDone counts
// nothing.
void DesktopSink::BeginBatch() {
  fulltext::TkxMolvexTable* table = module_.Table_bib_main;
  if (!table->Active()) table->Open();
  if (batch_ != nullptr || !running_) return;
  molvex::TMolvexDatabase* database = table->Database();
  if (database == nullptr || database->InTransaction()) return;
  database->StartTransaction();
  batch_ = database;
  batchPosts_ = 0;
  batchStart_ = std::chrono::steady_clock::now();
}

void DesktopSink::PostDone() {
  if (batch_ == nullptr) return;
  // With the defaults the 1000th post commits, or any earlier post once 100 ms have passed. The
  // test runs only after a post, so an idle batch waits for the next post, RecordCount or EndRun.
  if (++batchPosts_ >= kBatchRecords || std::chrono::steady_clock::now() - batchStart_ >= batchTime_) CommitBatch();
}

// batch_ is cleared first, so a commit that throws leaves no batch for EndRun to commit again.
void DesktopSink::CommitBatch() {
  molvex::TMolvexDatabase* database = batch_;
  if (database == nullptr) return;
  batch_ = nullptr;
  // A failed commit has thrown the batch away (the engine drops what it
  // could not write) and ends the run with its error.
  if (database->InTransaction()) database->Commit(false);
}

void DesktopSink::PostNew(const MemoryImportRecord& record) {
  BeginBatch();
  fulltext::TkxMolvexTable* table = module_.Table_bib_main;
  table->Append();
  try {
    for (const auto& [column, value] : record.Written()) Write(table, column, value);
  } catch (...) {
    table->Cancel();
    throw;
  }
  PostTable();
  PostDone();
}

std::optional<ExistingRecord> DesktopSink::FindDuplicate(const std::vector<DuplicateCondition>& conditions) {
  return Find(conditions, false);
}

std::optional<ExistingRecord> DesktopSink::FindStored(const std::vector<DuplicateCondition>& conditions) {
  return Find(conditions, true);
}

// An empty list returns nothing, since an empty filter matches every row. Each filtered row is
// checked again by MeetsConditions, and rows with Deleted "T" are passed over unless recycled is
// set. The first match is returned with its Ref_ID and all its columns.
std::optional<ExistingRecord> DesktopSink::Find(const std::vector<DuplicateCondition>& conditions, bool recycled) {
  if (conditions.empty()) return std::nullopt;
  molvex::TMolvexTable* scan = module_.Table_bib_main_scan;
  if (!scan->Active()) scan->Open();
  scan->SetFilterOptionsValue(scan->FilterOptions() | foCaseInsensitive);
  scan->SetFilter(DuplicateFilterText(conditions));
  // The filter reads a text ending in "*" as a prefix: a candidate counts
  // only when every column equals its value.
  for (bool found = scan->FindFirst(); found; found = scan->FindNext()) {
    ColumnValues row = RowValues(scan);
    if ((!recycled && ColumnText(row, "Deleted") == "T") || !MeetsConditions(row, conditions)) continue;
    const long long id = scan->FieldByName("Ref_ID")->AsLargeInt();
    return ExistingRecord{id, std::move(row)};
  }
  return std::nullopt;
}

// A missing Ref_ID throws before any edit begins; only the given columns are written.
void DesktopSink::UpdateExisting(long long refId, const ColumnValues& values) {
  BeginBatch();
  fulltext::TkxMolvexTable* table = module_.Table_bib_main;
  if (!table->Locate("Ref_ID", Variant(static_cast<std::int64_t>(refId)), 0))
    throw std::runtime_error("The reference " + std::to_string(refId) + " cannot be found.");
  table->Edit();
  try {
    for (const auto& [column, value] : values) Write(table, column, value);
  } catch (...) {
    table->Cancel();
    throw;
  }
  PostTable();
  PostDone();
}

// The scan cursor is reused when it already sits on the record; a record that cannot be located is
// passed over without error.
void DesktopSink::KeepInCollection(const ExistingRecord& existing) {
  if (!links_) return;
  molvex::TMolvexTable* scan = module_.Table_bib_main_scan;
  if (!scan->Active() || scan->FieldByName("Ref_ID")->AsLargeInt() != existing.refId) {
    if (!scan->Active()) scan->Open();
    if (!scan->Locate("Ref_ID", Variant(static_cast<std::int64_t>(existing.refId)), 0)) return;
  }
  links_->CollectionRule(scan, "Reference");
}

// The count covers every row of bib, those marked Deleted included.
long long DesktopSink::RecordCount() {
  // What is stored: the open batch is written first.
  CommitBatch();
  molvex::TMolvexQuery* query = module_.Query_misc;
  query->Close();
  query->SetSQLText("select count(*) from bib");
  query->Open();
  const long long n = query->FieldByNumber(1)->AsLargeInt();
  query->Close();
  return n;
}

}  // namespace lumora::importexport
