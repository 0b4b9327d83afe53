// The engine's working lists over its life, the numbering of a manuscript
// run and the merging of a group's citation numbers.

#include <gtest/gtest.h>

#include "app/citation/citation_numbers.h"
#include "app/citation/format_row.h"
#include "app/citation/formatting_engine.h"
#include "app/citation/label_map.h"
#include "app/citation/memory_stores.h"
#include "app/citation/tests/scripted_prompter_helpers.h"

namespace lumora::citation {
namespace {

class WorkingLists : public ::testing::Test {
 protected:
  FormattingEngine MakeEngine(EngineProgram program = EngineProgram::Desktop) {
    EngineOptions options;
    options.program = program;
    return FormattingEngine({&styles_, &refs_, &journals_, &settings_, &labels_, nullptr, &windows_}, prompter_,
                            options);
  }

  // Every list of the engine holds one entry and every piece flag is set.
  static void Fill(FormattingEngine& e) {
    for (TextList* list : AllLists(e)) list->assign({"x"});
    e.inSlashGroup = e.lastSlashPiece = e.inBarGroup = e.lastBarPiece = e.citeThisPiece = true;
  }
  static std::vector<TextList*> AllLists(FormattingEngine& e) {
    return {&e.citRefIdList,   &e.citSeqList,      &e.bibSeqList,     &e.citOutList,    &e.bibOutList,
            &e.authorWorkList, &e.scanErrorList,   &e.citAuYearList,  &e.citTextList,   &e.citRefList,
            &e.citPosList,     &e.multCitSortList, &e.multCitAuthorList, &e.multCitRefList, &e.auSecPairList,
            &e.bibAuthorList,  &e.bibAuthorPosList};
  }
  static bool AllEmpty(FormattingEngine& e) {
    for (TextList* list : AllLists(e)) {
      if (!list->empty()) return false;
    }
    return true;
  }
  static bool AnyPieceFlag(const FormattingEngine& e) {
    return e.inSlashGroup || e.lastSlashPiece || e.inBarGroup || e.lastBarPiece || e.citeThisPiece;
  }

  MemoryStyleStore styles_;
  MemoryReferenceStore refs_;
  MemoryJournalNameStore journals_;
  MemorySettingsStore settings_;
  LabelMap labels_;
  MemoryOpenWindows windows_;
  testing::ScriptedPrompter prompter_;
};

TEST_F(WorkingLists, EngineStartsWithEmptyStateAndCreateEmptiesAFilledSet) {
  FormattingEngine e = MakeEngine();
  EXPECT_TRUE(AllEmpty(e));
  EXPECT_EQ(e.currentCitNumber, 0);
  EXPECT_EQ(e.multCitSortCounter, 0);
  EXPECT_FALSE(e.formatAvailable || e.scanProceed || e.citNumberDeferred || AnyPieceFlag(e));

  Fill(e);
  e.multCitSortCounter = 37;
  e.createStringLists();
  EXPECT_TRUE(AllEmpty(e));
  EXPECT_FALSE(AnyPieceFlag(e));
  EXPECT_EQ(e.multCitSortCounter, 10);
  EXPECT_TRUE(styles_.IsOpen());
  EXPECT_TRUE(journals_.IsOpen());
}

TEST_F(WorkingLists, ClearEmptiesTheListsAndClearsThePieceFlagsOnly) {
  FormattingEngine e = MakeEngine();
  Fill(e);
  e.multCitSortCounter = 12;
  e.currentCitNumber = 4;
  e.clearStringLists();
  EXPECT_TRUE(AllEmpty(e));
  EXPECT_FALSE(AnyPieceFlag(e));
  EXPECT_EQ(e.multCitSortCounter, 12);
  EXPECT_EQ(e.currentCitNumber, 4);

  e.inBarGroup = true;
  e.clearPieceFlags();
  EXPECT_FALSE(AnyPieceFlag(e));
}

TEST_F(WorkingLists, DesktopReleasesOnlyWithoutReferencesWindowAndWithStyleManager) {
  FormattingEngine e = MakeEngine();
  e.createStringLists();
  const struct {
    bool formMain;
    bool formJournal;
    bool released;
  } cases[] = {{true, true, false}, {true, false, false}, {false, false, false}, {false, true, true}};
  for (const auto& c : cases) {
    windows_ = MemoryOpenWindows();
    if (c.formMain) windows_.Add("form_main");
    if (c.formJournal) windows_.Add("form_journal");
    styles_.Open();
    journals_.Open();
    Fill(e);
    e.freeStringLists();
    EXPECT_EQ(AllEmpty(e), c.released) << c.formMain << c.formJournal;
    EXPECT_EQ(styles_.IsOpen(), !c.released);
    EXPECT_EQ(journals_.IsOpen(), !c.released);
  }
  // Released, the set is still the engine's: a later caller uses it.
  e.citOutList.push_back("(Smith 2000)");
  EXPECT_EQ(e.citOutList.size(), 1u);
}

TEST_F(WorkingLists, WebServerAlwaysEmptiesAndOpensOrClosesNothing) {
  FormattingEngine e = MakeEngine(EngineProgram::WebServer);
  windows_.Add("form_main");
  e.createStringLists();
  EXPECT_FALSE(styles_.IsOpen() || journals_.IsOpen());
  EXPECT_EQ(e.multCitSortCounter, 10);
  Fill(e);
  styles_.Open();
  e.freeStringLists();
  EXPECT_TRUE(AllEmpty(e));
  EXPECT_TRUE(styles_.IsOpen());
}

TEST_F(WorkingLists, NumbersFollowFirstCitationFromTheStartNumber) {
  settings_.Put(kStartNumberKey, "5");
  FormattingEngine e = MakeEngine();
  e.startNumbering();
  EXPECT_EQ(e.currentCitNumber, 4);
  EXPECT_EQ(e.citNumberCounter, 4);
  // The formatter appends a Ref_ID only after its citation and entry.
  const long long cited[] = {12, 40, 12, 40, 7};
  const long long expected[] = {5, 6, 5, 6, 7};
  for (std::size_t i = 0; i < std::size(cited); ++i) {
    e.update_citNum(cited[i]);
    EXPECT_EQ(e.currentCitNumber, expected[i]) << i;
    if (IndexOfText(e.citRefIdList, std::to_string(cited[i])) < 0) e.citRefIdList.push_back(std::to_string(cited[i]));
  }
  EXPECT_EQ(e.citNumberCounter, 7);
}

TEST_F(WorkingLists, StartNumberThatIsNoWholeNumberCountsAsOne) {
  EXPECT_EQ(ReadStartNumber(std::nullopt), 1);
  const struct {
    const char* value;
    long long start;
  } cases[] = {{"x", 1},          {"99999999999", 1}, {"2147483648", 1}, {"", 1},   {"3.5", 1}, {"+-3", 1},
               {"2147483647", 2147483647}, {"-2147483648", -2147483648LL}, {" 7 ", 7}, {"+3", 3}, {"0", 0}};
  for (const auto& c : cases) EXPECT_EQ(ReadStartNumber(std::string(c.value)), c.start) << c.value;

  FormattingEngine e = MakeEngine();
  for (const char* value : {"x", "99999999999"}) {
    settings_.Put(kStartNumberKey, value);
    e.startNumbering();
    e.citRefIdList.clear();
    e.update_citNum(3);
    EXPECT_EQ(e.currentCitNumber, 1) << value;
  }
  settings_.Remove(kStartNumberKey);
  e.startNumbering();
  e.update_citNum(3);
  EXPECT_EQ(e.currentCitNumber, 1);
}

TEST(CitationNumbers, GroupsMergeIntoRanges) {
  const struct {
    const char* numbers;
    const char* separator;
    const char* delimiter;
    const char* merged;
  } cases[] = {
      {"3, 1, 2, ", ", ", "-", "1-3"},
      {"1, 2, ", ", ", "-", "1, 2"},
      {"1, 2, 3, 5, 6, 7, 8, ", ", ", "-", "1-3, 5-8"},
      {"2, 2, ", ", ", "-", "2, 2"},
      {"1, 2, 3, 4, ", ", ", "-", "1-4"},
      {"7, ", ", ", "-", "7"},
      {"4, 2, 3, ", ",", "\xE2\x80\x93", "2\xE2\x80\x93" "4"},
      {"1, 2, 2, 3, ", ", ", "-", "1, 2, 2, 3"},
      {"10, 9, 1, 11, ", "; ", "-", "1; 9-11"},
      // An empty separator or delimiter misplaces nothing.
      {"3, 1, 2, 5, ", "", "", "135"},
      {"1, 2, 4, ", "", "-", "124"},
      // Zero starts a run like any number; entries that are no numbers are
      // left out; nothing at all gives nothing.
      {"0, 1, ", ", ", "-", "0, 1"},
      {"0, 1, 2, ", ", ", "-", "0-2"},
      {"x, 2, , 99999999999999999999, 3, ", ", ", "-", "2, 3"},
      {"", ", ", "-", ""},
      {", , ", ", ", "-", ""},
      {"9223372036854775807, 9223372036854775806, ", ", ", "-", "9223372036854775806, 9223372036854775807"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MergeCitationNumbers(c.numbers, c.separator, c.delimiter), c.merged) << c.numbers;
  }
}

TEST_F(WorkingLists, GroupNumbersUseTheCurrentRowsSeparatorAndDelimiter) {
  FormatRow row;
  row.Field(FormatField::Journal_abbr) = "Numbered";
  row.Field(FormatField::Ref_type) = "Generic";
  row.Field(FormatField::Cit_misc) = "bp([)bp cs(,)cs rd(\xE2\x80\x93)rd ap(])ap";
  styles_.Put(row);
  FormattingEngine e = MakeEngine();
  ASSERT_TRUE(e.findSubStyle("Numbered"));
  EXPECT_EQ(e.sortCitTogetherNumByCa("4, 2, 3, 9, "), "2\xE2\x80\x93" "4,9");
}

}  // namespace
}  // namespace lumora::citation
