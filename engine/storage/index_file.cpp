// TIndexFile: life cycle, header, counters, index definitions, locks and the
// header checks. The page cache is in index_file_cache.cpp.

#include "engine/storage/index_file.h"

#include <algorithm>
#include <string>

#include "engine/storage/index_header_check.h"
#include "engine/storage/index_page.h"
#include "engine/storage/lock_layout.h"
#include "engine/storage/remote_reply_values.h"
#include "engine/storage/table_owner.h"
#include "engine/support/collation.h"
#include "engine/support/data_types.h"
#include "engine/support/little_endian.h"
#include "engine/support/engine_error.h"
#include "engine/support/key_encoding.h"
#include "engine/support/os_wrappers.h"
#include "engine/support/path_utils.h"
#include "engine/support/table_cipher.h"
#include "engine/support/utf8_text.h"

namespace molvex {

TIndexFile::TIndexFile(TTableOwner* owner) : owner_(owner), pool_(this) {
  readBuffer_.resize(kIndexFilePageSize);
}

TIndexFile::~TIndexFile() {
  TIndexFile::CloseFile();
  for (int slot = 0; slot < kIndexSlotCount; ++slot) DropSlot(slot);
  setAside_.clear();
  pool_.Clear();
}

// --- Context ------------------------------------------------------------------

void TIndexFile::Raise(std::uint16_t code, std::string_view index, std::string_view field) const {
  if (owner_ == nullptr) RaiseEngineError(code, {}, {}, {}, FileName, field, index);
  RaiseEngineError(code, {}, {}, owner_->OwnerDatabaseName(), owner_->OwnerTableName(), field, index);
}

std::string_view TIndexFile::StoreTableName() const {
  return owner_ != nullptr ? owner_->OwnerTableName() : std::string_view(FileName);
}

std::string_view TIndexFile::StoreDatabaseName() const {
  return owner_ != nullptr ? owner_->OwnerDatabaseName() : std::string_view();
}

const TSessionSettings& TIndexFile::Settings() const {
  return owner_ != nullptr ? owner_->Settings() : defaultSettings_;
}

bool TIndexFile::HeaderLocked() const { return owner_ != nullptr && owner_->HeaderLocked(); }
bool TIndexFile::PageWritesHeld() const {
  return owner_ != nullptr && (owner_->HeaderLocked() || owner_->RecordWriteUnderWay());
}
bool TIndexFile::HasWritten() const { return owner_ != nullptr && owner_->HasWritten(); }
void TIndexFile::MarkWritten() {
  if (owner_ != nullptr) owner_->MarkWritten();
}

void TIndexFile::CheckSlot(int slot) const {
  if (slot < 0 || slot >= kIndexSlotCount) Raise(MOLVEX_HEADERCORRUPT);
}

std::size_t TIndexFile::Budget() const {
  return std::max<std::size_t>(1, Settings().IndexBufferMemory / 8192);
}

std::size_t TIndexFile::PageBudget() const {
  // The primary slot, the secondary and temporary ones, "Sys Deleted", and
  // the text index when it indexes fields.
  std::size_t slots = 2 + std::min<std::size_t>(header_.IndexCount(), kMaxSecondaryIndexes);
  if (header_.Slot(kSysTextSlot).FieldCount() != 0) ++slots;
  return Budget() * slots;
}

void TIndexFile::FlushIfForced() {
  if (Settings().ForceBufferFlush) FlushBuffers();
}

TIndexCheckContext TIndexFile::CheckContext() const {
  TIndexCheckContext c;
  c.TableName = StoreTableName();
  c.DatabaseName = StoreDatabaseName();
  // Temporary slots are this table's own only while their file exists.
  c.TemporaryIndexesAllowed = temporaryFile_ != nullptr;
  if (owner_ != nullptr) {
    c.FindField = [owner = owner_](std::uint16_t number, TFieldDesc& out) {
      return owner->TableFieldDesc(number, out);
    };
  }
  return c;
}

void TIndexFile::SetCollation(std::uint16_t languageId, std::uint16_t sortId) {
  languageId_ = languageId;
  sortId_ = sortId;
}

// --- Life cycle ---------------------------------------------------------------

void TIndexFile::OpenFile() {
  if (IsOpen) return;
  TFileHandler::OpenFile();
  try {
    ReadHeader();
    CheckVersion();
    // Slots 31 and 32 belong to the system indexes: a count above 30 would
    // run into them.
    if (header_.IndexCount() > kMaxSecondaryIndexes) Raise(MOLVEX_HEADERCORRUPT);
  } catch (...) {
    TFileHandler::CloseFile();
    throw;
  }
}

void TIndexFile::CloseFile() {
  if (IsOpen) {
    try {
      RemoveTemporaryIndexes();
    } catch (...) {
      // Closing never raises; the temporary file goes with its last handle.
    }
    DropPages(true);
    DropPages(false);
  }
  TFileHandler::CloseFile();
}

void TIndexFile::CreateFile() {
  TFileHandler::CreateFile();
  for (int slot = 0; slot < kIndexSlotCount; ++slot) DropSlot(slot);
  header_.SetUpNew();
  temporaryWritten_.clear();
  StampCollatorVersion();
  MarkModified();
}

// --- Header -------------------------------------------------------------------

void TIndexFile::ReadHeaderImage(TIndexHeader& target) {
  {
    TFileAccessGuard access(*this);
    if (Seek(0, 0) != 0) Raise(MOLVEX_READERR);
    ReadBuffer(readBuffer_.data(), kIndexHeaderSize, false);
  }
  if (encrypted_) DecryptBuffer(readBuffer_.data(), kIndexHeaderSize, DataKeyBytes);
  target.Load(readBuffer_.data());
}

std::vector<TIndexFile::TKeptDescriptor> TIndexFile::TemporaryDescriptors() const {
  std::vector<TKeptDescriptor> kept;
  const int count = std::min<int>(header_.IndexCount(), kMaxSecondaryIndexes);
  for (int slot = 1; slot <= count; ++slot) {
    if (header_.Slot(slot).Temporary()) kept.push_back({slot, header_.Slot(slot)});
  }
  return kept;
}

bool TIndexFile::TemporarySlotsFit(const TIndexHeader& fresh, const std::vector<TKeptDescriptor>& kept) {
  if (kept.empty()) return true;
  // Nobody else can add or delete a permanent index while this table is
  // open, so the temporary indexes come back to the very slots their pages
  // are cached for; a header that says otherwise is not taken.
  return fresh.IndexCount() + kept.size() <= kMaxSecondaryIndexes &&
         fresh.IndexCount() + 1 == kept.front().slot;
}

void TIndexFile::PutBackTemporaryDescriptors(const std::vector<TKeptDescriptor>& kept) {
  // The file holds the permanent indexes only; the temporary ones go back
  // above them, where they stood (nobody else can add a permanent index
  // while this table is open, so the count comes back the same).
  for (const TKeptDescriptor& k : kept) {
    const int slot = header_.IndexCount() + 1;
    header_.Slot(slot) = k.desc;
    header_.SetIndexCount(static_cast<std::uint8_t>(slot));
  }
}

void TIndexFile::ReadHeader() {
  std::vector<TKeptDescriptor> kept = TemporaryDescriptors();
  // A re-read after a rollback: the temporary pages changed since they were
  // last written are dropped with it, so their descriptors go back to what
  // the temporary file holds.
  for (TKeptDescriptor& k : kept) {
    for (const TKeptDescriptor& w : temporaryWritten_) {
      if (w.slot == k.slot && w.desc.Name() == k.desc.Name()) k.desc = w.desc;
    }
  }
  TIndexHeader fresh;
  ReadHeaderImage(fresh);
  if (!TemporarySlotsFit(fresh, kept)) Raise(MOLVEX_HEADERCORRUPT);
  header_ = fresh;
  header_.SetModified(false);
  PutBackTemporaryDescriptors(kept);
  NoteKeyChange();
}

bool TIndexFile::RefreshHeader() {
  // The change count leads the header, and every writer of the header
  // raises it: while it is the one held, the rest of the 4 KB is not read.
  // (An enciphered header is deciphered as a whole.)
  if (!encrypted_) {
    static_assert(TIndexHeader::kChangeCountAt == 0);
    std::uint8_t count[4];
    {
      TFileAccessGuard access(*this);
      if (Seek(0, 0) != 0) Raise(MOLVEX_READERR);
      ReadBuffer(count, sizeof count, false);
    }
    if (GetLE32(count) == header_.ChangeCount()) return false;
  }
  TIndexHeader fresh;
  ReadHeaderImage(fresh);
  if (fresh.ChangeCount() == header_.ChangeCount()) return false;
  // Another process wrote this header: it is checked like a header at open
  // before anything relies on it, and the image stays as it was on a fault.
  if (owner_ != nullptr) {
    TIndexCheckContext check = CheckContext();
    check.Mode = THeaderCheckMode::Check;
    check.TemporaryIndexesAllowed = false;
    CheckIndexHeader(check, fresh);
  }
  const std::vector<TKeptDescriptor> kept = TemporaryDescriptors();
  if (!TemporarySlotsFit(fresh, kept)) Raise(MOLVEX_HEADERCORRUPT);
  header_ = fresh;
  PutBackTemporaryDescriptors(kept);
  NoteKeyChange();
  return true;
}

void TIndexFile::PrepareHeaderImage(std::uint8_t* image) const {
  TIndexHeader copy = header_;
  // Temporary indexes sit above the permanent ones, so zeroing them from the
  // top and lowering the count leaves every permanent slot where it is.
  for (int slot = std::min<int>(copy.IndexCount(), kMaxSecondaryIndexes); slot >= 1; --slot) {
    if (!copy.Slot(slot).Temporary()) continue;
    copy.Slot(slot).Clear();
    if (slot == copy.IndexCount()) copy.SetIndexCount(static_cast<std::uint8_t>(slot - 1));
  }
  for (int slot = 0; slot < kIndexSlotCount; ++slot) {
    // Work marks of restructure and repair live in memory only.
    copy.Slot(slot).SetRestructureMark(0);
    copy.Slot(slot).SetRepairMark(0);
  }
  copy.Store(image);
}

bool TIndexFile::WriteHeader(bool force) {
  if (!force && !header_.Modified()) return false;
  header_.SetChangeCount(header_.ChangeCount() + 1);
  std::vector<std::uint8_t> image(kIndexHeaderSize);
  PrepareHeaderImage(image.data());
  if (encrypted_) EncryptBuffer(image.data(), kIndexHeaderSize, DataKeyBytes);
  {
    TFileAccessGuard access(*this);
    if (Seek(0, 0) != 0) Raise(MOLVEX_WRITEERR);
    WriteBuffer(image.data(), kIndexHeaderSize);
  }
  MarkWritten();
  header_.SetModified(false);
  return true;
}

void TIndexFile::MarkHeaderChanged() {
  header_.SetChangeCount(header_.ChangeCount() + 1);
  MarkModified();
  MarkWritten();
}

void TIndexFile::EmptyFile() {
  {
    TFileAccessGuard access(*this);
    if (Seek(0, kIndexHeaderSize) != static_cast<std::int64_t>(kIndexHeaderSize)) Raise(MOLVEX_WRITEERR);
    WriteBuffer(nullptr, 0);
  }
  FlushIfForced();
  header_.SetVersion(kIndexFileVersion);
  header_.SetNextPageNumber(1);
  header_.SetRecordCount(0);
  for (int slot = 0; slot < kIndexSlotCount; ++slot) {
    TIndexDesc& d = header_.Slot(slot);
    if (d.Temporary()) continue;  // their pages live in the other file
    d.SetRootPage(0);
    d.SetFreeHead(0);
    d.SetDataRootPage(0);
  }
  // The trees are rebuilt from here on under the current collation.
  StampCollatorVersion();
  MarkModified();
}

void TIndexFile::CheckVersion() const {
  if (header_.Version() != kIndexFileVersion) Raise(MOLVEX_OLDVERSION);
}

void TIndexFile::StampCollatorVersion() {
  const std::uint32_t version = CollatorVersion(languageId_, sortId_);
  if (version != header_.CollatorVersion()) {
    header_.SetCollatorVersion(version);
    MarkModified();
  }
}

// --- Counters -----------------------------------------------------------------

void TIndexFile::SetRecordCount(std::int32_t n) {
  if (n == header_.RecordCount()) return;
  header_.SetRecordCount(n);
  MarkModified();
}

void TIndexFile::IncRecordCount() { SetRecordCount(header_.RecordCount() + 1); }
void TIndexFile::DecRecordCount() { SetRecordCount(header_.RecordCount() - 1); }

std::uint32_t TIndexFile::NextPageNumber(int slot) const {
  return IsTemporarySlot(slot) ? temporaryNextPage_ : header_.NextPageNumber();
}

void TIndexFile::SetNextPageNumber(int slot, std::uint32_t n) {
  if (IsTemporarySlot(slot)) {
    temporaryNextPage_ = n;
    return;
  }
  if (n == header_.NextPageNumber()) return;
  header_.SetNextPageNumber(n);
  MarkModified();
}

// --- Slot fields ----------------------------------------------------------------

bool TIndexFile::IsTemporarySlot(int slot) const {
  return slot >= 1 && slot <= kMaxSecondaryIndexes && header_.Slot(slot).Temporary();
}

void TIndexFile::SetIndexCount(std::uint8_t n) {
  if (n > kMaxSecondaryIndexes) Raise(MOLVEX_INDEXLIMIT);
  if (n == header_.IndexCount()) return;
  header_.SetIndexCount(n);
  MarkModified();
}

void TIndexFile::SetInternalPrimary(bool on) {
  if (on == header_.InternalPrimary() && !on) return;
  SetInternalPrimaryIndex(header_, on);
  MarkModified();
}

std::uint32_t TIndexFile::RootPageNumber(int slot) const {
  CheckSlot(slot);
  return header_.Slot(slot).RootPage();
}

void TIndexFile::SetRootPage(int slot, std::uint32_t n) {
  CheckSlot(slot);
  if (header_.Slot(slot).RootPage() == n) return;
  header_.Slot(slot).SetRootPage(n);
  MarkModified();
}

std::uint32_t TIndexFile::DataRootPageNumber(int slot) const {
  CheckSlot(slot);
  return header_.Slot(slot).DataRootPage();
}

void TIndexFile::SetDataRootPage(int slot, std::uint32_t n) {
  CheckSlot(slot);
  if (header_.Slot(slot).DataRootPage() == n) return;
  header_.Slot(slot).SetDataRootPage(n);
  MarkModified();
}

std::uint32_t TIndexFile::NextAllocation(int slot) const {
  CheckSlot(slot);
  const std::uint32_t head = header_.Slot(slot).FreeHead();
  return head != 0 ? head : NextPageNumber(slot);
}

void TIndexFile::SetFreePageHead(int slot, std::uint32_t n) {
  CheckSlot(slot);
  if (header_.Slot(slot).FreeHead() == n) return;
  header_.Slot(slot).SetFreeHead(n);
  MarkModified();
}

TIndexDesc TIndexFile::GetIndexDescriptor(int slot) const {
  CheckSlot(slot);
  return header_.Slot(slot);
}

std::array<std::uint8_t, 32> TIndexFile::GetIndexFields(int slot) const {
  CheckSlot(slot);
  return header_.Slot(slot).FieldNumberBytes();
}

// --- Definitions ------------------------------------------------------------------

void TIndexFile::CheckDefinition(const TIndexDesc& definition, std::string_view indexName,
                                 bool secondary) const {
  if (definition.FieldCount() > kMaxKeyFields) Raise(MOLVEX_INDEXLIMIT, indexName);
  if (definition.Compression() > kMaxKeyCompression) Raise(MOLVEX_INDEXLIMIT, indexName);
  std::uint32_t bytes = 0;
  for (int i = 0; i < definition.FieldCount(); ++i) {
    const std::uint16_t number = definition.FieldNumber(i);
    TFieldDesc field;
    if (owner_ == nullptr || !owner_->TableFieldDesc(number, field)) {
      Raise(MOLVEX_SEARCHCOLREQD, indexName, std::to_string(number));
    }
    if (field.DataType() == dtBlob) Raise(MOLVEX_SEARCHCOLREQD, indexName, field.FieldName());
    bytes += FieldKeySize(field) + 1;
  }
  // A key must fit the pages and the cursor's key buffers.
  if (bytes > kMaxKeyFieldBytes || (secondary && bytes == 0)) Raise(MOLVEX_INDEXLIMIT, indexName);
}

namespace {

// The definition's key fields in slot: count, numbers and flags; the rest
// of the list zero. The key length follows from the fields.
void TakeKeyFields(TIndexDesc& slot, const TIndexDesc& definition, std::uint16_t keyLength) {
  slot.SetKeyLength(keyLength);
  slot.SetDescending(definition.Descending());
  slot.SetCaseInsensitive(definition.CaseInsensitive());
  slot.SetNoCounts(definition.NoCounts());
  slot.SetCompression(definition.Compression());
  slot.SetFieldCount(definition.FieldCount());
  for (int i = 0; i < kMaxKeyFields; ++i) {
    const bool listed = i < definition.FieldCount();
    slot.SetFieldNumber(i, listed ? definition.FieldNumber(i) : 0);
    slot.SetFieldDescending(i, listed && definition.FieldDescending(i));
  }
}

}  // namespace

void TIndexFile::DefinePrimaryIndex(const TIndexDesc& definition) {
  if (header_.Slot(kPrimarySlot).KeyLength() != 0) Raise(MOLVEX_PRIMARYKEYREDEFINE);
  if (definition.FieldCount() > kMaxKeyFields) Raise(MOLVEX_INDEXLIMIT);
  if (definition.FieldCount() == 0) {
    SetInternalPrimary(true);
    return;
  }
  // Checked before anything changes, so that a refused definition leaves
  // the table as it was.
  CheckDefinition(definition, "Primary", false);
  header_.SetInternalPrimary(false);
  TIndexDesc& d = header_.Slot(kPrimarySlot);
  d.SetName({});
  d.SetUnique(true);
  d.SetTemporary(false);
  d.SetRootPage(0);
  TIndexCheckContext c = CheckContext();
  TakeKeyFields(d, definition, 0);
  int fields = 0;
  d.SetKeyLength(static_cast<std::uint16_t>(ComputeIndexKeyLength(c, header_, kPrimarySlot, fields)));
  MarkModified();
}

bool TIndexFile::TemporaryIndexesOnTop() const {
  bool temporarySeen = false;
  for (int slot = 1; slot <= std::min<int>(header_.IndexCount(), kMaxSecondaryIndexes); ++slot) {
    if (header_.Slot(slot).Temporary()) {
      temporarySeen = true;
    } else if (temporarySeen) {
      return false;
    }
  }
  return true;
}

void TIndexFile::AddIndex(const TIndexDesc& definition) {
  const int count = header_.IndexCount();
  if (count >= kMaxSecondaryIndexes || definition.FieldCount() > kMaxKeyFields)
    Raise(MOLVEX_INDEXLIMIT);
  const std::string name(definition.Name());
  if (TrimIndexName(name).empty()) Raise(MOLVEX_INDEXNAMEREQUIRED);
  if (!IndexNameStartValid(name)) Raise(MOLVEX_INVALIDINDEXNAME, name);
  for (int slot = 1; slot <= count; ++slot) {
    if (SameIndexName(header_.Slot(slot).Name(), name)) Raise(MOLVEX_INDEXEXISTS, name);
  }
  const bool temporary = definition.Temporary();
  // A permanent index above a temporary one would vanish from the file
  // with it when the header is written (temporary slots are left out from
  // the top); such an index waits until the temporary ones are gone.
  if (!temporary) {
    for (int slot = 1; slot <= count; ++slot) {
      if (header_.Slot(slot).Temporary()) Raise(MOLVEX_TABLEOPEN);
    }
  }
  CheckDefinition(definition, name, true);
  // A remote table's image only names the index: its pages are the server's.
  const bool remote = owner_ != nullptr && owner_->IsRemote();
  if (temporary && temporaryFile_ == nullptr && !remote) OpenTemporaryIndexFile();

  const int slot = count + 1;
  TIndexDesc& d = header_.Slot(slot);
  if (temporary || d.Temporary()) {
    // The pages of the slot's former descriptor live in the other file than
    // the new index's: the new index starts without a free chain, and
    // cached pages of the old one are not written into the wrong file. (A
    // permanent chain left here by a deleted index is given up: its pages
    // stay unused in the file.)
    DropSlot(slot);
    d.SetFreeHead(0);
    d.SetDataRootPage(0);
  } else {
    // The free chain of the index deleted from here serves the new one;
    // numbers that are no pages of the file are not taken over.
    if (!header_.IsValidPageNumber(d.FreeHead())) d.SetFreeHead(0);
    if (!header_.IsValidPageNumber(d.DataRootPage())) d.SetDataRootPage(0);
  }
  d.SetName(name);
  d.SetUnique(definition.Unique());
  d.SetRootPage(0);
  d.SetTemporary(temporary);
  d.SetRestructureMark(0);
  d.SetRepairMark(0);
  TakeKeyFields(d, definition, 0);
  header_.SetIndexCount(static_cast<std::uint8_t>(slot));
  int fields = 0;
  d.SetKeyLength(static_cast<std::uint16_t>(ComputeIndexKeyLength(CheckContext(), header_, slot, fields)));
  MarkModified();
}

void TIndexFile::DeleteIndex(int slot, bool remove) {
  CheckSlot(slot);
  const int count = header_.IndexCount();
  if (slot == kPrimarySlot) {
    SetInternalPrimary(true);
    return;
  }
  if (remove && slot <= count && count <= kMaxSecondaryIndexes) {
    DeleteIndexSlot(header_, slot);
    // The cached pages move with their descriptors: the removed index's to
    // the slot just past the new last one, the others one slot down.
    std::rotate(caches_.begin() + slot, caches_.begin() + slot + 1, caches_.begin() + count + 1);
    for (int s = slot; s <= count; ++s) {
      caches_[s].pages.ForEach(
          [&](TPage* page) { page->Bind(page->Number(), static_cast<std::uint8_t>(s), FormatOfSlot(s)); });
    }
  }
  MarkModified();
}

void TIndexFile::RedefineIndex(int slot, const TIndexDesc& definition) {
  CheckSlot(slot);
  const bool system = slot == kSysDeletedSlot || slot == kSysTextSlot;
  if (slot == kSysTextSlot) {
    if (definition.FieldCount() > kMaxKeyFields || definition.Compression() > kMaxKeyCompression)
      Raise(MOLVEX_INDEXLIMIT, kSysTextName);
    for (int i = 0; i < definition.FieldCount(); ++i) {
      TFieldDesc field;
      if (owner_ == nullptr || !owner_->TableFieldDesc(definition.FieldNumber(i), field))
        Raise(MOLVEX_SEARCHCOLREQD, kSysTextName, std::to_string(definition.FieldNumber(i)));
      const bool text = field.DataType() == dtString ||
                        (field.DataType() == dtBlob && field.SubType() == stMemo);
      if (!text) Raise(MOLVEX_SEARCHCOLREQD, kSysTextName, field.FieldName());
    }
  } else if (slot != kSysDeletedSlot) {
    CheckDefinition(definition, definition.Name(), slot != kPrimarySlot);
  }
  const bool temporary = slot >= 1 && slot <= kMaxSecondaryIndexes && definition.Temporary();
  TIndexDesc& d = header_.Slot(slot);
  const TIndexDesc before = d;
  const std::uint32_t freeHead = d.FreeHead();
  const std::uint32_t dataRoot = d.DataRootPage();
  d.Clear();
  d.SetFreeHead(freeHead);
  d.SetDataRootPage(dataRoot);
  if (system) {
    header_.ResetSystemSlots();
    if (slot == kSysTextSlot) {
      TakeKeyFields(d, definition, kSysTextKeyLength);
      d.SetCompression(definition.Compression());
    }
  } else {
    d.SetName(slot == kPrimarySlot ? std::string_view() : definition.Name());
    d.SetUnique(slot == kPrimarySlot || definition.Unique());
    d.SetTemporary(temporary);
    TakeKeyFields(d, definition, 0);
    int fields = 0;
    d.SetKeyLength(static_cast<std::uint16_t>(ComputeIndexKeyLength(CheckContext(), header_, slot, fields)));
    if (!TemporaryIndexesOnTop()) {
      d = before;
      Raise(MOLVEX_TABLEOPEN);
    }
  }
  MarkModified();
}

void TIndexFile::RenameIndex(int slot, const TIndexDesc& descriptor) {
  CheckSlot(slot);
  TIndexDesc& d = header_.Slot(slot);
  d.SetName(descriptor.Name());
  for (int i = 0; i < kMaxKeyFields; ++i) d.SetFieldNumber(i, descriptor.FieldNumber(i));
  MarkModified();
}

bool TIndexFile::IndexNameExists(std::string_view name) const {
  const int count = std::min<int>(header_.IndexCount(), kMaxSecondaryIndexes);
  for (int slot = 0; slot <= count; ++slot) {
    if (SameNameText(header_.Slot(slot).Name(), name)) return true;
  }
  return false;
}

void TIndexFile::RemoveTemporaryIndexes() {
  for (int slot = std::min<int>(header_.IndexCount(), kMaxSecondaryIndexes); slot >= 1; --slot) {
    if (!header_.Slot(slot).Temporary()) continue;
    DropSlot(slot);
    header_.Slot(slot).Clear();
    if (slot == header_.IndexCount()) header_.SetIndexCount(static_cast<std::uint8_t>(slot - 1));
  }
  temporaryWritten_.clear();
  CloseTemporaryIndexFile();
}

void TIndexFile::OpenTemporaryIndexFile() {
  std::string directory = Settings().PrivateDirectory;
  if (directory.empty()) directory = TempDirectoryName();
  // The name is checked free and then created exclusively: another process
  // may take it in between, and the next name is tried then.
  constexpr int kNameAttempts = 16;
  for (int attempt = 1;; ++attempt) {
    auto file = std::make_unique<TFileHandler>();
    file->InMemory = InMemory;
    file->Temporary = true;
    file->Exclusive = true;
    file->FileName = MakeUniqueFileName(directory, ".IDX", InMemory);
    try {
      file->CreateFile();
    } catch (const EMolvexEngineError&) {
      if (attempt >= kNameAttempts) throw;
      continue;
    }
    temporaryFile_ = std::move(file);
    temporaryNextPage_ = 1;
    return;
  }
}

void TIndexFile::CloseTemporaryIndexFile() {
  if (temporaryFile_ != nullptr) {
    temporaryFile_->CloseFile();
    try {
      if (temporaryFile_->FileExists()) temporaryFile_->DeleteFile();
    } catch (const EMolvexEngineError&) {
      // Created as a temporary file, it goes with its last handle anyway.
    }
    temporaryFile_.reset();
  }
  temporaryNextPage_ = 1;
}

TFileHandler& TIndexFile::FileOfSlot(int slot) {
  if (!IsTemporarySlot(slot)) return *this;
  if (temporaryFile_ == nullptr) Raise(MOLVEX_INDEXCORRUPT);
  return *temporaryFile_;
}

// --- Locks --------------------------------------------------------------------

bool TIndexFile::WriteLock() {
  const TSessionSettings& settings = Settings();
  const int attempts = std::max<int>(1, settings.ShortLockAttempts);
  for (int attempt = 1;; ++attempt) {
    if (LockRegion(true, kIndexWriterLockOffset, kIndexWriterLockLength)) return true;
    if (attempt >= attempts) return false;
    settings.SleepFor(settings.ShortLockSleep);
  }
}

void TIndexFile::WriteUnlock() { LockRegion(false, kIndexWriterLockOffset, kIndexWriterLockLength); }

bool TIndexFile::ReadLock(std::uint16_t& r) {
  // Readers pick bytes at random so that many of them rarely meet; a new
  // byte for each attempt keeps one unlucky pick from blocking the rest.
  const TSessionSettings& settings = Settings();
  const int attempts = std::max<int>(1, settings.ShortLockAttempts);
  for (int attempt = 1;; ++attempt) {
    r = DrawReaderByte();
    if (LockRegion(true, kIndexReaderLockTop - r, 1)) return true;
    if (attempt >= attempts) return false;
    settings.SleepFor(settings.ShortLockSleep);
  }
}

void TIndexFile::ReadUnlock(std::uint16_t r) { LockRegion(false, kIndexReaderLockTop - r, 1); }

// --- Checks ---------------------------------------------------------------------

void TIndexFile::CheckHeader() {
  TIndexCheckContext c = CheckContext();
  c.Mode = THeaderCheckMode::Check;
  TIndexHeader copy = header_;
  CheckIndexHeader(c, copy);
}

bool TIndexFile::VerifyHeader(TDataCursor* cursor, bool verifyOnly) {
  TIndexCheckContext c = CheckContext();
  c.Mode = verifyOnly ? THeaderCheckMode::Verify : THeaderCheckMode::Repair;
  if (owner_ != nullptr) {
    c.Log = [owner = owner_, cursor](std::string_view line) { owner->VerifyLog(cursor, line); };
  }
  c.DeleteSlot = [this](int slot) { DeleteIndex(slot, true); };
  return CheckIndexHeader(c, header_);
}

// --- Remote tables -------------------------------------------------------------

void TIndexFile::ReceiveHeader(const std::uint8_t* image) {
  header_.Load(image);
  header_.SetModified(false);
  NoteKeyChange();
}

void TIndexFile::ReceiveRecordCount(TReplyValues& reply) {
  const std::int32_t count = reply.Int32();
  if (count < 0) reply.RaiseDamaged();
  header_.SetRecordCount(count);
  NoteKeyChange();
}

void TIndexFile::ReceiveCursorRecordCount(TReplyValues& kept) { ReceiveRecordCount(kept); }

}  // namespace molvex
