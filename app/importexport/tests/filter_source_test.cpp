/*
 * Checks the filter source reader and writer against fixture files and inline text. It covers
 * "Field: value" lines, "| " continuation blocks, [Sub-filter] sections, quoted values, and a
 * write-then-read round trip. It also checks the exact "file:line: message" text of each
 * FilterSourceError the reader throws. Fixture paths are built from the directory the build
 * supplies as LUMORA_IMPEXP_FIXTURES.
 */
#include <gtest/gtest.h>

#include "app/importexport/filter_source.h"

namespace lumora::importexport {
namespace {

// Each LoadFilterSourceFile call below joins this root and a relative path with a "/".
const std::string kFixtures = LUMORA_IMPEXP_FIXTURES;

TEST(FilterSource, ReadsFieldsBlocksAndSubFilters) {
  const FilterDef ris = LoadFilterSourceFile(kFixtures + "/lif/two_filters/ris.filter");
  EXPECT_EQ(ris.impType, "RIS -- Reference Manager");
  EXPECT_EQ(ris.codes.lt, "ER");
  ASSERT_EQ(ris.codes.rules.size(), 2u);
  // The rule text is kept raw, backslash included: the reader does not unescape the pattern inside
  // RE(...)RE.
  EXPECT_EQ(ris.codes.rules[0].fw, "RE(\\s+$)RE");
  // The note's "| " lines are joined with "\r\n", with no line break after the last one.
  EXPECT_EQ(ris.note,
            "Imports RIS files.\r\nTags are two letters, two blanks, a dash and a blank.\r\nRecords end at the ER tag.");
  ASSERT_EQ(ris.subFilters.size(), 2u);
  // A sub-filter may not name its own Imp_type (see the error cases below), so it takes the
  // parent's.
  EXPECT_EQ(ris.subFilters[0].impType, ris.impType);
  EXPECT_EQ(ris.subFilters[0].codes.complex[0].items.size(), 3u);
  EXPECT_EQ(ris.subFilters[1].refTypeTag, "TY  - BOOK");

  const FilterDef medline = LoadFilterSourceFile(kFixtures + "/lif/two_filters/medline.filter");
  EXPECT_EQ(medline.note, "Tags of six characters");
  // Quoting keeps the leading and trailing blanks of a value, and the quotes themselves are
  // dropped.
  EXPECT_EQ(ReadFilterSource("Imp_type: A\nProvider: \"  x  \"\n", "q.filter").provider, "  x  ");
  EXPECT_EQ(medline.codes.sk, "; ");
  EXPECT_EQ(medline.codes.vg, "DB ");
}

TEST(FilterSource, WriterGivesTextThatReadsBackTheSame) {
  FilterDef filter = LoadFilterSourceFile(kFixtures + "/lif/two_filters/ris.filter");
  // These values need encoding: embedded quotes, a leading blank, and empty or blank-padded lines.
  // The reader must still get each one back unchanged.
  filter.provider = "\"quoted\"";
  filter.category = " lead";
  filter.example = "one\r\n\r\n  three  \r\n";
  const std::string text = WriteFilterSource(filter);
  // A quote inside a quoted value is written doubled.
  EXPECT_NE(text.find("Provider: \"\"quoted\"\"\n"), std::string::npos);
  // "one\r\n\r\n  three  \r\n" splits into "one", "", "  three  " and "". An empty line becomes a
  // bare "|", and the trailing break shows as a final "|".
  EXPECT_NE(text.find("Example:\n| one\n|\n|   three  \n|\n"), std::string::npos);
  EXPECT_EQ(ReadFilterSource(text, "x.filter"), filter);
  // Writing the read-back filter reproduces the text byte for byte, so a second round trip changes
  // nothing.
  EXPECT_EQ(WriteFilterSource(ReadFilterSource(text, "x.filter")), text);
}

TEST(FilterSource, NamesFileAndLineOfEveryFault) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"Imp_type: A\nColour: red\n", "f.filter:2: unknown field \"Colour\" of a filter"},
      {"Imp_type: A\n[Sub-filter]\nImp_type: A\n", "f.filter:3: unknown field \"Imp_type\" of a sub-filter"},
      {"Imp_type: A\nImp_type: B\n", "f.filter:2: the field \"Imp_type\" is given twice"},
      {"| stray\n", "f.filter:1: a \"| \" line that follows no field"},
      {"Imp_type: A\njust text\n", "f.filter:2: a line that is neither \"Field: value\" nor a comment"},
      {"Imp_type: A\n[Other]\n", "f.filter:2: unknown section [Other]"},
      {"# no name\nNote: x\n", "f.filter:2: the filter has no Imp_type"},
      {"Imp_type: caf\xE9\n", "f.filter:1: the line is not UTF-8 text"},
  };
  // Each case must throw. The message must match exactly, with the name passed to the reader and
  // the 1-based line of the fault.
  for (const Case& c : cases) {
    try {
      ReadFilterSource(c.text, "f.filter");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const FilterSourceError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // A file that cannot be opened is also reported as a FilterSourceError.
  EXPECT_THROW(LoadFilterSourceFile(kFixtures + "/lif/missing.filter"), FilterSourceError);
}

}  // namespace
}  // namespace lumora::importexport
