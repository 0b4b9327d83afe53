/*
 * Tests the code-string format that stores filter settings as text: values wrapped as
 * code(value)code, lists whose items each end in "; ", and sections of keyed entries read with
 * SectionReader. WriteTypeDetail and WriteFilterDetail build whole strings, and ParseTypeDetail
 * and ParseFilterDetail must read them back equal. UnfaithfulTypeCode and UnfaithfulFilterCode
 * name the first code whose value would not survive that round trip, and FilterToRows throws
 * CodeStringError for such a value. FilterToRows and FilterFromRows turn a FilterDef into head and
 * sub rows laid out by the field-name lists, and back again.
 */
#include <gtest/gtest.h>

#include "app/importexport/code_string.h"
#include "app/importexport/filter_def.h"
#include "app/importexport/table_fields.h"

namespace lumora::importexport {
namespace {

// A missing code and an unterminated value both read as the empty string, so a caller cannot tell
// a missing code from an empty one.
TEST(CodeString, ReadsCodesByFirstOccurrence) {
  struct Case {
    const char* s;
    const char* code;
    const char* value;
  } cases[] = {
      {"sr(0)sr ts()ts", "sr", "0"},
      {"ts(x)ts sr(2)sr", "sr", "2"},          // any order
      {"sr(0)sr", "ts", ""},                   // missing
      {"sa(; )sa", "sa", "; "},                // blanks kept
      {")sr sr(1)sr", "sr", ""},               // closing marker first reads empty
      {"sr(1)sr sr(2)sr", "sr", "1"},          // first occurrence
      {"sr(unterminated", "sr", ""},
  };
  // The streamed text names the failing case, since the loop gives no index.
  for (const Case& c : cases) EXPECT_EQ(ReadCode(c.s, c.code), c.value) << c.s;
}

// Worked example: "TI; Title; " splits into two items because each is followed by "; ". In "A; B"
// the trailing "B" has no separator and is dropped. A lone "; " is one empty item. ListText writes
// the separator after every item, so an empty list is the empty string and CodeText wraps it as
// "rs()rs".
TEST(CodeString, ListsEndEveryItemWithSeparator) {
  EXPECT_EQ(ReadList("TI; Title; "), (std::vector<std::string>{"TI", "Title"}));
  EXPECT_EQ(ReadList(""), std::vector<std::string>{});
  EXPECT_EQ(ReadList("A; B"), std::vector<std::string>{"A"});  // a rest without "; " is no item
  EXPECT_EQ(ReadList("; "), std::vector<std::string>{""});
  EXPECT_EQ(ListText({"TI", "Title"}), "TI; Title; ");
  EXPECT_EQ(CodeText("rs", ListText({})), "rs()rs");
}

TEST(CodeString, SectionEntriesAreReadOneAfterTheOther) {
  // The rs list names the keys and the repDetail section holds one KEY{ ... }KEY; entry per key.
  // TI occurs twice, so the reader must hand out entries in turn rather than find the first TI
  // each time.
  const std::string s = "rs(TI; TIT; TI; )rs repDetail[ TI{ fw(a)fw }TI; TIT{ fw(b)fw }TIT; TI{ fw(c)fw }TI; ]repDetail";
  SectionReader reader(s, "repDetail");
  // Next returns the entry's text after "{ " up to the closing key, keeping its trailing blank, so
  // ReadCode still finds fw inside it.
  EXPECT_EQ(ReadCode(reader.Next("TI"), "fw"), "a");
  EXPECT_EQ(ReadCode(reader.Next("TIT"), "fw"), "b");
  EXPECT_EQ(ReadCode(reader.Next("TI"), "fw"), "c");
  EXPECT_EQ(reader.Next("TI"), "fw(a)fw ");  // no further entry: found from the start, as older strings are
  // Entries out of key order (older strings) are found by searching.
  SectionReader old("x[ B{ 2}B; A{ 1}A; ]x", "x");
  // Only the blank after "{" is dropped, so "A{ 1}A" gives "1".
  EXPECT_EQ(old.Next("A"), "1");
  EXPECT_EQ(old.Next("B"), "2");
  // Without the named section, every lookup gives the empty string.
  EXPECT_EQ(SectionReader("no section", "x").Next("A"), "");
}

TEST(FilterDef, NewFilterSavedUnchanged) {
  // A new filter writes every type code in one order, all empty except sr, df, af, ap and pf, and
  // ends with an empty repDetail section.
  EXPECT_EQ(WriteTypeDetail(NewFilterCodes()),
            "sr(0)sr ts()ts ft()ft lt()lt df(3)df fd()fd sd()sd sa()sa af(Smart Parsing)af sk()sk ap(0)ap "
            "pf(Miscellaneous)pf vg()vg vt()vt dg()dg dt()dt rs()rs repDetail[ ]repDetail");
  // The seed's "tc" is read by nothing and dropped.
  EXPECT_EQ(WriteTypeDetail(ParseTypeDetail(kNewFilterSeed)).find("tc("), std::string::npos);
  // AsFilterDialogSaves keeps pf as given but replaces an ap of "x" with "0", while an ap of "2"
  // passes through.
  const TypeCodes dialog = AsFilterDialogSaves(ParseTypeDetail("ap(x)ap pf(Notes)pf"));
  EXPECT_EQ(dialog.ap, "0");
  EXPECT_EQ(dialog.pf, "Notes");
  EXPECT_EQ(AsFilterDialogSaves(ParseTypeDetail("ap(2)ap")).ap, "2");
}

TEST(FilterDef, RoundTripsValuesAndRules) {
  // The rules repeat the key TI and carry parentheses, backslashes and a lone blank in their
  // values, and all of these must read back unchanged.
  TypeCodes codes = NewFilterCodes();
  codes.sa = "; ";
  codes.fd = " ";
  codes.vg = "DB";
  codes.vt = "Medline";
  codes.rules = {{"TI", "RE(\\s+)RE", " ", "Title case"},
                 {"TIT", "x", "", ""},
                 {"TI", "a", "b", "Upper case"},
                 {"Title", "", "", "Sentence case"}};
  const std::string written = WriteTypeDetail(codes);
  // The parsed codes must equal the ones written, including the repeated TI key and the order of
  // the four rules.
  EXPECT_EQ(ParseTypeDetail(written), codes);
  EXPECT_NE(written.find("sa(; )sa"), std::string::npos);
  EXPECT_NE(written.find("vg(DB)vg vt(Medline)vt dg()dg dt()dt"), std::string::npos);  // adjacent, in order
  // The rs list repeats TI as often as it has rules, in rule order, and each entry holds fw, rw
  // and cc; an rw of one blank is written as "rw( )rw".
  EXPECT_NE(written.find("rs(TI; TIT; TI; Title; )rs repDetail[ TI{ fw(RE(\\s+)RE)fw rw( )rw cc(Title case)cc }TI; "),
            std::string::npos);
  // An empty result means that no code was found whose value would read back differently.
  EXPECT_EQ(UnfaithfulTypeCode(codes), "");
}

TEST(FilterDef, RefusesValuesThatReadBackDifferently) {
  struct Case {
    std::function<void(TypeCodes&)> set;
    const char* code;
  } cases[] = {
      {[](TypeCodes& c) { c.ts = "a)tsb"; }, "ts"},
      {[](TypeCodes& c) { c.sr = "ts(x"; }, "ts"},
      {[](TypeCodes& c) { c.rules = {{"A; B", "", "", ""}}; }, "rs"},
      {[](TypeCodes& c) { c.rules = {{"TI", "x)fw", "", ""}}; }, "fw of rule \"TI\""},
      {[](TypeCodes& c) { c.rules = {{"TI", "", "a }TI b", ""}}; }, "rw of rule \"TI\""},
  };
  // Worked example: with sr set to "ts(x", the written string holds "ts(" inside sr's value ahead
  // of the real ts. Reading ts then starts at the wrong place, so ts is reported, not sr.
  for (const Case& c : cases) {
    TypeCodes codes = NewFilterCodes();
    c.set(codes);
    EXPECT_EQ(UnfaithfulTypeCode(codes), c.code);
  }
  // FilterToRows checks the codes before it builds rows, and it throws with the filter's name and
  // the failing code in the message.
  FilterDef filter;
  filter.impType = "RIS";
  filter.codes.ts = "x)ts";
  try {
    FilterToRows(filter, ImpTypeFields(), ImpFilterFields());
    FAIL() << "no refusal";
  } catch (const CodeStringError& e) {
    EXPECT_STREQ(e.what(),
                 "Import filter \"RIS\": the value of ts holds text that reads as a code marker, a list separator "
                 "or an entry end; it cannot be stored.");
  }
}

// A field-map entry is name:tag ended by "/\". ef and fs are "; " lists, and each fs key has a
// comDetail entry holding its sq list followed by one NAME( bp()bp ap()ap )NAME; block per item.
TEST(SubFilterDef, RoundTripsMapsListsAndSequences) {
  const std::string so = "mf(Author:AU^[+]^A1/\\Title:TI/\\)mf ef(N1; UR; )ef fs(SO; )fs comDetail[ SO{ sq(A; B; )sq "
                         "A( bp()bp ap(, )ap )A; B( bp()bp ap(:)ap )B; }SO; ]comDetail";
  const SubFilterCodes codes = ParseFilterDetail(so);
  ASSERT_EQ(codes.fieldMap.size(), 2u);
  EXPECT_EQ(codes.fieldMap[0], (FieldMapping{"Author", "AU^[+]^A1"}));
  EXPECT_EQ(codes.excluded, (std::vector<std::string>{"N1", "UR"}));
  ASSERT_EQ(codes.complex.size(), 1u);
  EXPECT_EQ(codes.complex[0].items,
            (std::vector<SequenceItem>{{"A", "", ", "}, {"B", "", ":"}}));
  // Writing must give back the input byte for byte, so the spacing between the parts is set.
  EXPECT_EQ(WriteFilterDetail(codes), so);
  // An empty SubFilterCodes still writes all four parts.
  EXPECT_EQ(WriteFilterDetail({}), "mf()mf ef()ef fs()fs comDetail[ ]comDetail");
}

// Excluded Text appears twice in the SO sequence with different bp and ap. The round trip holds
// only if each occurrence keeps its own texts rather than both taking the first one's.
TEST(SubFilterDef, ItemNamedTwiceKeepsItsOwnTexts) {
  SubFilterCodes codes;
  codes.complex = {{"SO",
                    {{"Excluded Text", "", "("},
                     {"Volume", "", ""},
                     {"Excluded Text", ")", ":"},
                     {"Pages", "^[number]^", ""}}},
                   {"SOU", {{"Issue", "no. ", ""}}}};
  codes.fieldMap = {{"Title", "TI"}, {"Authors", "AU"}};
  EXPECT_EQ(ParseFilterDetail(WriteFilterDetail(codes)), codes);
  EXPECT_EQ(UnfaithfulFilterCode(codes), "");
}

// The cases are a tag holding the "/\" end, a name holding the ":" that splits name from tag, an
// excluded item holding "; ", and bp or ap texts that close their code or the SO entry.
TEST(SubFilterDef, RefusesValuesThatReadBackDifferently) {
  struct Case {
    SubFilterCodes codes;
    const char* code;
  } cases[] = {
      {{{{"Title", "T/\\I"}}, {}, {}}, "mf"},
      {{{{"Ti:tle", "TI"}}, {}, {}}, "mf"},
      {{{}, {"a; b"}, {}}, "ef"},
      {{{}, {}, {{"SO", {{"A", ")bp", ""}}}}}, "comDetail of key \"SO\""},
      {{{}, {}, {{"SO", {{"A", "", "x}SO"}}}}}, "comDetail of key \"SO\""},
  };
  for (const Case& c : cases) EXPECT_EQ(UnfaithfulFilterCode(c.codes), c.code);
}

TEST(FilterDef, RowsFollowTheFieldOrder) {
  // The field lists set the column order of the rows: the head row puts Note at index 5 and
  // Based_on at 10, and a sub row puts refType_tag at index 3.
  EXPECT_EQ(ImpTypeFields(), (std::vector<std::string>{"Imp_type", "typeDetail", "defRefType", "Favorite",
                                                       "Last_update", "Note", "Example", "Category",
                                                       "Database_name", "Provider", "Based_on"}));
  EXPECT_EQ(ImpFilterFields(), (std::vector<std::string>{"Imp_type", "Ref_type", "filterDetail", "refType_tag"}));
  EXPECT_EQ(FormatFields()[8], "Bib_detail");
  EXPECT_EQ(JournalFields()[1], "Based_on");

  FilterDef filter;
  filter.impType = "RIS";
  filter.codes = NewFilterCodes();
  filter.note = "one\r\ntwo";
  filter.basedOn = "Old";
  // The sub-filter's own impType differs from the filter's.
  filter.subFilters = {{"other name", "Book", ParseFilterDetail("mf(Title:TI/\\)mf"), "TY  - BOOK"}};
  const RowGroup rows = FilterToRows(filter, ImpTypeFields(), ImpFilterFields());
  EXPECT_EQ(rows.head[0], "RIS");
  EXPECT_EQ(rows.head[5], "one\r\ntwo");
  EXPECT_EQ(rows.head[10], "Old");
  ASSERT_EQ(rows.subs.size(), 1u);
  EXPECT_EQ(rows.subs[0][0], "RIS");  // a sub row belongs to its filter
  EXPECT_EQ(rows.subs[0][3], "TY  - BOOK");
  FilterDef back = FilterFromRows(rows, ImpTypeFields(), ImpFilterFields());
  // FilterFromRows gives the sub-filter the filter's name, so the expected value is made to match
  // before comparing. The note's CRLF survives the trip.
  filter.subFilters[0].impType = "RIS";
  EXPECT_EQ(back, filter);
}

}  // namespace
}  // namespace lumora::importexport
