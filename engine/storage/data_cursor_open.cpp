// TDataCursor: construction, options, open, close, clone, refresh and
// change detection.

#include <algorithm>
#include <cerrno>
#include <exception>
#include <utility>
#include <vector>

#include "engine/storage/blob_buffer.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/filter.h"
#include "engine/storage/index_file.h"
#include "engine/storage/index_page.h"
#include "engine/storage/key_maintenance.h"
#include "engine/storage/record.h"
#include "engine/storage/remote_cursor.h"
#include "engine/storage/remote_reply_values.h"
#include "engine/storage/table_file_names.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_parser.h"
#include "engine/support/expression_tree.h"
#include "engine/support/path_utils.h"
#include "engine/support/utf8_text.h"

namespace molvex {

TNavigationSection::~TNavigationSection() {
  try {
    cursor_.EndNavigationRead();
  } catch (...) {
    // The operation's own outcome (or error) is what the caller needs;
    // a release that fails leaves the lock to the table's close.
  }
}

// --- Construction ---------------------------------------------------------------

TDataCursor::TDataCursor(TDataDirectory* directory, bool remoteExisting) : Directory(directory) {
  Directory->AddCursor(this);
  try {
    Parser = std::make_unique<TExpressionParser>(this);
    TextParams.StopWords.SetSorted(true);
    TextParams.StopWords.SetDuplicates(TDuplicates::Ignore);
    // Both sets start empty; the table's own come with LoadTextIndexParams.
    if (!IsRemote()) {
      ViewBitmap = NewRecordsBitmap();
      RangeBitmap = NewRecordsBitmap();
      ActiveBitmap = NewRecordsBitmap();
    } else if (!remoteExisting) {
      CreateRemote();
    }
  } catch (...) {
    ReleaseRecordsBitmap(ViewBitmap);
    ReleaseRecordsBitmap(RangeBitmap);
    ReleaseRecordsBitmap(ActiveBitmap);
    Directory->RemoveCursor(this);
    throw;
  }
}

TDataCursor::~TDataCursor() {
  try {
    Close(true);
  } catch (...) {
    // A destructor cannot report; Close has given everything back that it
    // could.
  }
  if (IsRemote()) DestroyRemote();
  ReleaseRecordsBitmap(ViewBitmap);
  ReleaseRecordsBitmap(RangeBitmap);
  ReleaseRecordsBitmap(ActiveBitmap);
  Filters.clear();
  OpenBlobs.clear();
  FreeRemoteExpressions();
  Parser.reset();
  Directory->RemoveCursor(this);
}

// --- Options ----------------------------------------------------------------------

void TDataCursor::SetTableName(std::string_view name) {
  CheckInactive();
  // The file name part ("\" ends a directory as "/" does) without ".DAT".
  std::string table = ShortString(TableNameFromFileName(name, kDataFileExt));
  if (table == TableName) return;
  TableName = std::move(table);
}

void TDataCursor::SetExclusive(bool on) {
  CheckInactive();
  Exclusive = on;
}

void TDataCursor::SetShareExclusive(bool on) {
  CheckInactive();
  ShareExclusive = on;
}

void TDataCursor::SetReadOnly(bool on) {
  CheckInactive();
  ReadOnly = on;
}

void TDataCursor::SetInMemory(bool on) {
  CheckInactive();
  InMemory = on;
}

void TDataCursor::SetQuerySource(bool on) {
  CheckInactive();
  QuerySource = on;
}

void TDataCursor::SetTemporary(bool on) {
  CheckInactive();
  Temporary = on;
}

void TDataCursor::SetQueryResult(bool on) { QueryResult = on; }

void TDataCursor::SetSuppressAutoInc(bool on) {
  if (!HasAutoInc || SuppressAutoInc == on) return;
  if (IsRemote()) {
    BeginRemoteRequest(REQUEST_SUPPRESSAUTOINC);
    RemoteConnection().AddRequestBool(on);
    CompleteRemoteRequest();
  }
  SuppressAutoInc = on;
}

void TDataCursor::RaiseTableError(std::uint16_t code, std::string_view field, std::string_view index,
                                  std::string_view detail) const {
  RaiseEngineError(code, {}, {}, GetDatabaseName(), TableName, field, index, detail);
}

void TDataCursor::CheckInactive() const {
  if (Active) RaiseTableError(MOLVEX_TABLEOPEN);
}

void TDataCursor::CheckExclusive() const {
  if (!Exclusive) RaiseTableError(MOLVEX_NEEDEXCLACCESS);
}

void TDataCursor::CheckWritable() const {
  if (ReadOnly) RaiseTableError(MOLVEX_OSEACCES);
}

bool TDataCursor::IsRemote() const { return Directory->IsRemote(); }

bool TDataCursor::IsPhysicalOrder() const {
  if (IndexNumber == kNoIndex) return true;
  // A remote table's index header is the image the server sent.
  return IndexNumber == kPrimarySlot && Table != nullptr && Table->IndexFile().InternalPrimary();
}

std::string_view TDataCursor::GetDatabaseName() const { return Directory->GetDatabaseName(); }

std::uint16_t TDataCursor::GetProgressInterval() const { return Directory->Session().GetProgressInterval(); }

std::int64_t TDataCursor::GetServerVersion() const { return Directory->Session().ServerVersion(); }

const TSessionSettings& TDataCursor::Settings() const { return Directory->SessionSettings(); }

// --- Open -------------------------------------------------------------------------

namespace {

// Errors of the file layer name the file and no database; the cursor's
// errors name its table and database.
bool NeedsTableContext(const EMolvexEngineError& e) { return e.DatabaseName().empty(); }

[[noreturn]] void RaiseWithTableContext(const EMolvexEngineError& e, std::string_view database,
                                      std::string_view table) {
  // The operating system's error travels in errno to the new record.
  errno = e.OSErrorCode();
  RaiseEngineError(e.ErrorCode(), e.ServerName(), e.UserName(), database, table, e.FieldName(),
                   e.IndexName(), e.Detail());
}

}  // namespace

void TDataCursor::Open(bool alreadyOpenOnServer) {
  if (Active) return;
  FreeFieldDescriptors();

  TDataTable* table = nullptr;
  std::int32_t result = 0;
  try {
    result = Directory->OpenTable(TableName, CountsAsTableUser(), Temporary, InMemory, ShareExclusive,
                                  Exclusive, table);
  } catch (const EMolvexEngineError& e) {
    if (!NeedsTableContext(e)) throw;
    RaiseWithTableContext(e, GetDatabaseName(), TableName);
  }
  if (result < 0) RaiseTableError(static_cast<std::uint16_t>(-result));

  Table = table;
  Active = true;
  try {
    if (IsRemote()) {
      OpenRemote(alreadyOpenOnServer);
    } else {
      OpenLocal();
    }
  } catch (...) {
    std::exception_ptr failure = std::current_exception();
    try {
      Close(true);
    } catch (...) {
      // The open's own error is the one to report.
    }
    try {
      std::rethrow_exception(failure);
    } catch (const EMolvexEngineError& e) {
      if (!NeedsTableContext(e)) throw;
      RaiseWithTableContext(e, GetDatabaseName(), TableName);
    }
  }
}

void TDataCursor::OpenLocal() {
  TDataTable& table = *Table;
  TDataFile& data = table.DataFile();

  // Read-only access forces the option on; write-protected files are the
  // table's state of this open.
  if (table.ReadOnly()) ReadOnly = true;
  ReadOnlyFiles = false;
  if (table.ReadOnlyFile()) {
    ReadOnlyFiles = true;
    ReadOnly = true;
  }

  // The first open of the shared table checks the three headers, inside
  // the table's navigation read lock so that no writer changes them
  // meanwhile.
  if (table.OpenCount() == 1 && !RepairMode && !RestructureMode) {
    const bool held = table.CursorReadLocked();
    if (!held) table.BeginCursorRead();
    try {
      table.CheckHeaders();
    } catch (...) {
      if (!held) table.EndCursorRead();
      throw;
    }
    if (!held) table.EndCursorRead();
  }

  if (data.IsEncrypted()) RequirePassword(data.GetPassword());

  TakeTableLayout(data);

  CurrentRecord = TakeRecordObject();
  CurrentPage = TakePageObject();
  KeyMaintenance = std::make_unique<TKeyMaintenance>(table.IndexFile(), this);
  KeyMaintenance->SetCursorCompare();
  CurrentEntry = 1;
  CurrentLeaf = 0;
  LeafCopied = false;
  CurrentKeyCopy.assign(kKeyBufferSize, 0);
  SequenceNumber = 1;
  RangeFirst = 1;
  RangeLast = GetActiveRecordCount();
  RangeBoundsStale = false;
  RangeHoldsKey = false;
  RangeActive = false;
  RangeStartKey.assign(kKeyBufferSize, 0);
  RangeEndKey.assign(kKeyBufferSize, 0);
  UseBitmap = false;
  FilterRecordCount = 0;
  Bof = false;
  Eof = false;
  // No index until the open chooses one (verify and repair choose their
  // own).
  IndexNumber = kNoIndex;
  LoadIndexInfo();

  if (RepairMode) return;

  // An index file made anew holds no "Sys Deleted" keys, no active record
  // count and no primary index. The first cursor rebuilds them and marks
  // the primary index internal as its last step; later cursors of the same
  // table object find that mark and leave the keys alone.
  if (table.IndexRecreated() && !table.IndexFile().InternalPrimary()) {
    RebuildDeletedIndex();
    RangeLast = GetActiveRecordCount();
  }
  // Before any index serves this cursor: keys of another collator version.
  if (table.OpenCount() == 1 && !RestructureMode) {
    RebuildIndexesIfCollationChanged();
    RangeLast = GetActiveRecordCount();
  }

  SelectIndex(QuerySource ? kNoIndex : kPrimarySlot);
  // Physical order visits the visible-records bitmap.
  UseBitmap = IsPhysicalOrder();
  RecomputeBounds();
  SetToBegin();
}

void TDataCursor::RequirePassword(std::string_view password) {
  const TDataSession& session = Directory->Session();
  // The callback may add the password and ask for another look as often as
  // it likes; the comparison is exact, byte for byte.
  while (!session.HasPassword(password)) {
    if (!RequestPassword()) RaiseTableError(MOLVEX_NOTSUFFTABLERIGHTS);
  }
}

// --- Close ------------------------------------------------------------------------

void TDataCursor::ReleaseLocalState() {
  OpenBlobs.clear();
  Filters.clear();
  UseBitmap = false;
  for (TRecordsBitmapPtr* bitmap : {&ViewBitmap, &RangeBitmap, &ActiveBitmap}) {
    if (*bitmap) (*bitmap)->SetRecordCount(0);
  }
  ForgetBitmapSources();
  RangeActive = false;
  RangeStartKey.clear();
  RangeStartKey.shrink_to_fit();
  RangeEndKey.clear();
  RangeEndKey.shrink_to_fit();
  if (CurrentRecord) ReturnRecordObject(CurrentRecord);
  if (CurrentPage) {
    if (Table != nullptr) {
      ReturnPageObject(CurrentPage);
    } else {
      CurrentPage.reset();
    }
  }
  KeyMaintenance.reset();
  CurrentEntry = 0;
  CurrentLeaf = 0;
  LeafCopied = false;
  CurrentKeyCopy.clear();
  CurrentKeyCopy.shrink_to_fit();
  SequenceNumber = 0;
  CurrentRecordNumber = 0;
  RangeFirst = 0;
  RangeLast = 0;
  RangeBoundsStale = false;
  RangeHoldsKey = false;
  FilterRecordCount = 0;
  Bof = false;
  Eof = false;
}

void TDataCursor::Close(bool discard) {
  if (!Active) return;
  std::exception_ptr failure;

  if (IsRemote()) {
    CloseRemote();
  } else {
    // Written first, while the table and its index file are still held.
    if (TextParamsChanged) {
      try {
        WriteTextIndexParams();
      } catch (...) {
        failure = std::current_exception();
      }
    }
    ReleaseLocalState();
  }

  TDataTable* table = Table;
  Table = nullptr;
  std::int32_t result = 0;
  try {
    result = Directory->ReleaseTable(table, discard, CountsAsTableUser());
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }

  LanguageId = 0;
  SortId = 0;
  FreeFieldDescriptors();
  KeyFields.clear();
  KeyPartsValid = false;
  KeyInfoSlot = kNoIndex;
  FieldCount = 0;
  RecordSize = 0;
  HasChecks = false;
  HasDefaults = false;
  HasComputedFields = false;
  HasAutoInc = false;
  TextParamsChanged = false;
  TextParamsLoaded = false;

  PasswordCallback = nullptr;
  RepairLogCallback = nullptr;
  RepairProgressCallback = nullptr;
  IndexProgressCallback = nullptr;
  CopyProgressCallback = nullptr;
  OptimizeProgressCallback = nullptr;
  Active = false;

  if (failure) std::rethrow_exception(failure);
  if (result < 0) RaiseTableError(static_cast<std::uint16_t>(-result));
}

// --- Clone --------------------------------------------------------------------------

std::unique_ptr<TDataCursor> TDataCursor::Clone() {
  if (IsRemote() && Active) return CloneRemote();
  if (Active) SyncWithTable();
  TNavigationSection section(*this);

  auto clone = std::make_unique<TDataCursor>(Directory);
  clone->TableName = TableName;
  clone->Exclusive = Exclusive;
  // The source holds the table; an exclusive one would shut its clone out.
  clone->ShareExclusive = Exclusive;
  clone->ReadOnly = ReadOnly;
  clone->InMemory = InMemory;
  clone->QueryResult = QueryResult;
  clone->QuerySource = QuerySource;
  clone->Open();
  if (!Active) return clone;
  clone->SetFieldDescriptors(FieldDescs, fieldExpressions_);
  // The source's index, range and record.
  clone->SelectIndex(IndexNumber);
  clone->IndexName = IndexName;
  // Each filter again, with a copy of its tree read through the clone, in
  // the same order and state.
  for (const auto& filter : Filters) {
    TExpToken* tree = nullptr;
    if (filter->Expression != nullptr) {
      tree = CopyExpressionTree(filter->Expression);
      RebindExpressionCursor(tree, this, clone.get());
    }
    TFilter* copy = clone->AddFilter(filter->Callback, std::nullopt, tree, true, filter->AfterOthers,
                                     filter->EstimateCounts, filter->CostBased, false, false);
    copy->Active = filter->Active;
  }
  clone->UseBitmap = clone->IsPhysicalOrder() || clone->FiltersUseBitmap();
  if (RangeActive) {
    clone->SetRangeStartKey(RangeStartKey.data());
    clone->SetRangeEndKey(RangeEndKey.data());
    clone->ActivateRange();
  }
  clone->RecomputeBounds();
  // On the source's record; a source without one leaves the clone before
  // its first record (the status says so and is of no further use here).
  clone->SetToCursor(*this);
  return clone;
}

// --- Change detection -------------------------------------------------------------

void TDataCursor::UpdateCounts() {
  if (Table == nullptr) return;
  DataChangeCount = Table->DataFile().GetChangeCount();
  IndexChangeCount = Table->IndexFile().GetChangeCount();
  BlobChangeCount = Table->GetBlobChangeCount();
}

bool TDataCursor::TableChanged() const {
  if (Table == nullptr) return false;
  if ((Exclusive && !ShareExclusive) || ReadOnlyFiles) return false;
  return DataChangeCount != Table->DataFile().GetChangeCount() ||
         IndexChangeCount != Table->IndexFile().GetChangeCount() ||
         BlobChangeCount != Table->GetBlobChangeCount();
}

void TDataCursor::Resynchronize() {
  // The position's bookmark, taken before anything is recomputed. A read
  // that found the change stands on an entry whose record its buffer does
  // not hold yet; the buffer's key would lead back to the record it came
  // from, so the entry's own key is kept.
  std::vector<std::uint8_t> mark;
  if (!IsPhysicalOrder() && CurrentRecord && !(Bof && Eof)) {
    const std::uint8_t* key = CurrentKey();
    if (key != nullptr && GetCurrentRecordNumber() != CurrentRecord->RecordNumber) {
      mark.assign(key, key + std::min<std::size_t>(KeySize, kKeyBufferSize));
    }
  }
  UpdateCounts();
  // Records may have come and gone: the bounds, the visible records and
  // the position (a cursor parked at either end stays parked there).
  RecomputeBounds();
  if (mark.empty()) {
    Reposition(true);
    return;
  }
  mark.resize(kKeyBufferSize, 0);
  SeekKey(mark.data(), true, true);
  ReadCurrentRecord(false);
}

bool TDataCursor::RefreshIfChanged() {
  if (!TableChanged()) return false;
  Resynchronize();
  return true;
}

bool TDataCursor::SyncWithTable() {
  if (!Active || IsRemote()) return false;
  if (Settings().StrictChangeDetection) return BeginNavigationRead();
  return RefreshIfChanged();
}

void TDataCursor::Refresh() {
  if (!Active) return;
  if (IsRemote()) {
    BeginRemoteRequest(REQUEST_REFRESH);
    AddRemoteState();
    CompleteRemoteRequest();
    ReadCursorState();
    return;
  }
  TNavigationSection section(*this);
  if (!BeginNavigationRead()) Resynchronize();
}

void TDataCursor::TakeTableLayout(const TDataFile& data) {
  LanguageId = data.GetLanguageId();
  SortId = data.GetSortId();
  GetLanguageCharMap(LanguageId, SortId, CharMap);
  TextParams.StopWords.LanguageId = LanguageId;
  TextParams.StopWords.SortId = SortId;
  FieldCount = data.GetFieldCount();
  RecordSize = data.GetRecordSize();
  UpdateCounts();
  LoadFieldDescriptors();
}

}  // namespace molvex
