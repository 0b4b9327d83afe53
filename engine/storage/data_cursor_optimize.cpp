// TDataCursor: whole-table rewrites — optimising a table into the order of
// an index, copying a cursor's records into a new table, and emptying a
// table.
//
// Optimise and copy share one path: a new table is created with the
// source's attributes, opened exclusively with SuppressAutoInc, and the
// source cursor's records are appended to it one by one, each with its id,
// its field values and whole copies of its BLOB values (the append keeps
// every index and the word index). A null field stays null: the new record
// starts empty, not with the field defaults, so that a rewrite never
// changes a value. Optimise then swaps the new files in place of the old
// ones (SwapTableFiles); a new table that a failure leaves behind is
// deleted.

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/table_definition_check.h"
#include "engine/storage/table_restructure.h"
#include "engine/support/engine_error.h"
#include "engine/support/text_utils.h"
#include "engine/support/utf8_text.h"
#include "engine/support/value_conversion.h"

namespace molvex {

namespace {

// Runs its action when the scope ends, swallowing what it raises: the
// operation's own outcome is what the caller needs.
template <typename Action>
class TCleanup {
 public:
  explicit TCleanup(Action action) : action_(std::move(action)) {}
  ~TCleanup() {
    try {
      action_();
    } catch (...) {
    }
  }
  TCleanup(const TCleanup&) = delete;
  TCleanup& operator=(const TCleanup&) = delete;

 private:
  Action action_;
};

// One field of the copy: its number in the source cursor's view and in the
// new table, with both descriptors.
struct TFieldCopy {
  std::uint16_t From = 0;
  std::uint16_t To = 0;
  TFieldDesc FromField;
  TFieldDesc ToField;
};

// A descriptor as a new table stores it: a stored field, without the names
// and numbers a cursor's view fills in.
TFieldDesc StoredFieldDesc(const TFieldDesc& source) {
  TFieldDesc desc = source;
  desc.SetCalculated(false);
  desc.SetExpressionSlot(0);
  desc.SetHidden(false);
  desc.SetQualifiedName("");
  desc.SetSourceFieldNumber(0);
  desc.SetPosition(0);
  desc.SetDatabaseName("");
  return desc;
}

// An index descriptor as a new table gets it: no pages, no work marks.
TIndexDesc FreshIndexDesc(const TIndexDesc& source) {
  TIndexDesc desc = source;
  desc.SetRootPage(0);
  desc.SetFreeHead(0);
  desc.SetDataRootPage(0);
  desc.SetRestructureMark(0);
  desc.SetRepairMark(0);
  return desc;
}

// The key fields of desc renumbered from the source's field numbers to the
// new table's positions. A field that is not copied makes the index
// unusable (false), unless dropMissing, when it is left out of the list.
bool RenumberKeyFields(TIndexDesc& desc, const std::unordered_map<std::uint16_t, std::uint16_t>& position,
                       bool dropMissing) {
  for (int i = 0; i < kMaxKeyFields;) {
    const std::uint16_t number = desc.FieldNumber(i);
    if (number == 0) break;
    const auto found = position.find(number);
    if (found != position.end()) {
      desc.SetFieldNumber(i, found->second);
      ++i;
    } else if (dropMissing) {
      desc.RemoveField(i);
    } else {
      return false;
    }
  }
  desc.SetFieldCount(static_cast<std::uint8_t>(desc.ListedFieldCount()));
  return true;
}

// The attributes of the open source table for a new table like it: its
// collation, description, user versions, encryption and password, BLOB
// block size and text-index parameters (which stay the source's, so the
// source must stay open while the definition is used).
TTableDefinition DefinitionLike(TDataCursor& source) {
  TTableDefinition definition;
  definition.LanguageId = source.LanguageId;
  definition.SortId = source.SortId;
  definition.BlobBlockSize = source.GetBlobBlockSize();
  definition.Description = source.GetDescription();
  definition.UserMajorVersion = source.GetUserMajorVersion();
  definition.UserMinorVersion = source.GetUserMinorVersion();
  definition.Encrypted = source.IsEncrypted();
  definition.Password = source.GetPassword();
  source.LoadTextIndexParams();
  definition.StopWords = &source.TextParams.StopWords;
  definition.SpaceChars = source.TextParams.SpaceChars;
  definition.IncludeChars = source.TextParams.IncludeChars;
  return definition;
}

// The indexes of the open source table into definition, their fields
// renumbered by position: the primary (none when the table uses the
// internal one), the secondary ones that are the table's own, and the word
// index over the fields that are copied.
void CopyIndexDefinitions(const TDataCursor& source, const std::unordered_map<std::uint16_t, std::uint16_t>& position,
                          TTableDefinition& definition) {
  if (!source.HasInternalPrimaryIndex()) {
    TIndexDesc primary;
    source.GetIndexDescriptor(kPrimarySlot, primary);
    primary = FreshIndexDesc(primary);
    if (RenumberKeyFields(primary, position, false)) definition.PrimaryIndex = primary;
  }
  for (std::uint8_t slot = 1; slot <= source.GetIndexCount(); ++slot) {
    TIndexDesc index;
    source.GetIndexDescriptor(slot, index);
    // A temporary index's pages live in its session's own file.
    if (index.Temporary()) continue;
    index = FreshIndexDesc(index);
    if (RenumberKeyFields(index, position, false)) definition.SecondaryIndexes.push_back(index);
  }
  TIndexDesc text;
  source.GetIndexDescriptor(kSysTextSlot, text);
  text = FreshIndexDesc(text);
  RenumberKeyFields(text, position, true);
  if (text.ListedFieldCount() > 0) definition.TextIndex = text;
}

// The fields of the copy: each field of the source's view (hidden columns
// left out with withoutHidden), and the positions their stored numbers take
// in the new table.
std::vector<TFieldCopy> CopiedFields(const TDataCursor& source, bool withoutHidden, TTableDefinition& definition,
                                     std::unordered_map<std::uint16_t, std::uint16_t>& position) {
  std::vector<TFieldCopy> fields;
  for (std::uint16_t n = 1; n <= source.FieldCount; ++n) {
    const TFieldDesc& field = source.FieldDesc(n);
    if (withoutHidden && field.Hidden()) continue;
    TFieldCopy copy;
    copy.From = n;
    copy.To = static_cast<std::uint16_t>(fields.size() + 1);
    copy.FromField = field;
    // A computed field has no stored number an index could name.
    if (!field.Calculated()) position.emplace(field.FieldNumber(), copy.To);
    TFieldDesc stored = StoredFieldDesc(field);
    stored.SetFieldNumber(copy.To);
    definition.Fields.push_back(stored);
    fields.push_back(copy);
  }
  return fields;
}

// The whole BLOB value of field copy.From in from, opened internally and
// closed again whatever happens.
void ReadBlobValue(TDataCursor& source, const TFieldCopy& copy, std::uint8_t* from, std::vector<std::uint8_t>& bytes,
                   std::int32_t& length) {
  std::int32_t size = 0;
  source.CheckBlobResult(source.OpenBlob(copy.From, from, TDataCursor::bmRead, false, true, size),
                         copy.FromField.FieldName());
  std::uint16_t code = 0;
  length = 0;
  try {
    bytes.assign(static_cast<std::size_t>(std::max(size, 0)), 0);
    if (size > 0) code = source.GetBlob(copy.From, from, 0, bytes.data(), size, length, false);
  } catch (...) {
    source.FreeBlob(copy.From, from, false, true);
    throw;
  }
  const std::uint16_t freed = source.FreeBlob(copy.From, from, false, true);
  if (code == 0) code = freed;
  source.CheckBlobResult(code, copy.FromField.FieldName());
}

// The new record for the source record from: its id, every non-null value
// (BLOB values into new values open on to, which the append stores).
void BuildCopy(TDataCursor& source, TDataCursor& target, const std::vector<TFieldCopy>& fields, std::uint8_t* from,
               std::uint8_t* to, std::vector<std::uint8_t>& bytes) {
  target.ClearRecordBuffer(to);
  std::array<std::uint8_t, kValueBufferSize> value{};
  for (const TFieldCopy& copy : fields) {
    bool isNull = true;
    if (copy.FromField.DataType() != dtBlob) {
      value.fill(0);
      source.ReadFieldValue(copy.FromField, from, value.data(), isNull);
      if (!isNull) target.WriteFieldValue(copy.ToField, to, value.data(), true, false);
      continue;
    }
    source.ReadFieldValue(copy.FromField, from, nullptr, isNull);
    if (isNull) continue;
    std::int32_t length = 0;
    ReadBlobValue(source, copy, from, bytes, length);
    std::int32_t size = 0;
    const std::string_view name = copy.ToField.FieldName();
    target.CheckBlobResult(target.OpenBlob(copy.To, to, TDataCursor::bmReadWrite, false, true, size), name);
    target.CheckBlobResult(target.PutBlob(copy.To, to, 0, bytes.data(), length, false), name);
  }
  TDataCursor::SetRecordId(to, TDataCursor::GetRecordId(from));
}

// Appends the records source shows, from its first to its last, to target
// (open, SuppressAutoInc); progress by records.
void AppendRecords(TDataCursor& source, TDataCursor& target, const std::vector<TFieldCopy>& fields,
                   TRestructureProgress& progress) {
  std::vector<TFieldCopy> map = fields;
  for (TFieldCopy& copy : map) copy.ToField = target.FieldDesc(copy.To);
  const std::int64_t total = source.GetRecordCount();
  std::vector<std::uint8_t> from(source.RecordSize, 0);
  std::vector<std::uint8_t> to(target.RecordSize, 0);
  std::vector<std::uint8_t> bytes;
  std::int64_t done = 0;
  source.SetToBegin();
  while (source.GetNextRecord(from.data()) == 0) {
    try {
      BuildCopy(source, target, map, from.data(), to.data(), bytes);
      target.AppendRecord(to.data(), false);
    } catch (...) {
      target.FreeAllBlobs(false);
      throw;
    }
    target.FreeAllBlobs(false);
    progress.Step(std::min(++done, total), total);
  }
}

// The new table's last auto-increment value: the source's, never below the
// ids the copy brought.
void CopyLastAutoIncValue(TDataCursor& source, TDataCursor& target) {
  const std::int32_t value = source.GetLastAutoIncValue();
  if (target.GetLastAutoIncValue() < value) target.SetLastAutoIncValue(value);
}

// Closes a new table that a failure cut short and deletes it, when its
// files are there.
void DropNewTable(TDataCursor& table) {
  try {
    table.Close(true);
  } catch (...) {
  }
  try {
    if (table.Directory->TableExists(table.TableName, table.InMemory)) table.DeleteTable();
  } catch (...) {
    // The operation's own error is the one to report.
  }
}

// Creates the new table, appends the source's records to it and closes it;
// a failure on the way deletes what was made.
void FillNewTable(TDataCursor& source, TDataCursor& target, TTableDefinition& definition,
                  const std::vector<TFieldCopy>& fields, TRestructureProgress& progress) {
  bool created = false;
  try {
    target.CreateTable(definition);
    created = true;
    target.Open();
    target.SuppressAutoInc = true;
    AppendRecords(source, target, fields, progress);
    CopyLastAutoIncValue(source, target);
    target.Close(false);
  } catch (...) {
    if (created) DropNewTable(target);
    throw;
  }
}

}  // namespace

void TDataCursor::OptimizeTable(std::string_view indexName, bool withoutBackup, bool progressCallbackSet) {
  CheckInactive();
  CheckExclusive();
  CheckWritable();
  if (IsRemote()) return OptimizeTableRemote(indexName, withoutBackup, progressCallbackSet);

  // Close clears the callbacks; the run keeps its own copy.
  const TOptimizeProgressCallback callback = progressCallbackSet ? OptimizeProgressCallback : nullptr;
  TDataSession& session = Directory->Session();
  TCleanup closeSource([this] { Close(false); });
  Open();
  SetIndexName(indexName);

  // The work database and the new table's cursor; both go at the end.
  std::string workDirectory;
  if (InMemory) {
    session.CallHostNameHook(workDirectory);
  } else {
    workDirectory = session.GetPrivateDirectory();
  }
  TDataDirectory* work =
      session.OpenDirectory(InMemory ? kMemoryDatabaseName : std::string_view{}, workDirectory, false);
  TCleanup closeWork([&session, work] { session.CloseDirectory(work, false); });
  auto target = std::make_unique<TDataCursor>(work);
  TCleanup freeTarget([&target] { target.reset(); });
  target->SetTableName(work->MakeTempTableName(InMemory));
  target->SetExclusive(true);
  target->SetInMemory(InMemory);

  // Every stored field and every index of the table, numbered as they are
  // (the view of a cursor opened here is the table's own fields).
  TTableDefinition definition = DefinitionLike(*this);
  std::unordered_map<std::uint16_t, std::uint16_t> position;
  const std::vector<TFieldCopy> fields = CopiedFields(*this, false, definition, position);
  CopyIndexDefinitions(*this, position, definition);

  TRestructureProgress progress(callback, this, std::max<int>(1, GetProgressInterval()));
  FillNewTable(*this, *target, definition, fields, progress);
  try {
    Close(false);
    SwapTableFiles(*target, withoutBackup);
  } catch (...) {
    DropNewTable(*target);
    throw;
  }
  progress.Finish();
}

void TDataCursor::CopyTable(std::string_view destinationDatabase, std::string_view destinationTable,
                            bool progressCallbackSet, bool copyIndexes) {
  RequireOpen();
  if (IsRemote()) return CopyTableRemote(destinationDatabase, destinationTable, progressCallbackSet, copyIndexes);
  const TCopyProgressCallback callback = progressCallbackSet ? CopyProgressCallback : nullptr;
  TDataSession& session = Directory->Session();

  // No writer changes the records while they are copied.
  BeginRead();
  TCleanup endRead([this] { EndRead(); });

  // The destination database.
  std::string named(destinationDatabase);
  TrimChar(named, " ");
  const bool toMemory = SameNameText(named, kMemoryDatabaseName);
  TDataDirectory* destination = nullptr;
  if (toMemory) {
    std::string directory;
    session.CallHostNameHook(directory);
    destination = session.OpenDirectory(kMemoryDatabaseName, directory, false);
  } else if (session.HostSession()) {
    const std::string name = named.empty() ? Directory->DatabaseName() : named;
    std::string directory;
    session.CallHostResolveHook(name, directory);
    destination = session.OpenDirectory(name, directory, false);
    session.CallHostNotifyHook(destination, 4);
  } else {
    destination = session.OpenDirectory({}, named.empty() ? Directory->DirectoryName() : named, false);
  }
  TCleanup closeDestination([&session, destination] { session.CloseDirectory(destination, false); });
  auto target = std::make_unique<TDataCursor>(destination);
  TCleanup freeTarget([&target] { target.reset(); });
  target->SetTableName(destinationTable);
  target->SetExclusive(true);
  target->SetInMemory(toMemory);

  TTableDefinition definition = DefinitionLike(*this);
  std::unordered_map<std::uint16_t, std::uint16_t> position;
  const std::vector<TFieldCopy> fields = CopiedFields(*this, true, definition, position);
  if (copyIndexes) CopyIndexDefinitions(*this, position, definition);

  // The cursor's place, taken again afterwards.
  const bool atBegin = Bof;
  const bool atEnd = Eof && !Bof;
  std::vector<std::uint8_t> bookmark(std::max<std::size_t>(GetBookmarkSize(), 4), 0);
  if (!atBegin && !atEnd) GetBookmark(bookmark.data());
  TCleanup returnToPlace([this, atBegin, atEnd, &bookmark] {
    if (atBegin) {
      SetToBegin();
    } else if (atEnd) {
      SetToEnd();
    } else {
      SetToBookmark(bookmark.data(), true);
    }
  });

  TRestructureProgress progress(callback, this, std::max<int>(1, GetProgressInterval()));
  FillNewTable(*this, *target, definition, fields, progress);
  progress.Finish();
}

void TDataCursor::EmptyTable() {
  RequireOpen();
  CheckExclusive();
  CheckWritable();
  if (IsRemote()) return EmptyTableRemote();
  // The parameters live in the pages that go; Close writes them back.
  LoadTextIndexParams();
  // Values open on records name blocks that are about to go.
  FreeAllBlobs(true);
  Table->EmptyTable();
  // An exclusive table writes its headers at close.
  Table->MarkChanged(true, true, Table->HasBlobFile());
  TextParamsChanged = true;
  UpdateCounts();
  RecomputeBounds();
  if (!Filters.empty()) ApplyAllFilters();
  SetToBegin();
}

}  // namespace molvex
