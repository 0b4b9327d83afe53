/*
 * Tests the pieces of temporary citation text and the copier that puts them together. The pure
 * functions are checked one by one: first author, BibTeX keys, single and LaTeX citations, sort
 * entries, category tagging and modifier insertion. TempCitationCopier is then driven through
 * FakeWindow, which serves the selection, current row, records, category posts and clipboard,
 * while a memory settings store supplies symbols and sort order. Each copy is checked in the
 * returned text, the clipboard, the file cjktempcit.txt and the posted categories.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/citation/memory_stores.h"
#include "app/references/citetext/temp_citation_copier.h"
#include "app/references/citetext/temp_citation_text.h"
#include "testing/temp_dir.h"

namespace lumora::references {
namespace {

CitedReference Ref(long long id, std::string authors, std::string year, std::string title = {},
                   std::string fileAs = {}, std::string categories = {}) {
  return {id, std::move(authors), std::move(year), std::move(title), std::move(fileAs), std::move(categories)};
}

// firstAuthor keeps the first word, cut at a blank or semicolon, so the comma stays attached. A
// key is the upper-cased surname, the year, and "ID" plus the Ref_ID, joined by colons. "John
// Smith" gives SMITH, "van Berg, A." gives VAN, and empty authors leave "2000:ID12".
TEST(TempCitationTextTest, FirstAuthorAndBibTexKeys) {
  EXPECT_EQ(firstAuthor("Smith, John; Doe, Jane"), "Smith,");
  EXPECT_EQ(firstAuthor("Jones, K."), "Jones,");
  EXPECT_EQ(firstAuthor("Plato"), "Plato");
  EXPECT_EQ(firstAuthor("Smith,J.; Doe"), "Smith,J.");
  struct Case {
    const char* authors;
    const char* key;
  } cases[] = {
      {"Smith, John", "SMITH:2000:ID12"},   {"John Smith", "SMITH:2000:ID12"},
      {"van Berg, A.", "VAN:2000:ID12"},    {"Smith,J.", "SMITH:2000:ID12"},
      {"", "2000:ID12"},                    {"Müller, Jörg", "MÜLLER:2000:ID12"},
      {"Smith, J.; Doe, A.", "SMITH:2000:ID12"},
  };
  for (const Case& c : cases) EXPECT_EQ(genBibTexKey(Ref(12, c.authors, "2000")), c.key) << c.authors;
}

TempCitationOptions Brackets() {
  TempCitationOptions o;
  o.symbols = {"[", "]", "#"};
  o.latexCitePrefix = "\\cite";
  o.multCitOrder = "unknown order";
  return o;
}

// The plain form is the prefix, start symbol, first author, year, number symbol with Ref_ID, and
// end symbol. useFileAs switches to the number symbol plus file-as, and falls back to the plain
// form when file-as is empty.
TEST(TempCitationTextTest, SingleAndFileAsForms) {
  TempCitationOptions o = Brackets();
  CitedReference smith = Ref(12, "Smith, John; Doe, Jane", "2000", "Growth", "Smith2000");
  EXPECT_EQ(singleTempCitation(smith, o, ""), "[Smith, 2000 #12]");
  EXPECT_EQ(singleTempCitation(smith, o, "see "), "see [Smith, 2000 #12]");
  o.useFileAs = true;
  EXPECT_EQ(singleTempCitation(smith, o, ""), "[#Smith2000]");
  smith.fileAs.clear();
  EXPECT_EQ(singleTempCitation(smith, o, ""), "[Smith, 2000 #12]");
  EXPECT_EQ(singleLatexCitation(smith, o, ""), "\\cite{SMITH:2000:ID12}");
}

// An entry is the key words named by the order, then "=" and the Ref_ID. Sorting ignores case, so
// "smith a" and "Smith A" tie and the Ref_ID text decides: "12" comes before "7". For an unknown
// order, the third argument keeps the selection order, even for twelve entries.
TEST(TempCitationTextTest, SortEntriesOrderByKeyWithoutCaseThenIdText) {
  std::vector<std::string> entries = {
      multCitSortEntry(Ref(7, "Smith", "2000", "A"), "Authors Title", 0),
      multCitSortEntry(Ref(12, "smith", "1999", "a"), "Authors Title", 1),
      multCitSortEntry(Ref(3, "Adams", "2001", "x=y"), "Authors Title", 2),
  };
  EXPECT_EQ(entries[2], "Adams x=y=3");
  sortMultCitEntries(entries);
  EXPECT_EQ(entries, (std::vector<std::string>{"Adams x=y=3", "smith a=12", "Smith A=7"}));
  EXPECT_EQ(refIdOfSortEntry(entries[0]), "3");
  EXPECT_EQ(multCitSortEntry(Ref(5, "A", "1999", "T"), "Authors Year Title", 0), "A 1999 T=5");
  EXPECT_EQ(multCitSortEntry(Ref(5, "A", "1999", "T"), "Year Authors", 0), "1999 A=5");
  // Any other order keeps the selection order, past ten rows too.
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < 12; ++i) kept.push_back(multCitSortEntry(Ref(100 - i, "Z", "1"), "other", i));
  std::vector<std::string> sorted = kept;
  sortMultCitEntries(sorted);
  EXPECT_EQ(sorted, kept);
}

// tagCategories appends the category after "; " unless it is already present, and "To_Cite" counts
// as the same name. insertShootModifier puts the modifier before the number symbol of the first
// citation only. It changes nothing when the symbol is empty or absent.
TEST(TempCitationTextTest, TaggingAndShootModifiers) {
  EXPECT_EQ(tagCategories("", "To Cite"), "To Cite");
  EXPECT_EQ(tagCategories("Biology; To_Cite", "To Cite"), "Biology; To_Cite");
  EXPECT_EQ(tagCategories("Biology", "To Cite"), "Biology; To Cite");
  EXPECT_EQ(tagCategories("To_Cite; Biology", "To Cite"), "To_Cite; Biology");
  EXPECT_EQ(insertShootModifier("[Smith 2000 #12 / Jones 1999 #7]", "#", kSuppressAuthorModifier),
            "[Smith 2000 ^na #12 / Jones 1999 #7]");
  EXPECT_EQ(insertShootModifier("[Smith 2000 #12]", "#", kSuppressYearModifier), "[Smith 2000 ^ny #12]");
  EXPECT_EQ(insertShootModifier("[Smith 2000 12]", "#", kSuppressYearModifier), "[Smith 2000 12]");
  EXPECT_EQ(insertShootModifier("[Smith 2000 #12]", "", kSuppressYearModifier), "[Smith 2000 #12]");
}

// Recording fakes of the window's parts.
struct FakeWindow : ISelectionRows, IReferenceRecords, ICategoryTagger, IClipboard {
  std::vector<long long> selected;
  long long current = 0;
  std::map<long long, CitedReference> records;
  std::vector<std::string> posted;
  std::string clipboard;

  std::vector<long long> SelectedRefIds() override { return selected; }
  long long CurrentRefId() override { return current; }
  // Unknown ids read as empty, which the row-99 case relies on.
  std::optional<CitedReference> Read(long long refId) override {
    auto it = records.find(refId);
    if (it == records.end()) return std::nullopt;
    return it->second;
  }
  // Records each post as "id:categories" and updates the record, so a later Read sees the tag.
  void PostCategories(long long refId, const std::string& categories) override {
    posted.push_back(std::to_string(refId) + ":" + categories);
    records[refId].categories = categories;
  }
  void SetText(const std::string& text) override { clipboard = text; }
  std::string Text() override { return clipboard; }
};

// "something else" is no known order, so several references keep their selection order. Record 3
// already carries To_Cite.
class TempCitationCopierTest : public ::testing::Test {
 protected:
  TempCitationCopierTest() {
    settings.Put("startSymbol", "[");
    settings.Put("endSymbol", "]");
    settings.Put("numberSymbol", "#");
    settings.Put("multCitOrder", "something else");
    window.records[12] = Ref(12, "Smith, John; Doe, Jane", "2000", "Growth", "Smith2000", "Biology");
    window.records[7] = Ref(7, "Jones, K.", "1999", "Sleep", "", "");
    window.records[3] = Ref(3, "Adams, B.", "2010", "Cells", "", "To_Cite");
  }
  TempCitationCopier Copier(TempCitationWindowSettings w = {}) {
    return TempCitationCopier({window, window, settings, window, window}, w, dir.path().string());
  }
  std::string TempFile() {
    std::ifstream in(dir.path() / "cjktempcit.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  lumora::testing::TempDir dir;
  citation::MemorySettingsStore settings;
  FakeWindow window;
};

// With no selection, the current row is cited and the prefix is kept. Once a row is selected, it
// wins over the current one. Tagging is off by default, so nothing is posted.
TEST_F(TempCitationCopierTest, OneReferenceTakesThePrefixAndReachesClipboardAndFile) {
  window.current = 12;
  EXPECT_EQ(Copier().Copy(false, "see "), "see [Smith, 2000 #12]");
  EXPECT_EQ(window.clipboard, "see [Smith, 2000 #12]");
  EXPECT_EQ(TempFile(), "see [Smith, 2000 #12]\r\n");
  window.selected = {7};
  EXPECT_EQ(Copier().Copy(false), "[Jones, 1999 #7]");
  EXPECT_TRUE(window.posted.empty());
}

TEST_F(TempCitationCopierTest, SeveralReferencesInOrderWithoutPrefixAndTagged) {
  window.selected = {12, 7};
  TempCitationWindowSettings w;
  w.tagCitedReferences = true;
  w.tagCategoryName = "To Cite";
  // Several references share one pair of brackets, joined by " / ", and the prefix is dropped.
  // Each reference is tagged in selection order.
  EXPECT_EQ(Copier(w).Copy(false, "see "), "[Smith, 2000 #12 / Jones, 1999 #7]");
  EXPECT_EQ(window.posted, (std::vector<std::string>{"12:Biology; To Cite", "7:To Cite"}));
  // Equal keys: the Ref_ID as text decides, 12 before 7.
  settings.Put("multCitOrder", "Authors Title");
  window.records[7].authors = window.records[12].authors;
  window.records[7].title = window.records[12].title;
  window.selected = {7, 12};
  EXPECT_EQ(Copier().Copy(false), "[Smith, 2000 #12 / Smith, 1999 #7]");
  // A reference already tagged is left alone.
  window.posted.clear();
  window.selected = {3};
  Copier(w).Copy(false);
  // The unchanged "To_Cite" text is still posted.
  EXPECT_EQ(window.posted, (std::vector<std::string>{"3:To_Cite"}));
}

TEST_F(TempCitationCopierTest, LatexAndFileAsForms) {
  window.selected = {12, 7, 3};
  TempCitationWindowSettings w;
  w.latexCitePrefix = "\\citep";
  // The LaTeX form lists every key, separated by ", ", in one command with the window's prefix.
  // With tagUsesFileAs, row 12 uses its file-as, and row 7, having none, takes the plain form.
  EXPECT_EQ(Copier(w).Copy(true), "\\citep{SMITH:2000:ID12, JONES:1999:ID7, ADAMS:2010:ID3}");
  w.tagUsesFileAs = true;
  window.selected = {12, 7};
  EXPECT_EQ(Copier(w).Copy(false), "[#Smith2000 / Jones, 1999 #7]");
  window.selected = {};
  window.current = 12;
  EXPECT_EQ(Copier(w).Copy(false), "[#Smith2000]");
}

TEST_F(TempCitationCopierTest, MissingSymbolsAndUnreadableRowsStillBuildText) {
  citation::MemorySettingsStore none;
  window.current = 7;
  TempCitationCopier copier({window, window, none, window, window}, {}, "");
  // An empty settings store gives no symbols, so only author, year and Ref_ID remain.
  EXPECT_EQ(copier.Copy(false), "Jones, 1999 7");
  // Row 99 cannot be read: its piece comes from the record read before it.
  window.selected = {7, 99};
  EXPECT_EQ(Copier().Copy(false), "[Jones, 1999 #7 / Jones, 1999 #7]");
}

}  // namespace
}  // namespace lumora::references
