// TDataCursor: table and index definition: creating, deleting, renaming
// and backing up tables, deleting indexes (the adds and their build are in
// data_cursor_index_build.cpp), the definition checks with the cursor's
// names, and the rebuild of the deleted-records index after the index file
// was made anew.

#include <algorithm>
#include <array>
#include <cerrno>
#include <exception>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/index_file.h"
#include "engine/storage/index_page.h"
#include "engine/storage/key_maintenance.h"
#include "engine/storage/page_store.h"
#include "engine/storage/record.h"
#include "engine/storage/table_definition_check.h"
#include "engine/storage/table_restructure.h"
#include "engine/support/engine_error.h"
#include "engine/support/file_handler.h"
#include "engine/support/key_encoding.h"
#include "engine/support/path_utils.h"

namespace molvex {

namespace {

// Tries of one record or page read before other writers count as a lock
// failure (inside the write lock no other session can change the table).
constexpr int kMaxReadRestarts = 100;

constexpr std::string_view kTableFileExts[] = {".DAT", ".IDX", ".BLB"};

// Errors of the file layer name the file and no database; the cursor's
// errors name its table and database.
[[noreturn]] void RaiseInTableContext(const EMolvexEngineError& e, std::string_view database,
                                      std::string_view table) {
  if (!e.DatabaseName().empty()) throw e;
  errno = e.OSErrorCode();
  RaiseEngineError(e.ErrorCode(), e.ServerName(), e.UserName(), database, table, e.FieldName(), e.IndexName(),
                   e.Detail());
}

// The names of a table's three files: base with its ".DAT" replaced.
std::array<std::string, 3> TableFileNames(std::string_view base) {
  std::array<std::string, 3> names;
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = ReplaceFileExt(base, ".DAT", kTableFileExts[i]);
  return names;
}

// Holds the table's write lock for the scope (unless it was held before).
class TWriteSection {
 public:
  explicit TWriteSection(TDataTable& table) : table_(table), held_(table.WriteLocked()) {
    if (!held_) table_.BeginWrite();
  }
  ~TWriteSection() {
    if (held_) return;
    try {
      table_.EndWrite();
    } catch (...) {
      // The operation's own outcome is what the caller needs; the table's
      // close gives the lock back.
    }
  }
  TWriteSection(const TWriteSection&) = delete;
  TWriteSection& operator=(const TWriteSection&) = delete;

 private:
  TDataTable& table_;
  bool held_;
};

// Has the database write a new table's files. A creation that fails part
// way leaves files that would make the table look present: the ones this
// call made are deleted again.
std::int32_t CreateTableFiles(TDataDirectory& directory, const std::string& tableName, bool temporary, bool inMemory,
                              const TTableDefinition& definition, TDataTable*& table) {
  const std::array<std::string, 3> files = TableFileNames(directory.DirectoryName() + tableName);
  std::array<bool, 3> existed{};
  for (std::size_t i = 0; i < files.size(); ++i) existed[i] = FileExistsInStore(files[i], inMemory);
  std::int32_t result = 0;
  try {
    result = directory.CreateTable(tableName, temporary, inMemory, definition, table);
  } catch (...) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (existed[i] || !FileExistsInStore(files[i], inMemory)) continue;
      TFileHandler file;
      file.FileName = files[i];
      file.InMemory = inMemory;
      try {
        file.DeleteFile();
      } catch (...) {
        // The creation's own error is the one to report.
      }
    }
    try {
      throw;
    } catch (const EMolvexEngineError& e) {
      RaiseInTableContext(e, directory.GetDatabaseName(), tableName);
    }
  }
  return result;
}

}  // namespace

// --- Definition checks --------------------------------------------------------------

void TDataCursor::CheckTableDefinition(TTableCreateParams& definition) const {
  CheckExclusive();
  CheckWritable();
  molvex::CheckTableDefinition({TableName, GetDatabaseName()}, definition);
}

void TDataCursor::CheckFieldDefinitions(bool computedAllowed, std::span<TFieldDesc> fields,
                                        bool assignOffsets) const {
  molvex::CheckFieldDefinitions({TableName, GetDatabaseName()}, computedAllowed, fields, assignOffsets);
}

void TDataCursor::CheckIndexDefinitions(TTableCreateParams& definition) const {
  molvex::CheckIndexDefinitions({TableName, GetDatabaseName()}, definition.Fields, definition.PrimaryIndex,
                                definition.SecondaryIndexes, definition.TextIndex);
}

bool TDataCursor::FieldDefinitionChanged(const TFieldDesc& oldField, const TFieldDesc& newField) {
  return molvex::FieldDefinitionChanged(oldField, newField);
}

bool TDataCursor::IndexDefinitionChanged(const TIndexDesc& oldIndex, const TIndexDesc& newIndex,
                                         std::span<const TFieldDesc> newFields) const {
  return molvex::IndexDefinitionChanged({TableName, GetDatabaseName()}, oldIndex, newIndex, FieldDescs, newFields);
}

void TDataCursor::RenumberFields(TTableCreateParams& definition) { molvex::RenumberFields(definition); }

// --- Table operations ----------------------------------------------------------------

void TDataCursor::CreateTable(TTableDefinition& definition) {
  CheckInactive();
  CheckTableDefinition(definition);
  // The data file keeps each field's position as its number; indexes that
  // name fields by other numbers follow them.
  for (std::size_t i = 0; i < definition.Fields.size(); ++i) {
    if (definition.Fields[i].FieldNumber() != i + 1) {
      RenumberFields(definition);
      break;
    }
  }
  if (!definition.Overwrite && Directory->TableExists(TableName, InMemory)) RaiseTableError(MOLVEX_TABLEEXISTS);

  TDataTable* table = nullptr;
  std::int32_t result = 0;
  if (IsRemote()) {
    // The proxy table opens no files (the server makes them), so no
    // client file is looked at or deleted.
    result = Directory->CreateTable(TableName, Temporary, InMemory, definition, table);
  } else {
    result = CreateTableFiles(*Directory, TableName, Temporary, InMemory, definition, table);
  }
  if (result < 0) RaiseTableError(static_cast<std::uint16_t>(-result));

  // The cursor holds the new table until the text-index parameters are
  // stored (a remote cursor: until the server made the table); its close
  // writes them with the headers.
  Table = table;
  Active = true;
  ReadOnly = false;
  ReadOnlyFiles = false;
  try {
    if (IsRemote()) {
      CreateTableRemote(definition);
    } else {
      LanguageId = definition.LanguageId;
      SortId = definition.SortId;
      UpdateCounts();
      TTextIndexParams defaults;
      defaults.StopWords.LanguageId = LanguageId;
      defaults.StopWords.SortId = SortId;
      defaults.StopWords.SetSorted(true);
      defaults.StopWords.SetDuplicates(TDuplicates::Ignore);
      defaults.SetDefaults();
      TTextIndexParams resolved;
      ResolveTextIndexParams(defaults, definition.StopWords, definition.SpaceChars, definition.IncludeChars,
                             LanguageId, SortId, resolved);
      SetTextIndexParams(&resolved.StopWords, resolved.SpaceChars, resolved.IncludeChars);
    }
  } catch (...) {
    std::exception_ptr failure = std::current_exception();
    try {
      Close(false);
    } catch (...) {
      // The first error is the one to report.
    }
    std::rethrow_exception(failure);
  }
  Close(false);
}

void TDataCursor::CheckClosedTable() {
  TDataHeader header;
  GetDataHeader(header);
}

void TDataCursor::DeleteTable() {
  CheckInactive();
  if (IsRemote()) return DeleteTableRemote();
  CheckClosedTable();
  std::int32_t result = 0;
  try {
    result = Directory->DeleteTable(TableName, InMemory);
  } catch (const EMolvexEngineError& e) {
    RaiseInTableContext(e, GetDatabaseName(), TableName);
  }
  if (result < 0) RaiseTableError(static_cast<std::uint16_t>(-result));
}

void TDataCursor::RenameTable(std::string_view newName) {
  CheckInactive();
  if (IsRemote()) return RenameTableRemote(newName);
  CheckClosedTable();
  // A rename that met a file of the new name part way would leave the
  // table split between two names.
  const std::string base =
      IsPathName(newName) || InMemory ? std::string(newName) : Directory->DirectoryName() + std::string(newName);
  for (const std::string& file : TableFileNames(base)) {
    if (FileExistsInStore(file, InMemory)) RaiseTableError(MOLVEX_TABLEEXISTS);
  }
  std::int32_t result = 0;
  try {
    result = Directory->RenameTable(TableName, newName, false, InMemory);
  } catch (const EMolvexEngineError& e) {
    RaiseInTableContext(e, GetDatabaseName(), TableName);
  }
  if (result < 0) RaiseTableError(static_cast<std::uint16_t>(-result));
}

void TDataCursor::BackupTableFiles() {
  CheckInactive();
  std::int32_t result = 0;
  try {
    result = Directory->RenameTable(TableName, TableName, true, InMemory);
  } catch (const EMolvexEngineError& e) {
    RaiseInTableContext(e, GetDatabaseName(), TableName);
  }
  if (result < 0) RaiseTableError(static_cast<std::uint16_t>(-result));
}

void TDataCursor::BackupIndexFile() {
  RequireOpen();
  CheckExclusive();
  CheckWritable();
  try {
    Table->BackupIndexFile();
  } catch (const EMolvexEngineError& e) {
    RaiseInTableContext(e, GetDatabaseName(), TableName);
  }
}

void TDataCursor::RestoreIndexFile(bool keepCurrent, bool deleteBackup) {
  RequireOpen();
  CheckExclusive();
  try {
    Table->RestoreIndexFile(keepCurrent, deleteBackup);
  } catch (const EMolvexEngineError& e) {
    RaiseInTableContext(e, GetDatabaseName(), TableName);
  }
  UpdateCounts();
  // The restored file may define fewer indexes than the current one: the
  // primary (or physical order) is taken afresh.
  if (!keepCurrent) {
    IndexNumber = kNoIndex;
    SetIndexName("");
    SetToBegin();
  }
}

// --- Index operations ----------------------------------------------------------------

void TDataCursor::RequireOpen() const {
  if (!Active || Table == nullptr) RaiseTableError(MOLVEX_OSEBADF);
}

bool TDataCursor::IndexExists(std::string_view name) const {
  RequireOpen();
  return Table->IndexFile().IndexNameExists(TrimIndexName(name));
}

void TDataCursor::FinishIndexChange() {
  if (Exclusive) {
    Table->MarkChanged(false, true, false);
  } else {
    Table->FlushTable(false, false, true, false, false);
  }
}

void TDataCursor::DeleteIndex(std::string_view name, bool compact) {
  RequireOpen();
  CheckExclusive();
  CheckWritable();
  const TIndexHeader& header = Table->IndexFile().Header();
  const int count = std::min<int>(header.IndexCount(), kMaxSecondaryIndexes);
  int slot = -1;
  for (int s = 0; s <= count && slot < 0; ++s) {
    if (SameIndexName(header.Slot(s).Name(), name)) slot = s;
  }
  if (slot < 0) RaiseTableError(MOLVEX_INVALIDINDEXNAME, {}, TrimIndexName(name));
  if (IsRemote()) return DeleteIndexRemote(static_cast<std::uint8_t>(slot), name, compact);
  DeleteIndexByNumber(static_cast<std::uint8_t>(slot), compact);
  // Nothing changes when the primary was current and stayed so. A current
  // primary that went turned slot 0 into physical order, whose visible
  // records bitmap the switch builds: without it the cursor would show no
  // records at all.
  if (slot == kPrimarySlot && IndexNumber == kPrimarySlot) IndexNumber = kNoIndex;
  SetIndexName("");
  SetToBegin();
}

void TDataCursor::DeleteIndexByNumber(std::uint8_t n, bool compact) {
  RequireOpen();
  CheckExclusive();
  CheckWritable();
  TIndexFile& index = Table->IndexFile();
  // The system indexes belong to the table; only the primary and the
  // secondary indexes in use can go.
  if (n > std::min<int>(index.IndexCount(), kMaxSecondaryIndexes))
    RaiseTableError(MOLVEX_INVALIDINDEXNAME, {}, std::to_string(n));
  {
    TWriteSection section(*Table);
    FreeIndexTree(n);
    index.DeleteIndex(n, compact);
    FinishIndexChange();
  }
  UpdateCounts();
  // The current index keeps describing an index the table has.
  if (IndexNumber != kNoIndex && IndexNumber != kPrimarySlot && IndexNumber <= kMaxSecondaryIndexes) {
    if (IndexNumber == n) {
      IndexNumber = kNoIndex;
    } else if (compact && n != kPrimarySlot && IndexNumber > n) {
      --IndexNumber;
    }
  }
  LoadIndexInfo();
}

void TDataCursor::SetIndexDescriptor(std::uint8_t n, const TIndexDesc& descriptor) {
  RequireOpen();
  {
    TWriteSection section(*Table);
    Table->IndexFile().RedefineIndex(n, descriptor);
    FinishIndexChange();
  }
  UpdateCounts();
  if (n == IndexNumber) LoadIndexInfo();
}

void TDataCursor::SetIndexNameAndFields(std::uint8_t n, const TIndexDesc& descriptor) {
  RequireOpen();
  {
    TWriteSection section(*Table);
    Table->IndexFile().RenameIndex(n, descriptor);
    FinishIndexChange();
  }
  UpdateCounts();
  if (n == IndexNumber) LoadIndexInfo();
}

void TDataCursor::FreeIndexTree(std::uint8_t n) {
  TIndexFile& index = Table->IndexFile();
  const std::uint32_t root = index.RootPageNumber(n);
  if (root == 0) return;
  // The pages go to the free chain of the index they belong to.
  const std::uint8_t saved = IndexNumber;
  IndexNumber = n;
  try {
    FreeIndexPages(root);
  } catch (...) {
    IndexNumber = saved;
    throw;
  }
  IndexNumber = saved;
  index.SetRootPage(n, 0);
}

void TDataCursor::FreeIndexPages(std::uint32_t root) {
  RequireOpen();
  if (root == 0) return;
  std::vector<std::uint32_t> seen;
  FreePageTree(root, 1, seen);
}

void TDataCursor::FreePageTree(std::uint32_t n, int level, std::vector<std::uint32_t>& seen) {
  // The tree comes from the file: a page met twice (a cycle) or a path
  // deeper than any index has would free pages without end.
  if (level > TDescentPath::kMaxLevel || std::find(seen.begin(), seen.end(), n) != seen.end())
    RaiseTableError(MOLVEX_INDEXCORRUPT, {}, IndexName);
  seen.push_back(n);
  TPage* page = nullptr;
  for (int tries = 0; !FetchPage(n, page); ++tries) {
    if (tries >= kMaxReadRestarts) RaiseTableError(MOLVEX_LOCKTIMEOUT);
  }
  try {
    if (page->IsBranch()) {
      for (int i = 1; i <= page->EntryCount(); ++i) FreePageTree(page->GetReference(i), level + 1, seen);
    }
    FreeIndexPage(page);
  } catch (...) {
    ReleasePage(page);
    throw;
  }
  ReleasePage(page);
}

void TDataCursor::RebuildDeletedIndex() {
  TDataTable& table = *Table;
  TDataFile& data = table.DataFile();
  TIndexFile& index = table.IndexFile();

  const bool held = table.WriteLocked();
  if (!held) table.BeginWrite();
  const std::uint8_t savedIndex = IndexNumber;
  try {
    IndexNumber = kSysDeletedSlot;
    KeyMaintenance->SelectIndex(kSysDeletedSlot);
    // Every record gets its key, deleted or not: the status byte and the
    // record id. The count covers the active ones.
    std::array<std::uint8_t, kSysDeletedKeyLength> key{};
    std::int32_t active = 0;
    const std::int32_t highest = data.GetRecordCount();
    for (std::int32_t n = 1; n <= highest; ++n) {
      TRecord* record = nullptr;
      for (int tries = 0; record == nullptr; ++tries) {
        if (tries > kMaxReadRestarts) RaiseTableError(MOLVEX_LOCKTIMEOUT);
        record = data.GetRecord(this, n, rdForward, false, true);
      }
      const std::uint8_t status = record->GetStatus();
      const std::int32_t id = record->GetUniqueId();
      data.ReleaseRecord(record);
      if (status == 0) ++active;
      key[0] = status;
      IntegerToKey(id, key.data() + 1);
      KeyMaintenance->InsertKey(key.data(), static_cast<std::uint32_t>(n));
    }
    index.SetRecordCount(active);
    // The recreated file has no primary descriptor. Marked last: a later
    // cursor that finds the mark knows the keys are complete.
    index.SetInternalPrimary(true);
    if (Exclusive) {
      table.MarkChanged(false, true, false);
    } else {
      table.FlushTable(false, false, true, false, false);
    }
  } catch (...) {
    IndexNumber = savedIndex;
    if (!held) table.EndWrite();
    throw;
  }
  IndexNumber = savedIndex;
  if (!held) table.EndWrite();
  UpdateCounts();
}

}  // namespace molvex
