/*
 * Tests the byte keys built from field values. Field type and size give physical and key sizes.
 * Fixed encoders turn integers, floats and BCD into big-endian bytes, so that memcmp orders keys
 * the way the values compare. FieldToKey prefixes a null-flag byte and may fold string case. With
 * language 0, descending keys invert their bytes. Helpers count shared prefixes and trailing
 * zeros. A randomized check compares memcmp order against value order for each integer width and
 * for doubles.
 */
#include "engine/support/key_encoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/support/data_types.h"

namespace molvex {
namespace key_encoding_test {

using Bytes = std::vector<std::uint8_t>;

// Physical size and decimals are derived from type and size, just as a stored field would have
// them.
TFieldDesc MakeField(std::uint8_t type, std::uint8_t size = 0, std::uint8_t decimals = 0) {
  TFieldDesc field;
  field.SetDataType(type);
  field.SetFieldSize(size);
  field.SetDecimals(decimals);
  CalcFieldPhysicalSize(field);
  CalcFieldPhysicalDecimals(field);
  return field;
}

// The whole key part (null byte first) of a stored value.
Bytes KeyOf(const TFieldDesc& field, const void* value, bool descending = false,
            std::uint16_t languageId = 0, bool caseInsensitive = false) {
  // One null-flag byte precedes the FieldKeySize value bytes. The 0xEE fill marks bytes the
  // encoder did not write.
  Bytes key(1 + FieldKeySize(field), 0xEE);
  key[0] = 1;  // has a value
  FieldToKey(field, value, key.data(), caseInsensitive, descending, languageId, 0);
  return key;
}

template <typename T>
Bytes KeyOfValue(std::uint8_t type, T value, bool descending = false) {
  return KeyOf(MakeField(type), &value, descending);
}

template <typename F, typename T>
Bytes Encode(F encoder, T value, std::size_t size) {
  Bytes out(size);
  encoder(value, out.data());
  return out;
}

// A string of size 10 needs 11 physical bytes. BCD takes 34 physical bytes but only an 8-byte key.
// Type 16 with size 5 keeps 5. A damaged string size of 255 stays 255 instead of wrapping to 0.
TEST(KeyEncoding, PhysicalAndKeySizes) {
  struct Case {
    std::uint8_t type;
    std::uint8_t size;
    std::uint32_t physical;
    std::uint32_t key;
  };
  const Case cases[] = {
      {dtString, 10, 11, 11}, {dtDate, 0, 4, 4},     {dtBlob, 0, 8, 8},      {dtBoolean, 0, 2, 2},
      {dtSmallInt, 0, 2, 2},  {dtInteger, 0, 4, 4},  {dtFloat, 0, 8, 8},     {dtBCD, 0, 34, 8},
      {dtBytes, 16, 16, 16},  {dtTime, 0, 4, 4},     {dtTimestamp, 0, 8, 8}, {dtWord, 0, 2, 2},
      {dtLongWord, 0, 4, 4},  {dtExtended, 0, 10, 10}, {dtVarBytes, 7, 7, 7}, {dtLargeInt, 0, 8, 8},
      {16, 5, 5, 5},          {dtString, 255, 255, 255},  // a damaged size does not wrap
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.type));
    TFieldDesc field = MakeField(c.type, c.size, 2);
    EXPECT_EQ(field.PhysicalSize(), c.physical);
    EXPECT_EQ(FieldKeySize(field), c.key);
    EXPECT_EQ(field.PhysicalDecimals(), 2);
  }
}

// Signed integers are big-endian with the sign bit flipped, so the minimum encodes as all zeros
// and 0 as 80 00 00 00. Unsigned words are plain big-endian. A positive double flips its sign bit
// (1.0 becomes BF F0…), and a negative double inverts every bit.
TEST(KeyEncoding, EncoderVectors) {
  EXPECT_EQ(Encode(IntegerToKey, std::numeric_limits<std::int32_t>::min(), 4), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(Encode(IntegerToKey, -1, 4), (Bytes{0x7F, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Encode(IntegerToKey, 0, 4), (Bytes{0x80, 0, 0, 0}));
  EXPECT_EQ(Encode(IntegerToKey, 1, 4), (Bytes{0x80, 0, 0, 1}));
  EXPECT_EQ(Encode(IntegerToKey, std::numeric_limits<std::int32_t>::max(), 4),
            (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Encode(SmallIntToKey, std::int16_t{-1}, 2), (Bytes{0x7F, 0xFF}));
  EXPECT_EQ(Encode(WordToKey, std::uint16_t{65535}, 2), (Bytes{0xFF, 0xFF}));
  EXPECT_EQ(Encode(WordToKey, std::uint16_t{1}, 2), (Bytes{0x00, 0x01}));
  EXPECT_EQ(Encode(LargeIntToKey, std::int64_t{-2}, 8),
            (Bytes{0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}));
  EXPECT_EQ(Encode(FloatToKey, 1.0, 8), (Bytes{0xBF, 0xF0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Encode(FloatToKey, -1.0, 8), (Bytes{0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Encode(FloatToKey, -0.0, 8), Encode(FloatToKey, 0.0, 8));
  // A NaN takes the branch of the negative values: its bits inverted.
  EXPECT_EQ(Encode(FloatToKey, std::numeric_limits<double>::quiet_NaN(), 8),
            (Bytes{0x80, 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));

  Bytes run(256, 0x0F);
  InvertKeyBytes(run.data(), 0);  // 0 stands for 256
  EXPECT_EQ(run, Bytes(256, 0xF0));
  // A count of 3 inverts bytes 0 to 2 only, turning byte 2 back to 0x0F while byte 3 stays 0xF0.
  InvertKeyBytes(run.data(), 3);
  EXPECT_EQ(run[2], 0x0F);
  EXPECT_EQ(run[3], 0xF0);
}

TEST(KeyEncoding, FieldToKeyByType) {
  const std::int32_t date = 730000;
  // Dates encode like integers: 730000 is 0x000B2390, which with the sign bit flipped gives 80 0B
  // 23 90.
  EXPECT_EQ(KeyOf(MakeField(dtDate), &date), (Bytes{1, 0x80, 0x0B, 0x23, 0x90}));
  const std::uint16_t yes = 1;
  EXPECT_EQ(KeyOf(MakeField(dtBoolean), &yes), (Bytes{1, 0, 1}));
  const double stamp = 1.0;
  EXPECT_EQ(KeyOf(MakeField(dtTimestamp), &stamp), (Bytes{1, 0xBF, 0xF0, 0, 0, 0, 0, 0, 0}));
  const std::uint8_t raw[3] = {9, 0, 7};
  EXPECT_EQ(KeyOf(MakeField(dtBytes, 3), raw), (Bytes{1, 9, 0, 7}));

  // BCD keys are the currency value: the places do not matter.
  TFieldDesc bcdField = MakeField(dtBCD, 0, 4);
  TBcd a;
  TBcd b;
  ASSERT_TRUE(lumora::TextToBCD("12.34", a));
  ASSERT_TRUE(lumora::TextToBCD("12.3400", b));
  ASSERT_NE(std::memcmp(&a, &b, sizeof a), 0);
  EXPECT_EQ(KeyOf(bcdField, &a), KeyOf(bcdField, &b));
  // The key 0x1E208 is 123400, that is 12.34 times 10000, with the sign bit set in the top byte.
  EXPECT_EQ(KeyOf(bcdField, &a), (Bytes{1, 0x80, 0, 0, 0, 0, 0x01, 0xE2, 0x08}));
}

TEST(KeyEncoding, StringKeysFoldCaseInTheKeyOnly) {
  TFieldDesc field = MakeField(dtString, 10);
  char value[11] = "stra\xC3\x9F" "e\xC3\xA9";  // "straßeé": 9 bytes
  const std::string before(value, sizeof value);
  Bytes key = KeyOf(field, value, false, 0, /*caseInsensitive=*/true);
  EXPECT_EQ(std::string(value, sizeof value), before);  // the record is untouched
  // Folding upper-cases ASCII letters and turns C3 A9 into C3 89, while C3 9F stays as it is. The
  // key has 11 value bytes and pads with zeros after the text.
  EXPECT_EQ(key, (Bytes{1, 'S', 'T', 'R', 'A', 0xC3, 0x9F, 'E', 0xC3, 0x89, 0, 0}));

  // Without folding the text is copied as it stands; stray bytes after the
  // zero are not carried into the key.
  char dirty[11] = {'a', 'b', 0, 'x', 'y', 'z', 0, 0, 0, 0, 0};
  EXPECT_EQ(KeyOf(field, dirty), (Bytes{1, 'a', 'b', 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  // A value without a zero byte is cut at its field's end.
  char full[3] = {'a', 'b', 'c'};
  // A size-2 field has a 3-byte key, so all three bytes are copied when no zero ends the text.
  EXPECT_EQ(KeyOf(MakeField(dtString, 2), full), (Bytes{1, 'a', 'b', 'c'}));
}

TEST(KeyEncoding, DescendingKeysInvertOnlyInLanguageZero) {
  const std::int32_t v = 5;
  const TFieldDesc integer = MakeField(dtInteger);
  Bytes up = KeyOf(integer, &v);
  Bytes down = KeyOf(integer, &v, /*descending=*/true);
  ASSERT_EQ(up.size(), down.size());
  // Every byte is inverted, including the null flag, which turns 1 into 0xFE. A nonzero language
  // id leaves the key ascending.
  for (std::size_t i = 0; i < up.size(); ++i) EXPECT_EQ(down[i], 255 - up[i]) << i;  // null byte too
  EXPECT_EQ(KeyOf(integer, &v, true, /*languageId=*/0x0409), up);

  // A string's last key byte, the zero ending every text, stays as it is.
  char text[4] = "ab";
  Bytes s = KeyOf(MakeField(dtString, 3), text, true);
  // The text bytes and the zero after "ab" are inverted to 0xFF, but the last key byte stays 0.
  EXPECT_EQ(s, (Bytes{0xFE, 0xFF - 'a', 0xFF - 'b', 0xFF, 0}));

  // 255 value bytes plus the null byte: all 256 inverted.
  TFieldDesc wide = MakeField(16, 255);
  Bytes raw(255, 0x11);
  Bytes w = KeyOf(wide, raw.data(), true);
  EXPECT_EQ(w.front(), 0xFE);
  // The value byte 0x11 inverts to 0xEE. That the last byte reads 0xEE shows the inversion reached
  // the 256th byte.
  EXPECT_EQ(w.back(), 0xEE);
}

TEST(KeyEncoding, CompressionCounts) {
  Bytes a(300, 7);
  Bytes b = a;
  // With 300 equal bytes the count stops at 254. A shorter limit of 10 returns 10.
  EXPECT_EQ(CommonPrefixLength(a.data(), b.data(), 300), 254);
  EXPECT_EQ(CommonPrefixLength(a.data(), b.data(), 10), 10);
  b[3] = 8;
  EXPECT_EQ(CommonPrefixLength(a.data(), b.data(), 300), 3);
  EXPECT_EQ(CommonPrefixLength(a.data(), b.data(), 0), 0);

  Bytes zeros(300, 0);
  // TrailingZeroCount scans backwards from the given pointer and also stops at 254. With byte 295
  // set, the bytes 296 to 299 give 4.
  EXPECT_EQ(TrailingZeroCount(&zeros.back(), 300), 254);
  zeros[295] = 1;
  EXPECT_EQ(TrailingZeroCount(&zeros.back(), 300), 4);
  EXPECT_EQ(TrailingZeroCount(&zeros.back(), 2), 2);
  EXPECT_EQ(TrailingZeroCount(&zeros.back(), 0), 0);
}

// Reduces memcmp results to -1, 0 or 1 so they can be compared with CompareValues.
int Sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

template <typename T>
int CompareValues(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// memcmp of the keys of random pairs orders like the values, ascending; the
// descending keys of language 0 order the other way round.
template <typename T>
void CheckKeyOrder(std::uint8_t type, const std::vector<T>& specials, T (*draw)(std::mt19937_64&)) {
  // The seed depends on the type, so each type draws its own repeatable sequence.
  std::mt19937_64 rng(0xC0FFEE ^ type);
  const TFieldDesc field = MakeField(type);
  auto pick = [&] {
    // One pick in eight comes from the special values, so the extremes, zero and signed zero
    // appear often among the 100000 pairs.
    if (rng() % 8 == 0) return specials[rng() % specials.size()];
    return draw(rng);
  };
  for (int i = 0; i < 100000; ++i) {
    const T a = pick();
    const T b = pick();
    const int expected = CompareValues(a, b);
    const Bytes ka = KeyOf(field, &a);
    const Bytes kb = KeyOf(field, &b);
    const int up = Sign(std::memcmp(ka.data(), kb.data(), ka.size()));
    const Bytes da = KeyOf(field, &a, true);
    const Bytes db = KeyOf(field, &b, true);
    const int down = Sign(std::memcmp(da.data(), db.data(), da.size()));
    // Ascending keys must order like the values and descending keys the opposite way. The first
    // mismatch is reported and stops the loop.
    if (up != expected || down != -expected) {
      ADD_FAILURE() << "type " << int(type) << ": " << +a << " vs " << +b;
      return;
    }
  }
}

template <typename T>
T DrawBits(std::mt19937_64& rng) {
  return static_cast<T>(rng());
}

// Half the draws are random bit patterns covering every exponent, and half are multiples of 1/8
// between -125 and 125. NaN is redrawn because it has no order to compare against.
double DrawDouble(std::mt19937_64& rng) {
  for (;;) {
    // Random bit patterns cover every exponent; small magnitudes as well.
    const double d = rng() % 2 ? std::bit_cast<double>(rng())
                               : static_cast<double>(static_cast<std::int64_t>(rng() % 2001) - 1000) / 8;
    if (!std::isnan(d)) return d;
  }
}

TEST(KeyEncoding, KeysOrderLikeValues) {
  using L16 = std::numeric_limits<std::int16_t>;
  using L32 = std::numeric_limits<std::int32_t>;
  using L64 = std::numeric_limits<std::int64_t>;
  using LD = std::numeric_limits<double>;
  CheckKeyOrder<std::int16_t>(dtSmallInt, {L16::min(), L16::max(), 0, -1, 1}, DrawBits<std::int16_t>);
  CheckKeyOrder<std::int32_t>(dtInteger, {L32::min(), L32::max(), 0, -1, 1}, DrawBits<std::int32_t>);
  CheckKeyOrder<std::int64_t>(dtLargeInt, {L64::min(), L64::max(), 0, -1, 1}, DrawBits<std::int64_t>);
  CheckKeyOrder<double>(dtFloat,
                        {0.0, -0.0, LD::infinity(), -LD::infinity(), LD::max(), -LD::max(),
                         LD::denorm_min(), -LD::denorm_min(), LD::min(), -LD::min(), 1.0, -1.0},
                        DrawDouble);
}

}  // namespace key_encoding_test
}  // namespace molvex
