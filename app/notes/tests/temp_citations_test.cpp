/*
 * Tests temporary citations. The plain test covers the text helpers pagePiece and
 * insertBeforeLastFour. The backend tests build citation text from references, write citation
 * links between a note and a reference, and cite a note's linked references. The startSymbol,
 * endSymbol, numberSymbol and multCitOrder settings are set through the fixture, and TempCitations
 * reads them from the settings store.
 */
#include "app/notes/temp_citations.h"

#include <gtest/gtest.h>

#include "app/notes/tests/note_backends.h"

namespace lumora::notes::testing {
namespace {

Reference Ref(const std::string& authors, const std::string& year, const std::string& title = "T",
              const std::string& fileAs = "") {
  Reference r;
  r.refType = "Journal Article";
  r.authors = authors;
  r.yearPub = year;
  r.title = title;
  r.fileAs = fileAs;
  return r;
}

TempCitationOptions FileAsOption() {
  TempCitationOptions o;
  o.useFileAs = true;
  return o;
}

TEST(TempCitationPieces, PagePieceAndInsertBeforeLastFour) {
  // The first word starting with @ is returned with a trailing space; a text with none gives an
  // empty string.
  EXPECT_EQ(pagePiece("see @12-15 for details"), "@12-15 ");
  EXPECT_EQ(pagePiece("@7"), "@7 ");
  EXPECT_EQ(pagePiece("no pages"), "");
  using namespace std::string_literals;
  // A selection's rich text ends with "}", CR LF and a terminating zero.
  EXPECT_EQ(insertBeforeLastFour("{sel}\r\n\0"s, "[A]"), "{sel[A] }\r\n\0"s);
  // With fewer than four bytes the insertion goes at the start, here the empty text plus its space
  // before "ab".
  EXPECT_EQ(insertBeforeLastFour("ab", ""), " ab");
  // The cut backs up to the start of a UTF-8 sequence.
  EXPECT_EQ(insertBeforeLastFour("x\xC3\xA9yzw", "C"), "xC \xC3\xA9yzw");
}

using TempCitation = NoteBackendTest;

TEST_P(TempCitation, OneAndSeveralReferences) {
  SetSetting("startSymbol", "[");
  SetSetting("endSymbol", "]");
  SetSetting("numberSymbol", "#");
  const int smith = AddReference(Ref("Smith, John; Doe, Jane", "2001", "Ice", "Smith2001"));
  const int late = AddReference(Ref("Young, Al", "2005"));
  const int early = AddReference(Ref("Old, Bo", "1999"));
  const std::string s = std::to_string(smith);

  TempCitations plain(Notes(), Links(), Refs(), Setting());
  // The plain form is the start symbol, the surname before the first comma, the year, the number
  // symbol with the Ref_ID, then the end symbol.
  EXPECT_EQ(plain.genTempCit({smith}).text, "[Smith, 2001 #" + s + "]");
  TempCitations fileAs(Notes(), Links(), Refs(), Setting(), FileAsOption());
  // With the option, a reference with a File_as is cited as the number symbol plus its File_as;
  // one without keeps the plain form.
  EXPECT_EQ(fileAs.genTempCit({smith}).text, "[#Smith2001]");
  EXPECT_EQ(fileAs.genTempCit({late}).text, "[Young, 2005 #" + std::to_string(late) + "]");
  EXPECT_EQ(plain.genTempCit({}).text, "");

  SetSetting("multCitOrder", "Year Authors");
  // "Year Authors" sorts 1999 before 2005 whatever the selection order, and the entries are joined
  // by " / ".
  EXPECT_EQ(plain.genTempCit({late, early}).text,
            "[Old, 1999 #" + std::to_string(early) + " / Young, 2005 #" + std::to_string(late) + "]");
  // Read at each use: another order keeps the selection's.
  SetSetting("multCitOrder", "none");
  EXPECT_EQ(plain.genTempCit({late, early}).text,
            "[Young, 2005 #" + std::to_string(late) + " / Old, 1999 #" + std::to_string(early) + "]");

  // A reference gone from bib is skipped and counted.
  CitationResult gone = plain.genTempCit({late, 9999});
  EXPECT_EQ(gone.text, "[Young, 2005 #" + std::to_string(late) + "]");
  EXPECT_EQ(gone.skipped, 1);
}

TEST_P(TempCitation, TwelveReferencesWithoutAnOrderKeepTheSelectionOrder) {
  std::vector<int> ids;
  std::string expected;
  for (int i = 1; i <= 12; ++i) {
    ids.push_back(AddReference(Ref("A" + std::to_string(13 - i), "2000")));
    if (i > 1) expected += " / ";
    // "A12" has no comma, so the whole author string is kept, and with no symbols set the parts
    // are joined by spaces only. The authors run from A12 down to A1 to show that no sort happens.
    expected += "A" + std::to_string(13 - i) + " 2000 " + std::to_string(ids.back());
  }
  // Missing symbols are empty and never inserted.
  TempCitations cit(Notes(), Links(), Refs(), Setting());
  EXPECT_EQ(cit.genTempCit(ids).text, expected);
  // Building the citations did not write the missing setting.
  EXPECT_FALSE(Setting().read("startSymbol"));
}

TEST_P(TempCitation, CitingOneReferenceTwiceWritesItsTwoRowsOnce) {
  const int ref = AddReference(Ref("Smith, John; Doe, Jane", "2001", "Ice"));
  const int note = AddNote("Glaciers");
  TempCitations cit(Notes(), Links(), Refs(), Setting());
  // The first call writes a row each way and returns 2; the second finds them and writes none.
  EXPECT_EQ(cit.addTempCitAsLink(note, ref, "TempCit"), 2);
  EXPECT_EQ(cit.addTempCitAsLink(note, ref, "TempCit"), 0);

  std::vector<LinkRow> out = Links().linksFrom("Note", note);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].to, "Reference");
  EXPECT_EQ(out[0].toId, ref);
  EXPECT_EQ(out[0].fromRec, "Glaciers");
  // toRec is the first author, the year, two spaces, the type in brackets, then the title.
  EXPECT_EQ(out[0].toRec, "Smith, John 2001  (Journal Article) Ice");
  EXPECT_EQ(out[0].relationship, "TempCit");
  EXPECT_EQ(out[0].parent, -1);
  std::vector<LinkRow> back = Links().linksFrom("Reference", ref);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].toId, note);
  EXPECT_EQ(back[0].toRec, "Glaciers");
  // A reference not in bib gets no rows.
  EXPECT_EQ(cit.addTempCitAsLink(note, 9999, "Citation"), 0);
}

TEST_P(TempCitation, DragOutCitesTheLiveLinkedReferencesWithPagesAndTags) {
  SetSetting("startSymbol", "{");
  SetSetting("endSymbol", "}");
  SetSetting("numberSymbol", "#");
  const int a = AddReference(Ref("Smith, John", "2001"));
  const int b = AddReference(Ref("Doe, Jane", "1999"));
  const int c = AddReference(Ref("Cited, Only", "2010"));
  const int note = AddNote("Memo");
  TempCitations tagging(Notes(), Links(), Refs(), Setting(), {.tagReference = true, .tagCategory = "Read later"});
  EXPECT_EQ(tagging.dragOutCitation(note).text, "");

  // Of the four links added here only a's is cited, and its description supplies the page piece.
  // c's link is TempCit, the Web link is not a reference, and b's row is marked deleted below.
  AddLink("Note", note, "Reference", a, "", "pages @12-15 here");
  AddLink("Note", note, "Reference", c, "TempCit");
  AddLink("Note", note, "Web", 5, "");
  const int dropped = AddLink("Note", note, "Reference", b);
  if (Real())
    Exec("update link_rec set Deleted='T' where Link_ID=" + std::to_string(dropped));
  else
    dynamic_cast<MemoryLinkStore&>(Links()).rows[dropped].deleted = "T";

  // The text starts with a space, and the page piece sits between the year and the number symbol.
  EXPECT_EQ(tagging.dragOutCitation(note).text, " {Smith, 2001 @12-15 #" + std::to_string(a) + "}");
  // Tagging writes the category with its space turned into an underscore, and only on the cited
  // reference.
  EXPECT_EQ(Refs().reference(a)->categories, "Read_later");
  EXPECT_EQ(Refs().reference(c)->categories, "");
  // Tagged once only.
  tagging.dragOutCitation(note);
  EXPECT_EQ(Refs().reference(a)->categories, "Read_later");
}

using LinkedRefCitation = NoteBackendTest;

TEST_P(LinkedRefCitation, ReferencesAlreadyCitedAreSkipped) {
  SetSetting("startSymbol", "[");
  SetSetting("endSymbol", "]");
  SetSetting("numberSymbol", "#");
  std::vector<int> ids;
  for (int i = 1; i <= 12; ++i) ids.push_back(AddReference(Ref("Smith, John", "2001")));
  // Ids 1 to 12 are needed so that "#12" in the text shares its start with "#1".
  ASSERT_EQ(ids.front(), 1);
  ASSERT_EQ(ids.back(), 12);
  const int note = AddNote("Memo", "{\\rtf1 as shown [Smith, 2001 #12]\\par }");
  TempCitations cit(Notes(), Links(), Refs(), Setting());
  EXPECT_EQ(cit.addLinkedRef(note).text, "");  // no links at all
  AddLink("Note", note, "Reference", 12, "TempCit");
  // Reference 12 is linked only as TempCit and is already in the text, so there is nothing to add.
  EXPECT_EQ(cit.addLinkedRef(note).text, "");

  // "#12" in the text does not cite reference 1.
  AddLink("Note", note, "Reference", 1, "", "@3-4");
  // The link's description supplies the page piece.
  EXPECT_EQ(cit.addLinkedRef(note).text, "[Smith, 2001 @3-4 #1]");

  SetSetting("multCitOrder", "Year Authors");
  const int older = AddReference(Ref("Adam, A", "1990", "T", "Adam90"));
  AddLink("Note", note, "Reference", older);
  EXPECT_EQ(cit.addLinkedRef(note).text, "[Adam, 1990 #" + std::to_string(older) + " / Smith, 2001 @3-4 #1]");

  // Cited by File_as under the option; a reference gone from bib is counted.
  Notes().update(note, {{"Note", "{\\rtf1 [#Adam90] [#1] [#12]}"}});
  TempCitations fileAs(Notes(), Links(), Refs(), Setting(), FileAsOption());
  AddLink("Note", note, "Reference", 9999);
  CitationResult result = fileAs.addLinkedRef(note);
  EXPECT_EQ(result.text, "");
  EXPECT_EQ(result.skipped, 1);
}

INSTANTIATE_TEST_SUITE_P(, TempCitation, ::testing::Bool(), BackendName);
INSTANTIATE_TEST_SUITE_P(, LinkedRefCitation, ::testing::Bool(), BackendName);

}  // namespace
}  // namespace lumora::notes::testing
