// Reading option codes and template items, and splitting sequences, as the
// stored style strings mean them.

#include "app/citation/option_codes.h"

#include <gtest/gtest.h>

#include "app/citation/fixture.h"
#include "app/citation/formatting_engine.h"
#include "app/citation/memory_stores.h"
#include "app/citation/tests/scripted_prompter_helpers.h"

namespace lumora::citation {
namespace {

// One row: a name shown on failure, the codes string, the code sought and the expected value.
struct CodeCase {
  const char* name;
  const char* codes;
  const char* code;
  const char* value;
};

// For code "cs" in "rd(-)rd cs(, )cs" the value is ", "; when the closing mark comes first or is
// absent, the value is empty.
TEST(OptionCodes, CodeValueTakesTheFirstMarks) {
  const CodeCase cases[] = {
      {"separator_with_blank", "rd(-)rd cs(, )cs", "cs", ", "},
      {"range_delimiter", "rd(-)rd cs(, )cs", "rd", "-"},
      {"absent", "rd(-)rd cs(, )cs", "bt", ""},
      {"opening_mark_inside_another_value", "bp(ap(x)ap)bp ap(])ap", "ap", "x"},
      {"value_holding_another_entry", "bp(ap(x)ap)bp ap(])ap", "bp", "ap(x)ap"},
      {"empty_value", "bp()bp", "bp", ""},
      {"closing_before_opening", ")bpxx bp(y", "bp", ""},
      {"not_closed", "bp(abc", "bp", ""},
      {"case_sensitive", "BP(x)BP", "bp", ""},
      {"blanks_and_punctuation_kept", "it( et al. )it", "it", " et al. "},
      {"multibyte_value", "st(§ é)st", "st", "§ é"},
      {"empty_codes", "", "bp", ""},
  };
  // Each case's name goes into the failure message.
  for (const auto& c : cases) EXPECT_EQ(codeValue(c.codes, c.code), c.value) << c.name;
}

TEST(OptionCodes, ItemCodesTellItemsApartByTheirNeighbours) {
  const std::vector<std::pair<std::string, std::string>> items = {
      {"Static Text", "st(See )st"}, {"Title", "tc(yes)tc"}, {"Static Text", "st(.)st"}};
  // Each item becomes "Label{ codes }Label; ", and the sequence lists the labels, each followed by
  // ", ".
  const std::string detail = DetailOfItems(items);
  ASSERT_EQ(SequenceOfItems(items), "Static Text, Title, Static Text, ");
  ASSERT_EQ(detail, "Static Text{ st(See )st }Static Text; Title{ tc(yes)tc }Title; Static Text{ st(.)st }Static Text; ");

  // An empty neighbour stands for the template's start or end, which tells the first "Static Text"
  // from the last.
  EXPECT_EQ(itemCodes(detail, "", "Static Text", "Title"), "st(See )st");
  EXPECT_EQ(itemCodes(detail, "Static Text", "Title", "Static Text"), "tc(yes)tc");
  EXPECT_EQ(itemCodes(detail, "Title", "Static Text", ""), "st(.)st");
  // A label or neighbour that is not there reads nothing.
  EXPECT_EQ(itemCodes(detail, "Year", "Title", "Static Text"), "");
  EXPECT_EQ(itemCodes(detail, "Static Text", "Title", "Year"), "");
  EXPECT_EQ(itemCodes(detail, "", "Authors", ""), "");

  // A one-item template, and a "Tab" item with no codes.
  EXPECT_EQ(itemCodes(DetailOfItems({{"Authors", "nf(3)nf"}}), "", "Authors", ""), "nf(3)nf");
  EXPECT_EQ(itemCodes(DetailOfItems({{"Tab", ""}}), "", "Tab", ""), "");

  // Equal labels with equal neighbours share the first item's codes.
  const std::string twins = DetailOfItems({{"Year", ""}, {"Tab", "a"}, {"Year", ""}, {"Tab", "b"}, {"Year", ""}});
  // Both "Tab" items sit between two "Year" items, so the first one's codes, "a", are read.
  EXPECT_EQ(itemCodes(twins, "Year", "Tab", "Year"), "a");
}

TEST(OptionCodes, SeperateSequenceAppendsLabelsWithTheirComma) {
  MemoryStyleStore styles;
  MemoryReferenceStore refs;
  MemorySettingsStore settings;
  MemoryJournalNameStore journals;
  LabelMap labels;
  testing::ScriptedPrompter prompter;
  // An engine on empty in-memory stores; only its sequence lists and flag are used.
  FormattingEngine engine({&styles, &refs, &journals, &settings, &labels}, prompter, {});

  engine.titleForAuthor = true;
  // Only labels followed by ", " are taken, so "Year" at the end is dropped and the cit list gets
  // "Authors" alone; the call also clears titleForAuthor.
  engine.seperateSequence("Authors, Year", "cit");
  EXPECT_EQ(engine.citSeqList, (std::vector<std::string>{"Authors"}));
  EXPECT_FALSE(engine.titleForAuthor);

  engine.bibSeqList = {"Tab"};
  // Labels are appended after what the list already holds.
  engine.seperateSequence("Authors, Year, Title, ", "bib");
  EXPECT_EQ(engine.bibSeqList, (std::vector<std::string>{"Tab", "Authors", "Year", "Title"}));

  engine.seperateSequence("Authors, Year, ", "other");
  engine.seperateSequence("", "cit");
  engine.seperateSequence("Year", "cit");
  // A target other than cit or bib, an empty sequence and a label without its comma add nothing to
  // the cit list.
  EXPECT_EQ(engine.citSeqList, (std::vector<std::string>{"Authors"}));

  // Labels keep their characters; a comma without its blank loses the
  // next label's first character, as the stored data means it.
  engine.citSeqList.clear();
  engine.seperateSequence("Année, Auteurs,X, ", "cit");
  EXPECT_EQ(engine.citSeqList, (std::vector<std::string>{"Année", "Auteurs", ""}));
}

TEST(OptionCodes, ItemBlockFindsTheItemNamedExactly) {
  const std::string detail = "Secondary Authors{ nf(2)nf }Secondary Authors; Authors{ nf(11)nf ao(yes)ao }Authors; ";
  // Matching is by whole name, so "Authors" skips "Secondary Authors", and the codes come back
  // without their surrounding blanks.
  EXPECT_EQ(itemBlock(detail, "Authors"), "nf(11)nf ao(yes)ao");
  EXPECT_EQ(itemBlock(detail, "Secondary Authors"), "nf(2)nf");
  EXPECT_EQ(itemBlock("Secondary Authors{ nf(2)nf }Secondary Authors; ", "Authors"), "");
  // A block that is never closed reads as empty.
  EXPECT_EQ(itemBlock("Authors{ nf(2)nf", "Authors"), "");
}

}  // namespace
}  // namespace lumora::citation
