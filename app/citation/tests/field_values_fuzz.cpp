// Mutated texts through the routines of field values, names and group
// numbers:
// every call ends, reads nothing out of range, and keeps its output within
// a bound of its input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/citation/citation_numbers.h"
#include "app/citation/fields/date_fields.h"
#include "app/citation/fields/field_text.h"
#include "app/citation/fields/field_wrap.h"
#include "app/citation/fields/title_case.h"
#include "app/citation/names/name_formats.h"
#include "app/citation/names/name_parse.h"
#include "testing/mutation_fuzz.h"

namespace lumora::fuzz {

int FieldValueText(const std::uint8_t* data, std::size_t size) {
  using namespace lumora::citation;
  static const std::vector<std::string> kWords = {"of", "DNA", "\xC3\x96sterreich", "", "(the", "-"};
  static const char* const kCodes[] = {"tc(yes)tc", "tc(sc)tc", "tc(sc)tc sd(yes)sd bp(\")bp ap(\")ap",
                                       "tc(yes)tc sd(yes)sd bp(\")bp ap(\")ap"};
  // data[0] is read below, so an empty input returns at once.
  if (size == 0) return 0;
  // The first byte picks a code set, so byte 6 picks the third of the four.
  const char* codes = kCodes[data[0] % std::size(kCodes)];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  // Both digit modes get the same text, and the output may grow by at most one byte.
  for (SentenceKeyDigits digits : {SentenceKeyDigits::Keep, SentenceKeyDigits::Drop}) {
    EXPECT_LE(CapitaliseTitle(text, codes, kWords, digits).size(), text.size() + 1) << "case mapping keeps lengths";
  }
  // Each number of the input is written at most once, with a separator or
  // delimiter before it.
  EXPECT_LE(MergeCitationNumbers(text, "; ", "--").size(), 2 * text.size() + 2);
  // The results of these calls are not checked; each call need only return.
  addEspChar(text, "rtf");
  escapeHtmlValue(text);
  FontOpenTags(text, true);
  // Every piece of the split list is parsed and then composed in each format from 0 to
  // kNameFormatCount - 1.
  for (const std::string& name : SplitNameList(text)) {
    const ParsedName p = ParseName(name);
    for (int format = 0; format < kNameFormatCount; ++format) ComposeName(format, p.surname, p.first, p.middle, p.suffix);
  }
  myStrToFloat(text);
  static const sys::FormatSettings en_US;
  // The long date is formed only when the text reads as a date under these settings.
  if (const auto date = FormatSettingsDateReader(en_US).ToDate(text)) {
    LongDateText(*date, "lo(1)lo cm(0)cm dw(0)dw bd(yes)bd l1( )l1 l2( )l2 l3(, )l3", en_US);
  }
  return 0;
}

}  // namespace lumora::fuzz

namespace lumora::citation {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The first byte becomes the code selector and the text follows it, which is the layout
// FieldValueText reads.
Bytes Of(char codes, const std::string& text) {
  Bytes out{static_cast<std::uint8_t>(codes)};
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

TEST(FieldValuesFuzz, TitlesNumbersAndDatesSurviveMutatedText) {
  // The seeds cover case words and brackets, numbers with gaps and one too long for 64 bits, paths
  // and RTF groups, and name lists with angle brackets and stray separators.
  const std::vector<Bytes> seeds = {
      Of(0, "the of dna-binding: (a [new] \"study\" 'tis \xC3\xBC" "ber-ich"),
      Of(1, "The Structure Of DNA. why?  Reise nach \xC3\x96sterreich 1990s"),
      Of(2, "3, 1, 2, 5, 6, 7, 8, 0, x, 99999999999999999999, "),
      Of(3, "8/6/1994 C:\\temp {\\i x} \xF0\x9F\x98\x80 0.5"),
      Of(0, "<Sir >Smith, John (ed.) <Jr>; Jean-Paul Smith; Acme {Labs},; , Ann; <x; Smith,John, Jr., III"),
  };
  const std::size_t fed = lumora::testing::RunCorpusFuzz("field_values", seeds, lumora::fuzz::FieldValueText);
  // Feeding more inputs than there are seeds shows that mutated inputs were fed as well.
  EXPECT_GT(fed, seeds.size());
}

}  // namespace
}  // namespace lumora::citation
