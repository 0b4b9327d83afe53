// Bibliography entries: their sort keys, the names of subsequent works by
// the same authors, merged " | " groups and the HTML anchors.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/citation/bibliography_text.h"
#include "app/citation/fixture.h"
#include "app/citation/format_row.h"
#include "app/citation/formatting_engine.h"
#include "app/citation/text_helpers.h"
#include "app/citation/tests/scripted_prompter_helpers.h"

namespace lumora::citation {
namespace {

// Stores are built from the bibliography.json fixture in the directory LUMORA_CITATION_FIXTURES
// names; every test uses the same first style row with only its Bib_sort changed.
class BibEntries : public ::testing::Test {
 protected:
  BibEntries()
      : fixture_(LoadFixture(LUMORA_CITATION_FIXTURES "/bibliography.json")),
        styles_(fixture_.MakeStyleStore()),
        refs_(fixture_.MakeReferenceStore()),
        journals_(fixture_.MakeJournalNameStore()),
        settings_(fixture_.MakeSettingsStore()) {}

  // Builds an engine over the fixture style "Same Authors" with the given Bib_sort: "ao", "at",
  // "of" and "fa" yield sort keys, while "ca" keeps entries in the order they are added and gives
  // an empty key. createStringLists and formatAvailable are set before any entry is added.
  std::unique_ptr<FormattingEngine> MakeEngine(const std::string& bibSort,
                                               EngineProgram program = EngineProgram::Desktop) {
    // Put stores the altered copy; the engine finds it by name and type, as the FindRow check
    // below confirms.
    FormatRow row = fixture_.styleRows.at(0);
    row.Field(FormatField::Bib_sort) = bibSort;
    styles_.Put(row);
    EngineOptions options;
    options.program = program;
    auto engine = std::make_unique<FormattingEngine>(
        EngineStores{&styles_, &refs_, &journals_, &settings_, &fixture_.labels}, prompter_, options);
    engine->createStringLists();
    engine->formatAvailable = true;
    engine->styleName = "Same Authors";
    EXPECT_TRUE(styles_.FindRow("Same Authors", "Generic"));
    return engine;
  }
  // Locate comes first because the add methods read the current reference. piece is the raw
  // citation whose "((...))" prefix and suffix enter the entry; the default carries neither.
  void Add(FormattingEngine& engine, long long refId, bool html = false, const std::string& piece = "justForExport") {
    ASSERT_TRUE(refs_.Locate(refId));
    if (html) {
      engine.addBibRefListHTML(refId, piece);
    } else {
      engine.addBibRefList(refId, piece);
    }
  }
  // The entries as the formatter lists them: sorted ignoring case, keys
  // removed.
  static std::vector<std::string> Listed(const FormattingEngine& engine) {
    // Entries begin with "sort_bf(key)sort_af", so sorting whole strings orders them by key,
    // ignoring case, before StripSortKey removes the key.
    std::vector<std::string> entries = engine.bibOutList;
    std::sort(entries.begin(), entries.end(),
              [](const std::string& a, const std::string& b) { return LowerCase(a) < LowerCase(b); });
    for (std::string& e : entries) e = StripSortKey(e);
    return entries;
  }
  static bool HasNames(const std::string& entry) { return entry.find("Smith") != std::string::npos; }
  // The dash of repeated names: written \u8212? in RTF, as it is in HTML.
  static bool HasDash(const std::string& entry) {
    return entry.find("\\u8212?") != std::string::npos || entry.find("\xE2\x80\x94") != std::string::npos;
  }
  // Only the UTF-8 form, which HTML entries keep and RTF entries must not contain.
  static bool HasRawDash(const std::string& entry) { return entry.find("\xE2\x80\x94") != std::string::npos; }

  Fixture fixture_;
  MemoryStyleStore styles_;
  MemoryReferenceStore refs_;
  MemoryJournalNameStore journals_;
  MemorySettingsStore settings_;
  testing::ScriptedPrompter prompter_;
};

// With "ao" the earlier work (1990) comes first and keeps the names and the later one (1999) shows
// the dash, whichever of references 12 and 13 is added first.
TEST_F(BibEntries, SortedWorksOfTheSameAuthorsKeepNamesInTheFirst) {
  for (const std::vector<long long>& order : {std::vector<long long>{12, 13}, std::vector<long long>{13, 12}}) {
    auto engine = MakeEngine("ao");
    for (const long long id : order) Add(*engine, id);
    const std::vector<std::string> listed = Listed(*engine);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_TRUE(HasNames(listed[0]) && !HasDash(listed[0])) << listed[0];
    EXPECT_NE(listed[0].find("1990"), std::string::npos) << listed[0];
    EXPECT_TRUE(HasDash(listed[1]) && !HasNames(listed[1])) << listed[1];
    EXPECT_NE(listed[1].find("1999"), std::string::npos) << listed[1];
  }
}

TEST_F(BibEntries, AppearanceOrderDashesOnlyAfterTheSameNames) {
  // With "ca" entries stay in the order added and a dash replaces the names only when the entry
  // just before has the same names.
  auto engine = MakeEngine("ca");
  Add(*engine, 12);
  Add(*engine, 13);
  ASSERT_EQ(engine->bibOutList.size(), 2u);
  EXPECT_TRUE(HasNames(engine->bibOutList[0]));
  EXPECT_TRUE(HasDash(engine->bibOutList[1]) && !HasNames(engine->bibOutList[1]));
  // RTF has no raw UTF-8: the style's dash is escaped like every style text.
  EXPECT_FALSE(HasRawDash(engine->bibOutList[1])) << engine->bibOutList[1];
  engine = MakeEngine("ca");
  Add(*engine, 12, true);
  Add(*engine, 13, true);
  EXPECT_TRUE(HasRawDash(engine->bibOutList[1])) << engine->bibOutList[1];

  engine = MakeEngine("ca");
  // Reference 14, with other names, between 12 and 13 breaks the run, so no entry gets a dash.
  for (const long long id : {12, 14, 13}) Add(*engine, id);
  for (const std::string& e : engine->bibOutList) EXPECT_FALSE(HasDash(e)) << e;

  // A reference listed already adds nothing, but its names count as the last.
  engine = MakeEngine("ca");
  Add(*engine, 14);
  // Pushing an ID onto citRefIdList marks it listed; adding 12 again then leaves two entries, yet
  // 13 next gets the dash because 12 counts as the last names.
  engine->citRefIdList.push_back("14");
  Add(*engine, 12);
  engine->citRefIdList.push_back("12");
  Add(*engine, 12);
  EXPECT_EQ(engine->bibOutList.size(), 2u);
  Add(*engine, 13);
  EXPECT_TRUE(HasDash(engine->bibOutList.back()));
}

TEST_F(BibEntries, SortKeys) {
  auto engine = MakeEngine("ao");
  ASSERT_TRUE(refs_.Locate(12));
  // getAuthorDate(false) builds the bibliography key: the names with each comma written " 9,",
  // then year and title; with true the reference ID, "12" here, is appended.
  const std::string key = engine->getAuthorDate(false);
  EXPECT_NE(key.find("Smith 9,"), std::string::npos) << key;
  EXPECT_EQ(key.substr(key.size() - 16), " 1999 Later work");
  const std::string citationKey = engine->getAuthorDate(true);
  EXPECT_EQ(citationKey.substr(citationKey.size() - 2), "12");
  // The raw names: commas as " 9,", " and " a blank.
  engine = MakeEngine("ao");
  FormatRow row = fixture_.styleRows.at(0);
  row.Field(FormatField::Cit_number) = "other";
  // The engine reads the style store through its pointer, so changing Cit_number after building it
  // still changes the key.
  styles_.Put(row);
  ASSERT_TRUE(styles_.FindRow("Same Authors", "Generic"));
  EXPECT_EQ(engine->getAuthorDate(true), "Smith 9, J Jones 9, K 1999 Later work12");

  engine = MakeEngine("at");
  // With "at" the key ends with the title, eleven characters from its end.
  EXPECT_EQ(engine->getAuthorDate(false).find(" Later work"), engine->getAuthorDate(false).size() - 11);
  engine = MakeEngine("of");
  EXPECT_EQ(engine->getAuthorDate(false), "QA 76");
  engine = MakeEngine("ca");
  // With "ca" no key is needed, and it is empty.
  EXPECT_EQ(engine->getAuthorDate(false), "");
  engine = MakeEngine("fa");
  ASSERT_TRUE(refs_.Locate(18));
  const std::string fa = engine->getAuthorDate(false);
  EXPECT_NE(fa.find(" 2003 "), std::string::npos) << fa;
  EXPECT_EQ(fa.substr(fa.size() - 6), " Three");

  // Edited books, in either spelling, after the same names' other works.
  for (const long long edited : {15, 16}) {
    engine = MakeEngine("ao");
    ASSERT_TRUE(refs_.Locate(edited));
    const std::string editedKey = engine->getAuthorDate(false);
    // Edited books put "zzzzz" before the year so their keys sort after the same names' other
    // works, as SortKeyLess against reference 12 checks; the WebServer engine places the blank
    // after "zzzzz" rather than after the year.
    EXPECT_NE(editedKey.find("zzzzz1980 Edited"), std::string::npos) << editedKey;
    ASSERT_TRUE(refs_.Locate(12));
    EXPECT_TRUE(engine->SortKeyLess(engine->getAuthorDate(false), editedKey));
    auto web = MakeEngine("ao", EngineProgram::WebServer);
    ASSERT_TRUE(refs_.Locate(edited));
    EXPECT_NE(web->getAuthorDate(false).find("zzzzz 1980Edited"), std::string::npos);
  }
  // A name past ASCII enters the key as its characters, not as RTF escapes:
  // "Øberg" sorts after "Brown" and before "Smith".
  engine = MakeEngine("ao");
  ASSERT_TRUE(refs_.Locate(19));
  const std::string oberg = engine->getAuthorDate(false);
  EXPECT_NE(oberg.find("\xC3\x98" "berg"), std::string::npos) << oberg;
  // No backslash means no RTF escape entered the key.
  EXPECT_EQ(oberg.find('\\'), std::string::npos) << oberg;
  ASSERT_TRUE(refs_.Locate(14));
  // SortKeyLess places reference 14's key before this one and reference 12's after it.
  EXPECT_TRUE(engine->SortKeyLess(engine->getAuthorDate(false), oberg));
  ASSERT_TRUE(refs_.Locate(12));
  EXPECT_TRUE(engine->SortKeyLess(oberg, engine->getAuthorDate(false)));

  // An anonymous work: its short title with us "yes".
  engine = MakeEngine("ao");
  ASSERT_TRUE(refs_.Locate(17));
  EXPECT_EQ(engine->getAuthorDate(false), "Anon 2002 Anonymous work");
}

TEST_F(BibEntries, HtmlAnchorsAndBarGroups) {
  // In HTML each entry, once its sort key is stripped, opens with the anchor <a
  // name="ref_ID_<ID>">; reference 12, added first, stays first in bibOutList.
  auto engine = MakeEngine("ao");
  Add(*engine, 12, true);
  Add(*engine, 14, true);
  for (const std::string& e : engine->bibOutList) {
    EXPECT_EQ(StripSortKey(e).rfind("<a name=\"ref_ID_", 0), 0u) << e;
  }
  EXPECT_EQ(StripSortKey(engine->bibOutList[0]).rfind("<a name=\"ref_ID_12\">", 0), 0u);

  engine = MakeEngine("ca");
  Add(*engine, 14, true);
  // "ca" entries carry no sort key, so the anchor opens the raw entry.
  EXPECT_EQ(engine->bibOutList[0].rfind("<a name=\"ref_ID_14\">", 0), 0u);

  engine = MakeEngine("ao");
  // bibDirectAdd writes entries without the anchor.
  engine->bibDirectAdd = true;
  Add(*engine, 14, true);
  EXPECT_EQ(engine->bibOutList[0].find("<a name"), std::string::npos);

  // A " | " group of three pieces: one entry, with the prefix of the first.
  engine = MakeEngine("ca");
  engine->inBarGroup = true;
  // citeThisPiece marks the first, cited piece of the group; its "((See ))" prefix opens the
  // merged entry, and the later pieces join it instead of adding entries.
  engine->citeThisPiece = true;
  Add(*engine, 14, false, "((See ))#14");
  engine->citeThisPiece = false;
  Add(*engine, 12);
  Add(*engine, 13);
  ASSERT_EQ(engine->bibOutList.size(), 1u);
  const std::string merged = engine->bibOutList[0];
  EXPECT_EQ(merged.rfind("See ", 0), 0u) << merged;
  EXPECT_EQ(std::count(merged.begin(), merged.end(), 'B'), 1);  // Brown once
  // find and rfind differ only if the three-blank join occurs at least twice.
  EXPECT_NE(merged.find("   "), merged.rfind("   "));

  // A later piece arriving first gets an entry of its own.
  engine = MakeEngine("ao");
  // Without a cited first piece, reference 12 gets an entry of its own with its names.
  engine->inBarGroup = true;
  Add(*engine, 12);
  ASSERT_EQ(engine->bibOutList.size(), 1u);
  EXPECT_TRUE(HasNames(engine->bibOutList[0]));
}

// The bibliography is sorted ignoring case as the collation locale orders
// letters; entries equal but for case keep their order.
TEST_F(BibEntries, EntriesSortIgnoringCaseByTheCollationLocale) {
  auto engine = MakeEngine("ao");
  std::vector<std::string> entries = {"sort_bf(world 9, h)sort_afW", "sort_bf(\xC3\x98" "berg 9, \xC3\x85)sort_afO",
                                      "sort_bf(Smith 9, J)sort_afS1", "sort_bf(brown 9, a)sort_afB",
                                      "sort_bf(smith 9, j)sort_afS2", "sort_bf(Zhang 9, L)sort_afZ"};
  // S1 and S2 differ only in case and keep their order; byte order would put the key whose first
  // byte is above 0x7F after "z", but the collation places it between "b" and "s".
  engine->SortEntriesIgnoringCase(entries);
  std::vector<std::string> order;
  for (const std::string& entry : entries) order.push_back(StripSortKey(entry));
  EXPECT_EQ(order, (std::vector<std::string>{"B", "O", "S1", "S2", "W", "Z"}));
}

TEST(BibAffixes, PrefixAndSuffixOfThePiece) {
  // BibEntryAffixes takes the prefix from a "((...))" right after the start symbol, or at the
  // start of a piece that lacks the symbol, and the suffix from a later "((...))"; an unclosed
  // "((" gives no prefix.
  EXPECT_EQ(BibEntryAffixes("[((See ))Smith #12((, p. 4))]", "[").prefix, "See ");
  EXPECT_EQ(BibEntryAffixes("[((See ))Smith #12((, p. 4))]", "[").suffix, ", p. 4");
  EXPECT_EQ(BibEntryAffixes("[Smith ((x))#12]", "[").prefix, "");
  EXPECT_EQ(BibEntryAffixes("[Smith ((x))#12]", "[").suffix, "x");
  EXPECT_EQ(BibEntryAffixes("((a))b", "[").prefix, "a");
  EXPECT_EQ(BibEntryAffixes("justForExport", "[").prefix, "");
  EXPECT_EQ(BibEntryAffixes("[((open", "[").prefix, "");
  // SortKeyNames drops the braces, writes each comma as " 9," and turns " AND " into a blank.
  EXPECT_EQ(SortKeyNames("{Smith, J AND Jones, K}"), "Smith 9, J Jones 9, K");
}

}  // namespace
}  // namespace lumora::citation
