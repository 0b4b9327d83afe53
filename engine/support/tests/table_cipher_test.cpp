#include "engine/support/table_cipher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace molvex {
namespace table_cipher_test {

using Bytes = std::vector<std::uint8_t>;

Bytes RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

// These vectors pin the key bytes that every encrypted table on disk was
// written with. If this test fails, existing encrypted tables no longer open.
TEST(TableCipher, FixedVectorsPinBothKeyPairs) {
  const char plain[] = "Molvex table!";
  const std::uint32_t n = sizeof plain - 1;
  Bytes data(plain, plain + n);
  EncryptBuffer(data.data(), n, DataKeyBytes);
  EXPECT_EQ(data, (Bytes{0x84, 0xA2, 0xA1, 0xA7, 0xB4, 0x95, 0xCD, 0x9D, 0x88, 0x8F, 0x81, 0x84, 0xC0}));

  Bytes check(plain, plain + n);
  EncryptBuffer(check.data(), n, CheckKeyBytes);
  EXPECT_EQ(check, (Bytes{0xA4, 0x82, 0x81, 0x87, 0x94, 0xF5, 0xAD, 0xFD, 0xE8, 0xEF, 0xE1, 0xE4, 0xA0}));
}

TEST(TableCipher, TwoApplicationsRestoreTheBuffer) {
  const Bytes original = RandomBytes(4099, 1);
  Bytes data = original;
  EncryptBuffer(data.data(), static_cast<std::uint32_t>(data.size()), 0x12, 0x34);
  EXPECT_NE(data, original);
  DecryptBuffer(data.data(), static_cast<std::uint32_t>(data.size()), 0x12, 0x34);
  EXPECT_EQ(data, original);
}

TEST(TableCipher, OnlyTheLow16BitsOfTheLengthDecide) {
  for (std::uint32_t length : {0u, 65536u, 196608u}) {
    SCOPED_TRACE(length);
    const Bytes original = RandomBytes(length, 2);
    Bytes data = original;
    EncryptBuffer(data.data(), length, DataKeyBytes);
    EXPECT_EQ(data, original);
  }
  for (std::uint32_t length : {65535u, 65537u}) {
    SCOPED_TRACE(length);
    const Bytes original = RandomBytes(length, 3);
    Bytes data = original;
    EncryptBuffer(data.data(), length, DataKeyBytes);
    // With the key bytes an odd distance apart every byte changes, the
    // last one included.
    std::size_t changed = 0;
    for (std::size_t i = 0; i < length; ++i) changed += data[i] != original[i];
    EXPECT_EQ(changed, length);
    std::uint8_t x = DataKeyBytes.A;
    std::uint8_t y = DataKeyBytes.B;
    for (std::size_t i = 0; i + 1 < length; ++i) {
      ++x;
      --y;
    }
    EXPECT_EQ(data.back(), original.back() ^ x ^ y);
  }
}

}  // namespace table_cipher_test
}  // namespace molvex
