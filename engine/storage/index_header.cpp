/*
 * Maps the raw bytes of an index-file header to typed fields. TIndexDesc reads and writes one
 * slot's fixed-size byte block through little-endian accessors at fixed offsets. TIndexHeader
 * copies a raw header image into a head array, the per-slot descriptors and a tail array, and back
 * again. The static_asserts tie those offsets to the on-disk sizes, so a layout change that leaves
 * a gap or an overlap fails to compile. SetUpNew builds a fresh header, and the name helpers
 * compare index names with leading and trailing space and control bytes trimmed.
 */
#include "engine/storage/index_header.h"

#include <cstring>

#include "engine/support/little_endian.h"
#include "engine/support/short_string_slot.h"
#include "engine/support/utf8_text.h"

namespace molvex {

static_assert(TIndexDesc::kReservedAt + 18 == kIndexDescSize);
// The slots lie back to back and end exactly where the record count begins; Load and Store rely on
// this when they copy tail_ from kRecordCountAt.
static_assert(TIndexHeader::kSlotsAt + kIndexSlotCount * kIndexDescSize == TIndexHeader::kRecordCountAt);
static_assert(TIndexHeader::kReservedAt + 112 == kIndexHeaderSize);
// The lock bytes lie above the last byte a page may occupy.
static_assert(kIndexWriterLockOffset > kMaxIndexFileEnd);

// --- TIndexDesc -------------------------------------------------------------

std::string_view TIndexDesc::Name() const { return GetShortSlot(&bytes_[kNameAt], kIndexNameMax); }
void TIndexDesc::SetName(std::string_view name) { SetShortSlot(&bytes_[kNameAt], kIndexNameMax, name); }
bool TIndexDesc::NameLengthValid() const { return ShortSlotLengthValid(&bytes_[kNameAt], kIndexNameMax); }

std::uint16_t TIndexDesc::KeyLength() const { return GetLE16(&bytes_[kKeyLengthAt]); }
void TIndexDesc::SetKeyLength(std::uint16_t n) { PutLE16(&bytes_[kKeyLengthAt], n); }

std::uint16_t TIndexDesc::FieldNumber(int i) const {
  // Field numbers are 2-byte entries, so field 3 sits at kFieldNumbersAt + 6; i is not checked
  // here.
  return GetLE16(&bytes_[kFieldNumbersAt + 2 * static_cast<std::size_t>(i)]);
}
void TIndexDesc::SetFieldNumber(int i, std::uint16_t n) {
  PutLE16(&bytes_[kFieldNumbersAt + 2 * static_cast<std::size_t>(i)], n);
}

// The bytes come back as stored, in little-endian order, with no conversion.
std::array<std::uint8_t, 32> TIndexDesc::FieldNumberBytes() const {
  std::array<std::uint8_t, 32> out{};
  std::memcpy(out.data(), &bytes_[kFieldNumbersAt], out.size());
  return out;
}

// Shifts the later field numbers and their descending flags down one place and zeroes the last
// entry, so the list stays packed. For example, fields [4, 7, 9, 0, ...] with i = 1 become [4, 9,
// 0, ...].
void TIndexDesc::RemoveField(int i) {
  for (int k = i; k + 1 < kMaxKeyFields; ++k) {
    SetFieldNumber(k, FieldNumber(k + 1));
    bytes_[kFieldDescendingAt + k] = bytes_[kFieldDescendingAt + k + 1];
  }
  SetFieldNumber(kMaxKeyFields - 1, 0);
  bytes_[kFieldDescendingAt + kMaxKeyFields - 1] = 0;
}

int TIndexDesc::ListedFieldCount() const {
  int n = 0;
  while (n < kMaxKeyFields && FieldNumber(n) != 0) ++n;
  return n;
}

std::uint32_t TIndexDesc::RootPage() const { return GetLE32(&bytes_[kRootPageAt]); }
void TIndexDesc::SetRootPage(std::uint32_t n) { PutLE32(&bytes_[kRootPageAt], n); }
std::uint32_t TIndexDesc::FreeHead() const { return GetLE32(&bytes_[kFreeHeadAt]); }
void TIndexDesc::SetFreeHead(std::uint32_t n) { PutLE32(&bytes_[kFreeHeadAt], n); }
std::uint32_t TIndexDesc::DataRootPage() const { return GetLE32(&bytes_[kDataRootAt]); }
void TIndexDesc::SetDataRootPage(std::uint32_t n) { PutLE32(&bytes_[kDataRootAt], n); }

void TIndexDesc::ClearReserved() { std::memset(&bytes_[kReservedAt], 0, kIndexDescSize - kReservedAt); }

// Keeps the free-chain head, the repair mark and the data root, which still link to pages in the
// file, while the name, fields, key length and root page are wiped.
void TIndexDesc::ClearKeepingPages() {
  const std::uint32_t freeHead = FreeHead();
  const std::uint8_t repairMark = RepairMark();
  const std::uint32_t dataRoot = DataRootPage();
  bytes_.fill(0);
  SetFreeHead(freeHead);
  SetRepairMark(repairMark);
  SetDataRootPage(dataRoot);
}

// --- TIndexHeader -----------------------------------------------------------

void TIndexHeader::Load(const std::uint8_t* src) {
  std::memcpy(head_.data(), src, head_.size());
  // Each descriptor is copied whole from its fixed position, kSlotsAt + i * kIndexDescSize.
  for (int i = 0; i < kIndexSlotCount; ++i)
    std::memcpy(slots_[i].Data(), src + kSlotsAt + i * kIndexDescSize, kIndexDescSize);
  std::memcpy(tail_.data(), src + kRecordCountAt, tail_.size());
}

void TIndexHeader::Store(std::uint8_t* dst) const {
  std::memcpy(dst, head_.data(), head_.size());
  for (int i = 0; i < kIndexSlotCount; ++i)
    std::memcpy(dst + kSlotsAt + i * kIndexDescSize, slots_[i].Data(), kIndexDescSize);
  std::memcpy(dst + kRecordCountAt, tail_.data(), tail_.size());
}

void TIndexHeader::Clear() {
  head_.fill(0);
  for (TIndexDesc& d : slots_) d.Clear();
  tail_.fill(0);
}

std::uint32_t TIndexHeader::ChangeCount() const { return GetLE32(&head_[kChangeCountAt]); }
void TIndexHeader::SetChangeCount(std::uint32_t n) { PutLE32(&head_[kChangeCountAt], n); }
std::uint32_t TIndexHeader::NextPageNumber() const { return GetLE32(&head_[kNextPageAt]); }
void TIndexHeader::SetNextPageNumber(std::uint32_t n) { PutLE32(&head_[kNextPageAt], n); }
std::int32_t TIndexHeader::RecordCount() const { return GetLEInt32(&tail_[0]); }
void TIndexHeader::SetRecordCount(std::int32_t n) { PutLEInt32(&tail_[0], n); }
std::uint32_t TIndexHeader::CollatorVersion() const {
  return GetLE32(&tail_[kCollatorVersionAt - kRecordCountAt]);
}
void TIndexHeader::SetCollatorVersion(std::uint32_t v) {
  PutLE32(&tail_[kCollatorVersionAt - kRecordCountAt], v);
}

bool TIndexHeader::IsValidPageNumber(std::uint32_t n) const {
  // Written so that a next page number of 0 (a damaged header) admits
  // nothing but 0 instead of wrapping around.
  return n == 0 || n < NextPageNumber();
}

void TIndexHeader::ResetSystemSlots() {
  // Only the describing fields of the two system slots are reset; their root, free head and data
  // root stay as they are. The text slot's field list is left untouched.
  for (std::uint8_t slot : {kSysDeletedSlot, kSysTextSlot}) {
    TIndexDesc& d = Slot(slot);
    const bool text = slot == kSysTextSlot;
    d.SetName(text ? kSysTextName : kSysDeletedName);
    d.SetKeyLength(text ? kSysTextKeyLength : kSysDeletedKeyLength);
    d.SetCompression(text ? kSysTextCompression : 0);
    d.SetTemporary(false);
    if (!text) {
      d.SetFieldCount(0);
      for (int i = 0; i < kMaxKeyFields; ++i) {
        d.SetFieldNumber(i, 0);
        d.SetFieldDescending(i, false);
      }
    }
  }
}

void TIndexHeader::SetUpNew() {
  Clear();
  SetVersion(kIndexFileVersion);
  // With 1, IsValidPageNumber admits only 0, the value that means no page, until the first page is
  // handed out.
  SetNextPageNumber(1);
  ResetSystemSlots();
}

// --- Names ------------------------------------------------------------------

std::string_view TrimIndexName(std::string_view name) {
  std::size_t begin = 0;
  std::size_t end = name.size();
  while (begin < end && static_cast<unsigned char>(name[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(name[end - 1]) <= ' ') --end;
  return name.substr(begin, end - begin);
}

bool IndexNameStartValid(std::string_view name) {
  const std::string_view trimmed = TrimIndexName(name);
  if (trimmed.empty()) return false;
  const unsigned char c = static_cast<unsigned char>(trimmed[0]);
  // Accepts ASCII letters, underscore and bytes 128 through 254. A leading digit, punctuation or
  // byte 255 fails, so " 2x" returns false.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 128 && c <= 254);
}

bool SameIndexName(std::string_view a, std::string_view b) {
  // Both names are trimmed first, so " Abc" and "Abc " reach SameNameText as the same text.
  return SameNameText(TrimIndexName(a), TrimIndexName(b));
}

}  // namespace molvex
