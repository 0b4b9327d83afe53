/*
 * Reads and writes the fields of a fixed-size table header kept in bytes_: each getter and setter
 * decodes or encodes a little-endian value at a fixed offset, and the description and password
 * live in length-prefixed slots. The static asserts pin the layout so that each slot ends exactly
 * where the next field starts and the reserved tail closes the header. LastUpdateFromUnixTime
 * turns a Unix time into the header's fractional day count in local time.
 */
#include "engine/storage/data_header.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "engine/support/little_endian.h"
#include "engine/support/short_string_slot.h"

namespace molvex {

// The description slot (one length byte plus kTableDescriptionMax bytes) ends where the encrypted
// field begins; changing either constant without the other stops the build.
static_assert(TDataHeader::kDescriptionAt + 1 + kTableDescriptionMax == TDataHeader::kEncryptedAt);
static_assert(TDataHeader::kPasswordAt + 1 + kTablePasswordMax == TDataHeader::kLanguageIdAt);
// The reserved area is the last seven bytes of the header.
static_assert(TDataHeader::kReservedAt + 7 == kDataHeaderSize);
// The lock bytes lie above every byte a record may occupy.
static_assert(kTableLockOffset > kMaxDataFileEnd);

namespace {

// Writes a length byte, then at most capacity bytes, then zero-fills the rest of the slot so no
// bytes of an older, longer value remain; with capacity 5 and "ab" the slot becomes
// 2,'a','b',0,0,0.
void StoreRawSlot(std::uint8_t* slot, std::size_t capacity, std::string_view bytes) {
  // Longer input is cut to the capacity, and the length byte records the cut length.
  std::size_t n = std::min(bytes.size(), capacity);
  slot[0] = static_cast<std::uint8_t>(n);
  if (n > 0) std::memcpy(slot + 1, bytes.data(), n);
  std::memset(slot + 1 + n, 0, capacity - n);
}

}  // namespace

// Every accessor below goes through the little-endian helpers, so the stored layout does not
// depend on the host's byte order.
std::uint32_t TDataHeader::ChangeCount() const { return GetLE32(&bytes_[kChangeCountAt]); }
void TDataHeader::SetChangeCount(std::uint32_t n) { PutLE32(&bytes_[kChangeCountAt], n); }
std::uint32_t TDataHeader::BlobBlockSizeRaw() const { return GetLE32(&bytes_[kBlobBlockSizeAt]); }
void TDataHeader::SetBlobBlockSize(std::uint32_t n) { PutLE32(&bytes_[kBlobBlockSizeAt], n); }
std::int32_t TDataHeader::FreeHead() const { return GetLEInt32(&bytes_[kFreeHeadAt]); }
void TDataHeader::SetFreeHead(std::int32_t n) { PutLEInt32(&bytes_[kFreeHeadAt], n); }
std::int32_t TDataHeader::NextRecordNumber() const { return GetLEInt32(&bytes_[kNextRecordAt]); }
void TDataHeader::SetNextRecordNumber(std::int32_t n) { PutLEInt32(&bytes_[kNextRecordAt], n); }
std::int32_t TDataHeader::LastAutoIncValue() const { return GetLEInt32(&bytes_[kLastAutoIncAt]); }
void TDataHeader::SetLastAutoIncValue(std::int32_t n) { PutLEInt32(&bytes_[kLastAutoIncAt], n); }
std::uint16_t TDataHeader::RecordSize() const { return GetLE16(&bytes_[kRecordSizeAt]); }
void TDataHeader::SetRecordSize(std::uint16_t n) { PutLE16(&bytes_[kRecordSizeAt], n); }
std::uint16_t TDataHeader::FieldCount() const { return GetLE16(&bytes_[kFieldCountAt]); }
void TDataHeader::SetFieldCount(std::uint16_t n) { PutLE16(&bytes_[kFieldCountAt], n); }
std::uint16_t TDataHeader::BlobFieldCount() const { return GetLE16(&bytes_[kBlobFieldCountAt]); }
void TDataHeader::SetBlobFieldCount(std::uint16_t n) { PutLE16(&bytes_[kBlobFieldCountAt], n); }
double TDataHeader::LastUpdate() const { return GetLEDouble(&bytes_[kLastUpdateAt]); }
void TDataHeader::SetLastUpdate(double v) { PutLEDouble(&bytes_[kLastUpdateAt], v); }
std::uint16_t TDataHeader::LanguageId() const { return GetLE16(&bytes_[kLanguageIdAt]); }
void TDataHeader::SetLanguageId(std::uint16_t id) { PutLE16(&bytes_[kLanguageIdAt], id); }
std::uint16_t TDataHeader::SortId() const { return GetLE16(&bytes_[kSortIdAt]); }
void TDataHeader::SetSortId(std::uint16_t id) { PutLE16(&bytes_[kSortIdAt], id); }
std::uint16_t TDataHeader::UserMajorVersion() const { return GetLE16(&bytes_[kUserMajorAt]); }
void TDataHeader::SetUserMajorVersion(std::uint16_t v) { PutLE16(&bytes_[kUserMajorAt], v); }
std::uint16_t TDataHeader::UserMinorVersion() const { return GetLE16(&bytes_[kUserMinorAt]); }
void TDataHeader::SetUserMinorVersion(std::uint16_t v) { PutLE16(&bytes_[kUserMinorAt], v); }
std::int32_t TDataHeader::LastBlobId() const { return GetLEInt32(&bytes_[kLastBlobIdAt]); }
void TDataHeader::SetLastBlobId(std::int32_t n) { PutLEInt32(&bytes_[kLastBlobIdAt], n); }
std::uint32_t TDataHeader::EngineVersion() const { return GetLE32(&bytes_[kEngineVersionAt]); }
void TDataHeader::SetEngineVersion(std::uint32_t v) { PutLE32(&bytes_[kEngineVersionAt], v); }
// Only four of the seven reserved bytes are zeroed here.
void TDataHeader::ClearReserved4() { PutLE32(&bytes_[kReservedAt], 0); }

std::string_view TDataHeader::RawDescription() const {
  return GetShortSlot(&bytes_[kDescriptionAt], kTableDescriptionMax);
}
std::string_view TDataHeader::RawPassword() const {
  return GetShortSlot(&bytes_[kPasswordAt], kTablePasswordMax);
}
bool TDataHeader::DescriptionLengthValid() const {
  return ShortSlotLengthValid(&bytes_[kDescriptionAt], kTableDescriptionMax);
}
bool TDataHeader::PasswordLengthValid() const {
  return ShortSlotLengthValid(&bytes_[kPasswordAt], kTablePasswordMax);
}
void TDataHeader::SetRawDescription(std::string_view chars) {
  StoreRawSlot(&bytes_[kDescriptionAt], kTableDescriptionMax, chars);
}
void TDataHeader::SetRawPassword(std::string_view chars) {
  StoreRawSlot(&bytes_[kPasswordAt], kTablePasswordMax, chars);
}

double LastUpdateFromUnixTime(std::int64_t unixSeconds) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  // localtime_r fills tm_gmtoff with the local offset from UTC for that moment, daylight saving
  // included.
  localtime_r(&t, &local);
  // Days from 1899-12-30 to 1970-01-01 are 25,569; the local wall-clock
  // time counts, as the format keeps local time.
  std::int64_t localSeconds = unixSeconds + local.tm_gmtoff;
  // Integer division truncates toward zero, so a negative localSeconds needs the correction below.
  std::int64_t days = localSeconds / 86400;
  std::int64_t rest = localSeconds % 86400;
  // With localSeconds -3600, days is 0 and rest is -3600; after the correction, days is -1 and
  // rest is 82800, which is 23:00 on the day before 1970-01-01.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // With a UTC offset of +3600 and unixSeconds 0, days is 0 and rest is 3600, which gives 25569 +
  // 1/24 before the bias is subtracted.
  double sinceEpoch = 25569.0 + static_cast<double>(days) + static_cast<double>(rest) / 86400.0;
  return sinceEpoch - kLastUpdateBias;
}

// Takes the current time from std::time and converts it the same way.
double LastUpdateNow() { return LastUpdateFromUnixTime(static_cast<std::int64_t>(std::time(nullptr))); }

}  // namespace molvex
