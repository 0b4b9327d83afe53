/*
 * Moves a stored bitmap record between its buffer form and the fields of one words-table row,
 * packing bytes into characters for tables with a character field. WriteBitmapRow drops the stamp
 * and splits the rest over the bytes or character field and the BLOB. ReadBitmapRow derives the
 * same split from the row's field sizes, rebuilds the record behind a zero stamp and checks that
 * the BLOB supplies exactly the rest.
 */
#include "fulltext/bitmaps/bitmap_row.h"

#include <algorithm>
#include <cstring>

#include "engine/support/little_endian.h"
#include "fulltext/bitmaps/bitmap_codec.h"
#include "fulltext/kx_error.h"

namespace lumora::fulltext {

TkxBitmapRow::~TkxBitmapRow() = default;

namespace {

// Values 1 to 63 become 33 to 95; zero becomes 96 rather than 32.
char Encode6(unsigned v) { return static_cast<char>(v == 0 ? 96 : v + 32); }

}  // namespace

std::string PackChars(std::string_view bytes) {
  std::string out;
  // Every started group of three bytes gives four characters; 7 bytes give 12.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const unsigned b0 = static_cast<std::uint8_t>(bytes[i]);
    const unsigned b1 = i + 1 < bytes.size() ? static_cast<std::uint8_t>(bytes[i + 1]) : 0;
    const unsigned b2 = i + 2 < bytes.size() ? static_cast<std::uint8_t>(bytes[i + 2]) : 0;
    out += Encode6(b0 >> 2);
    out += Encode6(((b0 & 3) << 4) + (b1 >> 4));
    out += Encode6(((b1 & 15) << 2) + (b2 >> 6));
    out += Encode6(b2 & 63);
  }
  return out;
}

std::string UnpackChars(std::string_view chars, std::size_t n) {
  // Whole groups are read, so n of 7 needs 12 characters.
  if (chars.size() < (n + 2) / 3 * 4) RaiseKestrix(kxeDecompressBufferTooSmall);
  const auto value = [&](std::size_t i) -> unsigned {
    const auto c = static_cast<std::uint8_t>(chars[i]);
    if (c == 96) return 0;
    // The character 32 still decodes to 0, like 96.
    if (c < 32 || c > 95) RaiseKestrix(kxeDecompressBufferTooSmall);
    return c - 32u;
  };
  std::string out;
  // The last group can add up to two bytes past n before the resize drops them.
  out.reserve(n + 2);
  for (std::size_t i = 0; out.size() < n; i += 4) {
    const unsigned v0 = value(i), v1 = value(i + 1), v2 = value(i + 2), v3 = value(i + 3);
    out += static_cast<char>((v0 << 2) | (v1 >> 4));
    out += static_cast<char>(((v1 & 15) << 4) | (v2 >> 2));
    out += static_cast<char>(((v2 & 3) << 6) | v3);
  }
  out.resize(n);
  return out;
}

void WriteBitmapRow(const std::uint8_t* stored, TkxBitmapRow& row) {
  // The stamp is never stored, so the row holds the record from the count field on.
  const std::int32_t n = RecordLength(stored) - 4;
  const std::string_view record(reinterpret_cast<const char*>(stored + 4), static_cast<std::size_t>(n));
  row.SetCount(-molvex::GetLEInt32(stored + kRecordCount));
  row.SetSize(n);
  std::size_t done = 0;
  if (row.BytesFieldSize() > 0) {
    done = std::min<std::size_t>(record.size(), static_cast<std::size_t>(row.BytesFieldSize()));
    row.SetBytes(record.substr(0, done));
  } else if (row.CharFieldSize() > 0) {
    // Three bytes take four characters, so a 100-character field holds the first 75 bytes.
    done = std::min<std::size_t>(record.size(), static_cast<std::size_t>(row.CharFieldSize()) * 3 / 4);
    row.SetChars(PackChars(record.substr(0, done)));
  }
  // The BLOB gets whatever is left, possibly nothing.
  row.SetBlob(record.substr(done));
}

std::int32_t ReadBitmapRow(const TkxBitmapRow& row, std::uint8_t* buffer, std::size_t bufferSize) {
  const std::int32_t n = row.Size();
  // The buffer must hold the 4-byte stamp plus n; bufferSize < 4 is tested first so bufferSize - 4
  // cannot underflow.
  if (n < 0 || bufferSize < 4 || static_cast<std::size_t>(n) > bufferSize - 4)
    RaiseKestrix(kxeDecompressBufferTooSmall);
  std::size_t done = 0;
  std::uint8_t* out = buffer + 4;
  if (row.BytesFieldSize() > 0) {
    // Done follows the rule WriteBitmapRow used, so the split matches while the field sizes are
    // the same.
    done = std::min<std::size_t>(static_cast<std::size_t>(n), static_cast<std::size_t>(row.BytesFieldSize()));
    const std::string bytes = row.Bytes();
    if (bytes.size() < done) RaiseKestrix(kxeDecompressBufferTooSmall);
    std::memcpy(out, bytes.data(), done);
  } else if (row.CharFieldSize() > 0) {
    done = std::min<std::size_t>(static_cast<std::size_t>(n), static_cast<std::size_t>(row.CharFieldSize()) * 3 / 4);
    const std::string bytes = UnpackChars(row.Chars(), done);
    std::memcpy(out, bytes.data(), done);
  }
  const std::string blob = row.Blob();
  if (blob.size() != static_cast<std::size_t>(n) - done) RaiseKestrix(kxeInconsistentBlobSize);
  if (!blob.empty()) std::memcpy(out + done, blob.data(), blob.size());
  // The stamp is written as 0.
  molvex::PutLE32(buffer, 0);
  return n + 4;
}

}  // namespace lumora::fulltext
