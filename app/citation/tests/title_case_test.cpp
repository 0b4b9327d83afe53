// Title capitalisation by an item's codes, and the case word list read from
// the installation.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/citation/fields/case_words.h"
#include "app/citation/fields/title_case.h"
#include "app/citation/formatting_engine.h"
#include "app/citation/label_map.h"
#include "app/citation/memory_stores.h"
#include "app/citation/tests/scripted_prompter_helpers.h"
#include "testing/temp_dir.h"

namespace lumora::citation {
namespace {

using Words = std::vector<std::string>;

// title is the input, and cased is the expected result.
struct Case {
  const char* title;
  const char* cased;
};

// The digits argument defaults to Keep. The web server form, shown below, uses Drop.
void ExpectCases(const char* codes, const Words& words, std::initializer_list<Case> cases,
                 SentenceKeyDigits digits = SentenceKeyDigits::Keep) {
  for (const Case& c : cases) EXPECT_EQ(CapitaliseTitle(c.title, codes, words, digits), c.cased) << codes << " " << c.title;
}

TEST(TitleCase, HeadlineStyleByTheWordList) {
  // Headline style capitalises every word and lower-cases the rest of it, including each part
  // after a hyphen. A listed small word such as "of" is lower-cased in any case it was typed in.
  // It is still capitalised as the first word and after ":" or ".". An all-capital "DNA" as typed
  // stays as it is.
  ExpectCases("tc(yes)tc", {"of", "DNA"},
              {
                  {"the of dna", "The of Dna"},
                  {"dna-binding", "Dna-Binding"},
                  {"DNA", "DNA"},
                  {"DNA repair", "DNA Repair"},
                  {"of mice", "Of Mice"},
                  {"the DNA of Mice", "The DNA of Mice"},
                  {"Peace: of mice", "Peace: Of Mice"},
                  {"end. of it", "End. Of It"},
                  {"OF mice", "Of Mice"},
                  {"mice OF men", "Mice of Men"},
                  {"the \xC3\xBC" "ber-ich", "The \xC3\x9C" "ber-Ich"},
                  {"\"the\" new 'tIS", "\"The\" New 'Tis"},
                  {"(the [dna] of", "(The [Dna] of"},
                  {"  two  blanks.  of  ", "  Two  Blanks.  Of  "},
                  {"", ""},
              });
}

TEST(TitleCase, SentenceStyleKeepsListedWordsAsTyped) {
  // Sentence style keeps the first word, and any word after ".", "?", "!" or ":", as typed,
  // capitalising the first word where needed. Other words are lower-cased. A listed word is kept
  // exactly as typed, matching without regard to case, so "dna" stays "dna" and "ÖSTERREICH" stays
  // in capitals. A listed "of" keeps "Of".
  ExpectCases("tc(sc)tc", {"DNA"},
              {
                  {"The Structure Of DNA", "The structure of DNA"},
                  {"the dna Of MICE", "The dna of mice"},
                  {"Why? Because. Then: Yes! No", "Why? Because. Then: Yes! No"},
                  {"(the First) \"Second\"", "(The first) \"second\""},
                  {"end.  Next", "End.  Next"},
              });
  ExpectCases("tc(sc)tc", {"of", "DNA"}, {{"The Structure Of DNA", "The structure Of DNA"}});
  ExpectCases("tc(sc)tc", {"\xC3\x96sterreich"},
              {{"Reise nach \xC3\x96sterreich", "Reise nach \xC3\x96sterreich"},
               {"REISE NACH \xC3\x96STERREICH", "Reise nach \xC3\x96STERREICH"}});
}

TEST(TitleCase, WebServerSentenceKeyHasNoDigits) {
  ExpectCases("tc(sc)tc", {"COVID-19"}, {{"After COVID-19", "After COVID-19"}});
  // With Drop, the word's key leaves out digits. "COVID-19" then no longer matches the listed
  // "COVID-19" and is lower-cased, but it matches a listed "COVID-".
  ExpectCases("tc(sc)tc", {"COVID-19"}, {{"After COVID-19", "After covid-19"}}, SentenceKeyDigits::Drop);
  ExpectCases("tc(sc)tc", {"COVID-"}, {{"After COVID-19", "After COVID-19"}}, SentenceKeyDigits::Drop);
}

TEST(TitleCase, LeftAsEnteredOrEmptyAndInnerQuotes) {
  const Words words = {"of"};
  // Empty codes or tc(no) leave the title as entered. Any other value, such as "maybe", gives an
  // empty result.
  ExpectCases("", words, {{"the OF dna", "the OF dna"}});
  ExpectCases("tc(no)tc", words, {{"the OF dna", "the OF dna"}});
  ExpectCases("tc(maybe)tc", words, {{"the OF dna", ""}});
  // With sd(yes), inner double quotes become single quotes when bp holds a double quote and ap
  // holds one as well. An ap of "." alone, or sd(no), leaves them as they are.
  ExpectCases("tc(no)tc sd(yes)sd bp(\")bp ap(.\")ap", words, {{"The \"new\" deal", "The 'new' deal"}});
  ExpectCases("tc(yes)tc sd(yes)sd bp(\")bp ap(\")ap", words, {{"the \"new\" deal", "The 'New' Deal"}});
  ExpectCases("tc(no)tc sd(yes)sd bp(\")bp ap(.)ap", words, {{"The \"new\" deal", "The \"new\" deal"}});
  ExpectCases("tc(no)tc sd(no)sd bp(\")bp ap(\")ap", words, {{"The \"new\" deal", "The \"new\" deal"}});
}

// The engine with the installation's list file.
class CaseWordFileTest : public ::testing::Test {
 protected:
  // Both install paths point to the temporary directory. engine_ is declared last because it is
  // given the addresses of the other members, which must be built first. The two null store slots
  // are not needed by titleCase.
  CaseWordFileTest()
      : file_(sys::InstallPaths(dir_.path().string(), dir_.path().string())),
        engine_({&styles_, &refs_, &journals_, &settings_, &labels_, nullptr, nullptr, &file_}, prompter_, {}) {}

  void WriteList(const std::string& relative, const std::string& text) {
    const std::filesystem::path path = dir_.path() / relative;
    std::filesystem::create_directories(path.parent_path());
    // Binary mode writes "\r\n" as given, so the list reader meets CRLF line ends.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }

  lumora::testing::TempDir dir_;
  CaseWordFile file_;
  MemoryStyleStore styles_;
  MemoryReferenceStore refs_;
  MemoryJournalNameStore journals_;
  MemorySettingsStore settings_;
  LabelMap labels_;
  testing::ScriptedPrompter prompter_;
  FormattingEngine engine_;
};

TEST_F(CaseWordFileTest, MissingListCasesTitlesAndSaysSoOnce) {
  // With no list file, titles are still cased as if no word were listed. Two calls leave only one
  // error entry.
  EXPECT_EQ(engine_.titleCase("the of dna", "tc(yes)tc"), "The Of Dna");
  EXPECT_EQ(engine_.titleCase("The Structure Of DNA", "tc(sc)tc"), "The structure of dna");
  EXPECT_EQ(engine_.scanErrorList, Words{FormattingEngine::kCaseWordListError});

  // Titles left as entered never read the list.
  engine_.scanErrorList.clear();
  EXPECT_EQ(engine_.titleCase("the of dna", "tc(no)tc"), "the of dna");
  EXPECT_TRUE(engine_.scanErrorList.empty());

  // Written under another case of its name, the list is found by the next title.
  WriteList("global/caseWord.txt", "of\r\nDNA\r\n");
  // After the file is written, "of" and "DNA" are listed and "and", which is not listed, is
  // capitalised. The error list stays empty.
  EXPECT_EQ(engine_.titleCase("the of dna and DNA", "tc(yes)tc"), "The of Dna And DNA");
  EXPECT_TRUE(engine_.scanErrorList.empty());
}

TEST_F(CaseWordFileTest, ListIsReadAgainOnlyWhenTheFileChanged) {
  WriteList("Global/CaseWord.txt", "of\n");
  EXPECT_EQ(engine_.titleCase("war of worlds", "tc(yes)tc"), "War of Worlds");
  EXPECT_EQ(engine_.titleCase("war of worlds", "tc(yes)tc"), "War of Worlds");
  // The second call with an unchanged file uses the list already read, so the read count stays at
  // 1.
  EXPECT_EQ(file_.Reads(), 1);

  WriteList("Global/CaseWord.txt", "of\nworlds\n");
  // Rewriting the file changes it, so the list is read again. The newly listed "worlds" now stays
  // lower case.
  EXPECT_EQ(engine_.titleCase("war of worlds", "tc(yes)tc"), "War of worlds");
  EXPECT_EQ(file_.Reads(), 2);

  std::filesystem::remove(dir_.path() / "Global/CaseWord.txt");
  // Once the file is removed, titles are cased with no listed words, and the error is recorded
  // again.
  EXPECT_EQ(engine_.titleCase("war of worlds", "tc(yes)tc"), "War Of Worlds");
  EXPECT_EQ(engine_.scanErrorList, Words{FormattingEngine::kCaseWordListError});
}

TEST_F(CaseWordFileTest, WebServerEngineUsesItsOwnSentenceKey) {
  WriteList("Global/CaseWord.txt", "COVID-19\n");
  EngineOptions web;
  web.program = EngineProgram::WebServer;
  FormattingEngine server({&styles_, &refs_, &journals_, &settings_, &labels_, nullptr, nullptr, &file_}, prompter_,
                          web);
  // The web server engine drops digits from its sentence keys, so the listed "COVID-19" does not
  // match there. The desktop engine keeps the digits, so the word matches and stays as typed.
  EXPECT_EQ(server.titleCase("After COVID-19", "tc(sc)tc"), "After covid-19");
  EXPECT_EQ(engine_.titleCase("After COVID-19", "tc(sc)tc"), "After COVID-19");
}

}  // namespace
}  // namespace lumora::citation
