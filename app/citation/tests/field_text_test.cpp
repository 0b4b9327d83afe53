// Field values escaped for RTF, decimal texts read whatever the locale, and
// the ASCII lower-casing of one character.

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "app/citation/fields/field_text.h"
#include "platform/richtext/plain_text.h"
#include "platform/richtext/rtf_reader.h"

namespace lumora::citation {
namespace {

TEST(FieldText, RtfValuesAreEscapedUnlessTheyCarryTheirOwnRtf) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a{b}", "a\\{b\\}"},
      {"C:\\temp", "C:\\\\temp"},
      {"caf\xC3\xA9", "caf\\u233?"},
      {"{\\i x} \xC3\xA9", "{\\i x} \\u233?"},
      {"{\\b Bold} {and} C:\\x", "{\\b Bold} {and} C:\\x"},
      {"line\r\nbreak", "line\r\nbreak"},
      {"\xE2\x80\x94 \xF0\x9D\x90\x80", "\\u8212? \\u-10187?\\u-9216?"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(addEspChar(c.in, "rtf"), c.out) << c.in;
  // Only the exact kind rtf escapes: other kinds, the empty kind and upper-case RTF all return the
  // value unchanged.
  for (const char* kind : {"html", "xml", "", "RTF"}) EXPECT_EQ(addEspChar("a{b} C:\\temp \xC3\xA9", kind), "a{b} C:\\temp \xC3\xA9");
}

TEST(FieldText, EscapedPlainValuesReadBackAsThemselves) {
  for (const std::string value : {"a{b}", "C:\\temp", "caf\xC3\xA9", "}{ \\\\ \\par x", "\xE2\x80\x94 \xF0\x9D\x90\x80 ok",
                                  "plain"}) {
    // An escaped value wrapped in a minimal RTF document must read back as exactly one plain line
    // equal to the value, so text that looks like a control word, such as \par, stays text.
    const auto doc = rtf::RtfReader().Read("{\\rtf1 " + addEspChar(value, "rtf") + "}");
    EXPECT_EQ(rtf::PlainTextLines(doc), std::vector<std::string>{value}) << value;
  }
}

TEST(FieldText, DecimalTextsIgnoreTheProcessLocale) {
  // The next setlocale call may overwrite the text it returns, so that text is copied before any
  // switch.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = previous ? previous : "C";
  bool commaLocale = false;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8", "de_DE"}) {
    if (std::setlocale(LC_NUMERIC, name) && std::localeconv()->decimal_point[0] == ',') {
      commaLocale = true;
      break;
    }
  }
  const struct {
    const char* text;
    double value;
  } cases[] = {{"0.5", 0.5},  {"1.25", 1.25}, {" 0.75 ", 0.75}, {"-0.5", -0.5}, {"+2", 2.0}, {"3", 3.0},
               {".5", 0.5},   {"1e1", 10.0},  {"abc", 0.0},     {"0,5", 0.0},   {"", 0.0},  {"1.5x", 0.0},
               {"inf", 0.0},  {"nan", 0.0},   {"1e999", 0.0},   {"+-1", 0.0},   {"--1", 0.0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(myStrToFloat(c.text), c.value) << c.text;
  // The locale is restored before the skip so that later tests do not run under a comma locale.
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!commaLocale) GTEST_SKIP() << "no locale with a decimal comma is installed; read under the C locale only";
}

TEST(FieldText, LoCaseLowersAsciiLettersOnly) {
  EXPECT_EQ(LoCase(U'Q'), U'q');
  EXPECT_EQ(LoCase(U'A'), U'a');
  EXPECT_EQ(LoCase(U'Z'), U'z');
  // @ and [ sit just outside A to Z in ASCII; the other cases are already lower-case, digits or
  // non-ASCII capitals, and all of them stay as they are.
  for (const char32_t ch : {U'q', U'@', U'[', U'1', U'\u00C9', U'\u0130', U'\u0410'}) EXPECT_EQ(LoCase(ch), ch);
}

}  // namespace
}  // namespace lumora::citation
