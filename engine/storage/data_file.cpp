/*
 * Reads, writes and holds in memory a table data file's header and field descriptors, and hands
 * out record numbers, auto-increment values, BLOB ids, byte-range locks and header checks.
 * OpenFile reads the header, checks its version and field count, loads the descriptors and fixes
 * the cache geometry; CreateHeader builds a header aside and replaces the in-memory state only
 * after every check passes. Changes go into header_ and descs_ with their modified flags, and
 * WriteHeader and WriteFieldDescs put them on disk later. Each header write raises the change
 * count that ReadHeaderIfChanged compares, and NoteLayout keeps layoutRecordSize_ current so that
 * RequireReadableRecords can refuse records whose layout does not fit.
 */
#include "engine/storage/data_file.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "engine/storage/data_header_check.h"
#include "engine/storage/table_owner.h"
#include "engine/support/collation.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/language_names.h"
#include "engine/support/table_cipher.h"
#include "engine/support/utf8_text.h"
#include "engine/support/value_conversion.h"

namespace molvex {

namespace {

// Built once on first use and shared by every file without an owner; the reference stays valid for
// the life of the program.
const TSessionSettings& DefaultSettings() {
  static const TSessionSettings settings;
  return settings;
}

// Plain text cut to its slot at a sequence start, enciphered when the
// table is encrypted: the two header texts in file form.
std::string HeaderTextBytes(std::string_view plain, std::size_t capacity, bool encrypted) {
  std::string bytes(plain.substr(0, Utf8CutLength(plain, capacity)));
  if (encrypted && !bytes.empty()) {
    EncryptBuffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()), CheckKeyBytes);
  }
  return bytes;
}

// Reverses HeaderTextBytes with the same check key; an empty text is returned as it is.
std::string PlainHeaderText(std::string_view raw, bool encrypted) {
  std::string text(raw);
  if (encrypted && !text.empty()) {
    DecryptBuffer(text.data(), static_cast<std::uint32_t>(text.size()), CheckKeyBytes);
  }
  return text;
}

}  // namespace

// pool_ is given this object so the record sort's buffers belong to this file.
TDataFile::TDataFile(TTableOwner* owner) : owner_(owner), pool_(this) {}

// The qualified call runs this class's CloseFile, so descriptors and cached records go before the
// base class closes the handle.
TDataFile::~TDataFile() { TDataFile::CloseFile(); }

// With an owner, the error names the database and table; without one, it names only the file.
void TDataFile::Raise(std::uint16_t code) const {
  if (owner_ != nullptr) {
    RaiseEngineError(code, {}, {}, owner_->OwnerDatabaseName(), owner_->OwnerTableName());
  }
  RaiseEngineError(code, {}, {}, {}, FileName);
}

// Files without an owner fall back to a default settings object, so every setting read here has a
// value.
const TSessionSettings& TDataFile::Settings() const {
  return owner_ != nullptr ? owner_->Settings() : DefaultSettings();
}

void TDataFile::FlushIfForced() {
  if (Settings().ForceBufferFlush) FlushBuffers();
}

// ---------------------------------------------------------------------------
// Files

void TDataFile::OpenFile() {
  // Opening an open file does nothing; otherwise stale descriptors and layout are cleared first,
  // so a failed open leaves none behind.
  if (IsOpen) return;
  descs_.clear();
  NoteDescriptorChange();
  layoutRecordSize_ = 0;
  TFileHandler::OpenFile();
  try {
    ReadHeader();
    if (header_.Version() != kDataFileVersion) Raise(MOLVEX_OLDVERSION);
    std::uint32_t recordSize = header_.RecordSize();
    // Records per read are 8192 bytes' worth, at least one, e.g. a record size of 100 gives 81 and
    // 10000 gives 1; a zero size gives 1 instead of dividing by zero.
    readAheadCount_ = recordSize == 0 ? 1 : std::max<std::uint32_t>(1, kReadAheadBytes / recordSize);
    // The field count is bounded before it sizes the descriptor vector.
    if (header_.FieldCount() > kMaxFields) Raise(MOLVEX_HEADERCORRUPT);
    descs_.assign(header_.FieldCount(), TFieldDesc{});
    ReadFieldDescs();
    SetGeometry();
  } catch (...) {
    // Any failure closes the file again before rethrowing, so the object is never left half open.
    CloseFile();
    throw;
  }
}

void TDataFile::CloseFile() {
  descs_.clear();
  NoteDescriptorChange();
  layoutRecordSize_ = 0;
  // The cache is dropped without writing, so callers must flush changed records before closing.
  DropRecordCache();
  // Nobody works on records of a closed file.
  FreeDetachedRecords();
  TFileHandler::CloseFile();
}

void TDataFile::CreateHeader(std::uint16_t languageId, std::uint16_t sortId,
                             const std::vector<TFieldDesc>& descs, std::uint32_t blobBlockSize,
                             std::string_view description, std::string_view password, bool encrypted,
                             std::uint16_t userMajorVersion, std::uint16_t userMinorVersion) {
  // The caller has checked the count; a larger one cannot be described by
  // the header at all.
  if (descs.size() > kMaxFields) Raise(MOLVEX_FLDLIMIT);

  // Built aside, so that a refusal leaves the object as it was.
  TDataHeader header;
  header.SetLanguageId(languageId);
  header.SetSortId(sortId);
  header.SetUserMajorVersion(userMajorVersion);
  header.SetUserMinorVersion(userMinorVersion);
  header.SetEncrypted(encrypted);
  header.SetRawPassword(encrypted ? HeaderTextBytes(password, kTablePasswordMax, true) : std::string());
  header.SetRawDescription(HeaderTextBytes(description, kTableDescriptionMax, encrypted));
  header.SetFieldCount(static_cast<std::uint16_t>(descs.size()));
  header.SetBlobBlockSize(blobBlockSize);

  std::uint32_t blobFields = 0;
  for (const TFieldDesc& d : descs) {
    // Raises as soon as the count of BLOB fields passes the limit, before anything is changed.
    if (d.DataType() == dtBlob && ++blobFields > kMaxBlobFields) Raise(MOLVEX_BLOBLIMIT);
  }
  header.SetBlobFieldCount(static_cast<std::uint16_t>(blobFields));
  header.SetVersion(kDataFileVersion);
  header.SetFreeHead(0);
  // A new file has an empty free chain and starts numbering at 1.
  header.SetNextRecordNumber(1);
  header.SetLastAutoIncValue(0);

  std::uint32_t recordSize = ComputeRecordSize(descs);
  if (recordSize > kMaxRecordSize) Raise(MOLVEX_RECTOOBIG);
  header.SetChangeCount(0);
  header.SetRecordSize(static_cast<std::uint16_t>(recordSize));
  header.SetModified(true);

  // The cache is dropped before the new descriptors and geometry take effect, since a block's
  // slots stay fixed while any block is cached.
  DropRecordCache();
  header_ = header;
  descs_ = descs;
  descsModified_ = true;
  NoteLayout();
  readAheadCount_ = std::max<std::uint32_t>(1, kReadAheadBytes / recordSize);
  SetGeometry();
  // The file itself is created only after the in-memory header and geometry are complete.
  CreateFile();
}

// ---------------------------------------------------------------------------
// Header and descriptors

void TDataFile::ReadHeaderBytes(TDataHeader& target) {
  std::int32_t got;
  {
    TFileAccessGuard access(*this);
    Seek(0, 0);
    got = ReadBuffer(target.Data(), static_cast<std::int32_t>(kDataHeaderSize), true);
  }
  // A file too short for its header has no sound header.
  if (got != static_cast<std::int32_t>(kDataHeaderSize)) Raise(MOLVEX_HEADERCORRUPT);
}

void TDataFile::ReadHeader() {
  ReadHeaderBytes(header_);
  header_.SetModified(false);
}

// Reads into a separate header, so the in-memory one, with any unsaved change, stays when the
// change counts match; the descriptors are not reread.
bool TDataFile::ReadHeaderIfChanged() {
  TDataHeader fresh;
  ReadHeaderBytes(fresh);
  if (fresh.ChangeCount() == header_.ChangeCount()) return false;
  header_ = fresh;
  return true;
}

bool TDataFile::WriteHeader(bool force) {
  // Without force, an unmodified header is not written; each write raises the change count, e.g. 7
  // becomes 8, so other sessions see the header changed.
  if (!force && !header_.Modified()) return false;
  header_.SetChangeCount(header_.ChangeCount() + 1);
  header_.SetEngineVersion(kEngineVersion);
  header_.ClearReserved4();
  header_.SetLastUpdate(LastUpdateNow());
  {
    TFileAccessGuard access(*this);
    Seek(0, 0);
    WriteBuffer(header_.Data(), static_cast<std::int32_t>(kDataHeaderSize));
  }
  if (owner_ != nullptr) owner_->MarkWritten();
  header_.SetModified(false);
  return true;
}

void TDataFile::MarkHeaderChanged() {
  header_.SetChangeCount(header_.ChangeCount() + 1);
  header_.SetModified(true);
  if (owner_ != nullptr) owner_->MarkWritten();
}

// The received image counts as saved; NoteLayout then recomputes whether records can be read with
// it.
void TDataFile::ReceiveHeader(const TDataHeader& header, std::vector<TFieldDesc> descs) {
  header_ = header;
  header_.SetModified(false);
  descs_ = std::move(descs);
  descsModified_ = false;
  NoteLayout();
}

void TDataFile::ReadFieldDescs() {
  std::size_t bytes = kFieldDescSize * descs_.size();
  if (bytes > 0) {
    std::vector<std::uint8_t> block(bytes);
    std::int32_t got;
    {
      TFileAccessGuard access(*this);
      // Descriptors follow the header directly, kFieldDescSize bytes each, and are read as one
      // block and deciphered with the data key, not the check key that the header texts use.
      Seek(0, static_cast<std::int64_t>(kDataHeaderSize));
      got = ReadBuffer(block.data(), static_cast<std::int32_t>(bytes), true);
    }
    if (got != static_cast<std::int32_t>(bytes)) Raise(MOLVEX_HEADERCORRUPT);
    if (IsEncrypted()) DecryptBuffer(block.data(), static_cast<std::uint32_t>(bytes), DataKeyBytes);
    for (std::size_t i = 0; i < descs_.size(); ++i) descs_[i].Load(block.data() + kFieldDescSize * i);
  }
  // With no fields nothing is read, but the flags and layout are still reset.
  descsModified_ = false;
  NoteLayout();
}

bool TDataFile::WriteFieldDescs() {
  // Returns false without writing when nothing changed; otherwise stores, enciphers and writes the
  // whole block.
  if (!descsModified_) return false;
  std::size_t bytes = kFieldDescSize * descs_.size();
  if (bytes > 0) {
    std::vector<std::uint8_t> block(bytes);
    for (std::size_t i = 0; i < descs_.size(); ++i) descs_[i].Store(block.data() + kFieldDescSize * i);
    if (IsEncrypted()) EncryptBuffer(block.data(), static_cast<std::uint32_t>(bytes), DataKeyBytes);
    TFileAccessGuard access(*this);
    Seek(0, static_cast<std::int64_t>(kDataHeaderSize));
    WriteBuffer(block.data(), static_cast<std::int32_t>(bytes));
  }
  FlushIfForced();
  descsModified_ = false;
  return true;
}

void TDataFile::EmptyData() {
  {
    TFileAccessGuard access(*this);
    // The zero-length write at the first record's offset cuts the file there, as VerifyHeader does
    // with CutFileTo; the counters then restart as for a new file.
    Seek(0, static_cast<std::int64_t>(DataStart()));
    WriteBuffer(nullptr, 0);
  }
  FlushIfForced();
  header_.SetChangeCount(0);
  header_.SetFreeHead(0);
  header_.SetNextRecordNumber(1);
  header_.SetLastAutoIncValue(0);
  header_.SetModified(true);
}

std::uint32_t TDataFile::GetBlobBlockSize() const {
  std::uint32_t size = header_.BlobBlockSizeRaw();
  // A zero in the header stands for the default block size.
  return size == 0 ? kDefaultBlobBlockSize : size;
}

std::string TDataFile::GetDescription() const {
  return PlainHeaderText(header_.RawDescription(), IsEncrypted());
}

std::string TDataFile::GetPassword() const {
  // An unencrypted table reports an empty password whatever its raw bytes hold.
  if (!IsEncrypted()) return {};
  return PlainHeaderText(header_.RawPassword(), true);
}

void TDataFile::SetTableInfo(std::string_view password, std::string_view description,
                             std::uint16_t userMinorVersion, std::uint16_t userMajorVersion,
                             std::int32_t lastAutoIncValue) {
  // The table's encryption state stays; the password is stored only when it is encrypted, and the
  // description is enciphered to match.
  bool encrypted = IsEncrypted();
  header_.SetRawPassword(encrypted ? HeaderTextBytes(password, kTablePasswordMax, true) : std::string());
  header_.SetRawDescription(HeaderTextBytes(description, kTableDescriptionMax, encrypted));
  header_.SetUserMinorVersion(userMinorVersion);
  header_.SetUserMajorVersion(userMajorVersion);
  header_.SetLastAutoIncValue(lastAutoIncValue);
  header_.SetModified(true);
}

bool TDataFile::GetFieldDesc(std::uint16_t position, TFieldDesc& out) const {
  // Positions count from 1, so 0 and anything past the last field give false; unlike the Find
  // operations, the copy's position is not set.
  if (position == 0 || position > descs_.size()) return false;
  out = descs_[position - 1];
  return true;
}

const TFieldDesc* TDataFile::FieldDescNumbered(std::uint16_t number) const {
  for (const TFieldDesc& desc : descs_) {
    // Field numbers are separate from positions; the first descriptor with the number wins.
    if (desc.FieldNumber() == number) return &desc;
  }
  return nullptr;
}

bool TDataFile::FindFieldDescByNumber(std::uint16_t number, TFieldDesc& out) const {
  for (std::size_t i = 0; i < descs_.size(); ++i) {
    if (descs_[i].FieldNumber() == number) {
      out = descs_[i];
      out.SetPosition(static_cast<std::uint16_t>(i + 1));
      return true;
    }
  }
  return false;
}

bool TDataFile::FindFieldDescByName(std::string_view name, TFieldDesc& out) const {
  std::uint16_t position = FieldPositionByName(name);
  if (position == 0) return false;
  out = descs_[position - 1];
  out.SetPosition(position);
  return true;
}

std::uint16_t TDataFile::FieldPositionByName(std::string_view name) const {
  for (std::size_t i = 0; i < descs_.size(); ++i) {
    // Names are compared with SameNameText; the first match gives its position, and 0 means none.
    if (SameNameText(descs_[i].FieldName(), name)) return static_cast<std::uint16_t>(i + 1);
  }
  return 0;
}

void TDataFile::AlterFieldDesc(std::uint16_t position, const TFieldDesc& desc) {
  if (position == 0 || position > descs_.size()) {
    RaiseEngineError(MOLVEX_OUTOFRANGE, {}, {}, owner_ ? owner_->OwnerDatabaseName() : std::string_view(),
                     owner_ ? owner_->OwnerTableName() : std::string_view(FileName),
                     std::to_string(position));
  }
  // The generation changes before the edit; type, sizes and offset stay, so the layout needs no
  // recomputing.
  NoteDescriptorChange();
  TFieldDesc& d = descs_[position - 1];
  d.SetFieldNumber(desc.FieldNumber());
  d.SetFieldName(desc.FieldName());
  d.SetDescription(desc.Description());
  d.SetSubType(desc.SubType());
  d.SetRequired(desc.Required());
  d.SetMinValue(desc.MinValue());
  d.SetMaxValue(desc.MaxValue());
  d.SetDefaultValue(desc.DefaultValue());
  descsModified_ = true;
}

// ---------------------------------------------------------------------------
// Records and counters

std::int32_t TDataFile::NewRecordNumber() const {
  std::int32_t head = header_.FreeHead();
  // The free chain is reused only when it is not empty and the owner has no internal primary
  // index, e.g. head 5 and next 20 give 5, but 20 with that index.
  if (head == 0 || (owner_ != nullptr && owner_->InternalPrimaryIndex())) {
    return header_.NextRecordNumber();
  }
  return head;
}

TRecord* TDataFile::AllocateRecord(TDataCursor* cursor) {
  std::int32_t number = NewRecordNumber();
  std::int32_t next = header_.NextRecordNumber();
  // A number one past the last record makes GetRecord append a new buffer.
  if (number == next) return GetRecord(cursor, number, rdForward, false, false);

  // A record from the free chain. A damaged chain could name an active
  // record, whose reuse would overwrite it: the head must be a record of
  // the file that is deleted, and its link 0 or another record of the
  // file. Otherwise nothing changes.
  if (number < 1 || number >= next) Raise(MOLVEX_FILECORRUPT);
  TRecord* record = GetRecord(cursor, number, rdForward, false, false);
  // Null means the cursor found another session's change; it is passed on for the caller to start
  // again.
  if (record == nullptr) return nullptr;
  std::int32_t link = record->GetFreeLink();
  if (record->GetStatus() == 0 || link < 0 || link >= next) {
    // Status 0 marks an active record; the pin is released before raising so it is not left held.
    ReleaseRecord(record);
    Raise(MOLVEX_FILECORRUPT);
  }
  SetFreeHead(link);
  return record;
}

void TDataFile::FreeRecord(TRecord& record) {
  record.SetStatus(1);
  std::int32_t number = NewRecordNumber();
  // The freed record links to the previous head, or to 0 when the chain was empty, e.g. head 5 and
  // freeing 9 give link 5 and head 9.
  record.SetFreeLink(number == header_.NextRecordNumber() ? 0 : number);
  SetFreeHead(record.RecordNumber);
}

void TDataFile::SetFreeHead(std::int32_t head) {
  // The header is marked for writing only when the head really changes.
  if (header_.FreeHead() == head) return;
  header_.SetFreeHead(head);
  header_.SetModified(true);
}

std::int32_t TDataFile::NextAutoIncValue() {
  // The value NextIdValue derives from the last one is stored and the header marked for writing;
  // NextBlobId follows the same pattern.
  std::int32_t value = NextIdValue(header_.LastAutoIncValue());
  header_.SetLastAutoIncValue(value);
  header_.SetModified(true);
  return value;
}

void TDataFile::SetLastAutoIncValue(std::int32_t value) {
  if (header_.LastAutoIncValue() == value) return;
  header_.SetLastAutoIncValue(value);
  header_.SetModified(true);
}

std::int32_t TDataFile::NextBlobId() {
  std::int32_t value = NextIdValue(header_.LastBlobId());
  header_.SetLastBlobId(value);
  header_.SetModified(true);
  return value;
}

// ---------------------------------------------------------------------------
// Lock primitives

bool TDataFile::LockRecordRegion(std::int32_t recordNumber) {
  // Each record is guarded by a single byte at its own offset.
  return LockRegion(true, static_cast<std::int64_t>(RecordLockOffset(recordNumber)), 1);
}

bool TDataFile::UnlockRecordRegion(std::int32_t recordNumber) {
  return LockRegion(false, static_cast<std::int64_t>(RecordLockOffset(recordNumber)), 1);
}

bool TDataFile::UnlockRecordRuns(std::span<const std::int32_t> records) {
  // Record n's byte lies at 0xFFFFFFFE - n: descending numbers give
  // ascending bytes.
  std::vector<std::int64_t> offsets;
  offsets.reserve(records.size());
  // Offsets are passed in the order of the numbers given; UnlockRuns releases them one byte each.
  for (std::int32_t n : records) offsets.push_back(static_cast<std::int64_t>(RecordLockOffset(n)));
  return UnlockRuns(offsets, 1);
}

bool TDataFile::LockTableRegion() {
  return LockRegion(true, static_cast<std::int64_t>(kTableLockOffset),
                    static_cast<std::int64_t>(kTableLockLength));
}

bool TDataFile::UnlockTableRegion() {
  return LockRegion(false, static_cast<std::int64_t>(kTableLockOffset),
                    static_cast<std::int64_t>(kTableLockLength));
}

bool TDataFile::LockHeaderRegion() {
  const TSessionSettings& settings = Settings();
  // Each failed attempt but the last sleeps ShortLockSleep, e.g. 3 attempts sleep twice; with
  // ShortLockAttempts 0 or 1 only one attempt is made.
  for (std::uint32_t attempt = 1;; ++attempt) {
    if (LockRegion(true, static_cast<std::int64_t>(kHeaderLockOffset), 1)) return true;
    if (attempt >= settings.ShortLockAttempts) return false;
    settings.SleepFor(settings.ShortLockSleep);
  }
}

bool TDataFile::UnlockHeaderRegion() {
  return LockRegion(false, static_cast<std::int64_t>(kHeaderLockOffset), 1);
}

// ---------------------------------------------------------------------------
// Header checks

void TDataFile::CheckHeader() {
  THeaderCheckContext context;
  context.Mode = THeaderCheckMode::Check;
  if (owner_ != nullptr) {
    context.TableName = owner_->OwnerTableName();
    context.DatabaseName = owner_->OwnerDatabaseName();
  } else {
    context.TableName = FileName;
  }
  // The check asks whether the header's language and sort order form an installed locale.
  context.LocaleInstalled = [](std::uint16_t languageId, std::uint16_t sortId) {
    return IsLocaleInstalled(MakeLocaleId(languageId, sortId));
  };
  context.ValueTextValid = [](std::string_view text, std::uint8_t dataType) {
    return CheckFieldValueText(text, dataType);
  };
  // The header is checked against the file's actual size; a fault raises, so NoteLayout runs only
  // for a header that passed.
  CheckDataHeader(context, header_, descs_, static_cast<std::uint64_t>(GetFileSize()));
  NoteLayout();
}

bool TDataFile::VerifyHeader(TDataCursor* cursor, bool verifyOnly) {
  THeaderCheckContext context;
  context.Mode = verifyOnly ? THeaderCheckMode::Verify : THeaderCheckMode::Repair;
  context.ValueTextValid = [](std::string_view text, std::uint8_t dataType) {
    return CheckFieldValueText(text, dataType);
  };
  // Without an owner the fault lines go nowhere, yet the result is still returned.
  context.Log = [this, cursor](std::string_view line) {
    if (owner_ != nullptr) owner_->VerifyLog(cursor, line);
  };
  THeaderCheckResult result =
      CheckDataHeader(context, header_, descs_, static_cast<std::uint64_t>(GetFileSize()));
  if (!verifyOnly) {
    // A repair may cut trailing bytes at CutFileTo before the header and descriptors are marked
    // for writing.
    if (result.CutFile) {
      {
        TFileAccessGuard access(*this);
        Seek(0, static_cast<std::int64_t>(result.CutFileTo));
        WriteBuffer(nullptr, 0);
      }
      FlushIfForced();
    }
    header_.SetModified(true);
    descsModified_ = true;
    std::uint32_t recordSize = header_.RecordSize();
    // The record size may have been repaired, so the read-ahead count is derived again as in
    // OpenFile.
    readAheadCount_ = recordSize == 0 ? 1 : std::max<std::uint32_t>(1, kReadAheadBytes / recordSize);
  }
  NoteLayout();
  return result.Sound;
}

void TDataFile::NoteDescriptorChange() {
  // One counter for the whole process, so no two files share a generation; the prefix increment
  // means noted values start at 1.
  static std::atomic<std::uint64_t> generations{0};
  descsGeneration_ = ++generations;
}

void TDataFile::NoteLayout() {
  NoteDescriptorChange();
  // 0 records that the descriptors do not fit the header's record size, which makes records
  // unreadable until the layout is sound.
  layoutRecordSize_ = RecordLayoutSound(descs_, header_.RecordSize()) ? header_.RecordSize() : 0;
}

void TDataFile::RequireReadableRecords() const {
  // Records are refused when the layout is unsound, the record size has changed since it was
  // noted, or the field count disagrees with the descriptors loaded, e.g. 40 in the header against
  // 39 in memory.
  if (layoutRecordSize_ == 0 || header_.RecordSize() != layoutRecordSize_ ||
      header_.FieldCount() != descs_.size()) {
    Raise(MOLVEX_HEADERCORRUPT);
  }
}

}  // namespace molvex
