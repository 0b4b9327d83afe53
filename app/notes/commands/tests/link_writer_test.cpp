// The link writer on both backends: every source to every target, the
// forward and reverse rows and when each is skipped, typed targets and
// their free IDs, the category parent rule, Topic Maps and shape tags; and
// the picker's caption, hyperlink and relationship texts.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "app/notes/commands/link_writer.h"
#include "app/notes/commands/tests/commands_fixture.h"
#include "app/notes/note_messages.h"
#include "testing/temp_dir.h"

namespace lumora::notes::testing {
namespace {

struct LinkWriter : CommandsTest {
  void SetUp() override {
    CommandsTest::SetUp();
    // gtest skips the test body after a fatal failure in SetUp, so the writer is only built when
    // the base fixture came up.
    if (HasFatalFailure()) return;
    // Builds the writer over the fixture's link and text stores with "/data/db" as the database
    // folder. The draw function returns drawn++ % n, so draws run 0, 1, 2 and so on modulo n, and
    // a test can replay the sequence by resetting drawn.
    writer = std::make_unique<notes::LinkWriter>(Links(), Texts(), "/data/db", [this](int n) {
      return drawn++ % n;
    });
  }
  void TearDown() override {
    // Releases the writer before the base fixture's own teardown runs.
    writer.reset();
    CommandsTest::TearDown();
  }
  // Makes a picker caption of the form ParsePickerCaption reads: Caption("Note_ID", {3, 4}) gives
  // "Note_ID=3,4 - T". A single id gives "Note_ID=3 - T" with no comma.
  static std::string Caption(const std::string& key, const std::vector<int>& ids) {
    std::string text = key + "=";
    for (std::size_t i = 0; i < ids.size(); ++i) text += (i ? "," : "") + std::to_string(ids[i]);
    return text + " - T";
  }
  // Reference targets by id, with empty category and folder lists and no text.
  LinkTargets Refs(std::vector<int> ids) { return LinkTargets{"Reference", std::move(ids), {}, {}, ""}; }

  std::unique_ptr<notes::LinkWriter> writer;
  // Count of draws so far; the draw function uses it as an index into the free numbers it is
  // given.
  int drawn = 0;
};

// Two sources times two targets give four forward rows and, with addReverse, four reverse rows,
// all counted under the "Reference" kind. A second identical call writes nothing in either
// direction.
TEST_P(LinkWriter, TwoNotesToTwoReferencesWriteFourRowsEachWayOnce) {
  const int n3 = NoteRecord("Three"), n4 = NoteRecord("Four");
  const int r12 = Ref("Twelve"), r13 = Ref("Thirteen");
  LinkOptions options;
  options.relationship = "Supportive";
  options.reverseRelationship = "Supported by";
  options.description = "see p. 4";
  options.addReverse = true;
  LinkWriteResult first = writer->addLinks(Caption("Note_ID", {n3, n4}), Refs({r12, r13}), options);
  EXPECT_EQ(first.forward, 4);
  EXPECT_EQ(first.reverse, 4);
  EXPECT_EQ(first.perKind["Reference"], 4);

  // A note's rows come back in target order, so rows[0] is the link to r12.
  std::vector<LinkRow> rows = RowsFrom("Note", n3);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].to, "Reference");
  EXPECT_EQ(rows[0].toId, r12);
  EXPECT_EQ(rows[0].fromRec, "Three");
  // A reference's row text is built from its author, year, type and title, not from the bare
  // title.
  EXPECT_EQ(rows[0].toRec, "Hale, A. 1999  (Book) Twelve");
  EXPECT_EQ(rows[0].relationship, "Supportive");
  EXPECT_EQ(rows[0].description, "see p. 4");
  // -1 stands for no parent link; only Metadata category links get a parent.
  EXPECT_EQ(rows[0].parent, -1);
  EXPECT_FALSE(rows[0].createdBy.empty());
  // r13 has a reverse row to each note in source order, so back[1] points at n4.
  std::vector<LinkRow> back = RowsFrom("Reference", r13);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].to, "Note");
  EXPECT_EQ(back[1].toId, n4);
  EXPECT_EQ(back[1].fromRec, "Hale, A. 1999  (Book) Thirteen");
  EXPECT_EQ(back[1].toRec, "Four");
  // The reverse row takes reverseRelationship while the description is the same on both
  // directions.
  EXPECT_EQ(back[1].relationship, "Supported by");
  EXPECT_EQ(back[1].description, "see p. 4");

  LinkWriteResult again = writer->addLinks(Caption("Note_ID", {n3, n4}), Refs({r12, r13}), options);
  // Every source-target pair already exists both ways, so no duplicate is written.
  EXPECT_EQ(again.forward, 0);
  EXPECT_EQ(again.reverse, 0);
}

// Forward and reverse rows are checked for existence separately. The first run without addReverse
// leaves the references with no rows. The second run finds all four forward rows present and still
// writes the four missing reverse rows.
TEST_P(LinkWriter, ReverseRowsMissingFromAnEarlyRunAreAddedLater) {
  const int n3 = NoteRecord("Three"), n4 = NoteRecord("Four");
  const int r12 = Ref("Twelve"), r13 = Ref("Thirteen");
  LinkOptions options;
  options.relationship = "Related";
  options.reverseRelationship = "Related";
  LinkWriteResult first = writer->addLinks(Caption("Note_ID", {n3, n4}), Refs({r12, r13}), options);
  EXPECT_EQ(first.forward, 4);
  EXPECT_EQ(first.reverse, 0);
  EXPECT_TRUE(RowsFrom("Reference", r12).empty());
  options.addReverse = true;
  LinkWriteResult second = writer->addLinks(Caption("Note_ID", {n3, n4}), Refs({r12, r13}), options);
  EXPECT_EQ(second.forward, 0);
  EXPECT_EQ(second.reverse, 4);
}

// Folder, Web, File and Text targets get forward rows only, even with addReverse set, and the
// folder gets no row of its own.
TEST_P(LinkWriter, FolderAndTypedTargetsNeverGetAReverseRow) {
  const int note = NoteRecord("Source");
  const int folder = Folder("Projects", "Notes");
  LinkOptions options;
  options.addReverse = true;
  options.relationship = "Related";
  struct Case {
    const char* name;
    LinkTargets targets;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"folder", {"Folder", {}, {}, {FolderTarget{folder, "Notes", {}}}, ""}, {"Projects"}},
      {"web", {"Web", {}, {}, {}, "https://example.org/"}, {"https://example.org/"}},
      {"two files, one inside the database folder",
       {"File", {}, {}, {}, "/data/db/files/a.pdf; /home/u/b.pdf"},
       {"files/a.pdf", "/home/u/b.pdf"}},
      {"text", {"Text", {}, {}, {}, "a thought"}, {"a thought"}},
  };
  // Each case lists the row texts it expects in order. The File case splits its text on "; " into
  // two rows: the path under /data/db is stored relative to it ("files/a.pdf"), and the other path
  // is stored as written.
  for (const Case& c : cases) {
    // All cases link the same note, so the new rows are appended after those written by earlier
    // cases.
    const std::size_t before = RowsFrom("Note", note).size();
    LinkWriteResult r = writer->addLinks(Caption("Note_ID", {note}), c.targets, options);
    EXPECT_EQ(r.forward, static_cast<int>(c.texts.size())) << c.name;
    EXPECT_EQ(r.reverse, 0) << c.name;
    std::vector<LinkRow> rows = RowsFrom("Note", note);
    ASSERT_EQ(rows.size(), before + c.texts.size()) << c.name;
    for (std::size_t i = 0; i < c.texts.size(); ++i) EXPECT_EQ(rows[before + i].toRec, c.texts[i]) << c.name;
  }
  EXPECT_TRUE(RowsFrom("Folder", folder).empty());
}

// Typed targets such as Web take their target ID from the numbers not yet in use, so every call
// adds a row even though the draw repeats.
TEST_P(LinkWriter, TypedTargetsGetFreeNumbersSoNoLinkIsDropped) {
  const int note = NoteRecord("Source");
  LinkOptions options;
  // The drawn numbers repeat (0, 1, 2 ... of the free ones): a plain random
  // number would meet a used one; 200 links of one note all arrive.
  for (int i = 0; i < 200; ++i) {
    // Restarts the draw at 0 each pass, so every call makes the same draw that a plain random
    // number would have to repeat.
    drawn = 0;
    EXPECT_EQ(writer->addLinks(Caption("Note_ID", {note}), LinkTargets{"Web", {}, {}, {}, "https://example.org/"}, options)
                  .forward,
              1);
  }
  // Collects the target IDs; any repeated ID would leave the set smaller than 200.
  std::set<int> ids;
  for (const LinkRow& row : RowsFrom("Note", note)) ids.insert(row.toId);
  EXPECT_EQ(ids.size(), 200u);
  // With 200 distinct IDs, the largest being 199 shows that each call took the next unused number.
  EXPECT_EQ(*ids.rbegin(), 199);
}

// With the "Metadata" relationship, a category picked together with its parent hangs under the
// parent's link. A1's row gets A's linkId as its parent, while A and B, which have no picked
// parent, keep -1.
TEST_P(LinkWriter, MetadataCategoriesHangBelowTheirParentsLinks) {
  const int note = NoteRecord("Source");
  const int a = Category("A"), a1 = Category("A1", a), b = Category("B");
  LinkOptions options;
  options.relationship = "Metadata";
  // Each CategoryNode pairs a category id with its parent's id, or empty for a top-level category.
  LinkTargets picked{"Category", {}, {CategoryNode{a, {}}, CategoryNode{a1, a}, CategoryNode{b, {}}}, {}, ""};
  writer->addLinks(Caption("Note_ID", {note}), picked, options);
  std::vector<LinkRow> rows = RowsFrom("Note", note);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].parent, -1);
  EXPECT_EQ(rows[1].toRec, "A1");
  EXPECT_EQ(rows[1].parent, rows[0].linkId);
  EXPECT_EQ(rows[2].parent, -1);

  // Any other relationship stores no parent; a categories folder's link is
  // the parent of its top-level categories.
  const int other = NoteRecord("Other");
  options.relationship = "Related";
  writer->addLinks(Caption("Note_ID", {other}), picked, options);
  for (const LinkRow& row : RowsFrom("Note", other)) EXPECT_EQ(row.parent, -1) << row.toRec;
  const int third = NoteRecord("Third");
  const int folder = Folder("Topics", "Categories");
  options.relationship = "Metadata";
  // A Categories folder picked with its categories writes three rows that form a chain. The folder
  // link is first with parent -1, top-level A hangs under the folder link, and A1 hangs under A's
  // link.
  writer->addLinks(Caption("Note_ID", {third}),
                   LinkTargets{"Folder", {}, {}, {FolderTarget{folder, "Categories", {{a, {}}, {a1, a}}}}, ""},
                   options);
  rows = RowsFrom("Note", third);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].to, "Folder");
  EXPECT_EQ(rows[0].parent, -1);
  EXPECT_EQ(rows[1].parent, rows[0].linkId);
  EXPECT_EQ(rows[2].parent, rows[1].linkId);
}

// In Topic Maps mode the link type is stored as the relationship on both rows, the scope is
// copied, the roles are swapped on the reverse row and the description is left empty. addReverse
// is left at its default here, and the test still expects one reverse row.
TEST_P(LinkWriter, TopicMapsSwapTheRolesOnTheReverseRowAndKeepTheScope) {
  const int note = NoteRecord("Source");
  const int ref = Ref("Target");
  LinkOptions options;
  options.topicMaps = true;
  options.linkType = "cites";
  options.scope = "Thesis";
  options.fromRole = "citing";
  options.toRole = "cited";
  options.description = "ignored in Topic Maps";
  LinkWriteResult r = writer->addLinks(Caption("Note_ID", {note}), Refs({ref}), options);
  EXPECT_EQ(r.reverse, 1);
  const LinkRow forward = RowsFrom("Note", note).at(0);
  const LinkRow reverse = RowsFrom("Reference", ref).at(0);
  EXPECT_EQ(forward.relationship, "cites");
  EXPECT_EQ(reverse.relationship, "cites");
  EXPECT_EQ(forward.fromRole + ">" + forward.toRole, "citing>cited");
  EXPECT_EQ(reverse.fromRole + ">" + reverse.toRole, "cited>citing");
  EXPECT_EQ(forward.scope, "Thesis");
  EXPECT_EQ(reverse.scope, "Thesis");
  EXPECT_EQ(forward.description, "");
}

// A shape tag makes a forward row distinct from the untagged link between the same note and
// reference, so the tagged call writes one more row. Repeating the call with the same tag writes
// none.
TEST_P(LinkWriter, AShapeTagLinksTheShapeBesideAnUntaggedLink) {
  const int note = NoteRecord("Chart note");
  const int ref = Ref("Target");
  LinkOptions options;
  options.addReverse = true;
  writer->addLinks(Caption("Note_ID", {note}), Refs({ref}), options);
  options.shapeTag = 7;
  LinkWriteResult tagged = writer->addLinks(Caption("Note_ID", {note}), Refs({ref}), options);
  EXPECT_EQ(tagged.forward, 1);
  // The reverse row exists already: its tags are not compared.
  EXPECT_EQ(tagged.reverse, 0);
  std::vector<LinkRow> rows = RowsFrom("Note", note);
  ASSERT_EQ(rows.size(), 2u);
  // The new tagged row comes after the untagged one and carries tag 7.
  EXPECT_EQ(rows[1].fromTag, std::optional<int>(7));
  EXPECT_EQ(writer->addLinks(Caption("Note_ID", {note}), Refs({ref}), options).forward, 0);
}

TEST_P(LinkWriter, ACaptionWithoutSourcesWritesNothing) {
  const int note = NoteRecord("Source");
  const int ref = Ref("Target");
  // Each caption fails for its own reason: no "=", an unknown key, an empty id list, or an id that
  // is not a number.
  for (const char* caption : {"Links - T", "Bib_ID=1 - T", "Note_ID= - T", "Note_ID=1,x - T"}) {
    try {
      writer->addLinks(caption, Refs({ref}), LinkOptions{});
      // Reached only when addLinks returns instead of throwing.
      ADD_FAILURE() << caption;
    } catch (const NoteMessage& e) {
      EXPECT_STREQ(e.what(), kBadPickerCaption);
    }
  }
  // A refused caption leaves the note with no rows at all.
  EXPECT_TRUE(RowsFrom("Note", note).empty());
}

// EditLink rewrites a link's relationship and description by its ID. It returns false for an ID
// that this test never wrote, here id + 100.
TEST_P(LinkWriter, TheLinkEditorRewritesRelationshipAndDescription) {
  const int note = NoteRecord("Source");
  const int ref = Ref("Target");
  writer->addLinks(Caption("Note_ID", {note}), Refs({ref}), LinkOptions{});
  const int id = RowsFrom("Note", note).at(0).linkId;
  EXPECT_TRUE(EditLink(Links(), id, "Contradictive", "but see ch. 2"));
  const LinkRow row = RowsFrom("Note", note).at(0);
  EXPECT_EQ(row.relationship, "Contradictive");
  EXPECT_EQ(row.description, "but see ch. 2");
  EXPECT_FALSE(EditLink(Links(), id + 100, "Related", ""));
}

// Runs each TEST_P once for false and once for true, the value the fixture reads to pick its
// backend; BackendName names the two instances.
INSTANTIATE_TEST_SUITE_P(, LinkWriter, ::testing::Bool(), BackendName);

// The key before "=" names the kind, for example Ref_ID gives Reference. Ids are comma separated,
// may have spaces around them, and everything after " - " is ignored. Captions are refused for an
// unknown key, a missing "=", an empty list or item, or a number beyond the int range (99999999999
// is larger than 2147483647).
TEST(LinkPickerText, CaptionsNameTheSourceKindAndIds) {
  struct Case {
    const char* caption;
    std::optional<std::string> kind;
    std::vector<int> ids;
  };
  const Case cases[] = {
      {"Note_ID=3,4 - T", "Note", {3, 4}},
      {"Ref_ID=12 - Some - title", "Reference", {12}},
      {"Category_ID=5", "Category", {5}},
      {"Folder_ID= 7 , 8 - x", "Folder", {7, 8}},
      {"Bib_ID=3 - T", std::nullopt, {}},
      {"Note_ID3 - T", std::nullopt, {}},
      {"Note_ID= - T", std::nullopt, {}},
      {"Note_ID=3,,4 - T", std::nullopt, {}},
      {"Note_ID=99999999999 - T", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    std::optional<PickerSource> source = ParsePickerCaption(c.caption);
    ASSERT_EQ(source.has_value(), c.kind.has_value()) << c.caption;
    if (!source) continue;
    EXPECT_EQ(source->kind, *c.kind) << c.caption;
    EXPECT_EQ(source->ids, c.ids) << c.caption;
  }
}

// Reference and Category links use the row id, a Folder link uses the folder id given as the third
// argument, and a Web target gets no hyperlink.
TEST(LinkPickerText, HyperlinksNameTheRowOrTheFolder) {
  EXPECT_EQ(PickedHyperlink("Reference", 12, 3), "lumora://refid=12");
  EXPECT_EQ(PickedHyperlink("Category", 5, 3), "lumora://catid=5");
  EXPECT_EQ(PickedHyperlink("Folder", 12, 3), "lumora://folderid=3");
  EXPECT_EQ(PickedHyperlink("Web", 12, 3), "");
}

// Each CRLF line gives one item per box. "Supports=Supported by" splits at "=". "Related", which
// has no "=", gives empty items in both boxes. "Cites=" gives a name with an empty reverse, and
// the trailing CRLF adds no fourth item.
TEST(LinkPickerText, RelationshipLinesWithoutEqualsGiveEmptyItemsInBothBoxes) {
  Relationships r = ParseRelationships("Supports=Supported by\r\nRelated\r\nCites=\r\n");
  EXPECT_EQ(r.names, (std::vector<std::string>{"Supports", "", "Cites"}));
  EXPECT_EQ(r.reverses, (std::vector<std::string>{"Supported by", "", ""}));
}

// A missing file is created with the defaults. The items are the four names, a separator and the
// four names again, nine in all.
TEST(LinkPickerText, AMissingRelationshipFileIsWrittenWithTheFourDefaults) {
  lumora::testing::TempDir dir;
  const std::filesystem::path file = dir.path() / "link_relationship.txt";
  const std::vector<std::string> expected = {"Related", "Supportive", "Contradictive", "Cited", "------------",
                                             "Related", "Supportive", "Contradictive", "Cited"};
  EXPECT_EQ(LinkEditorItems(file), expected);
  ASSERT_TRUE(std::filesystem::exists(file));
  // The second call reads the file the first call wrote and must give the same nine items.
  EXPECT_EQ(LinkEditorItems(file), expected);
  // Read in binary mode so line endings are compared as stored; the shipped file must equal
  // kDefaultRelationships byte for byte.
  std::ifstream shipped(std::filesystem::path(LUMORA_DATA_DIR) / "Global" / "link_relationship.txt", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(shipped)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, kDefaultRelationships);
}

}  // namespace
}  // namespace lumora::notes::testing
