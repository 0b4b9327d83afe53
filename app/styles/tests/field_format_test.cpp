// The field format dialogs: each member's code string loaded and built
// again in its fixed order.

#include <gtest/gtest.h>

#include "app/importexport/code_string.h"
#include "app/styles/field_format.h"

namespace lumora::styles {
namespace {

// kDot is what the boxes show in place of a blank when the double-byte flag is off.
const std::string kDot = "\xC2\xB7";
// The five codes every member writes first, in this order, as each expected string below begins.
const std::string kShared = "bf()bf bp()bp ff()ff af()af ap()ap";

// Loads with the double-byte flag off, so blanks pass through the kDot display and back.
std::string RoundTrip(FieldMember member, const std::string& label, const std::string& codes) {
  return FieldFormat::Load(member, label, codes, false).Build();
}

TEST(FieldFormat, LoadThenBuildWritesTheMembersCodesInOrder) {
  // Each row gives the member, label, input and exact output. Shared codes come first, then the
  // member's own codes in its fixed order. Missing codes take defaults, and codes the member does
  // not know, such as zz, are dropped.
  const struct {
    const char* name;
    FieldMember member;
    // ep 4 is out of range and se "true" is not yes, so they write 0 and no. tc "maybe" writes sc.
    // Tertiary Title writes no tc. A date with df 0 writes -1 and empty for the long group, df 1
    // writes -1 for the short group, and every date string ends with a blank.
    std::string label, in, out;
  } cases[] = {
      {"end page, codes missing", FieldMember::EndPage, "End Page", "bf()bf bp(-)bp ff()ff af()af ap()ap",
       "bf()bf bp(-)bp ff()ff af()af ap()ap ep(0)ep se(no)se"},
      {"end page, out of order", FieldMember::EndPage, "End Page", "se(yes)se ep(2)ep ap(.)ap",
       "bf()bf bp()bp ff()ff af()af ap(.)ap ep(2)ep se(yes)se"},
      {"end page, item out of range", FieldMember::EndPage, "End Page", "ep(4)ep se(true)se",
       kShared + " ep(0)ep se(no)se"},
      {"cited pages, non-numeric and extra", FieldMember::CitedPages, "Cited Pages",
       "zz(1)zz cp(x)cp bf(\\b )bf", "bf(\\b )bf bp()bp ff()ff af()af ap()ap cp(0)cp"},
      {"cited pages", FieldMember::CitedPages, "Cited Pages", "cp(5)cp ff(\\i )ff",
       "bf()bf bp()bp ff(\\i )ff af()af ap()ap cp(5)cp"},
      {"static text keeps its blanks", FieldMember::StaticText, "Static Text", "st(  see  )st bp( )bp",
       "bf()bf bp( )bp ff()ff af()af ap()ap st(  see  )st"},
      {"start page with its second row", FieldMember::StartPage, "Start Page",
       "y1(.)y1 b1(\\b )b1 x1(p. )x1 ap(.)ap bp(pp. )bp",
       "bf()bf bp(pp. )bp ff()ff af()af ap(.)ap b1(\\b )b1 x1(p. )x1 f1()f1 a1()a1 y1(.)y1"},
      {"journal", FieldMember::Journal, "Secondary Title", "pn(2)pn rp(yes)rp",
       kShared + " pn(2)pn rp(yes)rp"},
      {"journal, missing", FieldMember::Journal, "Secondary Title", "", kShared + " pn(0)pn rp(no)rp"},
      {"title", FieldMember::Generic, "Title", "tc(yes)tc sd(yes)sd", kShared + " tc(yes)tc sd(yes)sd"},
      {"title, other case value", FieldMember::Generic, "Title", "tc(maybe)tc", kShared + " tc(sc)tc sd()sd"},
      {"title, no", FieldMember::Generic, "Title", "tc(no)tc sd(x)sd", kShared + " tc(no)tc sd(x)sd"},
      {"tertiary title drops tc", FieldMember::Generic, "Tertiary Title", "bp( )bp ap(.)ap tc(no)tc",
       "bf()bf bp( )bp ff()ff af()af ap(.)ap"},
      {"year keeps untouched values", FieldMember::Generic, "Year", "yt(true)yt df(no)df",
       kShared + " yt(true)yt df(no)df uf()uf"},
      {"date, short", FieldMember::Date, "Date", "df(0)df so(1)so s1(/)s1 lo(2)lo bd(yes)bd",
       kShared + " df(0)df so(1)so s1(/)s1 dz(0)dz mz(0)mz cn(0)cn lo(-1)lo cm(-1)cm l1()l1 cd(-1)cd "
                 "l2()l2 cy(-1)cy ad()ad dw(-1)dw l3()l3 "},
      {"date, missing df is short", FieldMember::Date, "Custom Date", "",
       kShared + " df(0)df so(2)so s1()s1 dz(0)dz mz(0)mz cn(0)cn lo(-1)lo cm(-1)cm l1()l1 cd(-1)cd "
                 "l2()l2 cy(-1)cy ad()ad dw(-1)dw l3()l3 "},
      {"date, long with the weekday before", FieldMember::Date, "Date",
       "df(1)df lo(1)lo cm(1)cm l1( )l1 bd(yes)bd dw(1)dw l3(, )l3 so(0)so",
       kShared + " df(1)df so(-1)so s1()s1 dz(-1)dz mz(-1)mz cn(-1)cn lo(1)lo cm(1)cm l1( )l1 cd(0)cd "
                 "l2()l2 cy(1)cy bd(yes)bd dw(1)dw l3(, )l3 "},
      {"date, long with the weekday after", FieldMember::Date, "Date", "df(1)df ad(yes)ad",
       kShared + " df(1)df so(-1)so s1()s1 dz(-1)dz mz(-1)mz cn(-1)cn lo(0)lo cm(0)cm l1()l1 cd(0)cd "
                 "l2()l2 cy(1)cy ad(yes)ad dw(0)dw l3()l3 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RoundTrip(c.member, c.label, c.in), c.out);
    // What a member writes loads back to the same string.
    EXPECT_EQ(RoundTrip(c.member, c.label, c.out), c.out);
  }
}

TEST(FieldFormat, MemberAndLabelOfAnEntry) {
  // Secondary Title maps to the Journal member only for Journal Article. Authors has no field
  // member, and Tertiary Title has no member name of its own even though it loads as Generic.
  EXPECT_EQ(FieldMemberFor("Secondary Title", "Journal Article"), FieldMember::Journal);
  EXPECT_EQ(FieldMemberFor("Secondary Title", "Book"), FieldMember::Generic);
  EXPECT_EQ(FieldMemberFor("Date Modified", "Book"), FieldMember::Date);
  EXPECT_EQ(FieldMemberFor("Cited Pages", "Book"), FieldMember::CitedPages);
  EXPECT_EQ(FieldMemberFor("Authors", "Book"), std::nullopt);
  EXPECT_EQ(FieldMemberNamed("End Page"), FieldMember::EndPage);
  EXPECT_EQ(FieldMemberNamed("Tertiary Title"), std::nullopt);
  // The type label for static text, journal and the generic dialog; the
  // generic label for the pages and dates.
  EXPECT_EQ(MemberLabel(FieldMember::Generic, "Title", "Chapter"), "Chapter");
  EXPECT_EQ(MemberLabel(FieldMember::Journal, "Secondary Title", "Journal"), "Journal");
  EXPECT_EQ(MemberLabel(FieldMember::StaticText, "Static Text", "Static Text"), "Static Text");
  EXPECT_EQ(MemberLabel(FieldMember::StartPage, "Start Page", "First Page"), "Start Page");
  EXPECT_EQ(MemberLabel(FieldMember::Date, "Custom Date", "Hearing Date"), "Custom Date");
  // Title shows the title controls and Tertiary Title does not, in line with tc being dropped for
  // it above.
  const FieldFormat title = FieldFormat::Load(FieldMember::Generic, "Title", "", false);
  EXPECT_TRUE(title.ShowsTitleControls());
  EXPECT_FALSE(title.ShowsYearControls());
  EXPECT_FALSE(FieldFormat::Load(FieldMember::Generic, "Tertiary Title", "", false).ShowsTitleControls());
}

TEST(FieldFormat, ClickedYesNoBoxesWriteYesOrNo) {
  // Untouched, yt(true) loads unchecked and is written back as "true". Once Set is called, the box
  // writes "no". yearDf is the df box of the year dialog.
  FieldFormat year = FieldFormat::Load(FieldMember::Generic, "Year", "yt(true)yt df(false)df uf(yes)uf", false);
  EXPECT_FALSE(year.yt.checked);
  EXPECT_TRUE(year.uf.checked);
  year.yt.Set(false);
  year.yearDf.Set(true);
  EXPECT_EQ(year.Build(), kShared + " yt(no)yt df(yes)df uf(yes)uf");
  FieldFormat title = FieldFormat::Load(FieldMember::Generic, "Title", "tc(no)tc", false);
  // A tc item of 1 writes "yes", and sd writes "yes" once set, although it loaded empty.
  title.tc = 1;
  title.sd.Set(true);
  EXPECT_EQ(title.Build(), kShared + " tc(yes)tc sd(yes)sd");
}

TEST(FieldFormat, DateGroupsLoadWhenChosen) {
  // With df 0 only the short group loads. lo, cm, cd, cy and l2 stay unread until the long format
  // is chosen.
  const std::string in = "df(0)df so(1)so s1(-)s1 lo(2)lo cm(3)cm cd(1)cd cy(0)cy l2(, )l2";
  FieldFormat date = FieldFormat::Load(FieldMember::Date, "Date", in, false);
  EXPECT_EQ(date.shortDate, (ShortDateGroup{1, "-", 0, 0, 0}));
  EXPECT_EQ(date.longDate, LongDateGroup{});
  EXPECT_EQ(date.Enabling(), (DateEnabling{true, false, false, true}));
  date.shortDate.so = 2;
  // Choosing the long format reads its group from the incoming string, so lo is 2 and the trailing
  // blank of l2 shows as kDot.
  date.ChooseDateFormat(1);
  EXPECT_EQ(date.longDate.lo, 2);
  EXPECT_EQ(date.longDate.l2, "," + kDot);
  // LongDatePlaces turns lo into the order of the three parts: 2 gives year, month, day; 1 gives
  // day, month, year; -1 gives month, day, year.
  EXPECT_EQ(LongDatePlaces(date.longDate.lo), (std::array<DatePart, 3>{DatePart::Year, DatePart::Month, DatePart::Day}));
  EXPECT_EQ(LongDatePlaces(1), (std::array<DatePart, 3>{DatePart::Day, DatePart::Month, DatePart::Year}));
  EXPECT_EQ(LongDatePlaces(-1), (std::array<DatePart, 3>{DatePart::Month, DatePart::Day, DatePart::Year}));
  // Going back reloads the short group from the incoming string: the
  // change made to it before is lost.
  date.ChooseDateFormat(0);
  EXPECT_EQ(date.shortDate.so, 1);
  // The long codes are written as loaded from the incoming string, with defaults for l1, ad, dw
  // and l3.
  EXPECT_EQ(date.Build(), kShared + " df(0)df so(1)so s1(-)s1 dz(0)dz mz(0)mz cn(0)cn lo(2)lo cm(3)cm l1()l1 cd(1)cd "
                                    "l2(, )l2 cy(0)cy ad()ad dw(0)dw l3()l3 ");

  // An entry written in the short form shows no selection in the long
  // lists when it is switched over later.
  FieldFormat later = FieldFormat::Load(FieldMember::Date, "Date", RoundTrip(FieldMember::Date, "Date", "df(0)df"), false);
  later.ChooseDateFormat(1);
  EXPECT_EQ(later.longDate.lo, -1);
  EXPECT_EQ(later.longDate.cm, -1);
  EXPECT_EQ(later.longDate.cy, -1);
}

TEST(FieldFormat, WeekdayBeforeAndAfterClearEachOther) {
  // bd and ad were both stored as yes. ad comes later in the string and clears bd on load.
  FieldFormat date = FieldFormat::Load(FieldMember::Date, "Date", "df(1)df bd(yes)bd ad(yes)ad", false);
  // Both stored "yes": the later one wins, as the boxes clear each other.
  EXPECT_FALSE(date.longDate.bd);
  EXPECT_TRUE(date.longDate.ad);
  EXPECT_EQ(date.Enabling(), (DateEnabling{false, true, true, false}));
  // Checking bd clears ad and turns the fourth flag on.
  date.SetWeekdayBefore(true);
  EXPECT_FALSE(date.longDate.ad);
  EXPECT_EQ(date.Enabling(), (DateEnabling{false, true, true, true}));
  // With neither box checked, the weekday control is disabled.
  date.SetWeekdayBefore(false);
  EXPECT_FALSE(date.Enabling().weekday);
}

TEST(FieldFormat, MiddleDotsAndDoubleByte) {
  // The start-page boxes show blanks as kDot, while st of the static-text member keeps its blank.
  FieldFormat f = FieldFormat::Load(FieldMember::StartPage, "Start Page", "bp(pp. )bp x1(p. )x1 st(a b)st", false);
  EXPECT_EQ(f.bp, "pp." + kDot);
  EXPECT_EQ(f.x1, "p." + kDot);
  FieldFormat text = FieldFormat::Load(FieldMember::StaticText, "Static Text", "st(a b)st", false);
  EXPECT_EQ(text.st, "a b");
  // With the double-byte format a typed blank stays a blank and a middle
  // dot stays a middle dot.
  FieldFormat wide = FieldFormat::Load(FieldMember::EndPage, "End Page", "bp(a b)bp", true);
  EXPECT_EQ(wide.bp, "a b");
  wide.ap = kDot;
  EXPECT_EQ(wide.Build(), "bf()bf bp(a b)bp ff()ff af()af ap(" + kDot + ")ap ep(0)ep se(no)se");
  // With the flag off, a kDot typed in ap is written as a blank.
  f.ap = "x" + kDot;
  EXPECT_EQ(importexport::ReadCode(f.Build(), "ap"), "x ");
}

TEST(FieldFormat, AValueThatWouldNotReadBackIsRefused) {
  // st would end at its own ")st" when read back. ap stands before ep, so a ")ep" inside ap would
  // close ep early. Both make Build throw CodeValueError naming the code and the token.
  FieldFormat text = FieldFormat::Load(FieldMember::StaticText, "Static Text", "", false);
  text.st = "see)st";
  EXPECT_THROW(text.Build(), CodeValueError);
  FieldFormat pages = FieldFormat::Load(FieldMember::EndPage, "End Page", "", false);
  pages.ap = "x)ep";
  try {
    pages.Build();
    ADD_FAILURE() << "not refused";
  } catch (const CodeValueError& e) {
    EXPECT_NE(std::string(e.what()).find("The value of ap holds \")ep\""), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace lumora::styles
