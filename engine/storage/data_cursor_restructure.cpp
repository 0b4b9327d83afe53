// TDataCursor: RestructureTable, which changes a table to a new definition
// by the cheapest of three ways.
//
//  - Update only: nothing stored changes shape; the field descriptors'
//    names, texts and flags, the index names and field numbers and the
//    table's header properties are rewritten in place.
//  - Index rebuild: the records stay; the indexes whose definition changed
//    (and the word index when its parameters changed) are freed and built
//    again over the records, behind an ".IBK" copy of the index file that
//    an abort copies back.
//  - Full rebuild: the records change (fields, collation, encryption, BLOB
//    block size); a new table is built in the work database, every record
//    copied and converted into it with its id, and the files swapped.
//
// Problems with single records go to the data-loss callback (see
// table_restructure.h); an abort ends the call without raising.

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/index_file.h"
#include "engine/storage/record.h"
#include "engine/storage/table_definition_check.h"
#include "engine/storage/table_restructure.h"
#include "engine/support/engine_error.h"
#include "engine/support/file_handler.h"
#include "engine/support/path_utils.h"
#include "engine/support/value_conversion.h"

namespace molvex {

namespace {

// Tries of one record read before other writers count as a lock failure.
constexpr int kMaxRestructureReadRestarts = 100;

// Runs its action when the scope ends, swallowing what it raises: the
// operation's own outcome is what the caller needs.
template <typename Action>
class TScopeExit {
 public:
  explicit TScopeExit(Action action) : action_(std::move(action)) {}
  ~TScopeExit() {
    try {
      action_();
    } catch (...) {
    }
  }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

 private:
  Action action_;
};

bool HasKeyFields(const TIndexDesc& index) { return index.FieldNumber(0) != 0; }

// Reads and writes field values through the cursors of the copy: the old
// table's for reading, the new table's for writing.
class TCopyFieldAccess final : public TFieldValueAccess {
 public:
  TCopyFieldAccess(TDataCursor& from, TDataCursor& to) : from_(from), to_(to) {}
  bool ReadFieldValue(const TFieldDesc& field, const std::uint8_t* record, std::uint8_t* value) override {
    std::memset(value, 0, kValueBufferSize);
    bool isNull = false;
    from_.ReadFieldValue(field, record, value, isNull);
    return !isNull;
  }
  void WriteFieldValue(const TFieldDesc& field, std::uint8_t* record, const std::uint8_t* value) override {
    to_.WriteFieldValue(field, record, value, false, false);
  }

 private:
  TDataCursor& from_;
  TDataCursor& to_;
};

// The three files of a table kept under their backup names.
std::array<std::string, 3> BackupFileNames(std::string_view base) {
  return {ReplaceFileExt(base, ".DAT", ".DBK"), ReplaceFileExt(base, ".DAT", ".IBK"),
          ReplaceFileExt(base, ".DAT", ".BBK")};
}

// A table's three files.
std::array<std::string, 3> TableFileNamesOf(std::string_view base) {
  return {ReplaceFileExt(base, ".DAT", ".DAT"), ReplaceFileExt(base, ".DAT", ".IDX"),
          ReplaceFileExt(base, ".DAT", ".BLB")};
}

void DeleteStoreFile(const std::string& name, bool inMemory) {
  TFileHandler file;
  file.FileName = name;
  file.InMemory = inMemory;
  if (file.FileExists()) file.DeleteFile();
}

// The text of a string field written whole into its new memo field; an
// empty or NULL text leaves the memo NULL.
void CopyTextToMemo(TDataCursor& cursor, const TFieldTransfer& transfer, const std::uint8_t* oldRecord,
                    std::uint8_t* newRecord, TDataCursor& work) {
  std::vector<char> value(static_cast<std::size_t>(transfer.OldField.PhysicalSize()) + 2, 0);
  bool isNull = false;
  cursor.ReadFieldValue(transfer.OldField, oldRecord, value.data(), isNull);
  if (isNull) return;
  const std::size_t length = strnlen(value.data(), transfer.OldField.PhysicalSize());
  if (length == 0) return;
  std::int32_t newSize = 0;
  const std::string_view newName = transfer.NewField.FieldName();
  work.CheckBlobResult(work.OpenBlob(transfer.NewPosition, newRecord, TDataCursor::bmReadWrite, true, true, newSize),
                       newName);
  work.CheckBlobResult(
      work.PutBlob(transfer.NewPosition, newRecord, 0, value.data(), static_cast<std::int32_t>(length), true), newName);
}

}  // namespace

void TDataCursor::SetRestructureProgressCallback(TRestructureProgressCallback callback) {
  RestructureProgressCallback = std::move(callback);
}

void TDataCursor::SetDataLossCallback(TDataLossCallback callback) { DataLossCallback = std::move(callback); }

void TDataCursor::RestructureTable(TRestructureDefinition& definition) {
  CheckInactive();
  CheckExclusive();
  CheckWritable();
  // The definition is refused before anything changes.
  CheckTableDefinition(definition);
  if (IsRemote()) return RestructureTableRemote(definition);

  TDataSession& session = Directory->Session();
  RestructureMode = true;
  TScopeExit closeOld([this] {
    RestructureMode = false;
    Close(false);
  });
  Open();

  // The work database and its cursor; both go at the end, also after an
  // error.
  std::string workDirectory;
  if (InMemory) {
    session.CallHostNameHook(workDirectory);
  } else {
    workDirectory = session.GetPrivateDirectory();
  }
  TDataDirectory* work = session.OpenDirectory(InMemory ? kMemoryDatabaseName : std::string_view{}, workDirectory,
                                               false);
  TScopeExit closeWork([&session, work] { session.CloseDirectory(work, false); });
  auto workCursor = std::make_unique<TDataCursor>(work);
  workCursor->RestructureMode = true;
  TScopeExit closeWorkCursor([&workCursor] { workCursor.reset(); });

  // The kept values.
  LoadTextIndexParams();
  TTextIndexParams textParams;
  ResolveTextIndexParams(TextParams, definition.StopWords, definition.SpaceChars, definition.IncludeChars,
                         definition.LanguageId, definition.SortId, textParams);
  const std::int32_t lastAutoInc = ResolveLastAutoIncValue(definition.LastAutoIncValue, GetLastAutoIncValue());

  switch (DecideRestructure(definition, textParams)) {
    case TRestructureWay::FullRebuild:
      RebuildTableRecords(definition, textParams, lastAutoInc, *workCursor);
      break;
    case TRestructureWay::IndexRebuild:
      if (RebuildTableIndexes(definition, textParams)) UpdateTableDefinition(definition, lastAutoInc);
      break;
    case TRestructureWay::UpdateOnly:
      UpdateTableDefinition(definition, lastAutoInc);
      break;
  }
  // The close writes what the update changed: its failure is the call's.
  RestructureMode = false;
  Close(false);
}

TDataCursor::TRestructureWay TDataCursor::DecideRestructure(const TRestructureDefinition& definition,
                                                            const TTextIndexParams& textParams) {
  if (IsEncrypted() != definition.Encrypted || GetBlobBlockSize() != definition.BlobBlockSize ||
      LanguageId != definition.LanguageId || SortId != definition.SortId ||
      FieldCount != definition.Fields.size()) {
    return TRestructureWay::FullRebuild;
  }
  for (std::uint16_t i = 0; i < FieldCount; ++i) {
    // Default, minimum and maximum texts change no stored byte: the
    // descriptor update stores them.
    TFieldDesc wanted = definition.Fields[i];
    wanted.SetDefaultValue(FieldDescs[i].DefaultValue());
    wanted.SetMinValue(FieldDescs[i].MinValue());
    wanted.SetMaxValue(FieldDescs[i].MaxValue());
    if (FieldDefinitionChanged(FieldDescs[i], wanted)) return TRestructureWay::FullRebuild;
  }

  const std::uint8_t count = GetIndexCount();
  const bool internalPrimary = HasInternalPrimaryIndex();
  if (count != definition.SecondaryIndexes.size()) return TRestructureWay::IndexRebuild;
  if (internalPrimary && HasKeyFields(definition.PrimaryIndex)) return TRestructureWay::IndexRebuild;
  if (TextIndexParamsDiffer(TextParams, textParams, definition.LanguageId, definition.SortId))
    return TRestructureWay::IndexRebuild;
  for (std::uint8_t s = internalPrimary ? 1 : 0; s <= count; ++s) {
    TIndexDesc old;
    GetIndexDescriptor(s, old);
    if (IndexDefinitionChanged(old, NewIndexDescriptor(definition, s), definition.Fields))
      return TRestructureWay::IndexRebuild;
  }
  TIndexDesc oldText;
  GetIndexDescriptor(kSysTextSlot, oldText);
  if (TextIndexChanged(oldText, definition)) return TRestructureWay::IndexRebuild;
  return TRestructureWay::UpdateOnly;
}

const TIndexDesc& TDataCursor::NewIndexDescriptor(const TRestructureDefinition& definition, std::uint8_t slot) {
  if (slot == kPrimarySlot) return definition.PrimaryIndex;
  if (slot == kSysTextSlot) return definition.TextIndex;
  return definition.SecondaryIndexes.at(slot - 1);
}

bool TDataCursor::TextIndexChanged(const TIndexDesc& oldText, const TRestructureDefinition& definition) const {
  // A table without a word index has an empty slot 32 on either side.
  TIndexDesc newText = definition.TextIndex;
  if (!HasKeyFields(newText) && !HasKeyFields(oldText)) return false;
  newText.SetKeyLength(kSysTextKeyLength);
  return IndexDefinitionChanged(oldText, newText, definition.Fields);
}

bool TDataCursor::RebuildTableIndexes(const TRestructureDefinition& definition,
                                      const TTextIndexParams& textParams) {
  const std::uint8_t newCount = static_cast<std::uint8_t>(definition.SecondaryIndexes.size());
  std::array<bool, kIndexSlotCount> marked{};
  const bool keepBackup = !definition.NoBackup && !InMemory;

  BackupIndexFile();
  try {
    const bool held = Table->WriteLocked();
    if (!held) Table->BeginWrite();
    TScopeExit endWrite([this, held] {
      if (!held) Table->EndWrite();
    });

    // Fewer indexes: the last ones go. More: the new slots get their
    // descriptors.
    for (int s = GetIndexCount(); s > newCount; --s) DeleteIndexByNumber(static_cast<std::uint8_t>(s), true);
    const std::uint8_t kept = GetIndexCount();
    for (int s = newCount; s > kept; --s) {
      SetIndexDescriptor(static_cast<std::uint8_t>(s), NewIndexDescriptor(definition, static_cast<std::uint8_t>(s)));
      marked[s] = true;
    }

    // The kept slots whose definition changed are freed and redefined.
    for (std::uint8_t s = 0; s <= kept; ++s) {
      TIndexDesc old;
      GetIndexDescriptor(s, old);
      const TIndexDesc& wanted = NewIndexDescriptor(definition, s);
      const bool changed = s == kPrimarySlot && HasInternalPrimaryIndex()
                               ? HasKeyFields(wanted)
                               : IndexDefinitionChanged(old, wanted, definition.Fields);
      if (!changed) continue;
      marked[s] = true;
      DeleteIndexByNumber(s, false);
      SetIndexDescriptor(s, wanted);
      if (s == kPrimarySlot) SetInternalPrimaryIndex(!HasKeyFields(wanted));
    }

    // The word index, when its parameters or its definition changed.
    TIndexDesc oldText;
    GetIndexDescriptor(kSysTextSlot, oldText);
    if (TextIndexParamsDiffer(TextParams, textParams, definition.LanguageId, definition.SortId) ||
        TextIndexChanged(oldText, definition)) {
      marked[kSysTextSlot] = true;
      FreeIndexTree(kSysTextSlot);
      TIndexDesc text = definition.TextIndex;
      if (HasKeyFields(text)) text.SetKeyLength(kSysTextKeyLength);
      SetIndexDescriptor(kSysTextSlot, text);
    }

    SetIndexCount(newCount);
    if (marked[kSysTextSlot]) SetTextIndexParams(&textParams.StopWords, textParams.SpaceChars, textParams.IncludeChars);
    Table->MarkChanged(false, true, false);
    UpdateCounts();

    std::vector<std::vector<std::uint8_t>> dropped;
    const bool completed = FillMarkedIndexes(marked, definition, dropped);
    if (!completed) {
      // The records dropped so far stay deleted: written out before the
      // cached pages of the rebuilt indexes go.
      FlushBuffers(true, false, true, false, true);
      RestoreIndexFile(false, true);
      DiscardBuffers(false, true);
      ForgetDroppedRecords(dropped);
      return false;
    }
  } catch (...) {
    // An error part way leaves half-built indexes: the copy is put back so
    // that no index gives wrong answers.
    std::exception_ptr failure = std::current_exception();
    try {
      RestoreIndexFile(false, true);
      DiscardBuffers(false, true);
    } catch (...) {
    }
    std::rethrow_exception(failure);
  }
  RestoreIndexFile(true, !keepBackup);
  return true;
}

bool TDataCursor::FillMarkedIndexes(const std::array<bool, kIndexSlotCount>& marked,
                                    const TRestructureDefinition& definition,
                                    std::vector<std::vector<std::uint8_t>>& dropped) {
  TDataFile& data = Table->DataFile();
  const std::int32_t highest = data.GetRecordCount();
  if (highest <= 0 || std::none_of(marked.begin(), marked.end(), [](bool m) { return m; })) return true;

  // The slots to fill; the primary only when the table has its own.
  std::vector<std::uint8_t> slots;
  for (std::uint8_t s = 0; s <= GetIndexCount(); ++s) {
    if (!marked[s] || (s == kPrimarySlot && HasInternalPrimaryIndex())) continue;
    slots.push_back(s);
  }
  const bool words = marked[kSysTextSlot] && HasKeyFields(definition.TextIndex);

  TDataLossQuestions questions(DataLossCallback, this);
  TRestructureProgress progress(RestructureProgressCallback, this, std::max<int>(1, GetProgressInterval()));
  const std::uint8_t saved = IndexNumber;
  TScopeExit restoreIndex([this, saved] { SelectIndex(saved); });
  std::vector<std::uint8_t> key(kKeyBufferSize, 0);
  std::vector<std::uint8_t> buffer(RecordSize, 0);
  for (std::int32_t n = 1; n <= highest; ++n) {
    TRecord* record = nullptr;
    for (int tries = 0; record == nullptr; ++tries) {
      if (tries > kMaxRestructureReadRestarts) RaiseTableError(MOLVEX_LOCKTIMEOUT);
      record = data.GetRecord(this, n, rdForward, false, true);
    }
    const bool active = record->GetStatus() == 0;
    if (active) std::memcpy(buffer.data(), record->GetBuffer(), std::min<std::size_t>(buffer.size(), RecordSize));
    data.ReleaseRecord(record);
    if (active) {
      try {
        // Every unique key is proven new before any key goes in, so that a
        // refused record leaves no key of its own behind.
        for (std::uint8_t s : slots) {
          SelectIndex(s);
          BuildKey(buffer.data(), key.data());
          if (KeyUnique && KeyExists(key.data())) RaiseDuplicateKey();
        }
        for (std::uint8_t s : slots) {
          SelectIndex(s);
          BuildKey(buffer.data(), key.data());
          InsertKey(key.data(), static_cast<std::uint32_t>(n));
        }
        if (words) IndexRecordText(buffer.data());
      } catch (const EMolvexEngineError& e) {
        const TDataLossQuestion question = IndexBuildFailureQuestion(e);
        if (!questions.Ask(question)) return false;
        if (question.Cause == dlKeyViolation) {
          DropRecordAfterKeyViolation(n, marked, words);
          dropped.push_back(buffer);
        }
      }
    }
    progress.Step(n, highest);
  }
  progress.Finish();
  return true;
}

void TDataCursor::DropRecordAfterKeyViolation(std::int32_t recordNumber,
                                              const std::array<bool, kIndexSlotCount>& marked, bool words) {
  // The key checks come before any key goes in, so the record has keys
  // only in the slots that were not rebuilt (and its words only when the
  // word index was not).
  TDataFile& data = Table->DataFile();
  TRecord* record = nullptr;
  for (int tries = 0; record == nullptr; ++tries) {
    if (tries > kMaxRestructureReadRestarts) RaiseTableError(MOLVEX_LOCKTIMEOUT);
    record = data.GetRecord(this, recordNumber, rdForward, false, false);
  }
  try {
    std::uint8_t* bytes = record->GetBuffer();
    std::vector<std::uint8_t> key(kKeyBufferSize, 0);
    const std::uint8_t first = HasInternalPrimaryIndex() ? 1 : 0;
    for (std::uint8_t s = first; s <= GetIndexCount(); ++s) {
      if (marked[s]) continue;
      SelectIndex(s);
      BuildKey(bytes, key.data());
      DeleteKey(key.data());
    }
    std::array<std::uint8_t, kSysDeletedKeyLength> active{};
    BuildDeletedKey(bytes, active.data());
    std::array<std::uint8_t, kSysDeletedKeyLength> deleted = active;
    deleted[0] = 1;
    SelectIndex(kSysDeletedSlot);
    ReplaceKey(active.data(), deleted.data(), static_cast<std::uint32_t>(recordNumber));
    DecActiveRecordCount();
    if (GetBlobFieldCount() > 0) EmptyBlobFields(bytes);
    if (!words && !marked[kSysTextSlot]) RemoveTextWords(bytes);
    if (GetBlobFieldCount() > 0) {
      AssignBlobIds(bytes, true);
      WriteBlobBuffers();
      StoreBlobReferences(bytes, true);
      FreeAllBlobs(false);
    }
    FreeRecord(*record);
    record->Modified = true;
  } catch (...) {
    data.ReleaseRecord(record);
    throw;
  }
  data.ReleaseRecord(record);
}

void TDataCursor::UpdateTableDefinition(const TRestructureDefinition& definition, std::int32_t lastAutoIncValue) {
  for (std::size_t i = 0; i < definition.Fields.size(); ++i)
    UpdateFieldDescriptor(static_cast<std::uint16_t>(i + 1), definition.Fields[i]);
  const std::uint8_t count = static_cast<std::uint8_t>(definition.SecondaryIndexes.size());
  for (std::uint8_t s = 0; s <= count; ++s) SetIndexNameAndFields(s, NewIndexDescriptor(definition, s));
  SetTableProperties(definition.Password, definition.Description, definition.UserMajorVersion,
                     definition.UserMinorVersion, lastAutoIncValue);
}

void TDataCursor::RebuildTableRecords(TRestructureDefinition& definition, const TTextIndexParams& textParams,
                                      std::int32_t lastAutoIncValue, TDataCursor& work) {
  TDataSession& session = Directory->Session();
  // The numbers the definition gives its fields name the old fields they
  // keep; the creation below renumbers them to positions.
  std::vector<std::uint16_t> givenNumbers;
  for (const TFieldDesc& field : definition.Fields) givenNumbers.push_back(field.FieldNumber());
  const std::vector<TFieldDesc> oldFields(FieldDescs.begin(), FieldDescs.end());

  work.SetTableName(work.Directory->MakeTempTableName(InMemory));
  work.SetExclusive(true);
  work.SetInMemory(InMemory);
  TTableDefinition create = definition;
  create.Overwrite = true;
  create.StopWords = &textParams.StopWords;
  create.SpaceChars = textParams.SpaceChars;
  create.IncludeChars = textParams.IncludeChars;
  // The new table's password is held for the rebuild only.
  const bool addPassword = definition.Encrypted && !session.HasPassword(definition.Password);
  if (addPassword) session.AddPassword(definition.Password);
  TScopeExit removePassword([&session, addPassword, &definition] {
    if (addPassword) session.RemovePassword(definition.Password);
  });
  work.CreateTable(create);

  bool completed = true;
  TRestructureProgress progress(RestructureProgressCallback, this, std::max<int>(1, GetProgressInterval()));
  try {
    work.Open();
    // Appended records keep the ids they bring, with or without an
    // auto-increment field.
    work.SuppressAutoInc = true;
    std::vector<TFieldDesc> newFields;
    for (std::uint16_t i = 1; i <= work.FieldCount; ++i) {
      TFieldDesc field = work.FieldDesc(i);
      field.SetFieldNumber(givenNumbers.at(i - 1));
      newFields.push_back(field);
    }
    const TRestructureFieldMap map(oldFields, newFields);
    TCopyFieldAccess access(*this, work);
    TDataLossQuestions questions(DataLossCallback, this);

    TDataFile& data = Table->DataFile();
    const std::int32_t highest = data.GetRecordCount();
    std::vector<std::uint8_t> oldRecord(RecordSize, 0);
    std::vector<std::uint8_t> newRecord(work.RecordSize, 0);
    std::vector<std::uint8_t> blob;
    for (std::int32_t n = 1; n <= highest && completed; ++n) {
      TRecord* record = nullptr;
      for (int tries = 0; record == nullptr; ++tries) {
        if (tries > kMaxRestructureReadRestarts) RaiseTableError(MOLVEX_LOCKTIMEOUT);
        record = data.GetRecord(this, n, rdForward, false, true);
      }
      const bool active = record->GetStatus() == 0;
      if (active) std::memcpy(oldRecord.data(), record->GetBuffer(), RecordSize);
      data.ReleaseRecord(record);
      if (active) {
        work.InitRecord(newRecord.data());
        completed = map.CopyFieldValues(oldRecord.data(), newRecord.data(), questions, access);
        if (completed) {
          for (const TFieldTransfer& t : map.Transfers()) {
            if (t.Kind == TFieldTransferKind::BlobCopy) CopyBlobValue(t, oldRecord.data(), newRecord.data(), work, blob);
            if (IsTextToMemo(t)) CopyTextToMemo(*this, t, oldRecord.data(), newRecord.data(), work);
          }
          try {
            work.AppendRecord(newRecord.data(), false);
          } catch (const EMolvexEngineError& e) {
            work.FreeAllBlobs(false);
            completed = questions.Ask(AppendFailureQuestion(e));
          }
        }
        FreeAllBlobs(false);
        work.FreeAllBlobs(false);
      }
      progress.Step(n, highest);
    }
    if (completed && work.GetLastAutoIncValue() < lastAutoIncValue) work.SetLastAutoIncValue(lastAutoIncValue);
    work.Close(false);
  } catch (...) {
    // The new table goes; the old one is untouched.
    std::exception_ptr failure = std::current_exception();
    try {
      work.Close(true);
      work.DeleteTable();
    } catch (...) {
    }
    std::rethrow_exception(failure);
  }

  Close(false);
  if (completed) {
    SwapTableFiles(work, definition.NoBackup || InMemory);
  } else {
    work.DeleteTable();
  }
  progress.Finish();
}

void TDataCursor::CopyBlobValue(const TFieldTransfer& transfer, std::uint8_t* oldRecord, std::uint8_t* newRecord,
                                TDataCursor& work, std::vector<std::uint8_t>& bytes) {
  const std::uint16_t oldNumber = transfer.OldField.FieldNumber();
  bool isNull = false;
  ReadFieldValue(transfer.OldField, oldRecord, nullptr, isNull);
  if (isNull) return;
  std::int32_t size = 0;
  CheckBlobResult(OpenBlob(oldNumber, oldRecord, bmRead, true, true, size), transfer.OldField.FieldName());
  if (size < 0) size = 0;
  bytes.assign(static_cast<std::size_t>(size), 0);
  std::int32_t read = 0;
  if (size > 0)
    CheckBlobResult(GetBlob(oldNumber, oldRecord, 0, bytes.data(), size, read, true), transfer.OldField.FieldName());
  std::int32_t newSize = 0;
  const std::string_view newName = transfer.NewField.FieldName();
  CheckBlobResult(work.OpenBlob(transfer.NewPosition, newRecord, bmReadWrite, true, true, newSize), newName);
  CheckBlobResult(work.PutBlob(transfer.NewPosition, newRecord, 0, bytes.data(), read, true), newName);
}

void TDataCursor::SwapTableFiles(TDataCursor& work, bool deleteOld) {
  // Three steps, each leaving one complete table on disk: the old files go
  // to their backup names (the old table under the backups), the new files
  // move into place (the new table under the name, the old one still under
  // the backups), and only then are the backups deleted. A failure inside
  // the first two steps puts back what that step had moved.
  const std::string base = InMemory ? TableName : Directory->DirectoryName() + TableName;
  const std::string workBase = InMemory ? work.TableName : work.Directory->DirectoryName() + work.TableName;
  const std::array<std::string, 3> backups = BackupFileNames(base);
  const std::array<std::string, 3> files = TableFileNamesOf(base);
  const std::array<std::string, 3> workFiles = TableFileNamesOf(workBase);
  const auto moveBack = [this](const std::string& from, const std::string& to) {
    try {
      if (!FileExistsInStore(from, InMemory) || FileExistsInStore(to, InMemory)) return;
      TFileHandler file;
      file.FileName = from;
      file.InMemory = InMemory;
      file.RenameFile(to);
    } catch (...) {
      // The step's own error is the one to report.
    }
  };
  const auto restoreOld = [&] {
    for (std::size_t i = 0; i < files.size(); ++i) moveBack(backups[i], files[i]);
  };

  for (const std::string& file : backups) DeleteStoreFile(file, InMemory);
  try {
    BackupTableFiles();
  } catch (...) {
    restoreOld();
    throw;
  }
  if (SwapStepHook) SwapStepHook(1);

  try {
    work.RenameTable(base);
  } catch (...) {
    // After the first step every file under the name is a new one: those
    // moved so far go back to the work table, then the old table comes
    // back under its own name.
    for (std::size_t i = 0; i < files.size(); ++i) moveBack(files[i], workFiles[i]);
    restoreOld();
    throw;
  }
  if (SwapStepHook) SwapStepHook(2);

  if (deleteOld) {
    for (const std::string& file : backups) DeleteStoreFile(file, InMemory);
    if (SwapStepHook) SwapStepHook(3);
  }
}

void TDataCursor::ForgetDroppedRecords(const std::vector<std::vector<std::uint8_t>>& dropped) {
  // The restored index file still lists the records dropped before the
  // abort, which stay deleted in the data file: their keys go again.
  if (dropped.empty()) return;
  const bool held = Table->WriteLocked();
  if (!held) Table->BeginWrite();
  TScopeExit endWrite([this, held] {
    if (!held) Table->EndWrite();
  });
  const std::uint8_t saved = IndexNumber;
  TScopeExit restoreIndex([this, saved] { SelectIndex(saved); });
  std::vector<std::uint8_t> key(kKeyBufferSize, 0);
  for (const std::vector<std::uint8_t>& bytes : dropped) {
    const std::uint8_t first = HasInternalPrimaryIndex() ? 1 : 0;
    for (std::uint8_t s = first; s <= GetIndexCount(); ++s) {
      SelectIndex(s);
      BuildKey(bytes.data(), key.data());
      DeleteKey(key.data());
    }
    std::array<std::uint8_t, kSysDeletedKeyLength> active{};
    BuildDeletedKey(bytes.data(), active.data());
    std::array<std::uint8_t, kSysDeletedKeyLength> deleted = active;
    deleted[0] = 1;
    SelectIndex(kSysDeletedSlot);
    ReplaceKey(active.data(), deleted.data(), static_cast<std::uint32_t>(GetRecordLink(bytes.data())));
    DecActiveRecordCount();
    RemoveTextWords(bytes.data());
  }
  Table->MarkChanged(false, true, false);
  UpdateCounts();
}

}  // namespace molvex
