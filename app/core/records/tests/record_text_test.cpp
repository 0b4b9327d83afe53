#include "app/core/records/record_text.h"

#include <gtest/gtest.h>

#include "platform/data/convert_error.h"
#include "platform/data/utf8_text.h"
#include "platform/sys/clock.h"
#include "platform/sys/format_settings.h"

namespace lumora::core {
namespace {

TEST(ParentOrderTest, DigitsOfBothFollowEachOtherAndOverflowStopsAtTheLargestKey) {
  struct Case {
    const char* name;
    std::int64_t parent, order;
    std::int32_t expected;
  } cases[] = {
      {"top level", -1, 3, 13},
      {"child", 12, 3, 123},
      {"first note at top", -1, 0, 10},
      {"negative order", 5, -7, 57},
      {"ten digits that fit", 214748, 3647, 2147483647},
      {"ten digits just past", 214748, 3648, kParentOrderMax},
      {"eleven digits", 123456, 78901, kParentOrderMax},
      {"twenty digits", 2147483647, 2147483647, kParentOrderMax},
      {"64-bit extremes", INT64_MIN, INT64_MIN, kParentOrderMax},
  };
  for (const Case& c : cases) EXPECT_EQ(ParentOrder(c.parent, c.order), c.expected) << c.name;
}

TEST(SplitMultiValuedTest, SemicolonEndsAValueAndOnlyOneBlankAfterItIsDropped) {
  using V = std::vector<std::string>;
  struct Case {
    const char* text;
    V values;
  } cases[] = {
      {"", {}},
      {"Smith", {"Smith"}},
      {"Smith; Jones", {"Smith", "Jones"}},
      {"a;b", {"a", "b"}},
      {"a;  b", {"a", " b"}},
      {"a;;b", {"a", "", "b"}},
      {"a; ", {"a"}},
      {"a;", {"a"}},
      {";a", {"", "a"}},
      {" a ;b ", {" a ", "b "}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitMultiValued(c.text), c.values) << c.text;
}

TEST(LookupValueTest, AnnotationAndScopeRules) {
  EXPECT_EQ(AuthorLookupValue("Smith <ed.>"), "Smith ");
  EXPECT_EQ(AuthorLookupValue("Smith <ed.> Jr"), "Smith  Jr");
  EXPECT_EQ(AuthorLookupValue("Smith <ed."), "Smith <ed.");
  EXPECT_EQ(AuthorLookupValue("a>b<c>d"), "a>bd");
  EXPECT_EQ(AuthorLookupValue("Smith"), "Smith");

  EXPECT_EQ(SplitNameScope("Gene : biology").Name, "Gene");
  EXPECT_EQ(SplitNameScope("Gene : biology").Scope, "biology");
  EXPECT_EQ(SplitNameScope("A : b : c").Scope, "b : c");
  EXPECT_EQ(SplitNameScope("Gene:biology").Name, "Gene:biology");
  EXPECT_EQ(SplitNameScope("Gene:biology").Scope, "");
}

TEST(NormaliseCategoriesTest, BlanksInsideNamesBecomeUnderscores) {
  EXPECT_EQ(NormaliseCategories("Cell biology; Genetics"), "Cell_biology; Genetics");
  EXPECT_EQ(NormaliseCategories("Cell_biology; Genetics"), "Cell_biology; Genetics");
  EXPECT_EQ(NormaliseCategories("a;;b"), "a; b");
  EXPECT_EQ(NormaliseCategories(" a "), "_a_");
  EXPECT_EQ(NormaliseCategories(""), "");
}

TEST(FileAsTest, AuthorAndTitleCutsCountCharactersAndNeverPassFortyBytes) {
  // A first author of 20 characters keeps 14 and gets "...".
  EXPECT_EQ(BuildFileAs("Abcdefghijklmnopqrst; Other", "1999", "Short"), "Abcdefghijklmn... 1999  Short");
  // A long title: 40 characters at most, ending in "...".
  const std::string longTitle = BuildFileAs("Hale", "2004", std::string(80, 't'));
  EXPECT_EQ(longTitle.size(), 40u);
  EXPECT_EQ(longTitle.substr(37), "...");
  EXPECT_EQ(longTitle.substr(0, 12), "Hale 2004  t");
  // A title that just fits is not cut.
  const std::string fits(40 - (4 + 4 + 3), 'x');
  EXPECT_EQ(BuildFileAs("Hale", "2004", fits), "Hale 2004  " + fits);
  // Empty parts are trimmed away.
  EXPECT_EQ(BuildFileAs("", "", "Title"), "Title");
  // Two-byte characters: 14 characters of the author stay whole, the title
  // is cut further so the whole fits 40 bytes, still ending in "..." and
  // never in half a character.
  std::string greek;
  for (int i = 0; i < 20; ++i) greek += "\xCE\xB1";  // alpha
  const std::string author = greek.substr(0, 20);  // ten characters
  const std::string utf = BuildFileAs(author, "2001", greek + greek);
  EXPECT_EQ(utf, author + " 2001  " + greek.substr(0, 10) + "...");
  EXPECT_LE(utf.size(), 40u);
  // Fourteen two-byte characters leave no room for "...": the title goes.
  EXPECT_EQ(BuildFileAs(greek, "2001", greek), greek.substr(0, 28) + "... 2001");
  // A cut inside a character backs up to its start.
  EXPECT_EQ(BuildFileAs(greek, "2001", "t", 27), greek.substr(0, 26));
  // A year that leaves no room for the title.
  const std::string noRoom = BuildFileAs("Abcdefghijklmnopqrst", std::string(20, '9'), "Title");
  EXPECT_LE(noRoom.size(), 40u);
}

TEST(RecordDatesTest, LastPostAndMyStrToDateWorkOnTheGivenSettingsOnly) {
  sys::SteppingClock clock(DateTimeFromParts(ZeroDateTimeDay, 0) + 38000);
  const sys::FormatSettings us = sys::FormatSettings::fromLocale("en_US");
  TDateTime at = 0;
  int32_t day = 0;
  ASSERT_TRUE(TryEncodeDayNumber(2005, 3, 12, day));
  at = DateTimeFromParts(day, (13 * 3600 + 4 * 60 + 5) * 1000);
  EXPECT_EQ(LastPostText(us, at), "3/12/2005 1:04:05 PM");
  EXPECT_LE(LastPostText(us, at, 10).size(), 10u);

  const TDateTime march12 = DateTimeFromParts(day, 0);
  // A format with a three-letter month name and a four-digit year.
  const sys::FormatSettings named = us.withShortDate("dd-mmm-yyyy", '-');
  EXPECT_EQ(named.FormatDateTime("ddddd", march12), "12-Mar-2005");
  EXPECT_EQ(myStrToDate(named, "12-Mar-2005", clock), march12);
  EXPECT_EQ(myStrToDate(named, "12-mar-2005", clock), march12);
  EXPECT_THROW(myStrToDate(named, "12-Foo-2005", clock), EConvertError);
  EXPECT_THROW(myStrToDate(named, "12 Mar 2005", clock), EConvertError);
  EXPECT_THROW(myStrToDate(named, "31-Feb-2005", clock), EConvertError);
  EXPECT_EQ(named.ShortDateFormat(), "dd-mmm-yyyy");  // the caller's settings stay
  // Without a month name the user's format reads as it is.
  EXPECT_EQ(myStrToDate(us, "3/12/2005", clock), march12);
  const sys::FormatSettings dayFirst = sys::FormatSettings::fromLocale("de_DE");
  EXPECT_EQ(myStrToDate(dayFirst, "12.03.2005", clock), march12);
}

TEST(AttachmentPathTest, OnlyAFileInsideTheDatabaseFolderBecomesRelative) {
  EXPECT_EQ(RelativeAttachmentPath("/home/u/db/pdf/a.pdf", "/home/u/db"), "pdf/a.pdf");
  EXPECT_EQ(RelativeAttachmentPath("/home/u/db/pdf/a.pdf", "/home/u/db/"), "pdf/a.pdf");
  EXPECT_EQ(RelativeAttachmentPath("\\home\\u\\db\\a.pdf", "/home/u/db/"), "a.pdf");
  // Another folder whose name only starts like it, or differs in case.
  EXPECT_EQ(RelativeAttachmentPath("/home/u/db2/a.pdf", "/home/u/db"), "/home/u/db2/a.pdf");
  EXPECT_EQ(RelativeAttachmentPath("/home/u/DB/a.pdf", "/home/u/db"), "/home/u/DB/a.pdf");
  EXPECT_EQ(RelativeAttachmentPath("", "/home/u/db"), "");
}

TEST(FilterTextTest, TextIsQuotedAndNumbersMustBeNumbers) {
  EXPECT_EQ(*EqualsFilterText("Folder", false, "O'Brien"), "Folder='O''Brien'");
  EXPECT_EQ(*EqualsFilterText("Folder", false, "a' or 'x'='x"), "Folder='a'' or ''x''=''x'");
  EXPECT_EQ(*EqualsFilterText("Note_ID", true, " 42 "), "Note_ID=42");
  EXPECT_EQ(*EqualsFilterText("Price", true, "2.5"), "Price=2.5");
  EXPECT_FALSE(EqualsFilterText("Note_ID", true, "x").has_value());
  EXPECT_FALSE(EqualsFilterText("Note_ID", true, "1 or 1=1").has_value());
  EXPECT_FALSE(EqualsFilterText("Note_ID", true, "nan").has_value());
}

}  // namespace
}  // namespace lumora::core
