#pragma once
// The two record forms of a word's bitmap and the five stored encodings.
// The stored form is a file format that every program of the system reads
// from the words tables: the choice of encoding and every byte are fixed.
//
// Plain form (a bitmap being changed in the cache), little-endian:
//
// | offset | size | field                                           |
// |--------|------|-------------------------------------------------|
// | 0      | 4    | stamp (cache bookkeeping)                       |
// | 4      | 4    | number of set bits, zero or positive            |
// | 8      | 4    | total length: byte length of the bit array + 12 |
// | 12     | n    | the bit array                                   |
//
// Stored form (words table and compressed cache entries), little-endian;
// the table holds it from offset 4 on, kxSize being the total length - 4:
//
// | offset | table | field                                                 |
// |--------|-------|-------------------------------------------------------|
// | 0      | -     | stamp (never stored)                                  |
// | 4      | 0     | minus the number of set bits (0 for an empty set)     |
// | 8      | 4     | total length, including the 4 stamp bytes             |
// | 12     | 8     | first set bit (0 when empty)                          |
// | 16     | 12    | last set bit (the first when fewer than two are set)  |
// | 20     | 16    | encoding, 1 to 5                                      |
// | 24     | 20    | encoding data                                         |
//
// Encodings (d = last div 8 - first div 8 + 1, the bytes spanned):
//
// | code | name       | data                                              | total length          |
// |------|------------|---------------------------------------------------|-----------------------|
// | 1    | inline     | none; for exactly three bits the middle one (32)  | 24, or 28             |
// | 2    | 32-bit list| the bits strictly between first and last          | 24 + 4 * (count - 2)  |
// | 3    | 16-bit gaps| count - 1 distances from each bit to the next     | 24 + 2 * (count - 1)  |
// | 4    | raw bytes  | the d bytes from byte first div 8                 | 24 + d                |
// | 5    | run-length | the same d bytes, run-length encoded              | 24 + encoded length   |
//
// Run-length blocks follow each other: a control byte with bit 7 set is a
// run (low 7 bits, 1 to 127, copies of the byte that follows); with bit 7
// clear a literal block (low 7 bits, 1 to 127, bytes that follow as they
// are).
//
// A stored record read from a table is checked before use: its length
// against the bytes given and against what its encoding implies, its bits
// against the set, run-length blocks against the input and the array. A bad
// record raises EKestrix "Decompress buffer too small".

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumora::fulltext {

class TgnBits;

inline constexpr int kRecordStamp = 0;
inline constexpr int kRecordCount = 4;
inline constexpr int kRecordLength = 8;
inline constexpr int kPlainBits = 12;
inline constexpr int kPlainHeaderSize = 12;
inline constexpr int kStoredFirst = 12;
inline constexpr int kStoredLast = 16;
inline constexpr int kStoredEncoding = 20;
inline constexpr int kStoredData = 24;
inline constexpr int kStoredHeaderSize = 24;

enum TBitmapEncoding : int {
  beInline = 1,
  beList32 = 2,
  beGaps16 = 3,
  beRawBytes = 4,
  beRunLength = 5,
};

std::int32_t RecordStamp(const std::uint8_t* record);
void SetRecordStamp(std::uint8_t* record, std::int32_t stamp);
std::int32_t RecordLength(const std::uint8_t* record);
// A record whose count is negative, or an empty set in the stored layout
// (length 24, encoding 1), is stored; any other is plain.
bool IsStoredRecord(const std::uint8_t* record);

// Bytes of a plain record of a set of byteCount bytes.
inline std::int32_t PlainRecordSize(std::int32_t byteCount) { return kPlainHeaderSize + byteCount; }
// Bytes enough for any stored record of a set of byteCount bytes.
inline std::int32_t StoredRecordCapacity(std::int32_t byteCount) { return kStoredHeaderSize + 4 + byteCount; }

// Writes the set as a stored record (stamp 0) into out, which holds at
// least StoredRecordCapacity(bits.ByteCount()) bytes; returns the total
// length.
std::int32_t EncodeBits(const TgnBits& bits, std::uint8_t* out);

// Loads a stored record of at most available bytes into the set.
void DecodeBits(const std::uint8_t* record, std::size_t available, TgnBits& bits);

// The run-length encoding of n bytes; false when the encoder fails (n of 1
// or less, or an output of n - 1 bytes or more).
bool RunLengthEncode(const std::uint8_t* in, std::size_t n, std::vector<std::uint8_t>& out);
// Decodes n input bytes into exactly outSize bytes at out; blocks that run
// past the input or the output raise "Decompress buffer too small".
void RunLengthDecode(const std::uint8_t* in, std::size_t n, std::uint8_t* out, std::size_t outSize);

}  // namespace lumora::fulltext
