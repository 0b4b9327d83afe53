#pragma once
// A stored bitmap spread over one words-table row.
//
// With n = total length - 4 (the record from its count field on):
// kxCount = the number of set bits, kxSize = n; then, in this order,
// 1. kxBytes (size B), when the table has it: the first min(n, B) bytes;
// 2. else kxChar (size C), when the table has it: the first min(n, 3C/4)
//    bytes packed 3 bytes to 4 characters (below), the last group filled
//    up with zero bytes;
// 3. kxBlob: whatever is left.
//
// Packing: the bytes b0 b1 b2 give the 6-bit values b0 shr 2,
// (b0 and 3) shl 4 + b1 shr 4, (b1 and 15) shl 2 + b2 shr 6, b2 and 63;
// each value v is written as the character v + 32, except 0, written as
// the character 96 (the uuencode alphabet).
//
// Reading back checks kxSize against the receiving buffer ("Decompress
// buffer too small") and the BLOB part against what is left ("Inconsistent
// Blob size").

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lumora::fulltext {

// The bitmap fields of the current row of a words table, as the words link
// gives them. A size of 0 means the table has no such field.
class TkxBitmapRow {
 public:
  virtual ~TkxBitmapRow();
  virtual int BytesFieldSize() const = 0;
  virtual int CharFieldSize() const = 0;

  virtual void SetCount(std::int32_t count) = 0;
  virtual void SetSize(std::int32_t size) = 0;
  virtual void SetBytes(std::string_view bytes) = 0;
  virtual void SetChars(std::string_view chars) = 0;
  virtual void SetBlob(std::string_view blob) = 0;

  virtual std::int32_t Size() const = 0;
  virtual std::string Bytes() const = 0;
  virtual std::string Chars() const = 0;
  virtual std::string Blob() const = 0;
};

std::string PackChars(std::string_view bytes);
// The first n bytes of packed characters; a character outside the
// alphabet, or too few characters, raise "Decompress buffer too small".
std::string UnpackChars(std::string_view chars, std::size_t n);

// Writes a stored record (stamp first) into the row.
void WriteBitmapRow(const std::uint8_t* storedRecord, TkxBitmapRow& row);
// Reads the row's record into buffer (stamp 0 first); returns its total
// length.
std::int32_t ReadBitmapRow(const TkxBitmapRow& row, std::uint8_t* buffer, std::size_t bufferSize);

}  // namespace lumora::fulltext
