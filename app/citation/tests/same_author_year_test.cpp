// Works of the same author and year at the end of a run: initials, more
// names, titles and letters; the order of the records; later name forms.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "app/citation/citations/citation_text.h"
#include "app/citation/citations/first_pass.h"
#include "app/citation/citations/same_author_year.h"
#include "app/citation/fixture.h"
#include "app/citation/format_row.h"
#include "app/citation/formatting_engine.h"
#include "app/citation/bibliography_text.h"
#include "app/citation/tests/fixture_stores_helpers.h"
#include "app/citation/text_helpers.h"
#include "platform/richtext/rtf_reader.h"

namespace lumora::citation {
namespace {

using Items = std::vector<std::pair<std::string, std::string>>;

// Removes the HTML group mark and every brace, so "{}{Smith}{}{ }{1997}{}a" compares as "Smith
// 1997a".
std::string Visible(const std::string& text) {
  return ReplaceAll(ReplaceAll(ReplaceAll(text, std::string(kHtmlGroupMark), ""), "{", ""), "}", "");
}

class SameAuthorYear : public ::testing::Test {
 protected:
  SameAuthorYear() : data_("same_author_year.json") {}

  void Misc(const std::string& extra) {
    // Each call replaces the whole Cit_misc field, so codes set by an earlier call do not carry
    // over. The fixed codes come first and the extra ones follow.
    data_.Row("Ambiguous").Field(FormatField::Cit_misc) = "bp(()bp ap())ap cs(; )cs sc(0)sc " + extra;
  }
  void CitItems(const Items& items) {
    // Sequence and detail are both built from the same item list, so the two fields stay in step.
    data_.Row("Ambiguous").Field(FormatField::Cit_sequence) = SequenceOfItems(items);
    data_.Row("Ambiguous").Field(FormatField::Cit_detail) = DetailOfItems(items);
  }
  // A run's first pass, its entries and the end-of-run routine.
  FormattingEngine& Run(const std::string& paragraph, bool html = false) {
    // Each call makes a fresh engine, so a second Run starts with no earlier citations or entries.
    // Replacing engine_ destroys the previous engine, so a reference returned by an earlier Run
    // must not be used afterwards.
    engine_ = data_.MakeEngine("Ambiguous");
    CitationFirstPass pass(*engine_, html ? ManuscriptKind::Html : ManuscriptKind::Rtf);
    pass.Start();
    pass.Paragraph(paragraph);
    // The ids collected by the first pass are copied and the list is cleared. Each id is then
    // pushed back only after its entry is added, so its position in citRefIdList is the position
    // of its entry in bibOutList, which Entry relies on.
    const TextList cited = engine_->citRefIdList;
    engine_->citRefIdList.clear();
    for (const std::string& id : cited) {
      // Every cited id must be found among the fixture references; a miss is recorded and the loop
      // goes on.
      EXPECT_TRUE(data_.refs.Locate(std::stoll(id)));
      engine_->format_prep(FormatPass::First);
      if (html) {
        engine_->addBibRefListHTML(std::stoll(id), "justForExport");
      } else {
        engine_->addBibRefList(std::stoll(id), "justForExport");
      }
      engine_->citRefIdList.push_back(id);
    }
    // The end-of-run routine then works on the collected records and entries, in the HTML or RTF
    // form that the flag selects.
    engine_->finishCitationRecords(html);
    return *engine_;
  }
  std::string Entry(const std::string& id) {
    const int at = IndexOfText(engine_->citRefIdList, id);
    // Gives an empty string for an id that has no entry, and strips the sort key so the tests
    // compare only the entry text.
    return at < 0 ? std::string() : StripSortKey(engine_->bibOutList.at(static_cast<std::size_t>(at)));
  }
  std::vector<std::string> VisibleCitations() const {
    std::vector<std::string> out;
    for (const std::string& c : engine_->citOutList) out.push_back(Visible(c));
    return out;
  }

  testing::FixtureStores data_;
  std::unique_ptr<FormattingEngine> engine_;
};

TEST_F(SameAuthorYear, InitialsMakeCitationsUnique) {
  Misc("ai(yes)ai nf(2)nf al(yes)al");
  Run("[Smith 1997 #1] [Smith 1997 #2]");
  // The initials alone tell the two works apart, so neither entry gets a year letter.
  EXPECT_EQ(VisibleCitations(), (std::vector<std::string>{"J Smith 1997", "K Smith 1997"}));
  EXPECT_EQ(Entry("1").find("1997a"), std::string::npos) << Entry("1");
  EXPECT_EQ(Entry("2").find("1997b"), std::string::npos) << Entry("2");
  // In HTML too.
  Run("<p>[Smith 1997 #1] [Smith 1997 #2]</p>", true);
  EXPECT_EQ(VisibleCitations(), (std::vector<std::string>{"J Smith 1997", "K Smith 1997"}));
}

TEST_F(SameAuthorYear, NameFormatChangesOnlyNameFormats) {
  // Only nf and fa values equal to the old form "2" become "7", and mn(2) is left as it was. With
  // an empty old form, the empty nf() is left as it was too.
  EXPECT_EQ(WithNameFormat("Authors{ nf(2)nf mn(2)mn fa(2)fa an(12)an }Authors; ", "2", "7"),
            "Authors{ nf(7)nf mn(2)mn fa(7)fa an(12)an }Authors; ");
  EXPECT_EQ(WithNameFormat("Authors{ nf()nf }Authors; ", "", "7"), "Authors{ nf()nf }Authors; ");
  // The long form keeps mn: two names abbreviated to the first.
  Misc("ai(yes)ai nf(3)nf");
  CitItems({{"Authors", "nf(2)nf ab(1)ab mn(2)mn an(1)an ad( et al.)ad"}, {"Year", "bp( )bp"}});
  Run("[Smith #3] [Smith #4]");
  // The two works still read alike after the change of form.
  EXPECT_EQ(VisibleCitations(), (std::vector<std::string>{"S Smith et al. 1997", "S Smith et al. 1997"}));
}

TEST_F(SameAuthorYear, MoreNamesUntilUnique) {
  Misc("ma(yes)ma");
  CitItems({{"Authors", "nf(11)nf ab(1)ab mn(2)mn an(1)an tf( and )tf"}, {"Year", "bp( )bp"}});
  Run("[Smith #3] [Smith #4]");
  // With ma(yes), second names are added until the two citations differ.
  EXPECT_EQ(VisibleCitations(), (std::vector<std::string>{"Smith and Jones 1997", "Smith and Brown 1997"}));
  // A work by fewer names resolves the others against it.
  Run("[Smith #3] [Smith #4] [Smith #5]");
  // Work #5 lists Smith alone, so it keeps the short form, while the other two keep their second
  // names.
  EXPECT_EQ(VisibleCitations(),
            (std::vector<std::string>{"Smith and Jones 1997", "Smith and Brown 1997", "Smith 1997"}));
}

TEST_F(SameAuthorYear, LettersInCitationsAndEntries) {
  Misc("al(yes)al");
  // Letter a goes to the work whose entry sorts first, whatever the order
  // of citation; a later citation of it gets a too.
  Run("[Smith #6] [Smith #1] [Smith #1]");
  // Work #6 is cited first but gets b, because #1's entry sorts first.
  EXPECT_EQ(VisibleCitations(), (std::vector<std::string>{"Smith 1997b", "Smith 1997a", "Smith 1997a"}));
  EXPECT_NE(Entry("1").find("1997a"), std::string::npos) << Entry("1");
  EXPECT_NE(Entry("6").find("1997b"), std::string::npos) << Entry("6");
  const int at1 = IndexOfText(engine_->citRefIdList, "1");
  // The letter also goes into the entry's sort key, so a later sort keeps a ahead of b.
  EXPECT_NE(SortKeyOf(engine_->bibOutList.at(static_cast<std::size_t>(at1))).find("1997a"), std::string::npos);

  struct Case {
    const char* name;
    std::string misc;
    std::string authorCodes;
    std::string text;
  };
  // Each case cites both works in one bracket. In these cases lf(0) joins the letters after one
  // year, lf(1) repeats the year, ao(yes) writes the names once, sw with st sets the separator,
  // and at(yes) shows titles in place of letters, shortened by as(yes).
  const Case cases[] = {
      {"compact letters", "al(yes)al lf(0)lf", "nf(11)nf ao(no)ao", "Smith 1997a,b"},
      {"names once, compact", "al(yes)al lf(0)lf", "nf(11)nf ao(yes)ao", "Smith 1997a,b"},
      {"names once, full years", "al(yes)al lf(1)lf", "nf(11)nf ao(yes)ao", "Smith 1997a, 1997b"},
      {"names once, own separator", "al(yes)al lf(1)lf", "nf(11)nf ao(yes)ao sw(yes)sw st( & )st", "Smith 1997a & 1997b"},
      {"full years, names each time", "al(yes)al lf(1)lf", "nf(11)nf ao(no)ao", "Smith 1997a; Smith 1997b"},
      {"titles instead of letters", "al(yes)al at(yes)at", "nf(11)nf ao(no)ao", "Smith, Alpha 1997; Smith, Zeta 1997"},
      {"short titles", "al(yes)al at(yes)at as(yes)as", "nf(11)nf ao(no)ao", "Smith, Alpha 1997; Smith, Z 1997"},
  };
  for (const Case& c : cases) {
    Misc(c.misc);
    CitItems({{"Authors", c.authorCodes}, {"Year", "bp( )bp"}});
    Run("[Smith #6 / Smith #1]");
    EXPECT_EQ(VisibleCitations(), std::vector<std::string>{c.text}) << c.name;
    // The entries carry the letters the citations show, and only those.
    const bool titled = c.misc.find("at(yes)") != std::string::npos;
    EXPECT_EQ(Entry("1").find("1997a") != std::string::npos, !titled) << c.name << Entry("1");
    EXPECT_EQ(Entry("6").find("1997b") != std::string::npos, !titled) << c.name << Entry("6");
    for (const std::string& html : {std::string("<p>[Smith #6 / Smith #1]</p>")}) {
      Run(html, true);
      EXPECT_EQ(VisibleCitations(), std::vector<std::string>{c.text}) << c.name << " (HTML)";
    }
  }
}

TEST_F(SameAuthorYear, LettersPastZAreWrittenAsText) {
  Misc("al(yes)al");
  std::string paragraph;
  for (int i = 0; i < 28; ++i) {
    const long long id = 100 + i;
    // Twenty-eight works share author and year. The titles T00 to T27 are zero-padded so that
    // title order matches id order.
    data_.refs.Put({id, {{"Ref_type", "Book"}, {"Authors", "Smith, John"}, {"Year_pub", "1997"},
                         {"Title", "T" + std::string(i < 10 ? "0" : "") + std::to_string(i)}}});
    paragraph += "[Smith #" + std::to_string(id) + "] ";
  }
  FormattingEngine& e = Run(paragraph);
  ASSERT_EQ(e.citOutList.size(), 28u);
  // The letters a to z cover the first 26 works. Next in character order come '{', escaped as \{
  // in RTF, and then '|'.
  EXPECT_EQ(e.citOutList[0], "{}{Smith}{}{ }{1997}{}a");
  EXPECT_EQ(e.citOutList[25], "{}{Smith}{}{ }{1997}{}z");
  EXPECT_EQ(e.citOutList[26], "{}{Smith}{}{ }{1997}{}\\{");
  EXPECT_EQ(e.citOutList[27], "{}{Smith}{}{ }{1997}{}|");
  EXPECT_NE(Entry("126").find("1997\\{"), std::string::npos) << Entry("126");
  // Reading all citations and entries back as one RTF document without warnings shows that the
  // escaped letter keeps the braces balanced.
  std::string document = "{\\rtf1 ";
  for (const std::string& c : e.citOutList) document += c + "\\par ";
  for (const std::string& entry : e.bibOutList) document += StripSortKey(entry) + "\\par ";
  const rtf::Document read = rtf::RtfReader().Read(document + "}");
  EXPECT_TRUE(read.warnings.empty());

  FormattingEngine& html = Run("<p>" + paragraph + "</p>", true);
  // In HTML, the '{' is not escaped; it follows three "<!>" marks.
  EXPECT_TRUE(html.citOutList.at(26).ends_with("1997<!><!><!>{"))
      << html.citOutList.at(26);
  EXPECT_TRUE(html.citOutList.at(27).ends_with("<!><!><!>|")) << html.citOutList.at(27);

  EXPECT_EQ(LetterText('<', TextKind::Html), "&lt;");
  EXPECT_EQ(NextLetter('~'), 0xA1);
  EXPECT_EQ(LetterText(0xA1, TextKind::Rtf), "\\u161?");
  EXPECT_EQ(LetterText(0xA1, TextKind::Html), "&#161;");
}

TEST_F(SameAuthorYear, LaterNameFormsOfEveryPair) {
  testing::FixtureStores citations("citations.json");
  // The first pass is followed directly by the end-of-run routine, with no entries added.
  auto engine = citations.MakeEngine("Later Names");
  CitationFirstPass pass(*engine, ManuscriptKind::Rtf);
  pass.Start();
  pass.Paragraph("[Smith #30] [Lee #31] [Smith #30] [Lee #31]");
  engine->finishCitationRecords(false);
  std::vector<std::string> shown;
  for (const std::string& c : engine->citOutList) shown.push_back(Visible(c));
  EXPECT_EQ(shown, (std::vector<std::string>{"Smith, Jones, and Brown 2005", "Lee, Kim, and Park 2006",
                                             "Smith et al. 2005", "Lee et al. 2006"}));
}

// The exchange walk of the records, as a run describes it.
void ExchangeWalk(FormattingEngine& e) {
  // A record whose id has no entry, or whose index lies past bibOutList, gets an empty entry and
  // sorts before any record that has one.
  const auto entry = [&](std::size_t r) {
    const int at = IndexOfText(e.citRefIdList, e.citRefList[r]);
    return at < 0 || static_cast<std::size_t>(at) >= e.bibOutList.size() ? std::string()
                                                                          : e.bibOutList[static_cast<std::size_t>(at)];
  };
  const std::size_t n = e.citAuYearList.size();
  // This is a bubble sort: each pass carries the smallest remaining entry down to position i-1.
  // Swapping only on a strict greater-than keeps equal entries in their order; for example, the
  // entries "b","a" swap but "a","a" do not.
  for (std::size_t i = 1; i < n; ++i) {
    for (std::size_t j = n - 1; j >= i; --j) {
      if (entry(j - 1) > entry(j)) {
        // The four record lists are swapped together, so each record's key, text, reference and
        // position stay aligned.
        for (TextList* list : {&e.citAuYearList, &e.citTextList, &e.citRefList, &e.citPosList}) {
          std::swap((*list)[j - 1], (*list)[j]);
        }
      }
    }
  }
}

// The letter walk from every record over all later ones, as a run
// describes it.
std::vector<LetterGiven> QuadraticLetters(const TextList& keys, const TextList& refs) {
  std::vector<LetterGiven> out;
  const std::size_t n = keys.size();
  const auto firstWithKey = [&](std::size_t r) {
    for (std::size_t i = 0; i < r; ++i) {
      if (keys[i] == keys[r]) return false;
    }
    return true;
  };
  const auto firstOfRef = [&](std::size_t s) {
    for (std::size_t i = 0; i < s; ++i) {
      if (refs[i] == refs[s]) return false;
    }
    return true;
  };
  for (std::size_t r = 0; r < n; ++r) {
    // Only the first record of each key starts a letter group.
    if (!firstWithKey(r)) continue;
    bool shared = false;
    for (std::size_t i = 0; i < n; ++i) shared = shared || (keys[i] == keys[r] && refs[i] != refs[r]);
    // A key cited only through a single reference needs no letters.
    if (!shared) continue;
    // The group's first record gets 'a', flagged as an entry letter.
    out.push_back({r, 'a', true});
    int last = 'a';
    int next = 'a';
    bool otherGiven = false;
    for (std::size_t s = r + 1; s < n; ++s) {
      if (keys[s] != keys[r]) continue;
      if (refs[s] != refs[r]) {
        // A reference seen for the first time advances the letter, so a, b, c follow the order of
        // first appearance. A record whose reference appeared earlier takes the current last
        // letter.
        if (firstOfRef(s)) last = next = NextLetter(next);
        out.push_back({s, last, true});
        otherGiven = true;
        continue;
      }
      bool follows = false;
      for (std::size_t t = s + 1; t < n; ++t) follows = follows || (keys[t] == keys[r] && refs[t] != refs[r]);
      // Repeat records of the first reference also get 'a', flagged as no entry letter, when a
      // record of another reference with the same key comes before or after them.
      if (otherGiven || follows) out.push_back({s, 'a', false});
    }
  }
  return out;
}

TEST(SameAuthorYearWalks, EqualTheDescribedWalksOnAShuffledRun) {
  testing::FixtureStores data("citations.json");
  // The fixed seed makes all three rounds reproducible.
  std::mt19937 random(7);
  for (int round = 0; round < 3; ++round) {
    auto fast = data.MakeEngine("Numbered");
    for (int id = 0; id < 40; ++id) {
      fast->citRefIdList.push_back(std::to_string(id));
      // Forty ids draw entries from 25 values, so equal entries test the sort's order of ties.
      fast->bibOutList.push_back("entry " + std::to_string(random() % 25));  // equal entries too
    }
    for (int r = 0; r < 300; ++r) {
      // Ids run from 0 to 44, so ids 40 to 44 have no entry, and id % 9 gives nine keys shared by
      // many records.
      const int id = static_cast<int>(random() % 45);  // some without an entry
      fast->citAuYearList.push_back("key " + std::to_string(id % 9));
      fast->citTextList.push_back("text " + std::to_string(r));
      fast->citRefList.push_back(std::to_string(id));
      fast->citPosList.push_back(std::to_string(r));
    }
    auto slow = data.MakeEngine("Numbered");
    // Copies all six lists member by member, so both engines start from the same records.
    for (TextList FormattingEngine::*list :
         {&FormattingEngine::citRefIdList, &FormattingEngine::bibOutList, &FormattingEngine::citAuYearList,
          &FormattingEngine::citTextList, &FormattingEngine::citRefList, &FormattingEngine::citPosList}) {
      (*slow).*list = (*fast).*list;
    }
    // Matching texts and positions show that the engine's routine orders the records, ties
    // included, exactly as the exchange walk does.
    fast->finishCitationRecords(false);
    ExchangeWalk(*slow);
    EXPECT_EQ(fast->citTextList, slow->citTextList);
    EXPECT_EQ(fast->citPosList, slow->citPosList);

    // Letters computed on the sorted lists must match the quadratic walk in record, letter and
    // entry flag, in the same order.
    const std::vector<LetterGiven> letters = SameAuthorYearLetters(fast->citAuYearList, fast->citRefList);
    const std::vector<LetterGiven> expected = QuadraticLetters(fast->citAuYearList, fast->citRefList);
    ASSERT_EQ(letters.size(), expected.size());
    for (std::size_t i = 0; i < letters.size(); ++i) {
      EXPECT_EQ(letters[i].record, expected[i].record);
      EXPECT_EQ(letters[i].letter, expected[i].letter);
      EXPECT_EQ(letters[i].entry, expected[i].entry);
    }
  }
}

}  // namespace
}  // namespace lumora::citation
