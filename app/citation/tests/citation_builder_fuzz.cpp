// Mutated paragraphs through a run's first pass in four styles (author-date
// with joined groups and letters, numbered, notes, later name forms), RTF
// and HTML, then the end of the run: every search of the builder ends and
// nothing reads out of range.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/citation/citations/first_pass.h"
#include "app/citation/fixture.h"
#include "app/citation/formatting_engine.h"
#include "app/citation/stores.h"
#include "testing/mutation_fuzz.h"

namespace lumora::fuzz {

namespace {

// Four styles: an author-date one that joins slash-group names (ao) and dates (vb, vm, va), a
// numbered one, a notes one (the leading "*" in its name) with ibid and idem forms, and one with
// its own separator and anonymous-work codes. Reference 3's title carries braces and reference 4
// has no authors, an empty year and a non-ASCII title, so edge text reaches the builder.
constexpr const char* kFixture = R"({
  "styles": [
    {"name": "Author Date", "rows": [{"Ref_type": "Generic", "Cit_number": "no",
      "Cit_misc": "bp(()bp ap())ap cs(; )cs sc(0)sc al(yes)al lf(0)lf ai(yes)ai nf(2)nf ma(yes)ma",
      "Cit_items": [["Authors", "nf(11)nf ao(yes)ao nc(yes)nc vb(1)vb vm(2)vm va(1)va"], ["Year", "bp( )bp"],
                    ["Cited Pages", "bp(, )bp cp(0)cp"]],
      "Bib_sort": "ao", "Bib_items": [["Authors", "nf(2)nf"], ["Year", "bp( )bp"], ["Title", "bp(. )bp"]]}]},
    {"name": "Numbered", "rows": [{"Ref_type": "Generic", "Cit_number": "yes", "Cit_misc": "cs(, )cs rd(-)rd",
      "Bib_sort": "ca", "Bib_items": [["Citation Number", ""], ["Authors", "nf(2)nf"]]}]},
    {"name": "*Notes", "rows": [{"Ref_type": "Generic", "Cit_number": "no",
      "Cit_misc": "cr(yes)cr ts(yes)ts rr(0)rr rt(ibid)rt sr(0)sr st(idem)st",
      "Cit_items": [["Authors", "nf(2)nf"], ["Title", ""], ["Secondary Title", "bp(, )bp"], ["Cited Pages", ""]]}]},
    {"name": "Titles", "rows": [{"Ref_type": "Generic", "Cit_number": "no",
      "Cit_misc": "cs(; )cs sc(2)sc at(yes)at aw(1)aw",
      "Cit_items": [["Authors", "nf(11)nf ao(yes)ao sw(yes)sw st( & )st"], ["Year", ""]]}]}
  ],
  "references": [
    {"Ref_ID": 1, "Ref_type": "Book", "Authors": "Smith, John", "Year_pub": "1990", "Title": "A", "Sec_title": "J"},
    {"Ref_ID": 2, "Ref_type": "Book", "Authors": "Smith, Karl; Doe, A", "Year_pub": "1990", "Title": "B", "Sec_title": "J"},
    {"Ref_ID": 3, "Ref_type": "Book", "Authors": "Smith, John", "Year_pub": "1990", "Title": "{C}"},
    {"Ref_ID": 4, "Ref_type": "Book", "Year_pub": "", "Title": "Anon, \u00e9"}
  ],
  "labels": {"generic": ["Authors", "Year", "Title", "Secondary Title"],
             "fields": ["Authors", "Year_pub", "Title", "Sec_title"]}
})";

// Every question gets yes, so a missing reference never stops a run the way a no answer ends the
// scan.
class AnswerYes : public citation::Prompter {
 public:
  citation::PromptAnswer AskYesNoYesToAll(const std::string&) override { return citation::PromptAnswer::Yes; }
  bool AskYesNo(const std::string&) override { return true; }
};

}  // namespace

// The first byte picks the run and the rest is the paragraph: its value modulo 4 picks the style
// and bit 2 picks HTML. For example, byte 6 gives 6 % 4 = 2, the "*Notes" style, and 6 & 4 = 4,
// HTML. The result is always 0.
int CitationBuilderParagraph(const std::uint8_t* data, std::size_t size) {
  using namespace lumora::citation;
  // The function-local statics are built on the first call and shared by every later input, so
  // only the work done per call separates one input from the next.
  static const Fixture fixture = ParseFixture(kFixture, "citation builder fuzz", ".");
  static const char* const kStyles[] = {"Author Date", "Numbered", "*Notes", "Titles"};
  // An empty input has no selector byte, so it returns before data[0] is read.
  if (size == 0) return 0;
  const bool html = (data[0] & 4) != 0;
  // One engine for every input: a run starts from the state Start sets.
  static MemoryStyleStore styles = fixture.MakeStyleStore();
  static MemoryReferenceStore refs = fixture.MakeReferenceStore();
  static MemoryJournalNameStore journals;
  static MemorySettingsStore settings = fixture.MakeSettingsStore();
  static AnswerYes prompter;
  // The options come from a lambda called at once, which sets NoSubStylePrompt before the engine
  // is built.
  static FormattingEngine engine({&styles, &refs, &journals, &settings, &fixture.labels}, prompter, [] {
    EngineOptions options;
    options.NoSubStylePrompt = true;
    return options;
  }());
  engine.createStringLists();
  // Only kStyles' four entries can be picked, because data[0] % 4 is always 0 to 3.
  engine.styleName = kStyles[data[0] % 4];
  engine.symbols = {"[", "]", "#"};
  CitationFirstPass pass(engine, html ? ManuscriptKind::Html : ManuscriptKind::Rtf);
  pass.Start();
  // The marks are set again after Start, so the paragraph is scanned with these symbols whatever
  // Start leaves behind.
  engine.symbols = {"[", "]", "#"};
  // The paragraph is the size - 1 bytes after the selector, which may be empty.
  pass.Paragraph(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  // Entries for the end of the run (plain ones: the sorted form's collation
  // is the bibliography builder's, fuzzed elsewhere).
  engine.bibDirectAdd = true;
  // The cited ids are copied and the list is emptied, so that afterwards it holds only the ids
  // that were found in the store and given an entry.
  const TextList cited = engine.citRefIdList;
  engine.citRefIdList.clear();
  for (const std::string& id : cited) {
    if (!refs.Locate(std::stoll(id))) continue;
    // format_prep runs before each entry is added.
    engine.format_prep(FormatPass::First);
    if (html) {
      engine.addBibRefListHTML(std::stoll(id), "justForExport");
    } else {
      engine.addBibRefList(std::stoll(id), "justForExport");
    }
    engine.citRefIdList.push_back(id);
  }
  // After the records are finished, each position may equal citOutList.size() but must not exceed
  // it.
  engine.finishCitationRecords(html);
  for (const std::string& position : engine.citPosList) {
    EXPECT_LT(std::stoul(position), engine.citOutList.size() + 1) << "a record points into citOutList";
  }
  return 0;
}

}  // namespace lumora::fuzz

namespace lumora::citation {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Of puts the selector byte in front of the paragraph text.
Bytes Of(std::uint8_t style, const std::string& text) {
  Bytes out{style};
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

TEST(CitationBuilderFuzz, FirstPassAndEndOfRunSurviveMutatedParagraphs) {
  // The seed bytes 0, 4, 1, 2 and 3 pick Author Date in RTF, Author Date in HTML, Numbered, *Notes
  // and Titles. The seeds include an unclosed "((", repeats, and a missing reference #99.
  const std::vector<Bytes> seeds = {
      Of(0, "See [(see) Smith 1990 @5-7 #1 / Smith 1990 (p. 3) #3 / Smith #2] and [A #1 | B #2] [Smith ^na #1]"),
      Of(4, "<p>[Smith 1990 #1 / Smith 1990 #3] [Smith ((pre)) #2 ^ny] [x #1] [x #1]</p>"),
      Of(1, "[A #1] [B #2] [C #3] [D #4 / B #2 / C #3] [(cf.) B #2]"),
      Of(2, "[Smith #1] [Smith #1] [Smith @5 #1] [Doe #2] [Smith #1] [Anon #4] [Smith ((x #1]"),
      Of(3, "[Smith #1 / Smith #3 / Anon #4] [Smith #3 / Smith #1] [Nobody #99]"),
  };
  // Every input runs a whole first pass and end of run: fewer inputs, as
  // short as a paragraph (LUMORA_FUZZ_ITERATIONS raises the count).
  lumora::testing::FuzzOptions options;
  // There are 1500 mutated inputs of at most 1024 bytes each, since each one runs a whole pass.
  options.iterations = 1500;
  options.maxSize = 1024;
  const std::size_t fed =
      lumora::testing::RunCorpusFuzz("citation_builder", seeds, lumora::fuzz::CitationBuilderParagraph, options);
  // The count returned must exceed the number of seeds, so mutated inputs ran and not only the
  // seeds.
  EXPECT_GT(fed, seeds.size());
}

}  // namespace
}  // namespace lumora::citation
