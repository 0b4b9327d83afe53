// Delimiters and their caret notation, folding, the sound-alike key and the
// built-in word parser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fulltext/word_delims.h"
#include "fulltext/word_text.h"

namespace lumora::fulltext {
namespace {

std::vector<std::string> Words(const std::string& text, const TkxDelimiters& d) {
  const std::string norm = NormalizedText(text);
  std::vector<std::string> out;
  std::string w;
  for (std::size_t pos = 0; NextWord(norm, pos, d, w);) out.push_back(w);
  return out;
}

TEST(CaretNotation, DecodesAndEncodes) {
  struct Case {
    std::string caret, decoded;
    bool roundTrip;  // a lone "^" decodes to itself but encodes as "^^"
  };
  const Case cases[] = {
      {":^I^^", ":\t^", true},  {"^M^J", "\r\n", true},  {"^_", "\x1F", true},
      {"^@", "^@", false}, {"", "", true},  {"^", "^", false},
      {"a^", "a^", false},       {"^a", "^a", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeCaret(c.caret), c.decoded) << c.caret;
    if (c.roundTrip) EXPECT_EQ(EncodeCaret(c.decoded), c.caret) << c.caret;
  }
  // A "^" before an ordinary character is itself; encoding doubles it.
  EXPECT_EQ(EncodeCaret(DecodeCaret("^a")), "^^a");
}

TEST(Delimiters, BuiltFromTheirText) {
  TkxDelimiters d;
  d.SetWordDelims(":^I^^");
  EXPECT_EQ(d.Text(), ":\t^");
  EXPECT_EQ(d.WordDelims(), ":^I^^");
  EXPECT_TRUE(d.IsDelimiter(':'));
  EXPECT_TRUE(d.IsDelimiter('\t'));
  EXPECT_TRUE(d.IsDelimiter('^'));
  EXPECT_FALSE(d.IsDelimiter(' '));

  d.SetWordDelims("");
  EXPECT_EQ(d.WordDelims(), kDefaultWordDelims);
  for (const char c : std::string(" ,.;:?![]{}()<>/+-*=\\|_&#%$@^~`\"'\r\n\t")) EXPECT_TRUE(d.IsDelimiter(c)) << c;
  EXPECT_FALSE(d.IsDelimiter('A'));
  EXPECT_FALSE(d.IsDelimiter(0x01));

  d.SetWordDelims(std::string(kDefaultWordDelims) + "<<<>>>");
  EXPECT_TRUE(d.IsDelimiter(0x01));
  EXPECT_TRUE(d.IsDelimiter(0x00));
  EXPECT_EQ(d.WordDelims(), std::string(kDefaultWordDelims) + "<<<>>>");
  // ">>>" adds no delimiter: every byte of a UTF-8 sequence stays a word byte.
  for (const unsigned char c : std::string("é")) EXPECT_FALSE(d.IsDelimiter(c));
  EXPECT_FALSE(d.IsDelimiter(0x80));
  EXPECT_FALSE(d.IsDelimiter(0xFF));
}

TEST(WordParser, CutsNormalisedRuns) {
  TkxDelimiters notes;
  TkxDelimiters refs;
  refs.SetWordDelims(std::string(kDefaultWordDelims) + "<<<>>>");
  EXPECT_EQ(Words("Hello, world!", notes), (std::vector<std::string>{"HELLO", "WORLD"}));
  EXPECT_EQ(Words("Müller-Lüdenscheid", refs), (std::vector<std::string>{"MÜLLER", "LÜDENSCHEID"}));
  EXPECT_EQ(Words("Müller-Lüdenscheid", notes), (std::vector<std::string>{"MÜLLER", "LÜDENSCHEID"}));
  EXPECT_EQ(Words("Ελληνικά κείμενα", refs), (std::vector<std::string>{"ΕΛΛΗΝΙΚΆ", "ΚΕΊΜΕΝΑ"}));
  EXPECT_EQ(Words("a\x01" "b", refs), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(Words("a\x01" "b", notes), (std::vector<std::string>{"A\x01" "B"}));
  EXPECT_EQ(Words("  ,, ", notes), std::vector<std::string>{});
  // A run longer than 40 bytes keeps its first 40, the rest is skipped.
  EXPECT_EQ(Words(std::string(45, 'x') + " end", notes),
            (std::vector<std::string>{std::string(40, 'X'), "END"}));
  // The cut backs up to a sequence start: 30 "é" (60 bytes) keep 20.
  std::string e30;
  for (int i = 0; i < 30; ++i) e30 += "é";
  std::string E20;
  for (int i = 0; i < 20; ++i) E20 += "É";
  EXPECT_EQ(Words(e30, notes), (std::vector<std::string>{E20}));
  EXPECT_EQ(CutWord("aé", 2), "a");
}

TEST(Folding, MapsAccentedLatinLettersAndUpperCasesTheRest) {
  EXPECT_EQ(FoldText("àáâãäå ÀÅ çÇ èéêë ìíîï ñÑ òóôõö ùúûü ýÝ"), "AAAAAA AA CC EEEE IIII NN OOOOO UUUU YY");
  EXPECT_EQ(FoldText("Straße ÆØ ÿ ×÷ ω"), "STRAßE ÆØ Ÿ ×÷ Ω");
}

TEST(LikeKey, SoundexOfTheCharactersAfterTheFirstTwo) {
  struct Case {
    const char* word;
    const char* key;
  };
  const Case cases[] = {
      {"ROBERT", "RO163"}, {"ASHCRAFT", "AS261"}, {"MÜLLER", "MU460"}, {"ÇELIK", "CE420"},
      {"A", "00000"},      {"É", "00000"},        {"", "00000"},       {"AB", "AB000"},
      {"robert", "RO163"}, {"LLOYD", "LL300"},    {"PFISTER", "PF236"}, {"ANA", "AN000"},
      {"AAÇÑ", "AA250"},
  };
  for (const Case& c : cases) EXPECT_EQ(LikeKey(c.word), c.key) << c.word;
  EXPECT_EQ(LikeKey("ROBERT", 3), "RO1");
  EXPECT_EQ(LikeKey("ROBERT", 0), "");
  // Non-Latin first characters keep their multi-byte forms; the cut backs up.
  EXPECT_EQ(LikeKey("ΩΜΕΓΑ", 40), "ΩΜ000");
  EXPECT_EQ(LikeKey("ΩΜΕΓΑ", 5), "ΩΜ0");
  EXPECT_EQ(LikeKey("ΩΜΕΓΑ", 4), "ΩΜ");
  EXPECT_EQ(LikeKey("ΩΜΕΓΑ", 3), "Ω");
}

}  // namespace
}  // namespace lumora::fulltext
