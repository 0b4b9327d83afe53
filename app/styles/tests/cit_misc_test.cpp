// The option pages of "Define Format": Cit_misc, Cit_number and Bib_sort
// shown in the form and written back in place.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/styles/cit_misc_form.h"
#include "app/styles/code_builder.h"

namespace lumora::styles {
namespace {

// The fixture folder, taken from the LUMORA_STYLES_FIXTURES macro.
const std::string kDir = LUMORA_STYLES_FIXTURES;
const std::string kDot = "\xC2\xB7";

std::string ReadFixture(const std::string& name) {
  // Read in binary so line ends arrive as stored. Every trailing CR and LF is then stripped, so a
  // final line break does not become part of the code string.
  std::ifstream in(kDir + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Display names and column names pair by position, for example "Call Number" with "Call_number".
// The form shows the first and the row stores the second.
const SortFieldList kSortFields{{"Reference Type", "Title", "Call Number"}, {"Ref_type", "Title", "Call_number"}};

// Fills only the columns this page reads and writes. citNumber and bibSort default to "no" and
// "ao".
FormatRow Row(std::string citMisc, std::string citNumber = "no", std::string bibSort = "ao") {
  FormatRow r;
  r[kJournalAbbr] = "S";
  r[kRefType] = "Book";
  r[kCitNumber] = std::move(citNumber);
  r[kCitMisc] = std::move(citMisc);
  r[kBibSort] = std::move(bibSort);
  return r;
}

// Load then save, with an optional edit of the form between.
FormatRow RoundTrip(FormatRow row, const std::function<void(CitMiscForm&)>& edit = {}, bool doubleByte = false) {
  CitMiscForm form;
  displayFields(row, kSortFields, doubleByte, form);
  if (edit) edit(form);
  // chgToVar writes into the same row displayFields read from, so a code the form does not hold,
  // such as zz below, keeps its value.
  chgToVar(form, kSortFields, doubleByte, row);
  return row;
}

TEST(CitMisc, MissingCodesShowTheirMissingValuesAndAreSavedInTableOrder) {
  // The fixture lacks most codes, and each check below shows the value a missing code loads as.
  const FormatRow row = Row(ReadFixture("citmisc_missing_codes.txt"));
  CitMiscForm form;
  displayFields(row, kSortFields, false, form);
  EXPECT_EQ(form.aw, 0);
  EXPECT_EQ(form.sc, 0);
  EXPECT_EQ(form.rr, 2);
  EXPECT_EQ(form.sr, 1);
  EXPECT_EQ(form.nf, -1);
  EXPECT_EQ(form.lf, 1);
  EXPECT_EQ(form.ls, 0);
  EXPECT_TRUE(form.oe);
  EXPECT_EQ(form.bt, "");
  // The unknown code keeps its value; the codes of the chain close up
  // behind rd in the order of the table.
  EXPECT_EQ(RoundTrip(row)[kCitMisc],
            "bf()bf bp(()bp ff()ff af()af ap())ap cs(, )cs rd(-)rd bo()bo oe(yes)oe aw(0)aw us(no)us it()it "
            "sc(0)sc co()co cr(no)cr ts(no)ts rr(2)rr rt(ibid)rt sr(1)sr st()st os(no)os ai(no)ai nf(-1)nf "
            "ma(no)ma at(no)at as(no)as al(no)al lf(1)lf bt()bt fl()fl hg()hg ls(0)ls sa(0)sa zz(keep)zz");
}

TEST(CitMisc, AWholeStringSavesUnchanged) {
  const std::string full =
      "bf(\\b )bf bp(()bp ff()ff af()af ap())ap cs(, )cs rd(-)rd bo()bo oe(false)oe aw(0)aw us(no)us it()it "
      "sc(0)sc co()co cr(no)cr ts(no)ts rr(2)rr rt(ibid)rt sr(1)sr st(ibid)st os(yes)os ai(no)ai nf(2)nf "
      "ma(no)ma at(no)at as(no)as al(yes)al lf(0)lf bt(References:)bt fl(0.0)fl hg(0.5)hg ls(0)ls sa(0)sa";
  // oe "false" shows unchecked and is written "no".
  std::string expected = full;
  // 11 is the length of "oe(false)oe".
  expected.replace(expected.find("oe(false)oe"), 11, "oe(no)oe");
  EXPECT_EQ(RoundTrip(Row(full))[kCitMisc], expected);
}

TEST(CitMisc, CodesOutOfOrderMoveToTheirPlaceAndNonNumbersTakeMissingValues) {
  // Besides the reordering, rr "x" falls back to 2, and the out-of-range nf 30 and lf 7 fall back
  // to -1 and 1.
  const FormatRow saved = RoundTrip(Row("sa(2)sa rd(/)rd af(\\i )af bf()bf ap(])ap bp([)bp rr(x)rr nf(30)nf lf(7)lf cs(;)cs"));
  // bp goes behind bf wherever bf stands; the font codes keep their place.
  EXPECT_EQ(saved[kCitMisc],
            "af(\\i )af ap(])ap cs(;)cs rd(/)rd bo()bo oe(no)oe aw(0)aw us(no)us it()it sc(0)sc co()co cr(no)cr "
            "ts(no)ts rr(2)rr rt()rt sr(1)sr st()st os(no)os ai(no)ai nf(-1)nf ma(no)ma at(no)at as(no)as al(no)al "
            "lf(1)lf bt()bt fl()fl hg()hg ls(0)ls sa(2)sa bf()bf bp([)bp");
}

TEST(CitMisc, CitNumberAndBibSort) {
  // rule is nullopt when the loaded value is neither yes nor no and the Use Number rule did not
  // run. bibSortItem is the list index, so ca, at, fa and of sit at 0, 2, 3 and 4.
  struct Case {
    const char* name;
    std::string citNumber, bibSort;
    bool useNumberBefore;
    bool useNumber;
    std::optional<bool> rule;
    int bibSortItem;
    std::string savedNumber, savedSort;
  } cases[] = {
      {"yes checks and runs the rule", "yes", "ca", false, true, true, 0, "yes", "ca"},
      {"no clears and runs the rule", "no", "of", true, false, false, 4, "no", "of"},
      {"other value leaves the box as it was", "maybe", "fa", true, true, std::nullopt, 3, "yes", "fa"},
      {"other value on a fresh form saves no", "maybe", "at", false, false, std::nullopt, 2, "no", "at"},
      {"unknown sort selects nothing and is kept", "no", "xx", false, false, false, -1, "no", "xx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FormatRow row = Row("bf()bf af()af", c.citNumber, c.bibSort);
    CitMiscForm form;
    // Set before loading, so the rows can show that an unrecognised citNumber leaves the box as it
    // was.
    form.useNumber = c.useNumberBefore;
    displayFields(row, kSortFields, false, form);
    EXPECT_EQ(form.useNumber, c.useNumber);
    EXPECT_EQ(form.useNumberRule, c.rule);
    EXPECT_EQ(form.bibSort, c.bibSortItem);
    chgToVar(form, kSortFields, false, row);
    EXPECT_EQ(row[kCitNumber], c.savedNumber);
    EXPECT_EQ(row[kBibSort], c.savedSort);
  }
  FormatRow row = Row("bf()bf af()af", "no", "ca");
  // Choosing item 3 saves "fa", the code at that index.
  EXPECT_EQ(RoundTrip(row, [](CitMiscForm& f) { f.bibSort = 3; })[kBibSort], "fa");
}

TEST(CitMisc, NameFormWithNothingSelectedSavesMinusOne) {
  // An empty value, -1, a non-number and 26 all load as nothing selected and save -1. 25 and 0
  // load and save unchanged.
  for (const auto& [stored, item] : std::vector<std::pair<std::string, int>>{
           {"", -1}, {"-1", -1}, {"abc", -1}, {"26", -1}, {"25", 25}, {"0", 0}}) {
    SCOPED_TRACE(stored);
    const FormatRow row = Row("bf()bf af()af nf(" + stored + ")nf");
    CitMiscForm form;
    displayFields(row, kSortFields, false, form);
    EXPECT_EQ(form.nf, item);
    EXPECT_EQ(RoundTrip(row).Code(kCitMisc, "nf"), std::to_string(item));
  }
  // The sizes and entries at indexes 0, 25 and 29 pin down the order of the name-form list.
  EXPECT_EQ(kNameForms.size(), 30u);
  EXPECT_EQ(kNameForms[0], "J.P. Smith");
  EXPECT_EQ(kNameForms[25], "JAMES PHILIP SMITH");
  EXPECT_EQ(kNameForms[29], "Smith James Philip");
}

TEST(CitMisc, SortFieldUnderOtherSurvivesSaveAndReloadUnderItsDisplayName) {
  // co and bo store column names while the form shows their display names. With these codes, both
  // sort-field controls are enabled.
  FormatRow row = Row("bf()bf af()af sc(5)sc co(Call_number)co bo(Title)bo", "no", "of");
  CitMiscForm form;
  displayFields(row, kSortFields, false, form);
  EXPECT_EQ(form.co, "Call Number");
  EXPECT_EQ(form.bo, "Title");
  EXPECT_TRUE(Enabling(form).citSortField);
  EXPECT_TRUE(Enabling(form).bibSortField);
  chgToVar(form, kSortFields, false, row);
  EXPECT_EQ(row.Code(kCitMisc, "co"), "Call_number");
  EXPECT_EQ(row.Code(kCitMisc, "bo"), "Title");
  // A list text is matched without case; a text that is no item saves
  // empty, and so does a stored column that fldFldName.txt lacks.
  const struct {
    std::string typed, saved;
  } typed[] = {{"call number", "Call_number"}, {"Nonsense", ""}, {"", ""}};
  // Typed text is matched against display names ignoring case, so "call number" saves
  // "Call_number". Text that matches no item, including empty text, saves empty.
  for (const auto& t : typed)
    EXPECT_EQ(RoundTrip(row, [&](CitMiscForm& f) { f.co = t.typed; }).Code(kCitMisc, "co"), t.saved) << t.typed;
  FormatRow foreign = Row("bf()bf af()af co(Pages)co");
  // A column missing from the list still shows as stored, but it cannot be mapped back, so it
  // saves empty.
  displayFields(foreign, kSortFields, false, form);
  EXPECT_EQ(form.co, "Pages");
  EXPECT_EQ(RoundTrip(foreign).Code(kCitMisc, "co"), "");
}

TEST(CitMisc, BlanksShowAsMiddleDotsUnlessDoubleByte) {
  // rt ends with a blank and bp begins with one. The boxes show each as kDot, and chgToVar stores
  // it as a blank again.
  const FormatRow row = Row("bf()bf bp( ()bp af()af rt(ibid )rt bt(My refs)bt");
  CitMiscForm form;
  displayFields(row, kSortFields, false, form);
  EXPECT_EQ(form.rt, "ibid" + kDot);
  EXPECT_EQ(form.bp, kDot + "(");
  EXPECT_EQ(form.bt, "My refs");  // the title box takes blanks as typed
  FormatRow saved = row;
  chgToVar(form, kSortFields, false, saved);
  EXPECT_EQ(saved.Code(kCitMisc, "rt"), "ibid ");
  EXPECT_EQ(saved.Code(kCitMisc, "bp"), " (");

  // A blank typed at the end of rt shows as a middle dot and is stored as a
  // blank; with the double-byte format the box shows and stores the blank,
  // and a middle dot stays a middle dot.
  form.rt = "ibid" + kDot;
  chgToVar(form, kSortFields, false, saved);
  EXPECT_EQ(saved.Code(kCitMisc, "rt"), "ibid ");
  CitMiscForm wide;
  // With the double-byte flag on, the same row shows rt with its blank, and a kDot typed in st is
  // stored as kDot.
  displayFields(row, kSortFields, true, wide);
  EXPECT_EQ(wide.rt, "ibid ");
  wide.st = "a" + kDot;
  chgToVar(wide, kSortFields, true, saved);
  EXPECT_EQ(saved.Code(kCitMisc, "rt"), "ibid ");
  EXPECT_EQ(saved.Code(kCitMisc, "st"), "a" + kDot);
}

TEST(CitMisc, AStringWithoutFontCodesGainsThemBeforeBpAndAp) {
  // Each expected start shows bf placed before bp and af before ap, with defaults filled in for
  // bp, ap, cs, rd and bo where they are missing.
  const struct {
    std::string in, start;
  } cases[] = {
      {"bp(<)bp ap(>)ap cs(;)cs rd(-)rd", "bf()bf bp(<)bp af()af ap(>)ap cs(;)cs rd(-)rd bo()bo oe(no)oe"},
      // ff, when there, stays between bp and af.
      {"ff(\\b )ff", "bf()bf bp()bp ff(\\b )ff af()af ap()ap cs()cs rd()rd bo()bo"},
      // A font code at the very end without its blank.
      {"bf(\\i )bf", "bf(\\i )bf bp()bp af()af ap()ap cs()cs rd()rd bo()bo"},
  };
  for (const auto& c : cases) {
    const std::string saved = RoundTrip(Row(c.in))[kCitMisc];
    EXPECT_TRUE(saved.starts_with(c.start)) << saved;
    // Either ending is accepted, so the check holds whether or not a blank follows the last code.
    EXPECT_TRUE(saved.ends_with(" sa(0)sa ") || saved.ends_with(" sa(0)sa")) << saved;
  }
}

TEST(CitMisc, AValueThatWouldNotReadBackIsRefusedAndNothingChanges) {
  const FormatRow row = Row(ReadFixture("citmisc_missing_codes.txt"));
  // Each edit puts a code token into a value, either the code's own closing token or a token of
  // another code. Read back, it would cut a value short or start a code, so chgToVar throws
  // CodeValueError naming the code and the token.
  const struct {
    std::function<void(CitMiscForm&)> edit;
    std::string message;
  } cases[] = {
      {[](CitMiscForm& f) { f.rt = "x)rt"; }, "The value of rt holds \")rt\""},
      // bp stands before rd, so its token would end rd's value early.
      {[](CitMiscForm& f) { f.bp = "see)rd"; }, "The value of bp holds \")rd\""},
      {[](CitMiscForm& f) { f.bt = "sa(1)"; }, "The value of bt holds \"sa(\""},
  };
  for (const auto& c : cases) {
    CitMiscForm form;
    displayFields(row, kSortFields, false, form);
    c.edit(form);
    // The copy is compared after the throw to show that the refusal happens before anything in the
    // row is written.
    FormatRow copy = row;
    try {
      chgToVar(form, kSortFields, false, copy);
      ADD_FAILURE() << "not refused: " << c.message;
    } catch (const CodeValueError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_EQ(copy, row);
  }
  // A parenthesis of its own is harmless.
  EXPECT_EQ(RoundTrip(row, [](CitMiscForm& f) { f.rt = "(ibid)"; }).Code(kCitMisc, "rt"), "(ibid)");
}

TEST(CitMisc, DependentEnabling) {
  CitMiscForm form;
  // A fresh form has not run the Use Number rule yet, so the number controls keep their designed
  // state.
  CitMiscEnabling e = Enabling(form);
  // Before "&Use Number" has run its rule, its controls stay as designed.
  EXPECT_TRUE(e.numberFont && e.rangeDelimiter && e.citTemplate);
  EXPECT_FALSE(e.nameFormat || e.shortTitle || e.letterForm || e.includeTitle || e.repeatText || e.sourceText ||
               e.bibSortField || e.citSortField);
  // Turning numbers on enables numberFont and rangeDelimiter and disables citTemplate. The checked
  // boxes, with rr and sr at 0, go with the dependent controls asserted below.
  form.SetUseNumber(true);
  form.ai = form.at = form.al = form.cr = true;
  form.rr = 0;
  form.sr = 0;
  e = Enabling(form);
  EXPECT_TRUE(e.numberFont && e.rangeDelimiter);
  EXPECT_FALSE(e.citTemplate);
  EXPECT_TRUE(e.nameFormat && e.shortTitle && e.letterForm && e.includeTitle && e.repeatText && e.sourceText);
  form.SetUseNumber(false);
  e = Enabling(form);
  EXPECT_FALSE(e.numberFont || e.rangeDelimiter);
  EXPECT_TRUE(e.citTemplate);
}

TEST(CitMisc, FontButtonsReplaceTheirCodeInPlace) {
  // SetFontCode replaces the value of a code already in the string. A missing ff is inserted
  // before af, and a missing bf goes to the front.
  EXPECT_EQ(SetFontCode("bf()bf bp(()bp ff()ff af()af", "ff", "\\b "), "bf()bf bp(()bp ff(\\b )ff af()af");
  EXPECT_EQ(SetFontCode("bf()bf bp(()bp af()af", "ff", "\\i "), "bf()bf bp(()bp ff(\\i )ff af()af");
  EXPECT_EQ(SetFontCode("bp(()bp", "bf", "\\ul "), "bf(\\ul )bf bp(()bp");
}

TEST(CitMisc, IndentationBoxes) {
  const struct {
    std::string typed, kept;
  } cases[] = {{"0.5", "0.5"}, {"abc", "abc"}, {"-", "-"}, {"", ""}, {"1,5", "1,5"},
               {"1e999", "0.000"}, {"-1e999", "0.000"}, {"1e-999", "1e-999"}};
  // IndentText returns the typed text unchanged, number or not, except for a value that overflows,
  // which becomes "0.000". The underflowing 1e-999 is kept.
  for (const auto& c : cases) EXPECT_EQ(IndentText(c.typed), c.kept) << c.typed;
}

}  // namespace
}  // namespace lumora::styles
