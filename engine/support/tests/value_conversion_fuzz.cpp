#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "engine/support/date_time_values.h"
#include "engine/support/like_pattern.h"
#include "engine/support/number_values.h"
#include "engine/support/value_conversion.h"
#include "testing/mutation_fuzz.h"

namespace molvex {
namespace {

// Arbitrary bytes as a value of any type and size: every conversion answers
// without reading or writing past the 251-byte buffer, and a string result
// is zero-terminated inside it.
TEST(ValueConversionFuzz, ArbitraryValuesConvert) {
  const std::vector<std::vector<std::uint8_t>> seeds = {
      {1, 21, 2, 4, '2', '0', '0', '4', '-', '0', '2', '-', '2', '9'},
      {1, 21, 8, 34, '-', '1', '2', '.', '5', 'e', '3'},
      {11, 8, 1, 21, 0, 0, 0, 0, 0, 0, 0xF8, 0x7F},
      {8, 34, 5, 2, 20, 0x84, 0x12, 0x34, 0x56, 0x78, 0x90},
      {9, 250, 1, 6, 0xC3, 0xA9, 0xC3, 0xA9, 0xC3, 0xA9},
  };
  auto entry = [](const std::uint8_t* data, std::size_t size) {
    if (size < 4) return;
    std::uint8_t buffer[kValueBufferSize] = {};
    std::memcpy(buffer, data + 4, std::min(size - 4, kValueBufferSize));
    std::uint8_t toType = data[2] % 20;
    bool ok = ConvertFieldValue(data[0] % 20, data[1], data[3] % 8, toType, data[3], data[3] % 40,
                                buffer);
    if (ok && toType == 1) {
      ASSERT_NE(std::memchr(buffer, 0, kValueBufferSize), nullptr);
    }
  };
  lumora::testing::FuzzOptions options;
  options.maxSize = 300;
  lumora::testing::RunMutationFuzz(seeds, entry, options);
}

// Arbitrary texts through every literal reader and the LIKE matcher: each
// answers, and what the date-time, float and currency readers accept their
// writers give back in a form that reads the same.
TEST(ValueConversionFuzz, ArbitraryTextsRead) {
  const std::vector<std::vector<std::uint8_t>> seeds = {
      {'2', '0', '0', '4', '-', '0', '2', '-', '2', '9', ' ', '1', '2', ':', '3', '0', ' ', 'P', 'M'},
      {'-', '1', '.', '5', 'e', '-', '3', '0', '0'},
      {'1', '0', ':', '2', '0', ':', '0', '0', '.', '5', ' ', 'a', 'm'},
      {'%', 'a', '_', '%', 0xC3, 0xA9, '%', '|', 'a', 0xC3, 0xA9, 'b'},
  };
  auto entry = [](const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::int32_t day, ms;
    if (TryTextToDateTime(text, day, ms)) {
      std::int32_t day2, ms2;
      ASSERT_TRUE(TryTextToDateTime(DateTimeToText(day, ms), day2, ms2));
      ASSERT_EQ(day2, day);
      // The writer leaves out milliseconds when the seconds are 0.
      ASSERT_EQ(ms2, ms / 1000 % 60 == 0 ? ms - ms % 1000 : ms);
    }
    double f;
    if (TryTextToFloat(text, f)) {
      double back;
      ASSERT_TRUE(TryTextToFloat(FloatToText(f), back));
      ASSERT_EQ(back, f);
    }
    std::int64_t c, back;
    if (TryTextToCurrency(text, c)) {
      ASSERT_TRUE(TryTextToCurrency(CurrencyToText(c, '.'), back));
      ASSERT_EQ(back, c);
    }
    std::size_t bar = text.find('|');
    std::string_view pattern = text.substr(0, bar);
    std::string_view value = bar == std::string_view::npos ? text : text.substr(bar + 1);
    MatchLikePattern(0, 0, value, pattern);
    MatchLikePattern(0x040C, 0, value, pattern);
  };
  lumora::testing::FuzzOptions options;
  options.maxSize = 200;
  lumora::testing::RunMutationFuzz(seeds, entry, options);
}

}  // namespace
}  // namespace molvex
