/*
 * Tests the import normalisers for author lists, dates, keywords, journal names, end pages,
 * integer fields and the number and month position checks. Each test gives an ImportState,
 * TypeCodes and a MemoryImportRecord to a normaliser, then checks the returned text and what the
 * call wrote into the record or the state's log. The state keeps its log and its page-count mode
 * from call to call, so several tests depend on the order of their calls. Calls to StartRun decide
 * which warnings a run's log holds.
 */
#include <gtest/gtest.h>

#include "app/importexport/import_record.h"
#include "app/importexport/import_state.h"
#include "app/importexport/normalisers.h"
#include "platform/sys/clock.h"

namespace lumora::importexport {
namespace {

// Fills TypeCodes with the author separator and format; ap defaults to "0" and pf to none, so most
// author cases give only the first two.
TypeCodes Codes(std::string sa, std::string af, std::string ap = "0", std::string pf = "") {
  TypeCodes c;
  c.sa = std::move(sa);
  c.af = std::move(af);
  c.ap = std::move(ap);
  c.pf = std::move(pf);
  return c;
}

TEST(Authors, ListsAndFormats) {
  ImportState state;
  // sa is the separator passed to Codes, af the sample format; text is normalised and compared
  // with result.
  struct Case {
    const char* sa;
    const char* af;
    const char* text;
    const char* result;
  } cases[] = {
      {"; ", "Smith, J. P.", "Smith, J.; Jones, A. B.", "Smith, J.; Jones, A. B."},
      {", ", "Smith JP", "Smith J, Jones AB and Brown C", "Smith, J.; Jones, A. B.; Brown, C."},
      {"", "Smith JP", "National Committee on Vital Statistics", "National Committee on Vital Statistics,"},
      {"", "Smith J.P.", "Smith J.P. Jr.", "Smith, J. P., Jr."},
      {"", "Smart Parsing", "James Smith; Smith JP; J.P. Smith; Smith, J.-P.",
       "Smith, James; Smith, J. P.; Smith, J. P.; Smith, J. P."},
      {"", "Smart Parsing", "Smith J P; van Dyke, Å; Jones-AB", "Smith, J. P.; van Dyke, Å.; Jones, A. B."},
      {"", "Smith", "Plato; Smith, J.", "Plato; Smith, J."},
      {"", "James Philip Smith", "James Philip Smith; Ann Lee", "Smith, James Philip; Lee, Ann"},
      {"", "J.P. Smith", "J.P. Smith; A. Lee", "Smith, J. P.; Lee, A."},
      {"", "JP Smith", "JP Smith; A Lee", "Smith, J. P.; Lee, A."},
      {"", "Smith James Philip", "Smith James Philip; Lee Ann", "Smith, James Philip; Lee, Ann"},
      {"", "Smith, JP", "Smith, JP; Lee, A", "Smith, J. P.; Lee, A."},
      {"", "Smith-JP", "Smith-JP; Lee-A", "Smith, J. P.; Lee, A."},
      {"", "Smith_JP", "Smith_JP", "Smith, J. P."},
      {"", "Smith JP.", "Smith JP.; Lee AB", "Smith, J. P.; Lee, AB"},
      {"", "Smith J. P.", "Smith J. P.; van Dyke J. P.", "Smith, J. P.; van Dyke, J. P."},
      {"", "Smith J P", "Smith J P; Lee A", "Smith, J. P.; Lee, A."},
      {"", "Smith-J-P", "Smith-J-P; Lee-Ann", "Smith, J. P.; Lee, Ann"},
      {"", "Smith,J.P.", "Smith,J.P.", "Smith, J. P."},
      {"", "Smith, James Philip", "Smith, James Philip; Lee, A", "Smith, James Philip; Lee, A."},
      {"", "Smith, J.P.", "Smith, J.P.; Lee, Ann", "Smith, J. P.; Lee, Ann"},
      {"; ", "Smith, J. P.", "; Smith, J.;", "Smith, J."},
      {"", "Smart Parsing", "Madonna", "Madonna"},
      {"", "Smith JP", "WHO Group,", "WHO Group,"},
  };
  // One state for all cases but a fresh record each. In the second case ", " with "and" splits
  // "Smith J, Jones AB and Brown C" into three authors, joined by "; " and with dotted initials.
  for (const Case& c : cases) {
    MemoryImportRecord record;
    EXPECT_EQ(returnRightAuthors(state, Codes(c.sa, c.af), record, c.text), c.result) << c.af << ": " << c.text;
  }
}

TEST(Authors, ParenthesesBracketsAndUnknownCodes) {
  ImportState state;
  // Known field lists and a started run make "Notes" a label that pf can name.
  state.SetFieldLists({"Notes", "Title"}, {"Notes", "Title"});
  state.StartRun({});
  MemoryImportRecord record;
  // With ap "0" the "(ed.)" part is dropped and nothing reaches Notes.
  EXPECT_EQ(returnRightAuthors(state, Codes("", "Smith, J. P.", "0", "Notes"), record, "Smith, J. (ed.)"), "Smith, J.");
  EXPECT_EQ(record.Get("Notes"), "");
  record.Set("Notes", "n");
  // With ap "1" the parenthesised and bracketed parts move to Notes, appended after the existing
  // "n" with a blank.
  EXPECT_EQ(returnRightAuthors(state, Codes("", "Smith, J. P.", "1", "Notes"), record, "Smith, J. (ed.) [x]"),
            "Smith, J.");
  EXPECT_EQ(record.Get("Notes"), "n (ed.) [x]");
  // With ap "2" they stay in the author text.
  EXPECT_EQ(returnRightAuthors(state, Codes("", "Smith, J. P.", "2", "Notes"), record, "Smith, J. (ed.)"),
            "Smith, J. (ed.)");
  EXPECT_TRUE(state.Log().lines.empty());

  // An unknown format reads as Smart Parsing; an unknown pf label discards.
  EXPECT_EQ(returnRightAuthors(state, Codes("", "Smith (J)"), record, "James Smith; Ann Lee"), "Smith, James; Lee, Ann");
  // The same unknown format again: the log keeps one line per unknown value and run, so this call
  // adds none.
  EXPECT_EQ(returnRightAuthors(state, Codes("", "Smith (J)"), record, "James Smith; Ann Lee"), "Smith, James; Lee, Ann");
  EXPECT_EQ(returnRightAuthors(state, Codes("", "Smith, J. P.", "1", "Nowhere"), record, "Smith, J. (ed.)"),
            "Smith, J.");
  // "Nowhere" is not a known label, so the moved text is lost and Notes keeps its value.
  EXPECT_EQ(record.Get("Notes"), "n (ed.) [x]");
  EXPECT_EQ(state.Log().lines.size(), 2u);  // one line per unknown value and run
}

TEST(Dates, DigitsSeparatorsAndLocales) {
  sys::SteppingClock clock(45000.0);  // 2023
  struct Case {
    const char* locale;
    const char* df;
    const char* fd;
    const char* sd;
    const char* value;
    const char* result;
  } cases[] = {
      {"en_US", "1", "", "", "20050517", "05/17/2005"},
      {"de_DE", "1", "", "", "20050517", "17.05.2005"},
      {"en_US", "0", "", "", "051705", "05/17/05"},
      {"en_US", "2", "", "", "17052005", "05/17/2005"},
      {"en_US", "0", "/", "/", "5/17/2005", "5/17/2005"},
      {"en_US", "1", " ", " ", "2005 May 17", "5/17/2005"},
      {"en_US", "2", "-", "-", "17-Feb-2005.", "2/17/2005"},
      {"en_US", "3", "", "", "May 17, 2001", "5/17/2001"},
      {"en_US", "", "", "", "2001 May 17", "5/17/2001"},
      {"en_US", "3", "", "", "17 may 2001", "5/17/2001"},
      {"en_US", "3", "", "", "2001-05-17", "5/17/2001"},
      {"en_US", "3", "", "", "5.17.01", "5/17/2001"},
      {"de_DE", "3", "", "", "17.5.2001", "17.5.2001"},
      {"de_DE", "3", "", "", "17. Mai 2001", "17.5.2001"},
      {"en_US", "0", "/", "/", "2/30/2005", ""},
      {"en_US", "7", "/", "/", "5/17/2005", ""},
      {"en_US", "1", "", "", "2005051", ""},
  };
  // A new state per case, since the output form comes from the locale: de_DE writes "20050517" as
  // "17.05.2005". An impossible day, an unknown df or seven digits give an empty result.
  for (const Case& c : cases) {
    ImportState state(sys::FormatSettings::fromLocale(c.locale), &clock);
    state.StartRun({});
    TypeCodes codes;
    codes.df = c.df, codes.fd = c.fd, codes.sd = c.sd;
    MemoryImportRecord record;
    EXPECT_EQ(returnRightDate(state, codes, record, c.value, false), c.result) << c.locale << " " << c.value;
  }
}

TEST(Dates, YearsWarningsAndRuns) {
  sys::SteppingClock clock(45000.0);
  ImportState state(sys::FormatSettings::fromLocale("en_US"), &clock);
  state.StartRun({});
  TypeCodes codes;
  codes.df = "0", codes.fd = "/";
  MemoryImportRecord record;
  // The month and year alone make no date, so the result is empty, but with the last argument true
  // the year still goes to Year_pub.
  EXPECT_EQ(returnRightDate(state, codes, record, "12/1993", true), "");
  EXPECT_EQ(record.Get("Year_pub"), "1993");

  codes = {};
  codes.df = "1";
  MemoryImportRecord fresh;
  EXPECT_EQ(returnRightDate(state, codes, fresh, "20050517", true), "05/17/2005");
  EXPECT_EQ(fresh.Get("Year_pub"), "2005");
  state.StartRun({true, true});  // delimited: the date does not fill the year
  MemoryImportRecord delimited;
  EXPECT_EQ(returnRightDate(state, codes, delimited, "20050517", true), "05/17/2005");
  EXPECT_EQ(delimited.Get("Year_pub"), "");

  // An unreadable date: the warning on the tagged page, the year from its end.
  codes.df = "3";
  state.StartRun({});
  MemoryImportRecord bad;
  bad.Set("Date_pub", "Spring of the year 2003");
  bad.Set("Sec_title", "Nature");
  // No date is read, but the year is taken from the end of the text and nothing is logged.
  EXPECT_EQ(returnRightDate(state, codes, bad, "Spring 2003", true), "");
  EXPECT_EQ(bad.Get("Year_pub"), "2003");
  EXPECT_TRUE(state.Log().lines.empty());
  EXPECT_EQ(returnRightDate(state, codes, bad, "sometime", true), "");
  // The warning names the record by its Date_pub, shortened, and its Sec_title, followed by an
  // empty line.
  EXPECT_EQ(state.Log().lines,
            (std::vector<std::string>{"Warning: Record \"Spring of ..., 2003 -- Nature\" has invalid Date data.", ""}));
  EXPECT_EQ(state.Log().errorCount, 1);
  state.StartRun({false, false});  // another page: only the empty line
  returnRightDate(state, codes, bad, "sometime", true);
  // After the new run the log holds only the empty line, not the earlier warning.
  EXPECT_EQ(state.Log().lines, std::vector<std::string>{""});
}

TEST(Keywords, SplitAndJoin) {
  TypeCodes codes;
  // Leading separators and the blank after them are removed.
  EXPECT_EQ(returnRightKeywords(codes, "; a; b"), "a; b");
  codes.sk = ",";
  // The blank after each comma is kept, giving two blanks before "rats".
  EXPECT_EQ(returnRightKeywords(codes, "mice, rats,men"), "mice;  rats; men");
}

TEST(JournalName, BlanksAfterFullStops) {
  // A blank goes after each full stop followed by a letter. The second case already has a blank
  // and is expected unchanged.
  EXPECT_EQ(returnRightJournal("J.Biol.Chem."), "J. Biol. Chem.");
  EXPECT_EQ(returnRightJournal("J. Biol.Chem."), "J. Biol.Chem.");
  EXPECT_EQ(returnRightJournal("Nature"), "Nature");
  EXPECT_EQ(returnRightJournal("Proc.Roy.Soc"), "Proc. Roy. Soc");
}

TEST(EndPage, AbbreviatedAndCountedEnds) {
  ImportState state;
  struct Case {
    const char* start;
    const char* end;
    const char* result;
  } cases[] = {{"1234", "56", "1256"}, {"100", "5", "105"}, {"e12", "3", "3"}, {"12", "", ""}, {"5", "9", "9"}};
  // A short end takes the leading digits of the start: "1234" and "56" give "1256". A non-numeric
  // start, an empty end, or an end above the start is left alone.
  for (const Case& c : cases) {
    MemoryImportRecord record;
    record.Set("Page_start", c.start);
    record.Set("Page_end", c.end);
    fixEndPage(state, record);
    EXPECT_EQ(record.Get("Page_end"), c.result) << c.start;
  }
  // None of these cases switched the state to page-count mode.
  EXPECT_FALSE(state.PageCountMode);
  MemoryImportRecord record;
  record.Set("Page_start", "1299");
  record.Set("Page_end", "3");
  // Taking the digits from the start would give 1293, below 1299, so the end is read as a count:
  // 1299 plus 3 is 1302.
  fixEndPage(state, record);
  EXPECT_EQ(record.Get("Page_end"), "1302");
  EXPECT_TRUE(state.PageCountMode);
  record.Set("Page_end", "56");
  record.Set("Page_start", "1234");
  fixEndPage(state, record);  // page-count mode stays on
  // In page-count mode "56" is added: 1234 plus 56 is 1290.
  EXPECT_EQ(record.Get("Page_end"), "1290");
}

TEST(CheckInteger, YearsAndNumbers) {
  ImportState state;
  state.StartRun({});
  MemoryImportRecord record;
  record.Set("Authors", "Smith, J.");
  record.Set("Sec_title", "Cell");
  struct Case {
    const char* value;
    const char* field;
    const char* result;
  } cases[] = {{"93", "Year", "1993"},   {"07", "Year", "2007"},   {"15", "Year", "1915"},
               {" 2001 ", "Year", "2001"}, {"c1999a", "Year", "1999"}, {"", "Year", ""},
               {"no", "Year", ""},       {"93", "Custom Number", "93"}, {"vol 123456", "Custom Number", "123456"}};
  // Two-digit years gain a century (93 gives 1993, 07 gives 2007, 15 gives 1915), and non-digits
  // are stripped. Custom Number keeps the digits without a century.
  for (const Case& c : cases) EXPECT_EQ(checkPostInteger(state, record, c.value, c.field), c.result) << c.value;
  // Empty or digitless input gives an empty result without a warning.
  EXPECT_TRUE(state.Log().lines.empty());
  // Five digits are no year: the result is empty and the warning names the record by Authors and
  // Sec_title.
  EXPECT_EQ(checkPostInteger(state, record, "12345", "Year"), "");
  EXPECT_EQ(state.Log().lines,
            (std::vector<std::string>{"Warning: Record \"Smith, J. -- Cell\" has invalid Year data.", ""}));
  EXPECT_EQ(state.Log().errorCount, 1);
}

TEST(CheckNumberMonth, TheFourCases) {
  struct Case {
    const char* id;
    const char* value;
    int number;
  } numbers[] = {
      {"^[number]^", "Vol 12", 5},       {"^[number]^", "none", 0},       {"no. ^[number]^", "x no. 5", 3},
      {"no. ^[number]^", "x no. a", 0},  {"^[number]^ p.", "a 12 p.", 3}, {"^[number]^ p.", "p.", 0},
      {"(^[number]^)", "v (12) x", 3},   {"(^[number]^)", "v (1a) x", 0}, {"^[number]^", "Å 5", 3},
  };
  // The result is a 1-based character position, or 0: "Vol 12" gives 5, where "12" starts. With
  // text around the number the position is where that text starts, as for "no." at 3. "Å" counts
  // as one character.
  for (const Case& c : numbers) EXPECT_EQ(checkNumber(c.id, c.value), c.number) << c.id << " / " << c.value;
  struct MonthCase {
    const char* id;
    const char* value;
    int month;
  } months[] = {
      {"^[month]^", "1 Feb 2001", 3},     {"^[month]^", "1 feb 2001", 0},  {", ^[month]^", "x, Mar 3", 2},
      {", ^[month]^", "x; Mar 3", 0},     {"^[month]^ 3", "x Mar 3", 3},   {"(^[month]^)", "v (May) 2", 3},
      {"^[month]^", "Jun and Jan", 9},
  };
  // Month names match case-sensitively ("feb" gives 0), and the separator must match as written.
  // In "Jun and Jan" the expected 9 is where "Jan" starts.
  for (const MonthCase& c : months) EXPECT_EQ(checkMonth(c.id, c.value), c.month) << c.id << " / " << c.value;
}

}  // namespace
}  // namespace lumora::importexport
