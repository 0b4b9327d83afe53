/*
 * Tests the note citation scanner and the natural citation resolver. The scanner finds bracketed
 * temporary citations in a note and writes pairs of TempCit link rows, and the resolver turns a
 * citation's text key into a Ref_ID. The text helpers are checked alone. The fixture opens a
 * database, link table, text-search table and scratch query on one fixture folder, and each Scan
 * hands them to a new scanner with a transaction, symbol settings, a stepping clock and format
 * settings. Tests read link_rec back as pipe-joined rows to see what each scan deleted, kept and
 * wrote.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/citation/memory_stores.h"
#include "app/references/citetext/natural_citation.h"
#include "app/references/citetext/note_citation_scan.h"
#include "app/references/citetext/scratch_query.h"
#include "app/references/references_state.h"
#include "app/references/tests/citetext_fixture_helpers.h"
#include "app/references/text_search_query.h"
#include "engine/components/molvex_database.h"
#include "engine/components/molvex_table.h"
#include "platform/richtext/plain_text.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/sys/clock.h"
#include "platform/sys/format_settings.h"

namespace lumora::references {
namespace {

// Formatting control words are dropped. A stray opening brace inside the citation moves after it,
// and a closing one moves before it. Controls inside a leading '(see ...)' prefix are kept. A
// trailing \i0 just before the end symbol takes the end symbol with it.
TEST(NoteCitationScanTextTest, CleaningRtf) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"[Smith 2000 #12]", "[Smith 2000 #12]"},
      {"{\\b [Smith} 2000 #12]", "[Smith 2000 #12]"},
      {"[Smith {2000 #12]", "[Smith 2000 #12]{"},
      {"[Smith }2000 #12]", "}[Smith 2000 #12]"},
      {"[\\i Smith 2000 #12]", "[Smith 2000 #12]"},
      {"[Smith 2000 #12\\i0]", "[Smith 2000 #12"},
      {"[(see \\i also\\i0 ) Smith #12]", "[(see \\i also\\i0 ) Smith #12]"},
      {"[(see) Smith \\b #12]", "[(see) Smith #12]"},
  };
  for (const Case& c : cases) EXPECT_EQ(cleanTempCitRTF(c.in), c.out) << c.in;
}

// Partial words at both edges of the window are cut, which leaves 'shown in' and 'the' around the
// citation. Text with no whitespace comes back whole. The label is the first author, the year, two
// spaces, the type in parentheses and the title.
TEST(NoteCitationScanTextTest, ContextWindowCutsPartialWordsAndCountsCharacters) {
  EXPECT_EQ(noteScanContextWindow("As shown in [Smith 2000 #12] the growth", 13),
            "shown in [Smith 2000 #12] the");
  EXPECT_EQ(noteScanContextWindow("nowhitespace", 1), "nowhitespace");
  // 70 two-byte letters then the citation: the window starts 60 characters
  // back, inside the run, and never splits a character.
  std::string text;
  for (int i = 0; i < 70; ++i) text += "é";
  text += " x [A #1] y";
  std::string x = noteScanContextWindow(text, 73);
  EXPECT_EQ(x, "x [A #1]");
  EXPECT_EQ(noteLinkReferenceLabel("Smith, J.; Jones, K.", "2000", "Journal Article", "Growth"),
            "Smith, J. 2000  (Journal Article) Growth");
}

// Settings supply the start, end and number symbols the scanner reads. The database opens under
// the name notescan on the fixture folder, and both tables name the same database, so every
// component sees the fixture's rows.
class NoteScanTest : public ::testing::Test {
 protected:
  NoteScanTest() {
    settings.Put("startSymbol", "[");
    settings.Put("endSymbol", "]");
    settings.Put("numberSymbol", "#");
    database.SetDatabaseName("notescan");
    database.SetDirectory(db.Folder());
    database.Open();
    links.SetDatabaseName("notescan");
    links.SetTableName("link_rec");
    fastSrch.SetDatabaseName("notescan");
  }
  // The link table is closed before the database it belongs to.
  ~NoteScanTest() override {
    links.Close();
    database.Close();
  }
  // Builds a new scanner for user 'ann' on every call, so no scan carries scanner state into the
  // next. It returns what scanNoteTempCit counts, and by default it scans note 5 titled 'Growth
  // notes'.
  int Scan(const std::string& text, const std::string& id = "5", const std::string& title = "Growth notes") {
    NoteCitationScanner scanner({query, writer, transaction, textSearch, settings}, "ann", clock, formats);
    return scanner.scanNoteTempCit(text, id, title);
  }
  // Ordering on the compared columns keeps the expected lists independent of insert order.
  std::vector<std::string> LinkRows() {
    return db.Rows(
        "select Link_from, Link_from_ID, Link_to, Link_to_ID, Link_from_tag, Link_to_tag, Description from link_rec "
        "order by Link_from, Link_to_ID, Link_from_ID, Link_from_tag, Link_to_tag");
  }

  // Members are built in declaration order, so db exists before the constructor opens database on
  // its folder. Each table and state object also exists before the builder, writer or transaction
  // that holds it.
  testing::TCiteTextDatabase db;
  molvex::TMolvexDatabase database;
  molvex::TMolvexTable links;
  molvex::TMolvexTable fastSrch;
  TReferencesState state;
  TTableTextSearchQueryBuilder textSearch{fastSrch, state};
  TQueryScratch query{"notescan"};
  TLinkRecTableWriter writer{links};
  TDatabaseTransaction transaction{database};
  citation::MemorySettingsStore settings;
  // 14 December 2026, 10:00.
  sys::SteppingClock clock{46370.0 + 10.0 / 24};
  sys::FormatSettings formats;
};

// One citation writes a Note-to-Reference row and its Reference-to-Note mirror. Tag 13 is the
// 1-based position of '[' and is stored as the Note row's from-tag and the mirror's to-tag. The
// description is the context window with *** around the citation. The Note row also carries
// TempCit, the reference label, the note title, the user and parent -1. The mirror's creation date
// comes from the clock.
TEST_F(NoteScanTest, OneCitationGivesAPairWithPositionContextAndLabel) {
  EXPECT_EQ(Scan("As shown in [Smith 2000 #12] the growth"), 1);
  EXPECT_EQ(LinkRows(), (std::vector<std::string>{
                            "Note|5|Reference|12|13||...shown in ***[Smith 2000 #12]*** the...",
                            "Reference|12|Note|5||13|...shown in ***[Smith 2000 #12]*** the...",
                        }));
  EXPECT_EQ(db.Rows("select Link_relationship, Link_to_rec, Link_from_rec, Created_by, Link_parent from link_rec "
                    "where Link_from='Note'"),
            (std::vector<std::string>{"TempCit|Smith, J. 2000  (Journal Article) Growth|Growth notes|ann|-1"}));
  EXPECT_EQ(db.Rows("select Link_from_rec, Date_created from link_rec where Link_from='Reference'"),
            (std::vector<std::string>{"Smith, J. 2000  (Journal Article) Growth|2026-12-14"}));
}

// Pieces of a group separated by ' / ' each get a pair with the group's position 13.
TEST_F(NoteScanTest, GroupsStopAtTheFirstUnresolvedPiece) {
  EXPECT_EQ(Scan("As shown in [Smith 2000 #12 / Jones 1999 #7] the growth"), 2);
  EXPECT_EQ(LinkRows(), (std::vector<std::string>{
                            "Note|5|Reference|7|13||...shown in [Smith 2000 #12 / ***Jones 1999 #7***] the...",
                            "Note|5|Reference|12|13||...shown in [***Smith 2000 #12 / ***Jones 1999 #7] the...",
                            "Reference|7|Note|5||13|...shown in [Smith 2000 #12 / ***Jones 1999 #7***] the...",
                            "Reference|12|Note|5||13|...shown in [***Smith 2000 #12 / ***Jones 1999 #7] the...",
                        }));
  // Reference 99 does not exist: neither piece is linked, and the old rows
  // are gone.
  EXPECT_EQ(Scan("[Smith 2000 #99 / Jones 1999 #7]"), 0);
  EXPECT_TRUE(LinkRows().empty());
}

// A natural key links only when exactly one reference matches, and deleted references count. A
// trailing space makes '12 ' words rather than an id, and an over-long number finds nothing.
// Brackets without a number symbol and stray symbols are passed over, and an inner '[' starts the
// citation.
TEST_F(NoteScanTest, NaturalKeysResolveOnlyByExactlyOneRow) {
  struct Case {
    const char* text;
    std::vector<std::string> linked;  // Link_to_ID of the Note rows
  } cases[] = {
      {"[White #singular]", {"31"}},
      {"[Black #obsolete]", {"30"}},  // deleted references are not excluded
      {"[Smith #growth rate]", {}},   // two hits
      {"[Smith 2000 #12 ]", {}},      // "12 " is words, not the Ref_ID 12
      {"[Smith #99999999999999]", {}},
      {"[see below] and [Jones 1999 #7]", {"7"}},
      {"] stray # and [Jones 1999 #7] then [", {"7"}},
      {"a [b [Jones #7] c", {"7"}},
      {"no symbols at all", {}},
  };
  // Every case scans note 5, so each one replaces the previous case's rows.
  for (const Case& c : cases) {
    Scan(c.text);
    EXPECT_EQ(db.Rows("select Link_to_ID from link_rec where Link_from='Note' order by Link_to_ID"), c.linked)
        << c.text;
  }
}

TEST_F(NoteScanTest, RepeatedKeysAreSkippedAndRescansReplaceRows) {
  // One reference twice in a group: one pair, and the scan completes.
  EXPECT_EQ(Scan("[Smith 2000 #12 / Smith 2000 #12]"), 1);
  EXPECT_EQ(LinkRows().size(), 2u);
  // Two citations of 12 keep both pairs: the second's working position
  // counts in the text without the first.
  EXPECT_EQ(Scan("[A #12] and then again [A #12]"), 2);
  // Tags are 1-based positions. The second '[' is at 24, but it is counted without the first '[A
  // #12]', seven characters long: 24 - 7 = 17.
  EXPECT_EQ(db.Rows("select Link_from_tag from link_rec where Link_from='Note' order by Link_from_tag"),
            (std::vector<std::string>{"1", "17"}));
  // Another note's rows and other relationships stay.
  db.Exec("INSERT INTO link_rec (Link_from, Link_from_ID, Link_to, Link_to_ID, Link_relationship) "
          "VALUES ('Note', 5, 'Reference', 7, 'See also')");
  // Scanning note 6, then rescanning note 5 with no citations, removes only note 5's TempCit rows.
  // The 'See also' row and note 6's row stay.
  Scan("[Jones #7]", "6", "Other");
  Scan("no citations left");
  EXPECT_EQ(db.Rows("select Link_from_ID, Link_to_ID, Link_relationship from link_rec where Link_from='Note' "
                    "order by Link_from_ID"),
            (std::vector<std::string>{"5|7|See also", "6|7|TempCit"}));
  // A row of another relationship with the key of a new row: that row is
  // skipped, its partner still written.
  db.Exec("INSERT INTO link_rec (Link_from, Link_from_ID, Link_to, Link_to_ID, Link_from_tag, Link_relationship) "
          "VALUES ('Note', 7, 'Reference', 7, 1, 'Manual')");
  // The Manual row already holds the new Note row's key (note 7, reference 7, tag 1). Only the
  // Reference mirror is written, and the scan still returns 1.
  EXPECT_EQ(Scan("[Jones #7]", "7"), 1);
  EXPECT_EQ(db.Rows("select Link_from, Link_relationship from link_rec where (Link_from='Note' and Link_from_ID=7) "
                    "or (Link_from='Reference' and Link_to_ID=7) order by Link_from"),
            (std::vector<std::string>{"Note|Manual", "Reference|TempCit"}));
  // A missing symbol ends the scan after the deletes.
  settings.Remove("numberSymbol");
  // With no number symbol, the scan stops right after deleting note 6's TempCit rows, so none
  // remain in either direction.
  Scan("[Jones #7]", "6");
  EXPECT_TRUE(db.Rows("select Link_ID from link_rec where Link_relationship='TempCit' and "
                      "(Link_from_ID=6 or Link_to_ID=6)").empty());
}

// The first Scan leaves one pair for reference 7. A throw on the second append must roll back the
// deletes and the first new row, so no transaction stays open and note 5 still links only to 7.
TEST_F(NoteScanTest, AFailureRollsBackAndKeepsTheOldRows) {
  Scan("[Jones #7]");
  // A writer that fails on its second append, after the deletes ran.
  struct FailingWriter : ILinkRowWriter {
    ILinkRowWriter& inner;
    int calls = 0;
    explicit FailingWriter(ILinkRowWriter& w) : inner(w) {}
    bool Append(const LinkRow& row) override {
      if (++calls == 2) throw std::runtime_error("disk full");
      return inner.Append(row);
    }
  } failing(writer);
  NoteCitationScanner scanner({query, failing, transaction, textSearch, settings}, "ann", clock, formats);
  EXPECT_THROW(scanner.scanNoteTempCit("[Smith #12]", "5", "Growth notes"), std::runtime_error);
  EXPECT_FALSE(database.InTransaction());
  EXPECT_EQ(db.Rows("select Link_to_ID from link_rec where Link_from='Note'"), (std::vector<std::string>{"7"}));
}

// The chooser fake records what the window would show.
struct RecordingChooser : NatCitChooser {
  std::vector<NatCitChoice> shown;
  long long answer = 0;
  long long Choose(const NatCitChoice& choice) override {
    shown.push_back(choice);
    return answer;
  }
};

// An empty key, 'obsolete' and 'nothing' all give 0 without asking the chooser. With two matches,
// 20 and 21, the chooser receives a caption naming the key, the citation text, the candidate ids,
// a list statement and an RTF context with the key in bold. The same context is also written to
// natCit_pick.rtf in the temporary folder.
TEST_F(NoteScanTest, NaturalCitationResolver) {
  RecordingChooser chooser;
  lumora::testing::TempDir temp;
  // ', Authors, Title' is appended to the candidate statement's column list, as the check on
  // choice.statement shows.
  NaturalCitationResolver resolver(query, textSearch, chooser, temp.path().string(), ", Authors, Title");
  EXPECT_EQ(resolver.natCitGetRefID("", "[#]", "x"), 0);
  EXPECT_EQ(resolver.natCitGetRefID("singular", "[#singular]", "x"), 31);
  EXPECT_EQ(resolver.natCitGetRefID("obsolete", "[#obsolete]", "x"), 0);
  EXPECT_EQ(resolver.natCitGetRefID("nothing", "[#nothing]", "x"), 0);
  EXPECT_TRUE(chooser.shown.empty());
  chooser.answer = 21;
  EXPECT_EQ(resolver.natCitGetRefID("growth rate", "[growth rate]", "the growth rate here, growth rate there",
                                    ContextKind::Plain),
            21);
  ASSERT_EQ(chooser.shown.size(), 1u);
  const NatCitChoice& choice = chooser.shown[0];
  EXPECT_EQ(choice.caption, "Select a record to resolve the ambiguity for: growth rate");
  EXPECT_EQ(choice.citationText, "[growth rate]");
  EXPECT_EQ(choice.refIds, (std::vector<long long>{20, 21}));
  EXPECT_NE(choice.statement.find("SELECT bib.Ref_ID, Priority, Ref_Type, Ref_Type_ID, Ref_mark, Date_created, "
                                  "Ref_Read, Deleted, Authors, Title FROM"),
            std::string::npos)
      << choice.statement;
  EXPECT_NE(choice.contextDocument.find("{the {\\b growth rate} here, growth rate there}\r\n\\par\r\n\\par }"),
            std::string::npos);
  std::ifstream in(temp.path() / "natCit_pick.rtf", std::ios::binary);
  std::stringstream file;
  file << in.rdbuf();
  EXPECT_EQ(file.str(), choice.contextDocument);
  // Skip gives 0.
  chooser.answer = 0;
  EXPECT_EQ(resolver.natCitGetRefID("growth rate", "[growth rate]", "ctx"), 0);
}

TEST(NatCitContextDocumentTest, PlainContextIsEscapedAndReads) {
  std::string doc = natCitContextDocument("[x]", "C:\\temp {x} é", ContextKind::Plain);
  EXPECT_NE(doc.find("{C:\\\\temp \\{{\\b x}\\} \\u233?}"), std::string::npos) << doc;
  rtf::Document parsed = rtf::RtfReader().Read(doc);
  EXPECT_EQ(rtf::PlainTextLines(parsed).at(0), "C:\\temp {x} é");
  // An RTF context from the formatter goes in as it is.
  EXPECT_NE(natCitContextDocument("[x]", "{\\i y} x", ContextKind::Rtf).find("{{\\i y} {\\b x}}"), std::string::npos);
  // No occurrence: the context unchanged.
  EXPECT_NE(natCitContextDocument("[zz]", "abc", ContextKind::Rtf).find("{abc}"), std::string::npos);
}

}  // namespace
}  // namespace lumora::references
