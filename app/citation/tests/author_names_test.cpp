// Author names: the list cut and parsed, the thirty name formats, joining
// and abbreviation, error lines, anonymous works, and the escaping and
// wrapping of what comes out.

#include <gtest/gtest.h>

#include "app/citation/fields/field_wrap.h"
#include "app/citation/format_row.h"
#include "app/citation/formatting_engine.h"
#include "app/citation/label_map.h"
#include "app/citation/memory_stores.h"
#include "app/citation/names/name_formats.h"
#include "app/citation/names/name_parse.h"
#include "app/citation/tests/scripted_prompter_helpers.h"

namespace lumora::citation {
namespace {

using Lines = std::vector<std::string>;

}  // namespace

// gtest finds this overload by argument-dependent lookup, so it sits in the namespace of
// ParsedName and not the unnamed one; failing comparisons then print every part between bars in
// the order the test tables give them: leading, trailing, full, surname, first, middle, suffix.
void PrintTo(const ParsedName& p, std::ostream* os) {
  *os << "{" << p.leading << "|" << p.trailing << "|" << p.full << "|" << p.surname << "|" << p.first << "|"
      << p.middle << "|" << p.suffix << "}";
}

namespace {

// Every test shares one set of in-memory stores: a single style "Author Date" of type Generic and
// reference 12 whose Authors field is "Smith, John". Engines read these stores through pointers,
// so the fixture must outlive each engine it builds.
class AuthorNames : public ::testing::Test {
 protected:
  // The two lists pair display labels with reference field names, so a test asks for "Secondary
  // Authors" while the reference stores "Sec_authors".
  AuthorNames()
      : labels_({"Authors", "Secondary Authors", "Title", "Year"}, {"Authors", "Sec_authors", "Title", "Year_pub"}) {
    SetStyle("Author Date", "", "");
    // Error lines quote the name handed to authorsConv but the year and ID of this record, hence
    // the "1999 #12" ending even when that name differs from the stored authors.
    SetReference({{"Authors", "Smith, John"}});
  }

  // Replaces the whole style store so exactly one row exists; the row's Journal_abbr column
  // carries the style name that FindStyle matches. A failed ASSERT here returns from this helper
  // only, and the test goes on running.
  void SetStyle(const std::string& name, const std::string& citMisc, const std::string& bibDetail) {
    styles_ = MemoryStyleStore();
    FormatRow row;
    row.Field(FormatField::Journal_abbr) = name;
    row.Field(FormatField::Ref_type) = "Generic";
    row.Field(FormatField::Cit_misc) = citMisc;
    row.Field(FormatField::Bib_detail) = bibDetail;
    styles_.Put(row);
    ASSERT_TRUE(styles_.FindStyle(name));
  }
  // Reference 12 of 1999 with the given fields.
  void SetReference(std::vector<std::pair<std::string, std::string>> fields) {
    // Every reference the fixture stores is dated 1999, which is where the "1999" in the expected
    // error lines comes from.
    fields.emplace_back("Year_pub", "1999");
    refs_.Put({12, std::move(fields)});
    // Locate makes 12 the current record, the one the engine reads its fields from.
    ASSERT_TRUE(refs_.Locate(12));
  }

  // Only the program kind varies; Desktop and WebServer engines differ in several expected results
  // below, such as double-byte error lines and BibTeX surnames.
  FormattingEngine MakeEngine(EngineProgram program = EngineProgram::Desktop) {
    EngineOptions options;
    options.program = program;
    return FormattingEngine({&styles_, &refs_, &journals_, &settings_, &labels_}, prompter_, options);
  }

  // The formatted names of a list in one format.
  Lines Formatted(const std::string& names, const std::string& codes) {
    // A fresh engine per call keeps the error lines of earlier calls out of scanErrorList.
    FormattingEngine e = MakeEngine();
    e.authorsConv(names, codes);
    // Copied out before the engine is destroyed at return, so tests check errors_ after Formatted.
    errors_ = e.scanErrorList;
    return e.authorWorkList;
  }
  // Formats a single name in one numbered format by sending the code "nf(N)nf"; a list that splits
  // into zero or several names returns a marker such as "<2 names>", so the failure message shows
  // the count instead of indexing out of range.
  std::string One(const std::string& name, int format) {
    const Lines out = Formatted(name, "nf(" + std::to_string(format) + ")nf");
    return out.size() == 1 ? out[0] : "<" + std::to_string(out.size()) + " names>";
  }

  MemoryStyleStore styles_;
  MemoryReferenceStore refs_;
  MemoryJournalNameStore journals_;
  MemorySettingsStore settings_;
  LabelMap labels_;
  testing::ScriptedPrompter prompter_;
  // The error lines of the latest Formatted call.
  Lines errors_;
};

TEST_F(AuthorNames, ListsAreCutAndNamesParsed) {
  // Blanks after each semicolon are dropped whether present or not, and the empty piece after a
  // final semicolon is discarded.
  EXPECT_EQ(SplitNameList("Smith, J.; Jones, A.;Brown, B.; "), (Lines{"Smith, J.", "Jones, A.", "Brown, B."}));
  EXPECT_EQ(SplitNameList("Smith;"), Lines{"Smith"});
  // An empty piece before the first semicolon is kept, so the result has two names.
  EXPECT_EQ(SplitNameList(";Smith"), (Lines{"", "Smith"}));

  // Text in angle brackets at the start or end of a name becomes leading or trailing and leaves
  // full with its neighbouring blank, as "Smith, John " shows; "(ed.)" is removed from full while
  // "(2nd)" stays and lands in middle; a trailing comma marks a name with no given names; a
  // hyphenated given name splits at the hyphen, which goes to middle; an unclosed "<" stays in the
  // name.
  const struct {
    const char* name;
    ParsedName parsed;
  } cases[] = {
      {"Smith, John A., Jr.", {"", "", "Smith, John A., Jr.", "Smith", "John", "A.", "Jr."}},
      {"John Paul Smith", {"", "", "John Paul Smith", "Smith", "John", "Paul", ""}},
      {"Acme Corp.,", {"", "", "Acme Corp.,", "Acme Corp.", "", "", ""}},
      {"Madonna", {"", "", "Madonna", "Madonna", "", "", ""}},
      {"Smith, Jean-Paul", {"", "", "Smith, Jean-Paul", "Smith", "Jean", "-Paul", ""}},
      {"<Sir >Smith, John <KBE>", {"Sir ", "KBE", "Smith, John ", "Smith", "John", "", ""}},
      {"<(Hon.) >Smith, John", {"(Hon.) ", "", "Smith, John", "Smith", "John", "", ""}},
      {"Smith, John <(KBE)>", {"", "(KBE)", "Smith, John ", "Smith", "John", "", ""}},
      {"Smith, John (ed.) (2nd)", {"", "", "Smith, John  (2nd)", "Smith", "John", " (2nd)", ""}},
      {"Smith,John Paul", {"", "", "Smith,John Paul", "Smith", "ohn", "Paul", ""}},
      {"<Dr Smith, John", {"", "", "<Dr Smith, John", "<Dr Smith", "John", "", ""}},
      {"Smith, John <Jr", {"", "", "Smith, John <Jr", "Smith", "John", "<Jr", ""}},
      {"Smith, John ()", {"", "", "Smith, John ()", "Smith", "John", "()", ""}},
      {"", {"", "", "", "", "", "", ""}},
  };
  // The name is streamed after the assertion so a failure says which case broke.
  for (const auto& c : cases) EXPECT_EQ(ParseName(c.name), c.parsed) << c.name;
}

// Single names through chosen formats: leading text goes before the formatted name ("Sir J.
// Smith"), trailing text is appended without a blank in format 7, "(ed.)" never appears, and
// format 24 uppercases the name but keeps the suffix "Jr." as written.
TEST_F(AuthorNames, ResultsOfTheNameRules) {
  const struct {
    const char* names;
    int format;
    const char* result;
  } cases[] = {
      {"Smith, John Paul", 0, "J.P. Smith"},        {"Smith, John Paul", 5, "Smith, J. P."},
      {"Smith, John Paul", 7, "Smith, John Paul"},  {"Smith, John Paul", 24, "SMITH, JOHN PAUL"},
      {"Smith, John Paul", 29, "Smith John Paul"},  {"Smith, Jean-Paul", 0, "J.-P. Smith"},
      {"Smith, Jean-Paul", 6, "Smith, J-P"},        {"Smith, Jean-Paul", 3, "Jean-Paul Smith"},
      {"Smith, John Paul Maria", 4, "Smith, J.P.M."}, {"Smith, John Paul Maria", 28, "J P M Smith"},
      {"John Paul Smith", 0, "J.P. Smith"},         {"Smith, John, Jr.", 4, "Smith, J., Jr."},
      {"<Sir >Smith, John", 0, "Sir J. Smith"},     {"Smith, John (ed.)", 0, "J. Smith"},
      {"<Sir >Smith, John <KBE>", 7, "Sir Smith, JohnKBE"},
      {"Smith, John, Jr.", 24, "SMITH, JOHN, Jr."},
  };
  for (const auto& c : cases) EXPECT_EQ(One(c.names, c.format), c.result) << c.names << " / " << c.format;
}

// Each row holds the expected output of one format for the six name shapes listed below; the shape
// with no surname (", John Paul") and the one with no given names ("Smith") check how each format
// copes with a missing part.
TEST_F(AuthorNames, EveryFormatForEveryShapeOfName) {
  // Columns: "Smith, John"; "Smith, John Paul"; "Smith, John Paul Maria";
  // "Smith, Jean-Paul"; ", John Paul"; "Smith".
  const std::vector<std::array<const char*, 6>> table = {
      /* 0 */ {"J. Smith", "J.P. Smith", "J.P.M. Smith", "J.-P. Smith", "J.P", "Smith"},
      /* 1 */ {"J. Smith", "J. P. Smith", "J. P. M. Smith", "J.-P. Smith", "J. P.", "Smith"},
      /* 2 */ {"J Smith", "JP Smith", "JPM Smith", "J-P Smith", "JP", "Smith"},
      /* 3 */ {"John Smith", "John Paul Smith", "John Paul Maria Smith", "Jean-Paul Smith", "John Paul", "Smith"},
      /* 4 */ {"Smith, J.", "Smith, J.P.", "Smith, J.P.M.", "Smith, J.-P.", "J.P.", "Smith"},
      /* 5 */ {"Smith, J.", "Smith, J. P.", "Smith, J. P. M.", "Smith, J.-P.", "J. P.", "Smith"},
      /* 6 */ {"Smith, J", "Smith, JP", "Smith, JPM", "Smith, J-P", "JP", "Smith"},
      /* 7 */ {"Smith, John", "Smith, John Paul", "Smith, John Paul Maria", "Smith, Jean-Paul", "John Paul", "Smith"},
      /* 8 */ {"Smith J.", "Smith J.P.", "Smith J.P.M.", "Smith J.-P.", "J.P.", "Smith"},
      /* 9 */ {"Smith J.", "Smith J. P.", "Smith J. P. M.", "Smith J.-P.", "J. P.", "Smith"},
      /* 10 */ {"Smith J", "Smith JP", "Smith JPM", "Smith J-P", "JP", "Smith"},
      /* 11 */ {"Smith", "Smith", "Smith", "Smith", "", "Smith"},
      /* 12 */ {"J. SMITH", "J.P. SMITH", "J.P.M. SMITH", "J.-P. SMITH", "J.P", "SMITH"},
      /* 13 */ {"J. SMITH", "J. P. SMITH", "J. P. M. SMITH", "J.-P. SMITH", "J. P.", "SMITH"},
      /* 14 */ {"J SMITH", "JP SMITH", "JPM SMITH", "J-P SMITH", "JP", "SMITH"},
      /* 15 */ {"John SMITH", "John Paul SMITH", "John Paul Maria SMITH", "Jean-Paul SMITH", "John Paul", "SMITH"},
      /* 16 */ {"SMITH, J.", "SMITH, J.P.", "SMITH, J.P.M.", "SMITH, J.-P.", "J.P.", "SMITH"},
      /* 17 */ {"SMITH, J.", "SMITH, J. P.", "SMITH, J. P. M.", "SMITH, J.-P.", "J. P.", "SMITH"},
      /* 18 */ {"SMITH, J", "SMITH, JP", "SMITH, JPM", "SMITH, J-P", "JP", "SMITH"},
      /* 19 */ {"SMITH, John", "SMITH, John Paul", "SMITH, John Paul Maria", "SMITH, Jean-Paul", "John Paul", "SMITH"},
      /* 20 */ {"SMITH J.", "SMITH J.P.", "SMITH J.P.M.", "SMITH J.-P.", "J.P.", "SMITH"},
      /* 21 */ {"SMITH J.", "SMITH J. P.", "SMITH J. P. M.", "SMITH J.-P.", "J. P.", "SMITH"},
      /* 22 */ {"SMITH J", "SMITH JP", "SMITH JPM", "SMITH J-P", "JP", "SMITH"},
      /* 23 */ {"SMITH", "SMITH", "SMITH", "SMITH", "", "SMITH"},
      /* 24 */ {"SMITH, JOHN", "SMITH, JOHN PAUL", "SMITH, JOHN PAUL MARIA", "SMITH, JEAN-PAUL", "JOHN PAUL", "SMITH"},
      /* 25 */ {"JOHN SMITH", "JOHN PAUL SMITH", "JOHN PAUL MARIA SMITH", "JEAN-PAUL SMITH", "JOHN PAUL", "SMITH"},
      /* 26 */ {"Smith J", "Smith J P", "Smith J P M ", "Smith J-P", "J. P.", "Smith"},
      /* 27 */ {"Smith, J", "Smith, J P", "Smith, J P M ", "Smith, J-P", "J. P.", "Smith"},
      /* 28 */ {"J Smith", "J P Smith", "J P M Smith", "J-P Smith", "J. P.", "Smith"},
      /* 29 */ {"Smith John", "Smith John Paul", "Smith John Paul Maria", "Smith Jean-Paul", "John Paul", "Smith"},
  };
  // One row per format, so a format added to the engine without a row fails here instead of going
  // unchecked.
  ASSERT_EQ(table.size(), static_cast<std::size_t>(kNameFormatCount));
  const char* names[] = {"Smith, John", "Smith, John Paul", "Smith, John Paul Maria", "Smith, Jean-Paul", ", John Paul",
                         "Smith"};
  for (int format = 0; format < kNameFormatCount; ++format) {
    for (std::size_t k = 0; k < std::size(names); ++k) {
      // The streamed name and format number locate the failing cell of the table.
      EXPECT_EQ(One(names[k], format), table[static_cast<std::size_t>(format)][k]) << names[k] << " / " << format;
    }
  }
  // A UTF-8 name: the initial must take the whole two-byte character, not its first byte alone,
  // and the surname is uppercased as format 12 does for ASCII names.
  EXPECT_EQ(One("\xC3\x85str\xC3\xB6m, \xC3\x96rjan", 12), "\xC3\x96. \xC3\x85STR\xC3\x96M");
}

// Each error line reads "<problem> for record: <name> <year> #<ID>", the name without its leading
// text, as the "<Dr >Smith" case shows. A missing first name is reported under format 0 but not
// under format 11, which shows only the surname; a trailing comma marks a corporate name and
// reports nothing; a missing surname under format 23 gives empty text and no line; an unknown
// format value, numeric or not, falls back to the format 0 result; empty codes give format 0
// silently.
TEST_F(AuthorNames, ErrorLinesForMissingParts) {
  const struct {
    const char* name;
    const char* codes;
    const char* result;
    Lines errors;
  } cases[] = {
      {"Smith", "nf(0)nf", "Smith", {"first name is missing for record: Smith 1999 #12"}},
      {", John", "nf(0)nf", "J.", {"lastname is missing for record: , John 1999 #12"}},
      {"Acme Corp.,", "nf(0)nf", "Acme Corp.", {}},
      {"Smith", "nf(11)nf", "Smith", {}},
      {", John", "nf(23)nf", "", {}},
      {"Smith, John", "nf(31)nf", "J. Smith", {"name format \"31\" is unknown for record: Smith, John 1999 #12"}},
      {"Smith, John", "nf(x)nf", "J. Smith", {"name format \"x\" is unknown for record: Smith, John 1999 #12"}},
      {"Smith, John", "", "J. Smith", {}},
      {"<Dr >Smith", "nf(0)nf", "Dr Smith", {"first name is missing for record: Smith 1999 #12"}},
  };
  // Each case runs a fresh engine, so errors_ holds that case's lines alone.
  for (const auto& c : cases) {
    EXPECT_EQ(Formatted(c.name, c.codes), Lines{c.result}) << c.name << " " << c.codes;
    EXPECT_EQ(errors_, c.errors) << c.name << " " << c.codes;
  }
  // An unknown format is reported once per value.
  EXPECT_EQ(Formatted("Smith, John; Jones, Ann", "nf(99)nf").size(), 2u);
  // Both names are still formatted, and the single line quotes the first record's name.
  EXPECT_EQ(errors_, Lines{"name format \"99\" is unknown for record: Smith, John 1999 #12"});
}

// With formatDoubleByte set, a Desktop engine adds no name error lines yet keeps lines already in
// scanErrorList, while a WebServer engine still reports them.
TEST_F(AuthorNames, DoubleByteLanguagesReportNoNameLinesAndKeepOthers) {
  FormattingEngine desktop = MakeEngine();
  desktop.formatDoubleByte = true;
  // A line put in beforehand shows that the list is not cleared.
  desktop.scanErrorList = {"Output style \"X\" has no sub-style."};
  desktop.authorsConv("Smith; , John", "nf(0)nf");
  EXPECT_EQ(desktop.scanErrorList, Lines{"Output style \"X\" has no sub-style."});

  FormattingEngine web = MakeEngine(EngineProgram::WebServer);
  web.formatDoubleByte = true;
  web.authorsConv("Smith", "nf(0)nf");
  EXPECT_EQ(web.scanErrorList, Lines{"first name is missing for record: Smith 1999 #12"});
}

// With cr(yes) in the style's Cit_misc, a repeated citation (alreadyCited) shows the surname alone
// even under format 3, and clearing the flag restores the full format on the same engine.
TEST_F(AuthorNames, RepeatsAndBibTeXStyles) {
  SetStyle("Notes", "cr(yes)cr", "");
  FormattingEngine e = MakeEngine();
  e.alreadyCited = true;
  e.authorsConv("Smith, John", "nf(3)nf");
  EXPECT_EQ(e.authorWorkList, Lines{"Smith"});
  e.alreadyCited = false;
  e.authorsConv("Smith, John", "nf(3)nf");
  EXPECT_EQ(e.authorWorkList, Lines{"John Smith"});

  // For a style named "BibTeX plain" the Desktop engine keeps only the first word of a surname
  // with blanks under format 11, while the WebServer engine keeps it whole.
  SetStyle("BibTeX plain", "", "");
  FormattingEngine desktop = MakeEngine();
  desktop.authorsConv("van Dyke, John", "nf(11)nf");
  EXPECT_EQ(desktop.authorWorkList, Lines{"van"});
  FormattingEngine web = MakeEngine(EngineProgram::WebServer);
  web.authorsConv("van Dyke, John", "nf(11)nf");
  EXPECT_EQ(web.authorWorkList, Lines{"van Dyke"});

  // The first name of a list takes fa when fd is "yes"; the others nf.
  SetStyle("Author Date", "", "");
  FormattingEngine f = MakeEngine();
  // Format 4 gives "Smith, J." for the first name and format 0 gives "A. Jones" for the second.
  f.authorsConv("Smith, John; Jones, Ann", "fd(yes)fd fa(4)fa nf(0)nf");
  EXPECT_EQ(f.authorWorkList, (Lines{"Smith, J.", "A. Jones"}));
  f.authorsConv("Madonna; Jones, Ann", "fd(yes)fd fa(4)fa nf(0)nf");
  // A first name with no given names comes through fa unchanged.
  EXPECT_EQ(f.authorWorkList, (Lines{"Madonna", "A. Jones"}));
}

// The join codes: tf joins two names, mf separates names in a longer list and ml precedes its
// last. Abbreviation needs ab(1) and at least mn names; then an names are kept and ad follows, so
// three names with an(1) give "Smith et al.", two names stay whole, and ab(0) or a non-numeric mn
// turns abbreviation off.
TEST_F(AuthorNames, JoiningAndAbbreviation) {
  const std::string join = "nf(11)nf tf( and )tf mf(, )mf ml(, and )ml ";
  const struct {
    const char* authors;
    std::string codes;
    bool html;
    const char* text;
  } cases[] = {
      {"Smith, J.; Jones, A.; Brown, B.", join, false, "Smith, Jones, and Brown"},
      {"Smith, J.; Jones, A.", join, false, "Smith and Jones"},
      {"Smith, J.", join, false, "Smith"},
      {"Smith, J.; Jones, A.", join + "ab(1)ab mn(3)mn an(1)an ad( et al.)ad", false, "Smith and Jones"},
      {"Smith, J.; Jones, A.; Brown, B.", join + "ab(1)ab mn(3)mn an(1)an ad( et al.)ad", false, "Smith et al."},
      {"Smith, J.; Jones, A.; Brown, B.", join + "ab(1)ab mn(3)mn an(1)an ad( et al.)ad it(yes)it", false,
       "Smith{\\i  et al.}"},
      {"Smith, J.; Jones, A.; Brown, B.", join + "ab(1)ab mn(3)mn an(1)an ad( et al.)ad it(yes)it", true,
       "Smith<i> et al.</i>"},
      {"Smith, J.; Jones, A.; Brown, B.", join + "ab(0)ab mn(3)mn an(1)an ad( et al.)ad", false,
       "Smith, Jones, and Brown"},
      {"Smith, J.; Jones, A.; Brown, B.", join + "mn(x)mn an(1)an ad( et al.)ad", false, "Smith, Jones, and Brown"},
      {"Smith, J.; Jones, A.; Brown, B.", join + "mn(3)mn an(2)an ad( et al.)ad", false, "Smith and Jones et al."},
      {"Smith, J.; Jones, A.; Brown, B.", join + "mn(3)mn an(5)an ad( et al.)ad", false,
       "Smith, Jones, Brown et al."},
      {"Smith, J.; Jones, A.; Brown, B.", join + "mn(3)mn an(0)an ad( et al.)ad", false, " et al."},
      {"Smith, J.; Jones, A.; Brown, B.", join + "mn(3)mn an(-4)an ad(et al.)ad", false, "et al."},
      // One period where a name ends in "." and the after-text begins with one.
      {"Smith, John", "nf(4)nf ap(. )ap", false, "Smith, J"},
      {"Smith, J.; Jones, A.; Brown, B.", join + "mn(3)mn an(1)an ad( et al.)ad it(yes)it ap(.)ap", false,
       "Smith{\\i  et al}"},
      {"Smith, John", "nf(4)nf ap(, )ap", false, "Smith, J."},
  };
  // Worked cases: an(2) keeps "Smith and Jones" before ad; an(5), above the list size, keeps all
  // three joined by mf alone and still adds ad; an(0) and below leave ad only. it(yes) wraps ad in
  // {\i ...} or <i>...</i>. ap(. )ap drops the period of "Smith, J." and ap(.)ap the one closing "
  // et al.", while ap(, ) keeps it.
  for (const auto& c : cases) {
    SetReference({{"Authors", c.authors}});
    FormattingEngine e = MakeEngine();
    // text holds the names alone; bp and ap stay in the field's codes for wrapRtf, as the next
    // test shows.
    EXPECT_EQ(e.nameFieldText("Authors", c.codes, c.html).text, c.text) << c.authors << " " << c.codes;
  }

  // After the first citation the "Thereafter" codes decide.
  SetReference({{"Authors", "Smith, J.; Jones, A."}});
  FormattingEngine e = MakeEngine();
  // vb, vm, va and vd act in place of ab, mn, an and ad once subsequentNames is set: mn(9) keeps
  // the two names whole at first, and vm(2) abbreviates them to "Smith and others" afterwards.
  const std::string both = join + "ab(1)ab mn(9)mn an(1)an ad( et al.)ad vb(1)vb vm(2)vm va(1)va vd( and others)vd";
  EXPECT_EQ(e.nameFieldText("Authors", both, false).text, "Smith and Jones");
  e.subsequentNames = true;
  EXPECT_EQ(e.nameFieldText("Authors", both, false).text, "Smith and others");

  // The joins of the engine read no entry past the list.
  e.authorsConv("Smith, J.; Jones, A.", "nf(11)nf");
  // retAuFromListByNum joins the first n entries of authorWorkList; asking for 5 of 2 yields both,
  // and 0 yields an empty string.
  EXPECT_EQ(e.retAuFromListByNum(5, join, false, TextKind::Rtf), "Smith and Jones");
  EXPECT_EQ(e.retAuFromListByNum(0, join, false, TextKind::Rtf), "");
}

// A "^" splits a bp or ap text into its one-name and many-name forms: one secondary author takes
// "Ed. " and " ed.", two take "Eds. " and " eds.". wrapRtf puts bp, the names and ap in a group
// each.
TEST_F(AuthorNames, SingularOrPluralTexts) {
  const std::string codes = "nf(11)nf tf( and )tf bp(Ed. ^Eds. )bp ap( ed.^ eds.)ap";
  SetReference({{"Sec_authors", "Smith, J."}});
  FormattingEngine e = MakeEngine();
  auto one = e.nameFieldText("Secondary Authors", codes, false);
  EXPECT_EQ(e.wrapRtf(one.codes, one.text), "{Ed. }{Smith}{ ed.}");
  SetReference({{"Sec_authors", "Smith, J.; Jones, A."}});
  auto two = e.nameFieldText("Secondary Authors", codes, false);
  EXPECT_EQ(e.wrapRtf(two.codes, two.text), "{Eds. }{Smith and Jones}{ eds.}");
}

// A reference with no Authors field, where the aw code of Cit_misc picks what stands in: aw(0)
// gives nothing and no wrapping; aw(1) puts the title in the author position, formatted by the
// Title entry of Bib_detail (tc(yes) capitalizes each word, ff italicizes) inside the field's own
// "(" and ")", and sets titleForAuthor; us(yes) takes Title_short instead; the it code gives
// "Anon.", wrapped, with aw(2) or with no aw at all.
TEST_F(AuthorNames, EmptyNameFields) {
  const std::string bibDetail = "Authors{ nf(0)nf }Authors; Title{ tc(yes)tc ff(\\i )ff }Title; ";
  SetReference({{"Title", "the war of worlds"}, {"Title_short", "war"}});
  const struct {
    const char* citMisc;
    const char* text;
    bool wrap;
    bool titleForAuthor;
  } cases[] = {
      {"aw(0)aw", "", false, false},
      {"aw(1)aw", "{(}{\\i The War Of Worlds}{)}", false, true},
      {"aw(1)aw us(yes)us", "{(}{\\i War}{)}", false, true},
      {"aw(2)aw it(Anon.)it", "Anon.", true, false},
      {"it(Anon.)it", "Anon.", true, false},
  };
  for (const auto& c : cases) {
    SetStyle("Author Date", c.citMisc, bibDetail);
    FormattingEngine e = MakeEngine();
    const auto field = e.nameFieldText("Authors", "bp(()bp ap())ap", false);
    EXPECT_EQ(field.text, c.text) << c.citMisc;
    EXPECT_EQ(field.wrap, c.wrap) << c.citMisc;
    EXPECT_EQ(e.titleForAuthor, c.titleForAuthor) << c.citMisc;
  }

  FormattingEngine e = MakeEngine();
  // nn supplies text for an empty field; with no names the singular bp is chosen, the empty ap
  // gives an empty group, and the field is wrapped.
  auto nn = e.nameFieldText("Secondary Authors", "nn(n.n.)nn bp(Ed.^Eds. )bp", false);
  EXPECT_EQ(e.wrapRtf(nn.codes, nn.text), "{Ed.}{n.n.}{}");
  EXPECT_TRUE(nn.wrap);
  auto none = e.nameFieldText("Secondary Authors", "bp(Ed.^Eds. )bp ap(, ed.^, eds.)ap", false);
  // Without nn the empty field is not wrapped.
  EXPECT_FALSE(none.wrap);
  EXPECT_EQ(none.codes, "bp(Ed.)bp ap(, ed.^, eds.)ap");
  // A bp( with no closing )bp leaves the codes exactly as given.
  EXPECT_EQ(e.nameFieldText("Secondary Authors", "ap(x)ap bp(ed.^eds.", false).codes, "ap(x)ap bp(ed.^eds.");
  // An ap with both forms, alone in the codes, is cut to its singular form.
  EXPECT_EQ(e.nameFieldText("Secondary Authors", "ap(, ed.^, eds.)ap", false).codes, "ap(, ed.)ap");
}

TEST_F(AuthorNames, NamesAreEscapedForTheirOutput) {
  const struct {
    const char* authors;
    bool html;
    const char* text;
  } cases[] = {
      {"Acme {Labs},", false, "Acme \\{Labs\\}"},
      {"C:\\x,", false, "C:\\\\x"},
      {"Smith & Wesson,", true, "Smith &amp; Wesson"},
      {"R>D Group,", true, "R&gt;D Group"},
      {"Smith & Wesson,; O<Neil, Ann", true, "Smith &amp; Wesson and A. O&lt;Neil"},
      {"\xC3\x85str\xC3\xB6m, \xC3\x96rjan", false, "\\u214?. \\u197?STR\\u214?M"},
  };
  for (const auto& c : cases) {
    SetReference({{"Authors", c.authors}});
    FormattingEngine e = MakeEngine();
    // The UTF-8 case, recognized by its first two bytes, uses format 12; the others use format 0.
    const std::string nf = std::string(c.authors).rfind("\xC3\x85", 0) == 0 ? "nf(12)nf" : "nf(0)nf";
    EXPECT_EQ(e.nameFieldText("Authors", nf + " tf( and )tf", c.html).text, c.text) << c.authors;
  }
  // Style texts keep their markup; their characters past ASCII are escaped
  // in RTF.
  SetReference({{"Authors", "Smith, J.; Jones, A.; Brown, B."}});
  FormattingEngine e = MakeEngine();
  // The ad text keeps its RTF group {\i ...} unescaped. The "a" is written \x61 because a hex
  // escape takes in every following hex digit, so "\xA0a" would be one escape.
  EXPECT_EQ(e.nameFieldText("Authors", "nf(11)nf mn(3)mn an(1)an ad( {\\i u.\xC2\xA0\x61.})ad", false).text,
            "Smith {\\i u.\\u160?a.}");
}

TEST_F(AuthorNames, FontTagsAndWrapping) {
  FormattingEngine e = MakeEngine();
  EXPECT_EQ(e.bfFontHTML("\\b \\i "), "<b><i>");
  EXPECT_EQ(e.afFontHTML("\\b \\i "), "</b></i>");
  EXPECT_EQ(e.bfFontHTML("\\scaps \\x \\ul\\super "), "<span style=\"font-variant: small-caps\">");
  EXPECT_EQ(e.bfFontHTML("\\caps \\super \\sub \\ul \\b"), "<span style=\"text-transform: uppercase\"><sup><sub><u>");
  // wrapHtml puts bp before the text and the ff tags around the text only.
  EXPECT_EQ(e.wrapHtml("ff(\\b \\i )ff bp(()bp", "x"), "(<b><i>x</b></i>");
  // htmlCitMarks adds "<!>" before the opening tags and after the closing ones; wrapHtml then
  // writes extra marks around the text, three on each side here.
  e.htmlCitMarks = true;
  EXPECT_EQ(e.bfFontHTML("\\b \\i "), "<!><b><i>");
  EXPECT_EQ(e.afFontHTML("\\b \\i "), "</b></i><!>");
  EXPECT_EQ(e.wrapHtml("ff(\\b )ff", "x"), "<!><!><!><b>x</b><!><!><!>");
  EXPECT_EQ(e.wrapRtf("bf(\\b )bf bp(\xC2\xA7 )bp ff(\\i )ff ap(.)ap", "x"), "{\\b \\u167? }{\\i x}{.}");
}

TEST_F(AuthorNames, TitleInTheAuthorPosition) {
  SetReference({{"Title", "<i>In vitro</i> & more?"}});
  SetStyle("Author Date", "aw(1)aw",
           "Secondary Title{ ff(\\b )ff tc(yes)tc }Secondary Title; Authors{ nf(0)nf }Authors; "
           "Title{ ff(\\i )ff tc(no)tc }Title; ");
  FormattingEngine e = MakeEngine();
  // Bib_detail gives the Title entry ff(\i ) and tc(no), so the stored title keeps its case and
  // its own <i> markup inside the added italics, and "&" is escaped; the bf and af fonts go to the
  // bp and ap brackets.
  EXPECT_EQ(e.retFmtTitFld("Title", "bf(\\b )bf bp([)bp af(\\b )af ap(.])ap", true),
            "<b>[</b><i><i>In vitro</i> &amp; more?</i><b>]</b>");
  SetReference({{"Title", "C:\\temp \\'s caf\xC3\xA9?"}});
  // returnTitle drops the two-character sequence \' but keeps other backslashes; returnTitleHTML
  // returns the text as stored.
  EXPECT_EQ(e.returnTitle("Title"), "C:\\temp s caf\xC3\xA9?");
  EXPECT_EQ(e.returnTitleHTML("Title"), "C:\\temp \\'s caf\xC3\xA9?");
  // A field the reference lacks gives an empty title.
  EXPECT_EQ(e.returnTitle("Abstract"), "");
  // In RTF the backslash is doubled and the character past ASCII escaped; the ap period is not
  // written after a title ending in "?".
  EXPECT_EQ(e.retFmtTitFld("Title", "ap(.)ap", false), "{}{\\i C:\\\\temp s caf\\u233??}{}");
}

}  // namespace
}  // namespace lumora::citation
