#pragma once
// The data file (".DAT") format: its 127-byte header, the record header and
// the limits that keep records clear of the lock bytes.
//
//   +--------------------+  offset 0
//   | TDataHeader (127)  |
//   +--------------------+  127
//   | TFieldDesc 1 (768) |
//   | ...                |
//   | TFieldDesc n (768) |
//   +--------------------+  127 + 768 n
//   | record 1           |  every record RecordSize bytes, opened by the
//   | record 2 ...       |  9-byte record header
//   +--------------------+
//
// TDataHeader (little-endian; kept in memory in exactly this form):
//
// | offset | size | field                                                   |
// |--------|------|---------------------------------------------------------|
// |   0    |  4   | change counter, raised by every header write            |
// |   4    |  4   | BLOB block size of the BLOB file; 0 means 512           |
// |   8    |  1   | version, 5                                              |
// |   9    |  4   | free chain head: most recently deleted record, 0 = none |
// |  13    |  4   | next record number: physical records + 1               |
// |  17    |  4   | last auto-increment value handed out                    |
// |  21    |  2   | record size, record header included                     |
// |  23    |  2   | field count, at most 1,024                              |
// |  25    |  2   | BLOB field count, at most 128                           |
// |  27    |  8   | last update: days since 1899-12-30 (time of day as     |
// |        |      | fraction) minus 693,594, as a double                    |
// |  35    |  51  | description, short string 50, characters enciphered    |
// |        |      | when encrypted                                          |
// |  86    |  1   | encrypted                                               |
// |  87    |  16  | password, short string 15, characters enciphered;      |
// |        |      | empty when not encrypted                                |
// | 103    |  2   | language id (0 = byte order)                            |
// | 105    |  2   | sort id                                                 |
// | 107    |  2   | user major version                                      |
// | 109    |  2   | user minor version                                      |
// | 111    |  1   | header-modified flag (the in-memory flag, as written)   |
// | 112    |  4   | last BLOB id handed out                                 |
// | 116    |  4   | engine version, 33000                                   |
// | 120    |  7   | reserved, 0                                             |
//
// Record header, the first 9 bytes of every record:
//
// | offset | size | field                                                   |
// |--------|------|---------------------------------------------------------|
// |   0    |  1   | status: 0 active, anything else deleted                 |
// |   1    |  4   | active: its own number; deleted: next free record, 0   |
// |   5    |  4   | unique id, also the value of an auto-increment field    |
// |   9    |  ... | the stored fields: a null byte and the value each       |

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace molvex {

inline constexpr std::size_t kDataHeaderSize = 127;
inline constexpr std::size_t kRecordHeaderSize = 9;
inline constexpr std::uint8_t kDataFileVersion = 5;
inline constexpr std::uint32_t kEngineVersion = 33000;

inline constexpr std::uint16_t kMaxFields = 1024;
inline constexpr std::uint16_t kMaxBlobFields = 128;
inline constexpr std::uint32_t kMaxRecordSize = 65535;
inline constexpr std::int32_t kMaxRecords = 200000000;
// The end of the last record may lie at this byte at most; the lock bytes
// start above 4,094,967,292.
inline constexpr std::uint64_t kMaxDataFileEnd = 4000000000ull;

inline constexpr std::size_t kTableDescriptionMax = 50;
inline constexpr std::size_t kTablePasswordMax = 15;
inline constexpr std::uint32_t kDefaultBlobBlockSize = 512;

// Record header offsets.
inline constexpr std::size_t kRecordStatusAt = 0;
inline constexpr std::size_t kRecordLinkAt = 1;
inline constexpr std::size_t kRecordUniqueIdAt = 5;
// Where an auto-increment field "lies": it is the record's unique id.
inline constexpr std::uint16_t kAutoIncFieldOffset = 5;

// Days from 0001-01-01 (day 1) to 1899-12-30: subtracted from the last
// update, which is kept in the old form of the file format.
inline constexpr double kLastUpdateBias = 693594.0;

// Byte offset of record n (n >= 1) in a file of fieldCount fields.
inline std::uint64_t RecordOffset(std::uint32_t fieldCount, std::uint32_t recordSize,
                                  std::int64_t recordNumber) {
  return kDataHeaderSize + 768ull * fieldCount + static_cast<std::uint64_t>(recordNumber - 1) * recordSize;
}

// Byte-range lock offsets: all above the data, at the top of the 32-bit
// range (see the table locking layout of the shared table).
inline constexpr std::uint64_t kHeaderLockOffset = 0xFFFFFFFFull;  // 1 byte
inline constexpr std::uint64_t kTableLockOffset = 4094967293ull;   // 0xF4143DFD
inline constexpr std::uint64_t kTableLockLength = 200000001ull;    // records 1-200,000,001
// Record n is locked at 0xFFFFFFFE - n, 1 byte.
inline std::uint64_t RecordLockOffset(std::int64_t recordNumber) {
  return 0xFFFFFFFEull - static_cast<std::uint64_t>(recordNumber);
}

class TDataHeader {
 public:
  enum Offset : std::size_t {
    kChangeCountAt = 0,
    kBlobBlockSizeAt = 4,
    kVersionAt = 8,
    kFreeHeadAt = 9,
    kNextRecordAt = 13,
    kLastAutoIncAt = 17,
    kRecordSizeAt = 21,
    kFieldCountAt = 23,
    kBlobFieldCountAt = 25,
    kLastUpdateAt = 27,
    kDescriptionAt = 35,
    kEncryptedAt = 86,
    kPasswordAt = 87,
    kLanguageIdAt = 103,
    kSortIdAt = 105,
    kUserMajorAt = 107,
    kUserMinorAt = 109,
    kModifiedAt = 111,
    kLastBlobIdAt = 112,
    kEngineVersionAt = 116,
    kReservedAt = 120,
  };

  TDataHeader() : bytes_{} {}

  std::uint8_t* Data() { return bytes_.data(); }
  const std::uint8_t* Data() const { return bytes_.data(); }
  void Clear() { bytes_.fill(0); }

  std::uint32_t ChangeCount() const;
  void SetChangeCount(std::uint32_t n);
  std::uint32_t BlobBlockSizeRaw() const;
  void SetBlobBlockSize(std::uint32_t n);
  std::uint8_t Version() const { return bytes_[kVersionAt]; }
  void SetVersion(std::uint8_t v) { bytes_[kVersionAt] = v; }
  std::int32_t FreeHead() const;
  void SetFreeHead(std::int32_t n);
  std::int32_t NextRecordNumber() const;
  void SetNextRecordNumber(std::int32_t n);
  std::int32_t LastAutoIncValue() const;
  void SetLastAutoIncValue(std::int32_t n);
  std::uint16_t RecordSize() const;
  void SetRecordSize(std::uint16_t n);
  std::uint16_t FieldCount() const;
  void SetFieldCount(std::uint16_t n);
  std::uint16_t BlobFieldCount() const;
  void SetBlobFieldCount(std::uint16_t n);
  double LastUpdate() const;
  void SetLastUpdate(double v);
  bool Encrypted() const { return bytes_[kEncryptedAt] != 0; }
  void SetEncrypted(bool on) { bytes_[kEncryptedAt] = on ? 1 : 0; }
  std::uint16_t LanguageId() const;
  void SetLanguageId(std::uint16_t id);
  std::uint16_t SortId() const;
  void SetSortId(std::uint16_t id);
  std::uint16_t UserMajorVersion() const;
  void SetUserMajorVersion(std::uint16_t v);
  std::uint16_t UserMinorVersion() const;
  void SetUserMinorVersion(std::uint16_t v);
  bool Modified() const { return bytes_[kModifiedAt] != 0; }
  void SetModified(bool on) { bytes_[kModifiedAt] = on ? 1 : 0; }
  std::int32_t LastBlobId() const;
  void SetLastBlobId(std::int32_t n);
  std::uint32_t EngineVersion() const;
  void SetEngineVersion(std::uint32_t v);
  void ClearReserved4();  // bytes 120-123

  // The two texts in file form: characters as stored (enciphered when the
  // table is encrypted), never longer than their slot.
  std::string_view RawDescription() const;
  std::string_view RawPassword() const;
  bool DescriptionLengthValid() const;
  bool PasswordLengthValid() const;
  // Store the bytes as given, the rest of the slot zeroed. The caller cuts
  // the plain text at a sequence start before enciphering it; bytes past
  // the slot are dropped.
  void SetRawDescription(std::string_view chars);
  void SetRawPassword(std::string_view chars);

  friend bool operator==(const TDataHeader& a, const TDataHeader& b) { return a.bytes_ == b.bytes_; }

 private:
  std::array<std::uint8_t, kDataHeaderSize> bytes_;
};

// The last update as the format keeps it: local date and time in days
// since 1899-12-30 with the time of day as fraction, minus 693,594.
double LastUpdateFromUnixTime(std::int64_t unixSeconds);
double LastUpdateNow();

}  // namespace molvex
