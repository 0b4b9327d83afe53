// Record bitmaps: the bit set, the stored encodings (golden vectors and a
// seeded random round trip), the refusal of damaged records, changing one
// bit through a plain record and the split over a words-table row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "engine/support/little_endian.h"
#include "fulltext/bitmaps/bit_set.h"
#include "fulltext/bitmaps/bitmap_codec.h"
#include "fulltext/bitmaps/bitmap_row.h"
#include "fulltext/bitmaps/kx_bits.h"
#include "fulltext/container_error.h"
#include "fulltext/kx_error.h"

namespace lumora::fulltext {
namespace bitmap_codec_test {

using Bytes = std::vector<std::uint8_t>;
using molvex::GetLEInt32;

// max is the highest bit index, so the set holds max + 1 bits.
TgnBits SetOf(std::int32_t max, std::initializer_list<std::int32_t> bits) {
  TgnBits s(max);
  for (const std::int32_t b : bits) s.SetBit(b, true);
  return s;
}

// Reads the little-endian header fields of a stored record; the count is stored negated, which
// Count undoes.
struct Stored {
  Bytes bytes;
  std::int32_t Field(int offset) const { return GetLEInt32(bytes.data() + offset); }
  std::int32_t Count() const { return -Field(kRecordCount); }
  std::int32_t Length() const { return Field(kRecordLength); }
  std::int32_t First() const { return Field(kStoredFirst); }
  std::int32_t Last() const { return Field(kStoredLast); }
  std::int32_t Encoding() const { return Field(kStoredEncoding); }
};

Stored Encode(const TgnBits& s) {
  // The buffer starts filled with 0xCD and is cut to the length EncodeBits returns, so the bytes
  // compared are exactly those it wrote.
  Bytes out(static_cast<std::size_t>(StoredRecordCapacity(s.ByteCount())), 0xCD);
  const std::int32_t n = EncodeBits(s, out.data());
  out.resize(static_cast<std::size_t>(n));
  return {out};
}

// Returns the code of an EKestrix thrown by f, or 0 when f returns; other exceptions reach the
// test.
int KestrixCode(const std::function<void()>& f) {
  try {
    f();
  } catch (const EKestrix& e) {
    return e.Code();
  }
  return 0;
}

TEST(BitSet, LayoutCountAndLimits) {
  TgnBits s(15);
  // 16 bits take two bytes; bit 9 is bit 1 of byte 1, hence 0x02.
  EXPECT_EQ(s.ByteCount(), 2);
  s.SetBit(0, true);
  s.SetBit(9, true);
  // Setting a set bit again leaves the count at 2.
  s.SetBit(9, true);
  EXPECT_EQ(s.Count(), 2);
  EXPECT_EQ(s.Data()[0], 0x01);
  EXPECT_EQ(s.Data()[1], 0x02);
  EXPECT_EQ(s.FirstSet(), 0);
  EXPECT_EQ(s.LastSet(), 9);
  EXPECT_THROW(s.SetBit(16, true), EContainerError);
  EXPECT_THROW(s.SetBit(-1, true), EContainerError);
  s.SetMax(8);  // bit 9 falls off
  EXPECT_EQ(s.Count(), 1);
  // ByteCount covers max + 1 bits: max -1 gives 0 bytes, 0 and 7 give 1, 8 gives 2.
  EXPECT_EQ(TgnBits(-1).ByteCount(), 0);
  EXPECT_EQ(TgnBits(0).ByteCount(), 1);
  EXPECT_EQ(TgnBits(7).ByteCount(), 1);
  EXPECT_EQ(TgnBits(8).ByteCount(), 2);
  // In place on a plain record: the record's count field follows.
  Bytes plain(static_cast<std::size_t>(PlainRecordSize(2)), 0);
  TgnBits t(15);
  t.SetBit(3, true);
  // Attached, the set writes into the record's bits and count field; the record started at zero,
  // so it ends with only bit 12 (byte 1, 0x10) and a count of 1.
  t.Attach(plain.data() + kPlainBits, plain.data() + kRecordCount);
  t.SetBit(12, true);
  EXPECT_EQ(GetLEInt32(plain.data() + kRecordCount), 1);
  EXPECT_EQ(plain[kPlainBits + 1], 0x10);
  // Detached, the set is back on its own bits, which still hold only bit 3.
  t.Detach();
  EXPECT_EQ(t.Count(), 1);
  EXPECT_TRUE(t.Bit(3));
  EXPECT_FALSE(t.Bit(12));
}

TEST(BitmapEncoding, GoldenVectors) {
  {
    // The empty set stores a 24-byte header and no data.
    const Stored e = Encode(TgnBits(99));
    EXPECT_EQ(e.bytes, (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
  }
  {
    // One bit needs no data: first and last both hold it and the length stays 24.
    const Stored e = Encode(SetOf(999, {5}));
    EXPECT_EQ(e.Encoding(), beInline);
    EXPECT_EQ(e.First(), 5);
    EXPECT_EQ(e.Last(), 5);
    EXPECT_EQ(e.Length(), 24);
    EXPECT_EQ(e.Count(), 1);
  }
  {
    // Two bits also fit in the first and last fields.
    const Stored e = Encode(SetOf(999, {5, 900}));
    EXPECT_EQ(e.Encoding(), beInline);
    EXPECT_EQ(e.First(), 5);
    EXPECT_EQ(e.Last(), 900);
    EXPECT_EQ(e.Length(), 24);
  }
  {
    // Bits 1 to 3 span one byte (d = 3/8 - 1/8 + 1 = 1), so raw bytes cost 25 and the byte is
    // 0x0E.
    const Stored e = Encode(SetOf(999, {1, 2, 3}));
    EXPECT_EQ(e.Encoding(), beRawBytes);
    EXPECT_EQ(e.Length(), 25);
    EXPECT_EQ(e.bytes[kStoredData], 0x0E);
  }
  {
    // Raw bytes would need 24 + 112 (d = 900/8 - 10/8 + 1); inline puts 40 in the data field for
    // 28.
    const Stored e = Encode(SetOf(999, {10, 40, 900}));  // d >= 4: the middle bit inline
    EXPECT_EQ(e.Encoding(), beInline);
    EXPECT_EQ(e.Length(), 28);
    EXPECT_EQ(e.Field(kStoredData), 40);
  }
  {
    // The run-length estimate (28) wins first; its real length is 38, so
    // the gaps (30) replace it.
    const Stored e = Encode(SetOf(300, {0, 100, 200, 300}));
    EXPECT_EQ(e.Encoding(), beGaps16);
    EXPECT_EQ(e.Length(), 30);
    EXPECT_EQ(Bytes(e.bytes.begin() + kStoredData, e.bytes.end()), (Bytes{100, 0, 100, 0, 100, 0}));
    std::vector<std::uint8_t> rle;
    TgnBits s = SetOf(300, {0, 100, 200, 300});
    // The span is 300/8 + 1 = 38 bytes, which run-length encode to 14 bytes, giving the 38 total
    // that loses to 30.
    ASSERT_TRUE(RunLengthEncode(s.Data(), 38, rle));
    EXPECT_EQ(rle.size(), 14u);
  }
  {
    // The gap from 2 to 65538 is 65,536, one past what 16 bits hold, so the gap list is out.
    const Stored e = Encode(SetOf(70000, {0, 1, 2, 65538}));  // one gap of 65,536
    EXPECT_NE(e.Encoding(), beGaps16);
    EXPECT_EQ(e.Encoding(), beRunLength);
  }
  {
    // Far apart bits: the 32-bit list, written as gaps when they fit.
    const Stored e = Encode(SetOf(200000, {0, 30000, 60000, 90000}));
    // Gaps of 30,000 fit 16 bits: 24 + 2 × 3 = 30.
    EXPECT_EQ(e.Encoding(), beGaps16);
    EXPECT_EQ(e.Length(), 30);
    const Stored f = Encode(SetOf(200000, {0, 70000, 140000, 199000}));
    // Gaps of 70,000 do not, so the two middle bits go as 32-bit values: 24 + 4 × 2 = 32.
    EXPECT_EQ(f.Encoding(), beList32);
    EXPECT_EQ(f.Length(), 32);
    EXPECT_EQ(f.Field(kStoredData), 70000);
    EXPECT_EQ(f.Field(kStoredData + 4), 140000);
  }
  {
    // 257 bits or more never use the lists.
    TgnBits s(1000000);
    for (std::int32_t i = 0; i < 257; ++i) s.SetBit(i * 3000, true);
    const Stored e = Encode(s);
    EXPECT_TRUE(e.Encoding() == beRawBytes || e.Encoding() == beRunLength) << e.Encoding();
  }
}

TEST(RunLength, BlocksOfTheEncoder) {
  std::vector<std::uint8_t> out;
  // Blocks read as a header byte then data: 0x01 is a literal of one byte, 0x83 a run of three 2s,
  // 0x8A a run of ten zeros.
  const Bytes in{1, 2, 2, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_TRUE(RunLengthEncode(in.data(), in.size(), out));
  EXPECT_EQ(out, (Bytes{0x01, 1, 0x83, 2, 0x01, 3, 0x8A, 0}));
  Bytes back(in.size());
  RunLengthDecode(out.data(), out.size(), back.data(), back.size());
  EXPECT_EQ(back, in);
  // A single byte, or five bytes that would become a six-byte literal block, gains nothing, so the
  // encoder returns false.
  EXPECT_FALSE(RunLengthEncode(in.data(), 1, out));           // a single byte
  const Bytes plain{1, 2, 3, 4, 5};
  EXPECT_FALSE(RunLengthEncode(plain.data(), plain.size(), out));  // no gain
  const Bytes zeros(300, 0);
  ASSERT_TRUE(RunLengthEncode(zeros.data(), zeros.size(), out));
  // 300 zeros need three runs: 127 + 127 + 46, written 0xFF, 0xFF, 0xAE.
  EXPECT_EQ(out, (Bytes{0xFF, 0, 0xFF, 0, 0xAE, 0}));
}

// Random sets of every size and density: each encodes and decodes to the
// same bits, and each stored length is what its encoding's formula gives.
TEST(BitmapEncoding, RandomSetsRoundTrip) {
  // A fixed seed makes a failing round reproducible.
  std::mt19937_64 rng(20261214);
  int seen[6] = {};
  for (int round = 0; round < 10000; ++round) {
    // Sizes spread over the orders of magnitude, small ones more often so
    // that the run stays quick under the sanitizers.
    std::uniform_real_distribution<double> logSizes(std::log(8.0), std::log(1000000.0));
    // Taking the smaller of two draws skews sizes toward the low end.
    const double logSize = std::min(logSizes(rng), logSizes(rng));
    const auto size = static_cast<std::int32_t>(std::exp(logSize));
    TgnBits s(size - 1);
    switch (round % 5) {
      case 0:  // one bit
        s.SetBit(static_cast<std::int32_t>(rng() % static_cast<std::uint64_t>(size)), true);
        break;
      case 1: {  // a few scattered bits
        const int n = 2 + static_cast<int>(rng() % 300);
        for (int i = 0; i < n; ++i) s.SetBit(static_cast<std::int32_t>(rng() % static_cast<std::uint64_t>(size)), true);
        break;
      }
      case 4:  // all, written byte by byte
        std::memset(s.Data(), 0xFF, static_cast<std::size_t>(s.ByteCount()));
        // The last byte keeps only the bits inside the set: size 13 leaves 13 % 8 = 5 bits, 0x1F.
        // Recount is needed after writing the bytes directly.
        if (size % 8) s.Data()[s.ByteCount() - 1] = static_cast<std::uint8_t>((1u << (size % 8)) - 1);
        s.Recount();
        break;
      default: {  // runs of set and clear bits, sparse to dense
        const std::uint64_t on = 1 + rng() % 64, off = 1 + rng() % 4096;
        for (std::int32_t i = static_cast<std::int32_t>(rng() % off); i < size;) {
          const auto run = static_cast<std::int32_t>(1 + rng() % on);
          for (std::int32_t k = 0; k < run && i < size; ++k) s.SetBit(i++, true);
          i += static_cast<std::int32_t>(1 + rng() % off);
        }
      }
    }
    const Stored e = Encode(s);
    const std::int32_t count = s.Count();
    // The header holds first 0 for an empty set and last equal to first below two bits.
    const std::int32_t first = count ? s.FirstSet() : 0, last = count >= 2 ? s.LastSet() : first;
    // d counts the bytes from the first set bit's byte to the last's, the span raw and run-length
    // encodings store.
    const std::int32_t d = last / 8 - first / 8 + 1;
    ASSERT_EQ(e.Count(), count);
    ASSERT_EQ(e.First(), first);
    ASSERT_EQ(e.Last(), last);
    ASSERT_GE(e.Encoding(), 1);
    ASSERT_LE(e.Encoding(), 5);
    ++seen[e.Encoding()];
    std::int64_t formula = 0;
    switch (e.Encoding()) {
      // Inline adds 4 data bytes only for a third, middle bit.
      case beInline: formula = count == 3 ? 28 : 24; break;
      case beList32: formula = 24 + 4 * (count - 2); break;
      case beGaps16: formula = 24 + 2 * (count - 1); break;
      case beRawBytes: formula = 24 + d; break;
      case beRunLength: {
        std::vector<std::uint8_t> rle;
        ASSERT_TRUE(RunLengthEncode(s.Data() + first / 8, static_cast<std::size_t>(d), rle));
        formula = 24 + static_cast<std::int64_t>(rle.size());
      }
    }
    ASSERT_EQ(e.Length(), formula) << "round " << round;
    // Sets of 257 bits or more must use raw bytes or run-length.
    if (count >= 257) {
      ASSERT_GE(e.Encoding(), beRawBytes);
    }
    TgnBits back(size - 1);
    back.SetBit(0, true);  // the decoder clears what was there
    DecodeBits(e.bytes.data(), e.bytes.size(), back);
    ASSERT_EQ(back.Count(), count);
    ASSERT_EQ(std::memcmp(back.Data(), s.Data(), static_cast<std::size_t>(s.ByteCount())), 0) << "round " << round;
  }
  // Every encoding from 1 to 5 must have been picked in some round.
  for (int enc = 1; enc <= 5; ++enc) EXPECT_GT(seen[enc], 0) << "encoding " << enc << " never chosen";
}

TEST(BitmapDecoding, RefusesDamagedRecords) {
  const Stored gaps = Encode(SetOf(300, {0, 100, 200, 300}));
  const Stored rle = Encode(SetOf(70000, {0, 1, 2, 65538}));
  const Stored raw = Encode(SetOf(999, {1, 2, 3}));
  struct Case {
    const char* name;
    Bytes record;
    std::int32_t max;
  };
  const auto with = [](Bytes b, int offset, std::int32_t v) {
    molvex::PutLE32(b.data() + offset, static_cast<std::uint32_t>(v));
    return b;
  };
  // Each case spoils one field or the size of a valid record, and each must be refused with the
  // same code.
  const Case cases[] = {
      {"last beyond the set", gaps.bytes, 299},
      {"unknown encoding", with(gaps.bytes, kStoredEncoding, 6), 300},
      {"length beyond the bytes", with(gaps.bytes, kRecordLength, 31), 300},
      {"length short of the encoding", with(gaps.bytes, kRecordLength, 28), 300},
      {"gap sum beyond the set", with(gaps.bytes, kStoredData, 0xFFFF), 300},
      {"positive count", with(gaps.bytes, kRecordCount, 4), 300},
      {"first after last", with(raw.bytes, kStoredFirst, 500), 999},
      {"raw bytes of another span", with(raw.bytes, kStoredLast, 100), 999},
      {"run past the array", with(rle.bytes, kStoredLast, 64000), 70000},
      {"header cut short", Bytes(gaps.bytes.begin(), gaps.bytes.begin() + 20), 300},
  };
  for (const Case& c : cases) {
    TgnBits s(c.max);
    EXPECT_EQ(KestrixCode([&] { DecodeBits(c.record.data(), c.record.size(), s); }), kxeDecompressBufferTooSmall)
        << c.name;
  }
  // Run-length blocks checked against the input and the output.
  Bytes out(4);
  // A literal of five with two bytes present, a run of five into four bytes of output and a
  // zero-length block are each refused.
  const Bytes shortLiteral{0x05, 1, 2};
  EXPECT_EQ(KestrixCode([&] { RunLengthDecode(shortLiteral.data(), shortLiteral.size(), out.data(), out.size()); }),
            kxeDecompressBufferTooSmall);
  const Bytes longRun{0x85, 7};
  EXPECT_EQ(KestrixCode([&] { RunLengthDecode(longRun.data(), longRun.size(), out.data(), out.size()); }),
            kxeDecompressBufferTooSmall);
  const Bytes zeroBlock{0x00, 0x84, 1};
  EXPECT_EQ(KestrixCode([&] { RunLengthDecode(zeroBlock.data(), zeroBlock.size(), out.data(), out.size()); }),
            kxeDecompressBufferTooSmall);
}

TEST(KxBits, ChangeBitThroughThePlainRecord) {
  TkxBits bits;
  bits.SetSize(64);
  // 64 bits take a 20-byte plain record.
  EXPECT_EQ(bits.PlainSize(), 20);
  Bytes plain(20);
  bits.InitPlain(plain.data());
  // With no old record the bit is changed in the plain record given.
  bits.ChangeBit(plain.data(), nullptr, 0, 5, true);
  bits.ChangeBit(plain.data(), nullptr, 0, 63, true);
  EXPECT_EQ(GetLEInt32(plain.data() + kRecordCount), 2);
  EXPECT_EQ(GetLEInt32(plain.data() + kRecordLength), 20);

  // A stored record is decoded into the new plain record first.
  const Stored old = Encode(SetOf(63, {1, 2, 3, 40}));
  Bytes fresh(20, 0xAA);
  // Old bits 1, 2, 3 and 40 with bit 2 cleared: byte 0 is 0x0A, byte 5 is 0x01, count 3.
  bits.ChangeBit(fresh.data(), old.bytes.data(), old.bytes.size(), 2, false);
  EXPECT_EQ(GetLEInt32(fresh.data() + kRecordCount), 3);
  EXPECT_EQ(fresh[kPlainBits], 0x0A);
  EXPECT_EQ(fresh[kPlainBits + 5], 0x01);
  // A plain record of a smaller set is copied and the rest cleared.
  Bytes small(13, 0);
  molvex::PutLE32(small.data() + kRecordLength, 13);
  molvex::PutLE32(small.data() + kRecordCount, 1);
  small[kPlainBits] = 0x80;
  Bytes grown(20, 0xAA);
  bits.ChangeBit(grown.data(), small.data(), small.size(), 9, true);
  EXPECT_EQ(GetLEInt32(grown.data() + kRecordCount), 2);
  EXPECT_EQ(grown[kPlainBits], 0x80);
  EXPECT_EQ(grown[kPlainBits + 1], 0x02);
  EXPECT_EQ(grown[kPlainBits + 7], 0x00);
  // The stored form of the plain record keeps its stamp.
  molvex::PutLE32(grown.data(), static_cast<std::uint32_t>(-17));
  Bytes buffer(static_cast<std::size_t>(bits.StoredRecordSize()));
  const std::uint8_t* stored = bits.StoredForm(grown.data(), buffer.data());
  EXPECT_EQ(GetLEInt32(stored), -17);
  EXPECT_EQ(GetLEInt32(stored + kRecordCount), -2);
  // A record already in stored form comes back as the same pointer, with no buffer.
  EXPECT_EQ(bits.StoredForm(stored, nullptr), stored);  // stored already
}

// A words-table row in memory.
class TRow : public TkxBitmapRow {
 public:
  // Keeps each field in memory so a test can read or damage what WriteBitmapRow wrote.
  TRow(int bytes, int chars) : bytesSize(bytes), charsSize(chars) {}
  int BytesFieldSize() const override { return bytesSize; }
  int CharFieldSize() const override { return charsSize; }
  void SetCount(std::int32_t c) override { count = c; }
  void SetSize(std::int32_t s) override { size = s; }
  void SetBytes(std::string_view b) override { bytes = b; }
  void SetChars(std::string_view c) override { chars = c; }
  void SetBlob(std::string_view b) override { blob = b; }
  std::int32_t Size() const override { return size; }
  std::string Bytes() const override { return bytes; }
  std::string Chars() const override { return chars; }
  std::string Blob() const override { return blob; }
  int bytesSize, charsSize;
  std::int32_t count = 0, size = 0;
  std::string bytes, chars, blob;
};

TEST(BitmapRow, SplitsAndReadsBackInEachLayout) {
  TgnBits s(5000);
  // Every seventh of 5001 bits is 715 bits, past the list encodings, giving a record over 100
  // bytes.
  for (std::int32_t i = 0; i < 5000; i += 7) s.SetBit(i, true);
  const Stored e = Encode(s);
  ASSERT_GT(e.Length(), 100);
  struct Layout {
    const char* name;
    int bytes, chars;
    std::size_t blobPart;
  };
  // The row's size counts every byte of the record but the first four, which ReadBitmapRow adds
  // back in its returned length.
  const std::size_t n = static_cast<std::size_t>(e.Length() - 4);
  const Layout layouts[] = {
      {"bytes", 28, 0, n - 28}, {"chars", 0, 32, n - 24}, {"blob only", 0, 0, n}, {"bytes hold all", 1024, 0, 0}};
  for (const Layout& l : layouts) {
    TRow row(l.bytes, l.chars);
    WriteBitmapRow(e.bytes.data(), row);
    EXPECT_EQ(row.count, s.Count()) << l.name;
    EXPECT_EQ(row.size, static_cast<std::int32_t>(n)) << l.name;
    EXPECT_EQ(row.blob.size(), l.blobPart) << l.name;
    if (l.chars) {
      EXPECT_EQ(row.chars.size(), 32u);
    }
    Bytes buffer(n + 4, 0xEE);
    EXPECT_EQ(ReadBitmapRow(row, buffer.data(), buffer.size()), static_cast<std::int32_t>(n + 4));
    EXPECT_EQ(buffer, e.bytes) << l.name;
    TgnBits back(5000);
    DecodeBits(buffer.data(), buffer.size(), back);
    EXPECT_EQ(std::memcmp(back.Data(), s.Data(), static_cast<std::size_t>(s.ByteCount())), 0);
  }
  TRow row(0, 0);
  WriteBitmapRow(e.bytes.data(), row);
  Bytes buffer(n + 4);
  // A blob one byte short, and then one byte long, is refused.
  row.blob.pop_back();
  EXPECT_EQ(KestrixCode([&] { ReadBitmapRow(row, buffer.data(), buffer.size()); }), kxeInconsistentBlobSize);
  row.blob += "xx";
  EXPECT_EQ(KestrixCode([&] { ReadBitmapRow(row, buffer.data(), buffer.size()); }), kxeInconsistentBlobSize);
  WriteBitmapRow(e.bytes.data(), row);
  // A buffer one byte short, and then a negative row size, is refused.
  EXPECT_EQ(KestrixCode([&] { ReadBitmapRow(row, buffer.data(), buffer.size() - 1); }), kxeDecompressBufferTooSmall);
  row.size = -1;
  EXPECT_EQ(KestrixCode([&] { ReadBitmapRow(row, buffer.data(), buffer.size()); }), kxeDecompressBufferTooSmall);
}

TEST(BitmapRow, PacksThreeBytesToFourCharacters) {
  // Each three bytes become four characters; a short last group is padded, as the one-byte 0xFF
  // case shows.
  EXPECT_EQ(PackChars(std::string("\x00\x00\x00", 3)), "````");
  EXPECT_EQ(PackChars("Cat"), "0V%T");
  EXPECT_EQ(PackChars(std::string("\xFF", 1)), "_P``");
  EXPECT_EQ(UnpackChars("0V%T", 3), "Cat");
  EXPECT_EQ(UnpackChars("_P``", 1), std::string("\xFF", 1));
  // Three characters, or V changed to v, cannot be unpacked.
  EXPECT_EQ(KestrixCode([] { UnpackChars("0V%", 3); }), kxeDecompressBufferTooSmall);
  EXPECT_EQ(KestrixCode([] { UnpackChars("0v%T", 3); }), kxeDecompressBufferTooSmall);
}

}  // namespace bitmap_codec_test
}  // namespace lumora::fulltext

namespace lumora::fulltext {
namespace bitmap_codec_test {

TEST(BitSetOperations, StayWithinMaxAndKeepTheCount) {
  // SetAll must leave the five spare bits of byte 1 clear, as the count of 11 shows.
  TgnBits a(10);  // 11 bits, two bytes
  a.SetAll();
  EXPECT_EQ(a.Count(), 11);
  EXPECT_EQ(a.LastSet(), 10);
  a.SetBit(3, false);
  a.Invert();
  EXPECT_EQ(a.Count(), 1);
  EXPECT_TRUE(a.Bit(3));
  // NextSet and PriorSet exclude the starting bit, and a start past Max counts from the end.
  EXPECT_EQ(a.NextSet(-1), 3);
  EXPECT_EQ(a.NextSet(3), -1);
  EXPECT_EQ(a.PriorSet(3), -1);
  EXPECT_EQ(a.PriorSet(11), 3);

  TgnBits b(20);
  for (int n : {3, 9, 15, 20}) b.SetBit(n, true);
  TgnBits c = b;
  c.AndWith(a);  // a is shorter: bits past its Max count as clear
  EXPECT_EQ(c.Count(), 1);
  a.OrWith(b);  // b's bits past a's Max are left out
  EXPECT_EQ(a.Count(), 2);
  EXPECT_TRUE(a.Bit(9));
  EXPECT_EQ(b.NextSet(9), 15);
  EXPECT_EQ(b.PriorSet(15), 9);
  // The moved-to set keeps the bits and the count.
  TgnBits moved = std::move(b);
  EXPECT_EQ(moved.Count(), 4);
  EXPECT_EQ(moved.LastSet(), 20);
}

}  // namespace bitmap_codec_test
}  // namespace lumora::fulltext
