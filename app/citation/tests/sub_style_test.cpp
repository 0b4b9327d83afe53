// Which sub-style row the engine makes current for a reference, when it
// asks, and what each answer leaves behind.

#include <gtest/gtest.h>

#include "app/citation/fixture.h"
#include "app/citation/format_row.h"
#include "app/citation/formatting_engine.h"
#include "app/citation/tests/scripted_prompter_helpers.h"

namespace lumora::citation {
namespace {

// kBook and kArticle are reference IDs in the sub_styles.json fixture. kArticle's type has its own
// row under "Author Date". kBook's type, "Book" as the question text shows, has no row there.
constexpr long long kBook = 12;
constexpr long long kArticle = 13;

// Each test builds a new fixture and new stores. A setting put by one test therefore never reaches
// another.
class SubStyle : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, and fixture_ is declared first. So the fixture
  // is loaded before the four stores are made from it.
  SubStyle()
      : fixture_(LoadFixture(LUMORA_CITATION_FIXTURES "/sub_styles.json")),
        styles_(fixture_.MakeStyleStore()),
        refs_(fixture_.MakeReferenceStore()),
        journals_(fixture_.MakeJournalNameStore()),
        settings_(fixture_.MakeSettingsStore()) {}

  // An engine as a manuscript run sets it up: a row usable, the run going on.
  FormattingEngine MakeEngine(EngineProgram program = EngineProgram::Desktop) {
    // The engine is given the addresses of the stores, the fixture's labels and the prompter, so
    // it must not outlive this test object. Options are read from settings_ here, so a test must
    // put a setting before calling MakeEngine, as SettingTakesGenericSilently does.
    FormattingEngine engine({&styles_, &refs_, &journals_, &settings_, &fixture_.labels}, prompter_,
                            EngineOptions::FromSettings(settings_, program));
    // Both flags start true, so each test can see which answer clears which flag.
    engine.formatAvailable = true;
    engine.scanProceed = true;
    return engine;
  }

  // The engine's current row can be an empty row, as StyleNameWithoutRowsLeavesNoRowCurrent shows.
  // Ref_type then has nothing to report.
  std::string CurrentType(const FormattingEngine& engine) const { return engine.CurrentRow().Ref_type(); }

  Fixture fixture_;
  MemoryStyleStore styles_;
  MemoryReferenceStore refs_;
  MemoryJournalNameStore journals_;
  MemorySettingsStore settings_;
  testing::ScriptedPrompter prompter_;
};

// A reference whose type has its own row takes that row with no question. Both flags stay as
// MakeEngine left them.
TEST_F(SubStyle, TypeRowIsTakenWithoutQuestion) {
  FormattingEngine engine = MakeEngine();
  engine.styleName = "Author Date";
  ASSERT_TRUE(refs_.Locate(kArticle));
  engine.format_prep(FormatPass::First);
  EXPECT_EQ(CurrentType(engine), "Journal Article");
  EXPECT_TRUE(engine.formatAvailable && engine.scanProceed);
  EXPECT_TRUE(prompter_.Questions().empty());
}

// The key is written here in mixed case and elsewhere in lower case. SettingIsReadWithAbsentAsNo
// shows that reads ignore case.
TEST_F(SubStyle, SettingTakesGenericSilently) {
  settings_.Put("Do Not Prompt For Sub-Style", "yes");
  FormattingEngine engine = MakeEngine();
  engine.styleName = "Author Date";
  ASSERT_TRUE(refs_.Locate(kBook));
  engine.format_prep(FormatPass::First);
  EXPECT_EQ(CurrentType(engine), "Generic");
  EXPECT_TRUE(engine.formatAvailable);
  EXPECT_TRUE(prompter_.Questions().empty());
}

TEST_F(SubStyle, FirstPassAsksUntilYesToAllAndAgainInTheNextRun) {
  FormattingEngine engine = MakeEngine();
  engine.styleName = "Author Date";
  ASSERT_TRUE(refs_.Locate(kBook));

  // One answer is queued. The prompter records the text of every question it is asked.
  prompter_.QueueYesNoYesToAll(PromptAnswer::YesToAll);
  engine.format_prep(FormatPass::First);
  ASSERT_EQ(prompter_.Questions().size(), 1u);
  EXPECT_EQ(prompter_.Questions()[0],
            "\"Book\" style (format filter) for \"Author Date\" not defined. Click \"Yes\" button to proceed "
            "using the default filter, click \"No\" button to quit at here, Click \"Yes to All\" button to "
            "always use default filter without asking.");
  EXPECT_EQ(CurrentType(engine), "Generic");
  // YesToAll sets genericForAll and keeps formatAvailable true. A plain Yes, further down, clears
  // formatAvailable.
  EXPECT_TRUE(engine.genericForAll);
  EXPECT_TRUE(engine.formatAvailable);

  // The next piece of the same run: silent.
  styles_.FindRow("Author Date", "Journal Article");
  engine.format_prep(FormatPass::First);
  EXPECT_EQ(prompter_.Questions().size(), 1u);
  EXPECT_EQ(CurrentType(engine), "Generic");

  // A new run clears genericForAll: the question returns; Yes takes Generic
  // and marks the row as not the reference's own.
  engine.genericForAll = false;
  prompter_.QueueYesNoYesToAll(PromptAnswer::Yes);
  engine.format_prep(FormatPass::First);
  EXPECT_EQ(prompter_.Questions().size(), 2u);
  EXPECT_EQ(CurrentType(engine), "Generic");
  // A plain Yes takes Generic but clears formatAvailable. genericForAll stays false, so the next
  // Book reference is asked about again.
  EXPECT_FALSE(engine.formatAvailable);
  EXPECT_FALSE(engine.genericForAll);
}

TEST_F(SubStyle, NoStopsTheRunOnTheStylesFirstRow) {
  FormattingEngine engine = MakeEngine();
  engine.styleName = "Author Date";
  ASSERT_TRUE(refs_.Locate(kBook));
  // After No, scanProceed is cleared but formatAvailable stays true. The current row is left on
  // whatever the lookup reached.
  prompter_.QueueYesNoYesToAll(PromptAnswer::No);
  engine.format_prep(FormatPass::First);
  EXPECT_FALSE(engine.scanProceed);
  EXPECT_TRUE(engine.formatAvailable);
  // "Artwork" is the style's first row in key order.
  EXPECT_EQ(CurrentType(engine), "Artwork");
  // Exhausted shows that the single queued answer was used, so exactly one question was asked.
  EXPECT_TRUE(prompter_.Exhausted());
}

TEST_F(SubStyle, SecondPassNeverAsks) {
  FormattingEngine engine = MakeEngine();
  engine.styleName = "Author Date";
  ASSERT_TRUE(refs_.Locate(kBook));
  // In the second pass Generic is taken without asking. formatAvailable is cleared, the same
  // result as a Yes in the first pass.
  engine.format_prep(FormatPass::Second);
  EXPECT_EQ(CurrentType(engine), "Generic");
  EXPECT_FALSE(engine.formatAvailable);
  EXPECT_TRUE(prompter_.Questions().empty());
}

TEST_F(SubStyle, WebServerNeverAsksAndClearsFormatAvailableInBothPasses) {
  // Each pass gets a new engine, but the prompter is shared. The final check therefore covers both
  // passes.
  for (FormatPass pass : {FormatPass::First, FormatPass::Second}) {
    FormattingEngine engine = MakeEngine(EngineProgram::WebServer);
    engine.styleName = "Author Date";
    ASSERT_TRUE(refs_.Locate(kBook));
    engine.format_prep(pass);
    EXPECT_EQ(CurrentType(engine), "Generic");
    EXPECT_FALSE(engine.formatAvailable);
  }
  EXPECT_TRUE(prompter_.Questions().empty());
}

TEST_F(SubStyle, StyleWithoutGenericKeepsItsFirstRowAndSaysSoOnce) {
  // This is the same setting in lower case. With it set, the engine does not ask even when the
  // style has no Generic row to fall back on.
  settings_.Put("do not prompt for sub-style", "yes");
  FormattingEngine engine = MakeEngine();
  engine.styleName = "Numbered";
  // Reference 14, of type "Thesis", is added to the fixture and to the store. "Numbered" has
  // neither a Thesis row nor a Generic row.
  fixture_.references.push_back({14, {{"Ref_type", "Thesis"}}});
  refs_.Put(fixture_.references.back());
  ASSERT_TRUE(refs_.Locate(14));
  engine.format_prep(FormatPass::First);
  // Two preps for the same reference still leave one entry in scanErrorList. The message is
  // recorded once, not once per call.
  engine.format_prep(FormatPass::First);
  EXPECT_EQ(CurrentType(engine), "Book");
  EXPECT_EQ(engine.scanErrorList,
            (std::vector<std::string>{
                "Output style \"Numbered\" has no \"Thesis\" or \"Generic\" sub-style; its first sub-style is used."}));
}

TEST_F(SubStyle, StyleNameWithoutRowsLeavesNoRowCurrent) {
  FormattingEngine engine = MakeEngine();
  // A row of another style is current from an earlier reference.
  engine.styleName = "Numbered";
  ASSERT_TRUE(refs_.Locate(kBook));
  engine.format_prep(FormatPass::First);
  // A Cit_number of "yes" proves that a Numbered row is current before the style name changes.
  ASSERT_EQ(engine.CurrentRow().Cit_number(), "yes");

  engine.styleName = "No Such Style";
  engine.format_prep(FormatPass::First);
  engine.format_prep(FormatPass::Second);
  // For a style name with no rows, the store's current row is cleared and CurrentRow gives an
  // empty row. Nothing from the earlier Numbered row carries over, and three preps leave a single
  // error entry.
  EXPECT_EQ(styles_.Current(), nullptr);
  EXPECT_EQ(engine.CurrentRow().Cit_number(), "");
  EXPECT_FALSE(engine.formatAvailable);
  EXPECT_EQ(engine.scanErrorList, (std::vector<std::string>{"Output style \"No Such Style\" has no sub-style."}));
  EXPECT_TRUE(prompter_.Questions().empty());
}

TEST_F(SubStyle, PlainLookupNeverAsksNorChangesFlags) {
  FormattingEngine engine = MakeEngine();
  ASSERT_TRUE(refs_.Locate(kBook));
  // findSubStyle returns true both when it falls back to Generic and when it finds the type's own
  // row. Unlike format_prep, it asks nothing and leaves all three flags as they were.
  EXPECT_TRUE(engine.findSubStyle("Author Date"));
  EXPECT_EQ(CurrentType(engine), "Generic");
  ASSERT_TRUE(refs_.Locate(kArticle));
  EXPECT_TRUE(engine.findSubStyle("Author Date"));
  EXPECT_EQ(CurrentType(engine), "Journal Article");
  EXPECT_TRUE(engine.formatAvailable && engine.scanProceed && !engine.genericForAll);
  EXPECT_TRUE(prompter_.Questions().empty());
}

TEST_F(SubStyle, SettingIsReadWithAbsentAsNo) {
  MemorySettingsStore settings;
  // A missing entry reads as false, and so does an empty value. Only the value "yes" is shown
  // reading as true.
  EXPECT_FALSE(EngineOptions::FromSettings(settings, EngineProgram::Desktop).NoSubStylePrompt);
  settings.Put("do not prompt for sub-style", "");
  EXPECT_FALSE(EngineOptions::FromSettings(settings, EngineProgram::Desktop).NoSubStylePrompt);
  settings.Put("do not prompt for sub-style", "yes");
  EXPECT_TRUE(EngineOptions::FromSettings(settings, EngineProgram::Desktop).NoSubStylePrompt);
  // Keys are matched without regard to case. After Remove, Read gives nullopt, not an empty
  // string.
  EXPECT_EQ(settings.Read("DO NOT PROMPT FOR SUB-STYLE"), "yes");
  settings.Remove("do not prompt for sub-style");
  EXPECT_EQ(settings.Read("do not prompt for sub-style"), std::nullopt);
}

}  // namespace
}  // namespace lumora::citation
