// Sub-style defaults, adding and deleting sub-styles and the choices
// dialog's two lists, on the in-memory style tables.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/importexport/memory_row_store.h"
#include "app/importexport/row_store.h"
#include "app/styles/format_store.h"
#include "app/styles/sub_style.h"
#include "app/styles/template.h"
#include "engine/support/engine_error.h"

namespace lumora::styles {
namespace {

// The fixtures directory comes from a build definition. It supplies the default bibliography
// detail and the types file for DualList.
const std::string kDir = LUMORA_STYLES_FIXTURES;

// Opened in binary mode so the fixture's bytes are compared as they are, with no newline
// translation.
std::string ReadFixture(const std::string& name) {
  std::ifstream in(kDir + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Two styles: "APA" with no sub-style, "Nature" with a "Journal Article" one.
struct Styles {
  // rows must be declared before store, which is constructed over it.
  std::unique_ptr<importexport::MemoryRowStore> rows = importexport::MakeMemoryStyleRowStore();
  RowStoreFormatStore store{*rows};
  FormatRow nature;
  Styles() {
    // Two head rows are inserted, holding only the style names. Nature then gets one sub-style
    // that differs from the defaults in four columns, so copied rows can be told from fresh
    // defaults.
    for (const char* name : {"APA", "Nature"}) {
      importexport::Row head(rows->HeadFields().size());
      head[0] = name;
      rows->InsertHead(head);
    }
    nature = defaultFirstSubStyle("Nature", "Journal Article");
    nature[kCitNumber] = "no";
    nature[kBibSort] = "au";
    nature[kBibDetail] = "Title{ x }Title; ";
    nature[kBibSequence] = "Title, ";
    store.Append(nature);
  }
  // Lists the types in the order Rows gives them. The expectations show them sorted by type with
  // uppercase first ("Thesis" before "book").
  std::vector<std::string> Types(const std::string& style) {
    std::vector<std::string> out;
    for (const FormatRow& r : store.Rows(style)) out.push_back(r[kRefType]);
    return out;
  }
};

TEST(SubStyleDefaults, FirstSubStyle) {
  const FormatRow r = defaultFirstSubStyle("APA", "Journal Article");
  EXPECT_EQ(r[kJournalAbbr], "APA");
  EXPECT_EQ(r[kRefType], "Journal Article");
  EXPECT_EQ(r[kCitNumber], "yes");
  EXPECT_EQ(r[kBibSort], "ca");
  EXPECT_EQ(r[kCitSequence], "");
  EXPECT_EQ(r[kCitDetail], "");
  EXPECT_EQ(r.Code(kCitMisc, "bp"), "(");
  EXPECT_EQ(r.Code(kCitMisc, "bt"), "References:");
  EXPECT_TRUE(r[kCitMisc].ends_with("hg(0.5)hg ls(0)ls sa(0)sa"));
  EXPECT_EQ(r[kBibSequence], "Citation Number, Authors, Title, Secondary Title, Year, Volume, Start Page, End Page, Static Text, ");
  EXPECT_EQ(r[kBibDetail], ReadFixture("default_bib_detail.txt"));
  // Reading the detail with its sequence gives nine entries, one per label in the nine-label
  // sequence.
  EXPECT_EQ(Template::Read(r[kBibDetail], r[kBibSequence]).size(), 9u);
}

TEST(SubStyleDefaults, DefaultEntriesOfASequence) {
  struct Case {
    const char* label;
    const char* codes;
  } cases[] = {
      {"Volume", "bf()bf bp( )bp ff()ff af()af ap()ap"},
      {"Publisher", "bf()bf bp(, )bp ff()ff af()af ap()ap"},
      {"Start Page", "bf()bf bp( )bp ff()ff af()af ap()ap b1()b1 x1( )x1 f1()f1 a1()a1 y1()y1"},
      {"End Page", "bf()bf bp(-)bp ff()ff af()af ap()ap ep(0)ep se(yes)se"},
      {"Year", "bf()bf bp( )bp ff()ff af()af ap()ap yt(no)yt"},
      {"Tertiary Authors",
       "bf()bf bp( )bp ff()ff af()af ap()ap nf(1)nf fd(no)fd fa(1)fa nn()nn mn(50)mn an(50)an ad(, et al.)ad "
       "tf( and )tf mf(, )mf ml( and )ml"},
      {"Series Authors", "bf()bf bp( )bp ff()ff af()af ap()ap"},  // unlike fieldDefault
      {"CR", "bf()bf bp( )bp ff()ff af()af ap()ap"},
  };
  // Each case passes a one-label sequence "Label, " and expects that label's entry with the listed
  // default codes. Labels without extra defaults, such as "CR", get only the five base codes.
  for (const Case& c : cases)
    EXPECT_EQ(fieldsDefFormat(std::string(c.label) + ", "), EntryText(c.label, c.codes)) << c.label;
  // An empty sequence yields an empty detail.
  EXPECT_EQ(fieldsDefFormat(""), "");
}

// Book is added after Thesis but is expected first among Nature's types, because Rows returns them
// sorted. Book, the last one added, ends up as the current sub-style.
TEST(SubStyleDefaults, AddAndDeleteSubStyles) {
  Styles s;
  // A style without sub-styles gets the defaults.
  addRefType(s.store, "APA", "Book");
  EXPECT_EQ(s.store.Find("APA", "Book"), defaultFirstSubStyle("APA", "Book"));
  // Types added in one go copy the current sub-style, and each new one
  // becomes current.
  addRefType(s.store, "Nature", "Thesis");
  addRefType(s.store, "Nature", "Book");
  EXPECT_EQ(s.Types("Nature"), (std::vector<std::string>{"Book", "Journal Article", "Thesis"}));
  for (const char* type : {"Book", "Thesis"}) {
    FormatRow expected = s.nature;
    expected[kRefType] = type;
    EXPECT_EQ(s.store.Find("Nature", type), expected) << type;
  }
  EXPECT_EQ(s.store.Current("Nature")->fields[kRefType], "Book");
  // A type the style has already is the engine's key violation; nothing changes.
  EXPECT_THROW(addRefType(s.store, "Nature", "Book"), molvex::EMolvexEngineError);
  EXPECT_THROW(addRefType(s.store, "No Style", "Book"), std::runtime_error);
  delRefType(s.store, "Nature", "Thesis");
  // Deleting a type the style lacks neither throws nor changes anything.
  delRefType(s.store, "Nature", "Generic");
  EXPECT_EQ(s.Types("Nature"), (std::vector<std::string>{"Book", "Journal Article"}));
  EXPECT_EQ(s.Types("APA"), std::vector<std::string>{"Book"});
}

// Write finds its row by style and type. Changing the type makes it name no existing row, and
// Write throws instead of inserting.
TEST(SubStyleDefaults, WriteChangesFieldsTwoToEight) {
  Styles s;
  FormatRow changed = s.nature;
  changed[kBibSort] = "yr";
  changed[kCitDetail] = "Year{ y }Year; ";
  s.store.Write(changed);
  EXPECT_EQ(s.store.Find("Nature", "Journal Article"), changed);
  changed[kRefType] = "Book";
  EXPECT_THROW(s.store.Write(changed), std::runtime_error);
}

TEST(SubStyleDefaults, DualListMoves) {
  Styles s;
  DualList d(s.store, "Nature", kDir);
  EXPECT_EQ(d.Available(), (std::vector<std::string>{"book", "Book Section", "Generic", "Thesis"}));
  EXPECT_EQ(d.Included(), std::vector<std::string>{"Journal Article"});
  // All four buttons are on while both lists have entries. After ExcludeAll only the include pair
  // is on, and after IncludeAll only the exclude pair.
  EXPECT_EQ(d.SetButtons(), (DualListButtons{true, true, true, true}));

  // ">" takes the selected entries from the last to the first.
  d.SelectAvailable({"book", "Thesis"});
  d.Include();
  EXPECT_EQ(d.Included(), (std::vector<std::string>{"Journal Article", "Thesis", "book"}));
  EXPECT_EQ(d.Available(), (std::vector<std::string>{"Book Section", "Generic"}));
  // The new selection is put at the index of the first moved entry, so "book" at 0 leaves index 0
  // selected.
  EXPECT_EQ(d.AvailableSelected(), (std::vector<bool>{true, false}));  // where "book" stood
  EXPECT_EQ(s.Types("Nature"), (std::vector<std::string>{"Journal Article", "Thesis", "book"}));
  EXPECT_EQ(s.store.Find("Nature", "book")->fields[kBibDetail], s.nature[kBibDetail]);

  // "<" deletes at once; "Available" stays sorted.
  d.SelectIncluded({"Thesis"});
  d.Exclude();
  EXPECT_EQ(d.Available(), (std::vector<std::string>{"Book Section", "Generic", "Thesis"}));
  // Removing "Thesis" from index 1 leaves index 1 selected, now "book".
  EXPECT_EQ(d.IncludedSelected(), (std::vector<bool>{false, true}));
  EXPECT_FALSE(s.store.Find("Nature", "Thesis"));

  // Nothing selected: nothing moves, the first entry is selected.
  d.SelectAvailable({});
  d.Include();
  EXPECT_EQ(d.Included().size(), 2u);
  EXPECT_EQ(d.AvailableSelected(), (std::vector<bool>{true, false, false}));

  // A drop after the entry under the mouse; a drop on its own list does nothing.
  d.SelectAvailable({"Generic", "Thesis"});
  d.Drop(false, false, 0);
  EXPECT_EQ(d.Included().size(), 2u);
  // Generic and Thesis land after entry 0, at indices 1 and 2, and the first of them is selected.
  d.Drop(false, true, 0);
  EXPECT_EQ(d.Included(), (std::vector<std::string>{"Journal Article", "Generic", "Thesis", "book"}));
  EXPECT_EQ(d.IncludedSelected(), (std::vector<bool>{false, true, false, false}));
  EXPECT_EQ(s.Types("Nature").size(), 4u);

  d.ExcludeAll();
  EXPECT_TRUE(d.Included().empty());
  EXPECT_TRUE(s.Types("Nature").empty());
  EXPECT_EQ(d.SetButtons(), (DualListButtons{true, true, false, false}));
  // Without sub-styles left, the next type takes the defaults.
  d.SelectAvailable({"Thesis"});
  d.Include();
  EXPECT_EQ(s.store.Find("Nature", "Thesis"), defaultFirstSubStyle("Nature", "Thesis"));
  // After ExcludeAll, Available held all five types and Thesis took one. IncludeAll moves the
  // other four, giving five rows.
  d.IncludeAll();
  EXPECT_TRUE(d.Available().empty());
  EXPECT_EQ(d.SetButtons(), (DualListButtons{false, false, true, true}));
  EXPECT_EQ(s.Types("Nature").size(), 5u);
}

}  // namespace
}  // namespace lumora::styles
