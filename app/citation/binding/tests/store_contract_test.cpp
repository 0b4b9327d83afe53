// The engine's store contract, one test body over two stores: the
// fixture's in-memory stores and the binding over real tables. Sub-style
// selection and its questions, reference fields, journal names, settings,
// and whole manuscripts against their golden outputs.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <type_traits>

#include "app/citation/binding/tests/store_contract.h"
#include "app/citation/citations/single_record.h"
#include "app/citation/format_row.h"
#include "app/citation/manuscript/html_manuscript.h"
#include "app/citation/manuscript/rtf_manuscript.h"
#include "app/citation/manuscript/run_observer.h"
#include "testing/temp_dir.h"

namespace lumora::citation::binding {
namespace {

// Ref_IDs in sub_styles.json. kArticle's type has a row in "Author Date" and kBook's does not,
// which the selection tests below rely on.
constexpr long long kBook = 12;
constexpr long long kArticle = 13;

// Typed over both contracts, so each body runs once over the in-memory stores and once over the
// tables.
template <typename Contract>
class StoreContract : public ::testing::Test {
 protected:
  // The stores of a fixture file.
  Contract& Load(const std::string& file) {
    // Each Load replaces the previous stores. An engine made before a later Load would point at
    // destroyed stores.
    stores_ = std::make_unique<Contract>(file);
    return *stores_;
  }
  Contract& S() { return *stores_; }

  // An engine as a manuscript run sets it up: a row usable, the run going on.
  std::unique_ptr<FormattingEngine> MakeEngine(EngineProgram program = EngineProgram::Desktop) {
    // Options are read from the settings here. Tests that change the prompt setting therefore do
    // so before MakeEngine.
    EngineStores stores{&S().Styles(), &S().References(), &S().JournalNames(), &S().Settings(), &S().Labels()};
    auto engine = std::make_unique<FormattingEngine>(stores, S().Ask(), EngineOptions::FromSettings(S().Settings(), program));
    // Both flags start true, so a test can see format_prep clear them.
    engine->formatAvailable = true;
    engine->scanProceed = true;
    return engine;
  }

  static std::string CurrentType(const FormattingEngine& engine) { return engine.CurrentRow().Ref_type(); }

  std::unique_ptr<Contract> stores_;
};

using Contracts = ::testing::Types<testing::MemoryContract, testing::TableContract>;
class ContractNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    // Names the two instantiations in test output.
    return std::is_same_v<T, testing::MemoryContract> ? "FixtureStores" : "Tables";
  }
};
TYPED_TEST_SUITE(StoreContract, Contracts, ContractNames);

// --- Sub-style selection ----------------------------------------------------------------------------

TYPED_TEST(StoreContract, TypeRowIsTakenWithoutQuestion) {
  auto& s = this->Load("sub_styles.json");
  auto engine = this->MakeEngine();
  engine->styleName = "Author Date";
  ASSERT_TRUE(s.References().Locate(kArticle));
  // The located reference's type has its own row, so the first pass takes it and leaves both flags
  // and the question list untouched.
  engine->format_prep(FormatPass::First);
  EXPECT_EQ(this->CurrentType(*engine), "Journal Article");
  EXPECT_TRUE(engine->formatAvailable && engine->scanProceed);
  EXPECT_TRUE(s.Questions().empty());
}

TYPED_TEST(StoreContract, SettingTakesGenericSilently) {
  auto& s = this->Load("sub_styles.json");
  s.PutSetting("do not prompt for sub-style", "yes");
  auto engine = this->MakeEngine();
  engine->styleName = "Author Date";
  ASSERT_TRUE(s.References().Locate(kBook));
  // With the setting "yes", the book falls back to Generic without a question, and formatAvailable
  // stays true.
  engine->format_prep(FormatPass::First);
  EXPECT_EQ(this->CurrentType(*engine), "Generic");
  EXPECT_TRUE(engine->formatAvailable);
  EXPECT_TRUE(s.Questions().empty());
}

TYPED_TEST(StoreContract, FirstPassAsksUntilYesToAllAndAgainInTheNextRun) {
  auto& s = this->Load("sub_styles.json");
  auto engine = this->MakeEngine();
  engine->styleName = "Author Date";
  ASSERT_TRUE(s.References().Locate(kBook));

  // Queued before format_prep, since the table side's scripted dialogs answer only prompts already
  // expected.
  s.Answer(PromptAnswer::YesToAll);
  engine->format_prep(FormatPass::First);
  ASSERT_EQ(s.Questions().size(), 1u);
  EXPECT_EQ(s.Questions()[0],
            "\"Book\" style (format filter) for \"Author Date\" not defined. Click \"Yes\" button to proceed "
            "using the default filter, click \"No\" button to quit at here, Click \"Yes to All\" button to "
            "always use default filter without asking.");
  EXPECT_EQ(this->CurrentType(*engine), "Generic");
  // Yes to all keeps formatAvailable true and sets genericForAll.
  EXPECT_TRUE(engine->genericForAll);
  EXPECT_TRUE(engine->formatAvailable);

  // The next piece of the same run: silent.
  s.Styles().FindRow("Author Date", "Journal Article");
  engine->format_prep(FormatPass::First);
  EXPECT_EQ(s.Questions().size(), 1u);
  EXPECT_EQ(this->CurrentType(*engine), "Generic");

  // A new run clears genericForAll: the question returns; Yes takes Generic
  // and marks the row as not the reference's own.
  engine->genericForAll = false;
  s.Answer(PromptAnswer::Yes);
  engine->format_prep(FormatPass::First);
  EXPECT_EQ(s.Questions().size(), 2u);
  EXPECT_EQ(this->CurrentType(*engine), "Generic");
  EXPECT_FALSE(engine->formatAvailable);
  EXPECT_FALSE(engine->genericForAll);
}

TYPED_TEST(StoreContract, NoStopsTheRunOnTheStylesFirstRow) {
  auto& s = this->Load("sub_styles.json");
  auto engine = this->MakeEngine();
  engine->styleName = "Author Date";
  ASSERT_TRUE(s.References().Locate(kBook));
  // No stops the run through scanProceed but leaves formatAvailable true.
  s.Answer(PromptAnswer::No);
  engine->format_prep(FormatPass::First);
  EXPECT_EQ(s.Questions().size(), 1u);
  EXPECT_FALSE(engine->scanProceed);
  EXPECT_TRUE(engine->formatAvailable);
  // "Artwork" is the style's first row in key order.
  EXPECT_EQ(this->CurrentType(*engine), "Artwork");
}

TYPED_TEST(StoreContract, SecondPassAndWebServerNeverAsk) {
  auto& s = this->Load("sub_styles.json");
  auto engine = this->MakeEngine();
  engine->styleName = "Author Date";
  ASSERT_TRUE(s.References().Locate(kBook));
  // The second pass takes Generic without asking and marks formatAvailable false.
  engine->format_prep(FormatPass::Second);
  EXPECT_EQ(this->CurrentType(*engine), "Generic");
  EXPECT_FALSE(engine->formatAvailable);
  // Web-server engines do the same in both passes. They share the stores, so kBook is still the
  // located reference.
  for (FormatPass pass : {FormatPass::First, FormatPass::Second}) {
    auto web = this->MakeEngine(EngineProgram::WebServer);
    web->styleName = "Author Date";
    web->format_prep(pass);
    EXPECT_EQ(this->CurrentType(*web), "Generic");
    EXPECT_FALSE(web->formatAvailable);
  }
  EXPECT_TRUE(s.Questions().empty());
}

TYPED_TEST(StoreContract, StyleWithoutGenericKeepsItsFirstRowAndSaysSoOnce) {
  auto& s = this->Load("sub_styles.json");
  s.PutSetting("do not prompt for sub-style", "yes");
  // Reference 14 has type Thesis, which "Numbered" has no row for and, as the expected error
  // shows, no Generic either.
  s.AppendReference({14, {{"Ref_type", "Thesis"}}});
  auto engine = this->MakeEngine();
  engine->styleName = "Numbered";
  ASSERT_TRUE(s.References().Locate(14));
  engine->format_prep(FormatPass::First);
  // Two passes but a single error entry: the message is not repeated for the same reference.
  engine->format_prep(FormatPass::First);
  // Book is the row FindStyle("Numbered") positions on, as FailedSearchesLeaveTheCurrentRow shows.
  EXPECT_EQ(this->CurrentType(*engine), "Book");
  EXPECT_EQ(engine->scanErrorList, TextList{FormattingEngine::NoTypeOrGenericError("Numbered", "Thesis")});
}

TYPED_TEST(StoreContract, StyleNameWithoutRowsLeavesNoRowCurrent) {
  auto& s = this->Load("sub_styles.json");
  auto engine = this->MakeEngine();
  // A row of another style is current from an earlier reference.
  engine->styleName = "Numbered";
  ASSERT_TRUE(s.References().Locate(kBook));
  // A Numbered row is made current first so the test can show that it gets dropped.
  engine->format_prep(FormatPass::First);
  ASSERT_EQ(engine->CurrentRow().Cit_number(), "yes");

  engine->styleName = "No Such Style";
  // Across both passes, an unknown style leaves no row current, CurrentRow reads empty fields, and
  // NoSubStyleError is listed once.
  engine->format_prep(FormatPass::First);
  engine->format_prep(FormatPass::Second);
  EXPECT_EQ(s.Styles().Current(), nullptr);
  EXPECT_EQ(engine->CurrentRow().Cit_number(), "");
  EXPECT_FALSE(engine->formatAvailable);
  EXPECT_EQ(engine->scanErrorList, TextList{FormattingEngine::NoSubStyleError("No Such Style")});
  EXPECT_TRUE(s.Questions().empty());
}

TYPED_TEST(StoreContract, PlainLookupNeverAsksNorChangesFlags) {
  auto& s = this->Load("sub_styles.json");
  auto engine = this->MakeEngine();
  ASSERT_TRUE(s.References().Locate(kBook));
  // findSubStyle chooses the type row or Generic like format_prep, but asks nothing and leaves the
  // flags checked below as they were.
  EXPECT_TRUE(engine->findSubStyle("Author Date"));
  EXPECT_EQ(this->CurrentType(*engine), "Generic");
  ASSERT_TRUE(s.References().Locate(kArticle));
  EXPECT_TRUE(engine->findSubStyle("Author Date"));
  EXPECT_EQ(this->CurrentType(*engine), "Journal Article");
  EXPECT_TRUE(engine->formatAvailable && engine->scanProceed && !engine->genericForAll);
  EXPECT_TRUE(s.Questions().empty());
}

TYPED_TEST(StoreContract, FailedSearchesLeaveTheCurrentRow) {
  auto& s = this->Load("sub_styles.json");
  StyleStore& styles = s.Styles();
  // Positions on a known row, which each failed search below must keep.
  ASSERT_TRUE(styles.FindRow("Numbered", "Journal Article"));
  EXPECT_FALSE(styles.FindStyle("Nobody"));
  EXPECT_FALSE(styles.FindRow("Numbered", "Thesis"));
  EXPECT_FALSE(styles.FindRow("Numbered", "Journal"));  // no partial match of the type
  EXPECT_FALSE(styles.FindRow("Author", "Generic"));    // nor of the style
  ASSERT_NE(styles.Current(), nullptr);
  EXPECT_EQ(styles.Current()->Journal_abbr(), "Numbered");
  EXPECT_EQ(styles.Current()->Ref_type(), "Journal Article");
  // FindStyle positions on the style's first row, which is Book for Numbered.
  ASSERT_TRUE(styles.FindStyle("Numbered"));
  EXPECT_EQ(styles.Current()->Ref_type(), "Book");
  // After ClearCurrent, a failed search leaves nothing current rather than bringing back the old
  // row.
  styles.ClearCurrent();
  EXPECT_EQ(styles.Current(), nullptr);
  EXPECT_FALSE(styles.FindStyle("Nobody"));
  EXPECT_EQ(styles.Current(), nullptr);
}

// --- References, journal names, settings ------------------------------------------------------------

TYPED_TEST(StoreContract, ReferenceFieldsByNameWithoutRegardToCase) {
  auto& s = this->Load("sub_styles.json");
  ReferenceStore& refs = s.References();
  // Record 40 carries a non-ASCII author, a Deleted flag and an empty field.
  s.AppendReference({40, {{"Ref_type", "Book"}, {"Authors", "Ørsted, Hans"}, {"Deleted", "T"}, {"Notes", ""}}});
  ASSERT_TRUE(refs.Locate(kBook));
  EXPECT_EQ(refs.CurrentRefId(), kBook);
  // Field names match whatever their case.
  EXPECT_EQ(refs.Field("authors"), "Smith, J.; Doe, K.");
  EXPECT_EQ(refs.Field("YEAR_PUB"), "2000");
  EXPECT_EQ(refs.Field("ref_id"), "12");
  EXPECT_EQ(refs.Field("Sec_title"), "");
  // A stored empty value and an unknown field both read as "".
  EXPECT_EQ(refs.Field("No_such_field"), "");
  // A missing reference leaves the current one.
  EXPECT_FALSE(refs.Locate(999));
  // 0x100000000 + 12 needs more than 32 bits, and its low 32 bits equal 12. It must not be found,
  // so the whole id takes part in the lookup.
  EXPECT_FALSE(refs.Locate(0x100000000LL + kBook));
  EXPECT_EQ(refs.CurrentRefId(), kBook);
  EXPECT_EQ(refs.Field("Title"), "A book");
  // A reference marked deleted is found like any other.
  ASSERT_TRUE(refs.Locate(40));
  EXPECT_EQ(refs.Field("Authors"), "Ørsted, Hans");
  EXPECT_EQ(refs.Field("Deleted"), "T");
  EXPECT_EQ(refs.Field("Notes"), "");
}

TYPED_TEST(StoreContract, JournalNamesByTheNameAsEntered) {
  auto& s = this->Load("sub_styles.json");
  s.PutJournalName("J Cell Biol", {"Journal of Cell Biology", "J. Cell Biol."});
  // An apostrophe and an empty abbreviation must both come back unchanged.
  s.PutJournalName("O'Brien's Review", {"O'Brien's Review of Things", ""});
  EXPECT_EQ(s.JournalNames().Find("J Cell Biol"), (JournalName{"Journal of Cell Biology", "J. Cell Biol."}));
  EXPECT_EQ(s.JournalNames().Find("O'Brien's Review"), (JournalName{"O'Brien's Review of Things", ""}));
  // Lookup is by the whole name: a prefix and the empty string give nullopt.
  EXPECT_EQ(s.JournalNames().Find("J Cell"), std::nullopt);
  EXPECT_EQ(s.JournalNames().Find(""), std::nullopt);
}

TYPED_TEST(StoreContract, SettingsReadAbsentApartFromEmpty) {
  auto& s = this->Load("sub_styles.json");
  const SettingsStore& settings = s.Settings();
  // The fixture stores "no". An empty value reads as "", not nullopt, and like "no" leaves
  // NoSubStylePrompt false. Among the values tried, only "yes" sets it.
  EXPECT_EQ(settings.Read("do not prompt for sub-style"), "no");
  EXPECT_FALSE(EngineOptions::FromSettings(settings, EngineProgram::Desktop).NoSubStylePrompt);
  s.PutSetting("do not prompt for sub-style", "");
  EXPECT_EQ(settings.Read("do not prompt for sub-style"), "");
  EXPECT_FALSE(EngineOptions::FromSettings(settings, EngineProgram::Desktop).NoSubStylePrompt);
  s.PutSetting("do not prompt for sub-style", "yes");
  EXPECT_TRUE(EngineOptions::FromSettings(settings, EngineProgram::Desktop).NoSubStylePrompt);
  s.RemoveSetting("do not prompt for sub-style");
  // After removal the key reads as absent, the same as a key never stored.
  EXPECT_EQ(settings.Read("do not prompt for sub-style"), std::nullopt);
  EXPECT_EQ(settings.Read("it's no key"), std::nullopt);
}

// A style whose name holds a quote is found and formatted like any other.
TYPED_TEST(StoreContract, StyleNameWithAQuote) {
  auto& s = this->Load("manuscripts/manuscripts.json");
  // A Generic row with Cit_number "no" for a style whose name holds an apostrophe, appended to the
  // style table.
  FormatRow row;
  row.Field(FormatField::Journal_abbr) = "O'Neil Notes";
  row.Field(FormatField::Ref_type) = "Generic";
  row.Field(FormatField::Cit_number) = "no";
  row.Field(FormatField::Cit_misc) = "bp(()bp ap())ap";
  row.Field(FormatField::Bib_sort) = "ao";
  row.Field(FormatField::Bib_sequence) = SequenceOfItems({{"Authors", "nf(2)nf"}, {"Title", "bp(, )bp"}});
  row.Field(FormatField::Bib_detail) = DetailOfItems({{"Authors", "nf(2)nf"}, {"Title", "bp(, )bp"}});
  s.AppendStyleRow(row);
  auto engine = this->MakeEngine();
  SingleRecord single(*engine);
  // Reference 3 of the manuscripts fixture in that style. The plain text and an empty error list
  // show the name reached the lookup intact.
  ASSERT_TRUE(single.prepare("O'Neil Notes", 3));
  EXPECT_EQ(engine->CurrentRow().Journal_abbr(), "O'Neil Notes");
  EXPECT_EQ(SingleRecord::PlainText(single.entry()), "A Adams, Cells\n");
  EXPECT_TRUE(engine->scanErrorList.empty());
}

// --- Whole manuscripts ----------------------------------------------------------------------------------

std::string ReadAll(const std::string& path) {
  // Binary mode so goldens compare byte for byte.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TYPED_TEST(StoreContract, ManuscriptsGiveTheirGoldenOutputs) {
  auto& s = this->Load("manuscripts/manuscripts.json");
  const std::string dir = LUMORA_CITATION_FIXTURES "/manuscripts/";
  // The same fixture loaded again for its case words and format settings, which the contracts do
  // not expose.
  const Fixture fixture = LoadFixture(dir + "manuscripts.json");
  MemoryCaseWords caseWords = fixture.MakeCaseWords();
  const sys::FormatSettings formats = fixture.MakeFormatSettings();
  struct Case {
    const char* in;
    const char* style;
    const char* golden;
    bool html;
  };
  const Case cases[] = {
      {"article.rtf", "Author Date", "article.author_date.rtf", false},
      {"article.rtf", "Numbered", "article.numbered.rtf", false},
      {"article.rtf", "Numbered Sorted", "article.numbered_sorted.rtf", false},
      {"letter.rtf", "Author Date", "letter.author_date.rtf", false},
      {"article.html", "Author Date", "article.author_date.html", true},
      {"article.html", "Numbered Sorted", "article.numbered_sorted.html", true},
  };
  lumora::testing::TempDir out;
  // A fresh engine per case over the shared stores, with unformat support on and symbols fixed to
  // "[", "]", "#", as the goldens expect.
  for (const Case& c : cases) {
    EngineStores stores{&s.Styles(), &s.References(), &s.JournalNames(), &s.Settings(), &s.Labels()};
    stores.caseWords = &caseWords;
    stores.formatSettings = &formats;
    FormattingEngine engine(stores, s.Ask(), EngineOptions::FromSettings(s.Settings(), EngineProgram::Desktop));
    engine.createStringLists();
    engine.styleName = c.style;
    engine.supportUnformat = true;
    engine.symbols = {"[", "]", "#"};
    ScriptedObserver observer;
    const std::string path = out.file(c.golden);
    RunStatus status;
    if (c.html) {
      // HTML cases also turn on citation hyperlinks.
      engine.citHyperlink = true;
      status = HtmlManuscriptFormatter(engine, observer).htmlToHtml(dir + c.in, path);
    } else {
      status = RtfManuscriptFormatter(engine, observer).rtfToRtf(dir + c.in, path);
    }
    EXPECT_TRUE(status.Completed()) << c.golden << ": " << status.message;
    // The whole output must equal the golden file byte for byte.
    EXPECT_EQ(ReadAll(path), ReadAll(dir + "golden/" + c.golden)) << c.golden;
  }
}

}  // namespace
}  // namespace lumora::citation::binding
