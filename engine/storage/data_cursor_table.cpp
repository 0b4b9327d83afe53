// TDataCursor: forwarders to the shared table and its three files, used by
// navigation, definition, record operations, BLOB access and maintenance.
// Where an index is involved they work on the current index.

#include <memory>

#include "engine/storage/blob_file.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_table.h"
#include "engine/storage/index_file.h"
#include "engine/storage/index_page.h"
#include "engine/storage/key_maintenance.h"
#include "engine/storage/record.h"
#include "engine/support/engine_error.h"
#include "engine/support/little_endian.h"

namespace molvex {

// --- Index pages ----------------------------------------------------------------

void TDataCursor::SetRootPage(std::uint32_t n) { Table->IndexFile().SetRootPage(IndexNumber, n); }

// Sets the data root rather than the key root of the current index's slot; the text-parameter
// chain uses the same kind of call on slot 32 to keep its raw data pages.
void TDataCursor::SetDataRootPage(std::uint32_t n) { Table->IndexFile().SetDataRootPage(IndexNumber, n); }

// The new page belongs to the slot of the cursor's current index and comes back through the
// reference, so a caller that changes IndexNumber first puts the page in another index.
void TDataCursor::NewIndexPage(TPage*& page) { Table->IndexFile().AllocatePage(IndexNumber, this, page); }

void TDataCursor::FreeIndexPage(TPage* page) { Table->IndexFile().FreePage(page); }

// A false result with restart set means the index changed while being read and the caller starts
// over; false without restart means the index has no root, as ScanWordKeys treats it.
bool TDataCursor::FetchRootPage(TPage*& page, bool& restart) {
  return Table->IndexFile().GetRootPage(IndexNumber, this, page, restart);
}

bool TDataCursor::FetchDataRootPage(TPage*& page) {
  return Table->IndexFile().GetDataRootPage(IndexNumber, this, page);
}

// Reads within the current index's slot; ScanWordKeys takes a false result as a reason to restart
// its walk from the root.
bool TDataCursor::FetchPage(std::uint32_t n, TPage*& page) {
  return Table->IndexFile().ReadPage(IndexNumber, this, n, page, false);
}

void TDataCursor::ReleasePage(TPage* page) { Table->IndexFile().ReleasePage(page); }

std::unique_ptr<TPage> TDataCursor::TakePageObject() { return Table->IndexFile().TakePageObject(); }

void TDataCursor::ReturnPageObject(std::unique_ptr<TPage>& page) { Table->IndexFile().ReturnPageObject(page); }

// --- The descent path -------------------------------------------------------------

std::uint32_t TDataCursor::GetPathPage() const {
  // Level is the position in both path arrays; PathDown keeps it at or below kMaxLevel, and PathUp
  // never takes it below 1 once it is there.
  const TDescentPath& path = KeyMaintenance->Path;
  return path.UpperPage[static_cast<std::size_t>(path.Level)];
}

void TDataCursor::SetPathPage(std::uint32_t n) {
  TDescentPath& path = KeyMaintenance->Path;
  path.UpperPage[static_cast<std::size_t>(path.Level)] = n;
}

std::int32_t TDataCursor::GetPathEntry() const {
  const TDescentPath& path = KeyMaintenance->Path;
  return path.Entry[static_cast<std::size_t>(path.Level)];
}

void TDataCursor::SetPathEntry(std::int32_t entry) {
  TDescentPath& path = KeyMaintenance->Path;
  path.Entry[static_cast<std::size_t>(path.Level)] = entry;
}

// Clears every entry and page of the path but leaves Level where it is.
void TDataCursor::ClearPath() {
  TDescentPath& path = KeyMaintenance->Path;
  path.Entry.fill(0);
  path.UpperPage.fill(0);
}

void TDataCursor::PathDown() {
  TDescentPath& path = KeyMaintenance->Path;
  // A descent that would go deeper than kMaxLevel is taken as a damaged index and is reported
  // under the current index's name.
  if (path.Level >= TDescentPath::kMaxLevel) RaiseTableError(MOLVEX_INDEXCORRUPT, {}, IndexName);
  ++path.Level;
}

void TDataCursor::PathUp() {
  TDescentPath& path = KeyMaintenance->Path;
  // From level 1, PathUp does nothing, so extra calls at the top are harmless.
  if (path.Level > 1) --path.Level;
}

int TDataCursor::PathLevel() const { return KeyMaintenance->Path.Level; }

// --- Key maintenance in the current index ----------------------------------------
//
// The key maintenance works on the slot it was last pointed at; every
// forwarder points it at the current index first.

bool TDataCursor::LocateKey(const std::uint8_t* key) {
  KeyMaintenance->SelectIndex(IndexNumber);
  return KeyMaintenance->LocateKey(key);
}

bool TDataCursor::LocateKeyWithRecord(const std::uint8_t* key, std::uint32_t recordNumber) {
  KeyMaintenance->SelectIndex(IndexNumber);
  return KeyMaintenance->LocateKeyWithRecord(key, recordNumber);
}

bool TDataCursor::VerifyIndexSubtree(TPage* page, const std::uint8_t* expectedFirstKey) {
  KeyMaintenance->SelectIndex(IndexNumber);
  return KeyMaintenance->VerifyIndexSubtree(page, expectedFirstKey, Table->DataFile().GetRecordCount());
}

bool TDataCursor::KeyExists(const std::uint8_t* key) {
  KeyMaintenance->SelectIndex(IndexNumber);
  return KeyMaintenance->KeyExists(key);
}

void TDataCursor::RaiseDuplicateKey() const {
  KeyMaintenance->SelectIndex(IndexNumber);
  KeyMaintenance->RaiseDuplicateKey();
}

void TDataCursor::InsertKey(const std::uint8_t* key, std::uint32_t recordNumber) {
  KeyMaintenance->SelectIndex(IndexNumber);
  KeyMaintenance->InsertKey(key, recordNumber);
}

void TDataCursor::RemoveKey(const std::uint8_t* key) {
  KeyMaintenance->SelectIndex(IndexNumber);
  KeyMaintenance->RemoveKey(key);
}

void TDataCursor::ReplaceKey(const std::uint8_t* oldKey, const std::uint8_t* newKey, std::uint32_t recordNumber) {
  KeyMaintenance->SelectIndex(IndexNumber);
  KeyMaintenance->ReplaceKey(oldKey, newKey, recordNumber);
}

void TDataCursor::DeleteKey(const std::uint8_t* key) {
  KeyMaintenance->SelectIndex(IndexNumber);
  KeyMaintenance->DeleteKey(key);
}

// --- Records ----------------------------------------------------------------------

std::unique_ptr<TRecord> TDataCursor::TakeRecordObject() {
  // Each call builds a new record of the cursor's RecordSize on the shared data file, and
  // ReturnRecordObject just destroys it; nothing is pooled here, unlike index page objects, which
  // go back to the index file.
  return std::make_unique<TRecord>(&Table->DataFile(), RecordSize);
}

void TDataCursor::ReturnRecordObject(std::unique_ptr<TRecord>& record) { record.reset(); }

std::int32_t TDataCursor::NextAutoIncValue() { return Table->DataFile().NextAutoIncValue(); }

void TDataCursor::SetLastAutoIncValue(std::int32_t value) { Table->DataFile().SetLastAutoIncValue(value); }

std::int32_t TDataCursor::NextBlobId() { return Table->DataFile().NextBlobId(); }

// The record header holds little-endian 32-bit values: the unique id at kRecordUniqueIdAt and the
// link at kRecordLinkAt. The word-index code uses the link as the record number its keys point at.
std::int32_t TDataCursor::GetRecordId(const std::uint8_t* record) { return GetLEInt32(record + kRecordUniqueIdAt); }

void TDataCursor::SetRecordId(std::uint8_t* record, std::int32_t id) { PutLEInt32(record + kRecordUniqueIdAt, id); }

std::int32_t TDataCursor::GetRecordLink(const std::uint8_t* record) { return GetLEInt32(record + kRecordLinkAt); }

// A BLOB field's id lies after the field's leading byte and four more bytes. For example, a field
// at offset 40 has its id in bytes 45 to 48. TextIndexedFields requires 8 bytes of room after the
// leading byte for BLOB fields, which covers this id.
std::int32_t TDataCursor::GetBlobId(const TFieldDesc& field, const std::uint8_t* record) {
  return GetLEInt32(record + field.FieldOffset() + 1 + 4);
}

void TDataCursor::SetBlobId(const TFieldDesc& field, std::uint8_t* record, std::int32_t id) {
  PutLEInt32(record + field.FieldOffset() + 1 + 4, id);
}

std::int32_t TDataCursor::NewRecordNumber() { return Table->DataFile().NewRecordNumber(); }

TRecord* TDataCursor::AllocateRecord() { return Table->DataFile().AllocateRecord(this); }

void TDataCursor::FreeRecord(TRecord& record) { Table->DataFile().FreeRecord(record); }

// A null result means the record could not be obtained; SortRecords turns that into a lock
// timeout.
TRecord* TDataCursor::ReadRecord(std::int32_t recordNumber, bool backward, bool askCursor, bool readAhead) {
  return Table->DataFile().GetRecord(this, recordNumber, backward ? rdBackward : rdForward, askCursor, readAhead);
}

void TDataCursor::ReleaseRecord(TRecord* record) { Table->DataFile().ReleaseRecord(record); }

// --- BLOB blocks ------------------------------------------------------------------

bool TDataCursor::NewBlobBlock(TBlock*& block) {
  // The block is cleared first, so a table without a BLOB file gives false together with a null
  // block.
  block = nullptr;
  if (!Table->HasBlobFile()) return false;
  return Table->BlobFile().AllocateBlock(this, block);
}

// Goes through the table rather than straight to the BLOB file as NewBlobBlock does, and passes
// the hint and read-ahead choice on unchanged.
bool TDataCursor::FetchBlobBlock(std::uint32_t n, TBlock*& block, std::int32_t hint, bool readAhead) {
  return Table->ReadBlock(this, n, block, hint, readAhead);
}

void TDataCursor::ReleaseBlobBlock(TBlock* block) { Table->ReleaseBlock(block); }

// On a table without a BLOB file, no block number is valid.
bool TDataCursor::IsValidBlobBlock(std::uint32_t n) const {
  return Table->HasBlobFile() && Table->BlobFile().IsValidBlockNumber(n);
}

// --- Table --------------------------------------------------------------------------

void TDataCursor::CheckFileHeaders() { Table->CheckHeaders(); }

void TDataCursor::SetTableProperties(std::string_view password, std::string_view description,
                                     std::uint16_t userMajorVersion, std::uint16_t userMinorVersion,
                                     std::int32_t lastAutoIncValue) {
  Table->DataFile().SetTableInfo(password, description, userMinorVersion, userMajorVersion, lastAutoIncValue);
}

// The active record count lives in the index file's header. It is separate from the data file's
// GetRecordCount, which SortRecords walks in full, deleted records included.
std::int32_t TDataCursor::GetActiveRecordCount() const { return Table->IndexFile().GetRecordCount(); }

void TDataCursor::SetActiveRecordCount(std::int32_t n) { Table->IndexFile().SetRecordCount(n); }

void TDataCursor::IncActiveRecordCount() { Table->IndexFile().IncRecordCount(); }

void TDataCursor::DecActiveRecordCount() { Table->IndexFile().DecRecordCount(); }

// The count comes from the index file and fits in one byte.
std::uint8_t TDataCursor::GetIndexCount() const { return Table->IndexFile().IndexCount(); }

}  // namespace molvex
