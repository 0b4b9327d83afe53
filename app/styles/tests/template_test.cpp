// The template model: both stored forms kept parallel, entries addressed by
// position, the default code strings and the dialog dispatch.

#include <gtest/gtest.h>

#include <random>

#include "app/styles/template.h"

namespace lumora::styles {
namespace {

// Wraps EntryText so the cases below build details from the same well-formed entry text the
// template itself writes, instead of spelling out braces and closing labels by hand.
std::string Entry(const std::string& label, const std::string& codes) { return EntryText(label, codes); }

TEST(TemplateDetail, ReadsEntriesAndKeepsTheTextsAsStored) {
  // The detail ends in "}Year;" with no blank after it, the form a last entry can be stored in;
  // reading has to accept it without changing the text.
  const std::string detail = Entry("Authors", "ap(. )ap st(; )st") + Entry("Title", "") + "Year{ bp( )bp }Year;";
  Template t = Template::Read(detail, "Authors, Title, Year, ");
  EXPECT_EQ(t.Labels(), (std::vector<std::string>{"Authors", "Title", "Year"}));
  EXPECT_EQ(t.entryCodes(0), "ap(. )ap st(; )st");
  EXPECT_EQ(t.entryCodes(1), "");
  EXPECT_EQ(t.entryCodes(2), "bp( )bp");
  EXPECT_EQ(t.Detail(), detail);  // the lost final blank is not added by reading
  EXPECT_EQ(t.Sequence(), "Authors, Title, Year, ");
}

// Each case must be refused with TemplateError: a label with no opening brace, an entry closed
// under another label, a sequence missing a label of the detail, and the same labels in another
// order.
TEST(TemplateDetail, RefusesDamagedDetailsAndMismatchedSequences) {
  struct Case {
    const char* name;
    std::string detail, sequence;
  } cases[] = {
      {"no brace", "Authors bf()bf", "Authors, "},
      {"not closed", "Authors{ bf()bf }Title; ", "Authors, "},
      {"sequence lacks an entry", Entry("Authors", "x") + Entry("Title", "y"), "Authors, "},
      {"other order", Entry("Authors", "x") + Entry("Title", "y"), "Title, Authors, "},
  };
  for (const Case& c : cases) EXPECT_THROW(Template::Read(c.detail, c.sequence), TemplateError) << c.name;
}

TEST(TemplateDetail, SequenceIsReadItemByItem) {
  // A trailing ", " leaves no empty last item, and a missing trailing comma still gives the last
  // item.
  EXPECT_EQ(formDefSeperateSequence("Authors, Title, "), (std::vector<std::string>{"Authors", "Title"}));
  EXPECT_EQ(formDefSeperateSequence("Authors, Title"), (std::vector<std::string>{"Authors", "Title"}));
  EXPECT_EQ(formDefSeperateSequence(""), std::vector<std::string>{});
  // The one character after a comma is dropped, whatever it is.
  EXPECT_EQ(formDefSeperateSequence("A,BC, "), (std::vector<std::string>{"A", "C"}));
}

// Adding after the last entry puts its blank back before the new entry, whose codes are
// fieldDefault("Volume"), the plain default set.
TEST(TemplateDetail, AddingToADetailThatLostItsBlankRestoresItFirst) {
  Template t = Template::Read("Title{ x }Title;");
  t.addField(1, "Volume");
  EXPECT_EQ(t.Detail(), "Title{ x }Title; Volume{ bf()bf bp( )bp ff()ff af()af ap()ap }Volume; ");
  // Moving a last entry that lost its blank writes it whole at its new place.
  Template u = Template::Read("Title{ x }Title; Year{ y }Year;");
  // cutField returns the entry's text, so pasting that text at position 0 moves Year to the front,
  // now written with its trailing blank.
  const std::string cut = u.cutField(1);
  u.pasteField(0, cut);
  EXPECT_EQ(u.Detail(), "Year{ y }Year; Title{ x }Title; ");
}

TEST(TemplateDetail, EntryCodesAreReadAndWrittenByPosition) {
  // Two "Static Text" entries between the same neighbours: a search for
  // " }Title; Static Text{ " finds the first; the second is written as chosen.
  const std::string detail = Entry("Title", "t") + Entry("Static Text", "st(.)st") + Entry("Year", "y") +
                             Entry("Title", "t") + Entry("Static Text", "st(.)st") + Entry("Year", "y");
  Template t = Template::Read(detail);
  // Entry 4 is written even though its neighbours, Title and Year, are the same as those of entry
  // 1.
  t.setEntryCodes(4, "st(, )st");
  EXPECT_EQ(t.entryCodes(1), "st(.)st");
  EXPECT_EQ(t.entryCodes(4), "st(, )st");
  EXPECT_EQ(t.Detail(), Entry("Title", "t") + Entry("Static Text", "st(.)st") + Entry("Year", "y") +
                            Entry("Title", "t") + Entry("Static Text", "st(, )st") + Entry("Year", "y"));
  // A code string that holds the closing text of its own label.
  t.setEntryCodes(0, "st( }Title)st");
  EXPECT_EQ(t.entryCodes(0), "st( }Title)st");
  // Reading the stored detail again must give the same codes, so reading cannot stop at the "
  // }Title" inside the code string.
  EXPECT_EQ(Template::Read(t.Detail()).entryCodes(0), "st( }Title)st");
}

TEST(TemplateDetail, AddressesNameTheNeighbours) {
  // An address holds the kind, the position and the labels before, at and after the entry; an end
  // entry gets an empty label on its open side.
  Template t = Template::Read(Entry("A", "") + Entry("B", "") + Entry("C", ""));
  EXPECT_EQ(t.Address(TemplateKind::Bib, 0), (EntryAddress{TemplateKind::Bib, 0, "", "A", "B"}));
  EXPECT_EQ(t.Address(TemplateKind::Cit, 2), (EntryAddress{TemplateKind::Cit, 2, "B", "C", ""}));
  EXPECT_EQ(DetailKindName(TemplateKind::Cit), "citDetail");
  EXPECT_EQ(DetailKindName(TemplateKind::Bib), "bibDetail");
}

// fieldDefault is compared exactly for each listed label; labels with no special codes get the
// plain five-code set.
TEST(TemplateDetail, FieldDefaultsFollowTheTableInItsOrder) {
  const std::string plain = "bf()bf bp( )bp ff()ff af()af ap()ap";
  const std::string otherAuthors =
      "bf()bf bp( )bp ff()ff af()af ap()ap nf(1)nf fd(no)fd fa(1)fa nn()nn mn(50)mn an(50)an ad(, et al.)ad "
      "tf( and )tf mf(, )mf ml( and )ml";
  struct Case {
    const char* label;
    std::string codes;
  } cases[] = {
      {"Citation Number", "bf()bf bp()bp ff()ff af()af ap(. )ap"},
      {"Authors",
       "bf()bf bp()bp ff()ff af()af ap()ap nf(5)nf fd(no)fd fa(1)fa nn()nn mn(50)mn an(50)an ad(, et al.)ad "
       "tf( and )tf mf(, )mf ml( and )ml ab(1)ab ao(no)ao sw(no)sw st(, )st nc(no)nc bs(0)bs ra()ra"},
      {"Secondary Authors", otherAuthors},
      {"Series Authors", otherAuthors},
      {"Quaternary Title", "bf()bf bp( )bp ff()ff af()af ap(.)ap tc(no)tc"},
      {"Secondary Title", "bf()bf bp( )bp ff()ff af()af ap()ap pn(0)pn rp(no)rp"},
      {"Volume", plain},
      {"Number", "bf()bf bp(, )bp ff()ff af()af ap()ap"},
      {"Start Page", "bf()bf bp( )bp ff()ff af()af ap()ap x1( )x1 y1()y1 b1()b1 f1()f1 a1()a1"},
      {"End Page", "bf()bf bp(-)bp ff()ff af()af ap()ap se(yes)se ep(0)ep"},
      {"Cited Pages", "bf()bf bp()bp ff()ff af()af ap()ap cp(0)cp"},
      {"CR", "cr"},
      {"Tab", "tb"},
      {"Static Text", "bf()bf bp()bp ff()ff af()af ap()ap st(.)st"},
      {"NL", plain},
      {"Year", plain},
      {"Date Created", plain},
      {"authors", plain},  // stored labels compare exactly
  };
  for (const Case& c : cases) EXPECT_EQ(fieldDefault(c.label), c.codes) << c.label;
  // Only the start of the Date default is pinned here; whatever follows so(2)so is left open.
  EXPECT_TRUE(fieldDefault("Date").starts_with(plain + " df(0)df so(2)so"));
}

// The dialog depends on the label and, for Secondary Title, on the reference type: a Journal
// Article gets "Journal", a Book gets "Generic". Tertiary Authors opens the Authors dialog but
// Series Authors does not.
TEST(TemplateDetail, DialogDispatch) {
  struct Case {
    const char *label, *type, *dialog;
  } cases[] = {
      {"Authors", "Book", "Authors"},
      {"Tertiary Authors", "Book", "Authors"},
      {"Series Authors", "Book", "Generic"},
      {"Secondary Title", "Journal Article", "Journal"},
      {"Secondary Title", "Book", "Generic"},
      {"Start Page", "Book", "Start Page"},
      {"End Page", "Book", "End Page"},
      {"Cited Pages", "Book", "Cited Pages"},
      {"Custom Date", "Book", "Date"},
      {"Date Modified", "Book", "Date"},
      {"Static Text", "Book", "Static Text"},
      {"Title", "Journal Article", "Generic"},
  };
  for (const Case& c : cases) EXPECT_EQ(dialogFor(c.label, c.type), c.dialog) << c.label << " / " << c.type;
}

// The text search by neighbours, as a stored template is addressed without
// positions: the reference the position-addressed texts are checked against
// wherever the search finds the chosen entry.
struct Span {
  // A half-open range [from, to) of characters in a detail string.
  std::size_t from, to;
  bool operator==(const Span&) const = default;
};

// Finds the text of an entry from its neighbours' labels alone, taking the first match. With no
// neighbours the whole detail is the entry. With a previous label, the entry starts just after "
// }prev; " where that is followed by "label{ ". Example: in "A{ a }A; B{ b }B; " with prev "A" and
// label "B", the match is at 4, so from = 4 + 5 = 9. With no next label the entry runs to the end
// of the detail.
std::optional<Span> SearchEntry(const std::string& d, const std::string& prev, const std::string& label,
                                const std::string& next) {
  if (prev.empty() && next.empty()) return Span{0, d.size()};
  std::size_t from = 0, to = d.size();
  if (!prev.empty()) {
    const std::string open = " }" + prev + "; ";
    const std::size_t p = d.find(open + label + "{ ");
    if (p == std::string::npos) return std::nullopt;
    from = p + open.size();
  }
  // With no previous label, the entry starts at 0 and ends where the first "next{ " begins; its
  // own label is not checked.
  if (prev.empty()) {
    const std::size_t n = d.find(next + "{ ");
    if (n == std::string::npos) return std::nullopt;
    to = n;
  } else if (!next.empty()) {
    // With both neighbours, the end is just past " }label; " where that is directly followed by
    // "next{ ".
    const std::string close = " }" + label + "; ";
    const std::size_t n = d.find(close + next + "{ ");
    if (n == std::string::npos) return std::nullopt;
    to = n + close.size();
  }
  return Span{from, to};
}

// Finds where a new entry between prev and next goes, by text: at the end when next is empty, at 0
// when prev is empty, otherwise just after " }prev; " where "next{ " follows. Returns nullopt when
// that pair of neighbours is not found.
std::optional<std::size_t> SearchInsertPlace(const std::string& d, const std::string& prev, const std::string& next) {
  if (next.empty()) return d.size();
  if (prev.empty()) return 0;
  const std::string boundary = " }" + prev + "; ";
  const std::size_t p = d.find(boundary + next + "{ ");
  if (p == std::string::npos) return std::nullopt;
  return p + boundary.size();
}

// Where entry i stands in a template of well-formed entries.
Span PositionSpan(const Template& t, std::size_t i) {
  std::size_t from = 0;
  // Adds up the lengths of the earlier entries as EntryText writes them. This is exact only while
  // every entry is stored whole with its trailing blank, which holds for templates built only
  // through addField, as in the random test.
  for (std::size_t k = 0; k < i; ++k) from += EntryText(t.Label(k), t.entryCodes(k)).size();
  return Span{from, from + EntryText(t.Label(i), t.entryCodes(i)).size()};
}

TEST(TemplateDetail, RandomCommandRunsKeepBothFormsParallelAndMatchTheSearch) {
  const std::vector<std::string> labels = {"Authors", "Title", "Static Text", "Year", "CR", "Tab"};
  const std::vector<std::string> codes = {"", "st(; )st", "bp( ; )bp ap(.)ap", "x1( )x1", "st(;;)st bf( {)bf"};
  // A fixed seed makes every run of this test execute the same command sequence.
  std::mt19937 rng(20261214);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  int compared = 0;
  for (int run = 0; run < 200; ++run) {
    // Each run starts from an empty template and applies 12 random commands. After each command
    // the detail is read back with its sequence and must give the same labels, codes and text.
    Template t;
    for (int step = 0; step < 12; ++step) {
      const std::string before = t.Detail();
      const std::size_t n = t.size();
      switch (pick(4)) {
        case 0: {  // add
          // at can be n, which adds after the last entry. The neighbours are taken before the add,
          // as a stored template would name them.
          const std::size_t at = pick(n + 1);
          const std::string label = labels[pick(labels.size())];
          const std::string prev = at > 0 ? t.Label(at - 1) : "", next = at < n ? t.Label(at) : "";
          t.addField(at, label);
          const auto place = SearchInsertPlace(before, prev, next);
          // The text result is checked only where the search by neighbours lands at the same place
          // as the position; repeated neighbour pairs can make the search find another spot.
          if (place && *place == PositionSpan(t, at).from) {
            EXPECT_EQ(t.Detail(), before.substr(0, *place) + EntryText(label, fieldDefault(label)) + before.substr(*place));
            ++compared;
          }
          break;
        }
        case 1: {  // delete
          if (n == 0) break;
          const std::size_t i = pick(n);
          // The address and span are taken before deletion, while entry i still stands at i.
          const EntryAddress a = t.Address(TemplateKind::Bib, i);
          const Span mine = PositionSpan(t, i);
          t.delField(i);
          const auto found = SearchEntry(before, a.previous, a.label, a.next);
          if (found && *found == mine) {
            EXPECT_EQ(t.Detail(), before.substr(0, found->from) + before.substr(found->to));
            ++compared;
          }
          break;
        }
        case 2: {  // up or down by cut and paste
          if (n < 2) break;
          // i is at least 1, so the command swaps entries i−1 and i: either i is cut and pasted at
          // i−1 (up), or i−1 is cut and pasted at i (down).
          const std::size_t i = 1 + pick(n - 1);
          const std::size_t from = pick(2) ? i : i - 1, to = from == i ? i - 1 : i;
          const std::string text = t.cutField(from);
          t.pasteField(to, text);
          break;
        }
        case 3: {  // a field dialog's OK
          if (n == 0) break;
          const std::size_t i = pick(n);
          // Some code strings hold ";", " ; " or "{", the characters that separate entries, so
          // writing them must not disturb the neighbouring entries.
          const std::string c = codes[pick(codes.size())];
          t.setEntryCodes(i, c);
          EXPECT_EQ(t.entryCodes(i), c);
          break;
        }
      }
      const Template back = Template::Read(t.Detail(), t.Sequence());
      ASSERT_EQ(back.Labels(), t.Labels());
      for (std::size_t i = 0; i < t.size(); ++i) ASSERT_EQ(back.entryCodes(i), t.entryCodes(i));
      ASSERT_EQ(back.Detail(), t.Detail());
    }
  }
  // This keeps the search comparisons from passing unnoticed because almost none of them happened:
  // over 2400 steps, more than 300 must have been checked against the search.
  EXPECT_GT(compared, 300);
}

}  // namespace
}  // namespace lumora::styles
