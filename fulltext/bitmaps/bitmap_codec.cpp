/*
 * Converts a TgnBits set to the stored record form and back, and tells stored records from plain
 * ones by their header. EncodeBits writes the fixed header fields and then picks an encoding by
 * size. Zero to two bits need no data. Three bits use the inline middle value or raw bytes. More
 * bits weigh raw bytes, the 32-bit list, 16-bit gaps and a run-length estimate, and the run-length
 * choice is confirmed only after really encoding it. DecodeBits checks each header field and the
 * data length its encoding implies, and builds the bits aside so a bad record raises before the
 * set is cleared.
 */
#include "fulltext/bitmaps/bitmap_codec.h"

#include <cstring>
#include <limits>

#include "engine/support/little_endian.h"
#include "fulltext/bitmaps/bit_set.h"
#include "fulltext/kx_error.h"

namespace lumora::fulltext {

using molvex::GetLEInt32;
using molvex::PutLE16;
using molvex::PutLE32;

namespace {

// Stores the low 32 bits of v; callers pass values that fit, the negated count among them.
void Put(std::uint8_t* p, std::int64_t v) { PutLE32(p, static_cast<std::uint32_t>(static_cast<std::int32_t>(v))); }

// Every decoding failure raises the one error the format gives for a bad record.
[[noreturn]] void Bad() { RaiseKestrix(kxeDecompressBufferTooSmall); }

// The set bits of a set with few of them, ascending.
std::vector<std::int32_t> SetBits(const TgnBits& bits) {
  std::vector<std::int32_t> out;
  const std::uint8_t* d = bits.Data();
  const std::int32_t n = bits.ByteCount();
  for (std::int32_t i = 0; i < n; ++i) {
    // Runs of clear bytes are passed eight at a time.
    if (i + 8 <= n && (i & 7) == 0) {
      std::uint64_t word;
      // memcpy reads the eight bytes with no alignment demand; i is a multiple of eight counted
      // from the array start.
      std::memcpy(&word, d + i, sizeof word);
      if (word == 0) {
        // Adding 7 here and 1 in the loop header passes the eight zero bytes.
        i += 7;
        continue;
      }
    }
    // Bit b of byte i is bit i * 8 + b, least significant first, so the output stays ascending.
    if (d[i])
      for (int b = 0; b < 8; ++b)
        if ((d[i] >> b) & 1) out.push_back(i * 8 + b);
  }
  return out;
}

// Gaps are stored in 16 bits, so each distance between neighbours must be at most 65535; fewer
// than two positions always fit.
bool GapsFit(const std::vector<std::int32_t>& pos) {
  for (std::size_t i = 1; i < pos.size(); ++i)
    if (pos[i] - pos[i - 1] > 65535) return false;
  return true;
}

// Gap i - 1 is pos[i] - pos[i - 1]; first is in the header, so count - 1 gaps rebuild every bit.
// Example: positions 3, 10, 40 give gaps 7 and 30, total length 28.
std::int32_t WriteGaps(const std::vector<std::int32_t>& pos, std::uint8_t* out) {
  for (std::size_t i = 1; i < pos.size(); ++i)
    PutLE16(out + kStoredData + 2 * (i - 1), static_cast<std::uint16_t>(pos[i] - pos[i - 1]));
  Put(out + kStoredEncoding, beGaps16);
  return kStoredHeaderSize + 2 * static_cast<std::int32_t>(pos.size() - 1);
}

// The 32-bit list, or the gaps in its place when the bit array is long
// enough for that to be worth checking and every gap fits.
std::int32_t WritePositionList(const std::vector<std::int32_t>& pos, std::int32_t bytes, std::uint8_t* out) {
  const auto count = static_cast<std::int32_t>(pos.size());
  // Example: five bits give 6 * 4 = 24, so a 30-byte array takes gaps when they fit, and a 20-byte
  // one the list.
  if (bytes > 6 * (count - 1) && GapsFit(pos)) return WriteGaps(pos, out);
  // Only pos[1] to pos[count - 2] are written, since first and last are in the header; five bits
  // take 12 data bytes.
  for (std::int32_t i = 1; i + 1 < count; ++i) Put(out + kStoredData + 4 * (i - 1), pos[static_cast<std::size_t>(i)]);
  Put(out + kStoredEncoding, beList32);
  return kStoredHeaderSize + 4 * (count - 2);
}

std::int32_t WriteRaw(const TgnBits& bits, std::int32_t first, std::int32_t d, std::uint8_t* out) {
  // Starts at the byte holding first; d bytes end with the byte holding last.
  std::memcpy(out + kStoredData, bits.Data() + first / 8, static_cast<std::size_t>(d));
  Put(out + kStoredEncoding, beRawBytes);
  return kStoredHeaderSize + d;
}

}  // namespace

std::int32_t RecordStamp(const std::uint8_t* record) { return GetLEInt32(record + kRecordStamp); }
void SetRecordStamp(std::uint8_t* record, std::int32_t stamp) { Put(record + kRecordStamp, stamp); }
std::int32_t RecordLength(const std::uint8_t* record) { return GetLEInt32(record + kRecordLength); }

bool IsStoredRecord(const std::uint8_t* record) {
  const std::int32_t count = GetLEInt32(record + kRecordCount);
  if (count < 0) return true;
  // An empty plain record of length 24 has an all-zero array when its count is right, so the
  // encoding offset reads 0, not 1.
  return count == 0 && RecordLength(record) == kStoredHeaderSize && GetLEInt32(record + kStoredEncoding) == beInline;
}

bool RunLengthEncode(const std::uint8_t* in, std::size_t n, std::vector<std::uint8_t>& out) {
  out.clear();
  // For n of 0 or 1 no output can be shorter than n - 1 bytes, and n - 1 would underflow for 0.
  if (n <= 1) return false;
  std::size_t literal = 0;  // bytes waiting in the open literal block
  // Writes the pending literal bytes ending just before end, in blocks of at most 127, each behind
  // its length byte.
  const auto flush = [&](std::size_t end) {
    for (std::size_t start = end - literal; literal > 0;) {
      const std::size_t k = literal < 127 ? literal : 127;
      out.push_back(static_cast<std::uint8_t>(k));
      out.insert(out.end(), in + start, in + start + k);
      start += k;
      literal -= k;
    }
  };
  std::size_t i = 0;
  // Stops once the output holds n - 1 bytes; pending literals are not counted yet, so the last
  // return repeats the test.
  while (i < n && out.size() < n - 1) {
    // Two equal bytes start a run, cut at 127. Example: ten zero bytes give 0x8A 0x00, two bytes
    // against n - 1 = 9, so true.
    if (i + 1 < n && in[i] == in[i + 1]) {
      flush(i);
      std::size_t run = 2;
      while (i + run < n && in[i + run] == in[i] && run < 127) ++run;
      out.push_back(static_cast<std::uint8_t>(0x80 | run));
      out.push_back(in[i]);
      i += run;
    } else {
      ++literal;
      ++i;
    }
  }
  if (i < n) return false;
  flush(n);
  // Example: 5 5 5 1 2 gives 0x83 5, then the literal block 2 1 2, five bytes, not below 4, so
  // false.
  return out.size() < n - 1;
}

void RunLengthDecode(const std::uint8_t* in, std::size_t n, std::uint8_t* out, std::size_t outSize) {
  std::size_t ip = 0, op = 0;
  while (ip < n) {
    const std::uint8_t control = in[ip++];
    const std::size_t k = control & 0x7F;
    // Op never exceeds outSize, so outSize - op cannot underflow.
    if (k == 0 || k > outSize - op) Bad();
    if (control & 0x80) {
      if (ip >= n) Bad();
      std::memset(out + op, in[ip++], k);
    } else {
      if (k > n - ip) Bad();
      std::memcpy(out + op, in + ip, k);
      ip += k;
    }
    op += k;
  }
  // The blocks must fill the span exactly; a short stream raises too.
  if (op != outSize) Bad();
}

std::int32_t EncodeBits(const TgnBits& bits, std::uint8_t* out) {
  const std::int32_t count = bits.Count();
  const std::int32_t bytes = bits.ByteCount();
  const std::int32_t firstSet = bits.FirstSet();
  const std::int32_t first = firstSet < 0 ? 0 : firstSet;
  Put(out + kRecordStamp, 0);
  // The negated count marks the record as stored; an empty set's 0 is told apart by its length and
  // encoding instead.
  Put(out + kRecordCount, -static_cast<std::int64_t>(count));
  Put(out + kStoredFirst, first);
  Put(out + kStoredEncoding, beInline);
  std::int32_t last = first;
  std::int32_t length = kStoredHeaderSize;
  // With fewer than two bits last equals first, so zero to two bits fit in the header with length
  // 24.
  if (count >= 2) last = bits.LastSet();
  const std::int32_t d = last / 8 - first / 8 + 1;
  // Inline costs 28 and raw 24 + d, so raw is used only for d of 3 or less, where it is shorter.
  if (count == 3) {
    if (d >= 4) {
      const std::vector<std::int32_t> pos = SetBits(bits);
      Put(out + kStoredData, pos[1]);
      length = kStoredHeaderSize + 4;
    } else {
      length = WriteRaw(bits, first, d, out);
    }
  } else if (count > 3) {
    int best = beRawBytes;
    std::int64_t bestLength = kStoredHeaderSize + d;
    std::vector<std::int32_t> pos;
    bool gapsCandidate = false, listCandidate = false;
    const std::int64_t gapsLength = kStoredHeaderSize + 2 * static_cast<std::int64_t>(count - 1);
    const std::int64_t listLength = kStoredHeaderSize + 4 * static_cast<std::int64_t>(count - 2);
    // Positions are collected only up to 256 bits; above that only raw bytes and run-length
    // compete.
    if (count <= 256) {
      pos = SetBits(bits);
      // Below this distance gaps are tried if their length is at most bytes + 12 and GapsFit
      // passes; otherwise only the 32-bit list is considered.
      if (static_cast<std::int64_t>(last) - first - count < 65535) {
        if (gapsLength <= bytes + 12 && GapsFit(pos)) {
          gapsCandidate = true;
          if (gapsLength < bestLength) best = beGaps16, bestLength = gapsLength;
        }
      } else {
        listCandidate = true;
        if (listLength < bestLength) best = beList32, bestLength = listLength;
      }
    }
    // The encoder's estimate of the run-length form.
    std::int64_t estimate = kStoredHeaderSize + (static_cast<std::int64_t>(last - first) / 4) / 127;
    // Counts from d to 7d add nothing. Example: bits 0 to 799 set give d 100, count 800 above 700,
    // adding 0 to 24 + 199 / 127 = 25, below raw's 124; the real encoding 0xE4 0xFF gives 26.
    if (count < d)
      estimate += count;
    else if (count > 7 * static_cast<std::int64_t>(d))
      estimate += 8 * static_cast<std::int64_t>(d) - count;
    if (estimate < bestLength) best = beRunLength, bestLength = estimate;

    switch (best) {
      case beList32:
        length = WritePositionList(pos, bytes, out);
        break;
      case beGaps16:
        length = WriteGaps(pos, out);
        break;
      case beRawBytes:
        length = WriteRaw(bits, first, d, out);
        break;
      // The estimate can be wrong, so run-length is encoded for real and compared again; a failed
      // encoding falls back to raw bytes.
      default: {
        std::vector<std::uint8_t> rle;
        if (!RunLengthEncode(bits.Data() + first / 8, static_cast<std::size_t>(d), rle)) {
          length = WriteRaw(bits, first, d, out);
          break;
        }
        const auto actual = static_cast<std::int64_t>(kStoredHeaderSize + rle.size());
        const auto gaps = 2 * static_cast<std::int64_t>(count - 1);
        // A candidate found above wins when it is shorter than the real run-length record.
        if (gapsCandidate && gapsLength < actual) {
          length = WriteGaps(pos, out);
        } else if (listCandidate && listLength < actual) {
          length = WritePositionList(pos, bytes, out);
        } else if (count < 256 && gaps < static_cast<std::int64_t>(rle.size()) && actual + gaps < bytes + 24 &&
                   GapsFit(pos) && gapsLength < actual) {
          // Gaps can still win here without having been a candidate, if they fit, take fewer bytes
          // than the run-length data, and run-length plus gap bytes stays below bytes + 24.
          length = WriteGaps(pos, out);
        } else {
          std::memcpy(out + kStoredData, rle.data(), rle.size());
          Put(out + kStoredEncoding, beRunLength);
          length = static_cast<std::int32_t>(actual);
        }
      }
    }
  }
  // Last and the length go in only now, after the chosen writer has set data and encoding.
  Put(out + kStoredLast, last);
  Put(out + kRecordLength, length);
  return length;
}

void DecodeBits(const std::uint8_t* record, std::size_t available, TgnBits& bits) {
  // The header must be readable before any field is read.
  if (available < static_cast<std::size_t>(kStoredHeaderSize)) Bad();
  const std::int32_t length = RecordLength(record);
  const std::int32_t countField = GetLEInt32(record + kRecordCount);
  const std::int32_t first = GetLEInt32(record + kStoredFirst);
  const std::int32_t last = GetLEInt32(record + kStoredLast);
  const std::int32_t encoding = GetLEInt32(record + kStoredEncoding);
  if (length < kStoredHeaderSize || static_cast<std::size_t>(length) > available) Bad();
  // A positive count is a plain record; the minimum int is refused since negating it overflows.
  if (countField > 0 || countField == std::numeric_limits<std::int32_t>::min()) Bad();
  const std::int32_t count = -countField;
  if (first < 0 || last < first) Bad();
  // An empty set has only the 24-byte inline form, and its first and last are not checked against
  // Max.
  if (count == 0) {
    if (encoding != beInline || length != kStoredHeaderSize) Bad();
    bits.Clear();
    return;
  }
  // Last at most Max also keeps first / 8 + d within ByteCount for the byte copy below.
  if (last > bits.Max()) Bad();
  const std::uint8_t* data = record + kStoredData;
  const std::int64_t dataLength = length - kStoredHeaderSize;
  const std::int32_t d = last / 8 - first / 8 + 1;
  switch (encoding) {
    case beInline:
    case beList32:
    case beGaps16: {
      std::int64_t expected = -1;
      // Inline covers one to three bits, the list three or more, gaps two or more; any other count
      // leaves expected at -1 and is refused.
      if (encoding == beInline) expected = count <= 2 ? 0 : count == 3 ? 4 : -1;
      if (encoding == beList32 && count >= 3) expected = 4 * static_cast<std::int64_t>(count - 2);
      if (encoding == beGaps16 && count >= 2) expected = 2 * static_cast<std::int64_t>(count - 1);
      if (expected < 0 || dataLength != expected) Bad();
      // Every bit is checked before the set changes.
      std::vector<std::int32_t> between;
      if (encoding == beInline && count == 3) between.push_back(GetLEInt32(data));
      if (encoding == beList32)
        for (std::int32_t i = 0; i < count - 2; ++i) between.push_back(GetLEInt32(data + 4 * i));
      if (encoding == beGaps16) {
        std::int64_t at = first;
        for (std::int32_t i = 0; i < count - 1; ++i) {
          // Positions add up from first in 64 bits, so the sum cannot overflow before the Max
          // check.
          at += molvex::GetLE16(data + 2 * i);
          if (at > bits.Max()) Bad();
          between.push_back(static_cast<std::int32_t>(at));
        }
      }
      for (const std::int32_t b : between)
        if (b < 0 || b > bits.Max()) Bad();
      bits.Clear();
      bits.SetBit(first, true);
      // With one bit last equals first, so last is set only from two bits on.
      if (count >= 2) bits.SetBit(last, true);
      for (const std::int32_t b : between) bits.SetBit(b, true);
      break;
    }
    case beRawBytes:
    case beRunLength: {
      if (encoding == beRawBytes && dataLength != d) Bad();
      // The bytes are built in span first, so a bad run-length stream raises with the set
      // unchanged.
      std::vector<std::uint8_t> span(static_cast<std::size_t>(d));
      if (encoding == beRawBytes)
        std::memcpy(span.data(), data, span.size());
      else
        RunLengthDecode(data, static_cast<std::size_t>(dataLength), span.data(), span.size());
      bits.Clear();
      std::memcpy(bits.Data() + first / 8, span.data(), span.size());
      break;
    }
    default:
      Bad();
  }
  // The stored count is taken as is, not recounted.
  bits.SetCountValue(count);
}

}  // namespace lumora::fulltext
