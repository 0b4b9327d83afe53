/*
 * Checks the pure string functions of list_sql. Each list's statement rewrite is run through a
 * table of cases and applied a second time to prove it is stable. Further tests cover the
 * full-text and collection-join markers, the capped history with its full-text prefix and
 * parameter substitution, and the URL, PDF, grid-column and Links captions shown in previews.
 */
#include "app/core/lists/list_sql.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumora::core {
namespace {

// Plays the part of the grid column list, in the form GridColumnList returns it, with a leading ",
// ".
const std::string kGrid = ", Authors, Title";
const std::string kBibColumns = std::string(kBibKeyColumns) + kGrid;

// What the references list's before-open makes of a one-line statement.
std::string BibStatement(const std::string& sql, const std::string& sort) {
  const TBibListLine line = RewriteBibListLine(sql, kGrid, sort);
  return AddDeletedCondition(line.WriteBack ? line.Line : sql);
}

// Notes go through three steps in order: narrow the columns, add the deleted condition, then apply
// the snapshot rule.
std::string NoteStatement(const std::string& sql, bool showSnapshots) {
  return ApplySnapshotRule(AddDeletedCondition(NoteListColumns(sql)), showSnapshots);
}

// The completed-task rule runs after the deleted condition, and puts "Complete <> 'Y' and " before
// it.
std::string TaskStatement(const std::string& sql, bool toggleDown) {
  return ApplyCompletedTaskRule(AddDeletedCondition(sql), toggleDown);
}

// Each case gives a name for failure messages, the rewrite under test, the input and the expected
// output.
struct StatementCase {
  const char* name;
  std::string (*rewrite)(const std::string&);
  std::string sql;
  std::string expected;
};

TEST(ListSqlTest, RewritesTheStatementsOfEveryList) {
  // With no condition, "where Deleted=''" is added; an existing condition is kept inside "AND (
  // )". An empty sort gives ORDER BY Ref_ID DESC. An upper-case ORDER BY is replaced, while a
  // lower-case "order by" keeps both the columns and the order. A Deleted test in any letter case,
  // or "deleted" anywhere in a links statement, leaves the text alone. CR LF becomes a single
  // space. A statement that names Complete itself gets no hiding condition.
  const StatementCase cases[] = {
      {"references, no condition, no sort", [](const std::string& s) { return BibStatement(s, ""); },
       "select bib.* from bib",
       "select bib." + kBibColumns + " from bib where Deleted='' ORDER BY Ref_ID DESC"},
      {"references, condition and sort", [](const std::string& s) { return BibStatement(s, "Title ASC"); },
       "select bib.* from bib where Title like 'A%'",
       "select bib." + kBibColumns + " from bib where Deleted='' AND (Title like 'A%') ORDER BY Title ASC NOCASE"},
      {"references, an upper-case order is replaced", [](const std::string& s) { return BibStatement(s, ""); },
       "select bib.* from bib where Folder_ID=3 ORDER BY Title",
       "select bib." + kBibColumns + " from bib where Deleted='' AND (Folder_ID=3) ORDER BY Ref_ID DESC"},
      {"references, an own lower-case order keeps columns and order",
       [](const std::string& s) { return BibStatement(s, "Title ASC"); },
       "select bib.* from bib where Folder_ID=3 order by Year_pub",
       "select bib.* from bib where Deleted='' AND (Folder_ID=3) order by Year_pub"},
      {"references, recycle-bin copy", [](const std::string& s) { return BibStatement(s, ""); },
       "select bib_del.* from bib_del", "select bib_del." + kBibColumns + " from bib_del where Deleted='' ORDER BY Ref_ID DESC"},
      {"references, full-text hits", [](const std::string& s) { return BibStatement(s, ""); },
       "select match_bib.* from match_bib",
       "select match_bib." + kBibColumns + " from match_bib where Deleted='' ORDER BY Ref_ID DESC"},
      {"a Deleted test in any letter case stops the condition", AddDeletedCondition,
       "select * from chart Where DELETED = '' and Folder_ID=1", "select * from chart Where DELETED = '' and Folder_ID=1"},
      {"a Deleted <> 'T' test stops it too", AddDeletedCondition, "select * from task where Deleted <> 'T'",
       "select * from task where Deleted <> 'T'"},
      {"CR LF lines become one line", AddDeletedCondition,
       "select * from chart\r\nwhere Folder_ID=1\r\norder by Chart_order",
       "select * from chart where Deleted='' AND (Folder_ID=1) order by Chart_order"},
      {"notes, snapshots hidden", [](const std::string& s) { return NoteStatement(s, false); },
       "select note.* from note order by Parent_order",
       "select " + std::string(kNoteListColumns) + " from note where Snapshot<>'T' and Deleted='' order by Parent_order"},
      {"notes, snapshots shown", [](const std::string& s) { return NoteStatement(s, true); },
       "select note.* from note WHERE Folder_ID=2",
       "select " + std::string(kNoteListColumns) + " from note WHERE Deleted='' AND (Folder_ID=2)"},
      {"notes, shown again: the snapshot condition goes",
       [](const std::string& s) { return ApplySnapshotRule(s, true); },
       "select * from note where Snapshot<>'T' and Deleted=''", "select * from note where Deleted=''"},
      {"tasks, completed hidden", [](const std::string& s) { return TaskStatement(s, false); },
       "select * from task where Folder_ID=3",
       "select * from task where Complete <> 'Y' and Deleted='' AND (Folder_ID=3)"},
      {"tasks, toggle down", [](const std::string& s) { return TaskStatement(s, true); },
       "select * from task where Folder_ID=3", "select * from task where Deleted='' AND (Folder_ID=3)"},
      {"tasks, toggle down takes the hiding condition out",
       [](const std::string& s) { return ApplyCompletedTaskRule(s, true); },
       "select * from task where Complete <> 'Y' and Deleted=''", "select * from task where Deleted=''"},
      {"tasks, a statement about completion", [](const std::string& s) { return TaskStatement(s, false); },
       "select * from task where Folder_ID=3 and Complete='Y'",
       "select * from task where Deleted='' AND (Folder_ID=3 and Complete='Y')"},
      {"Links, any deleted word leaves the statement", AddLinkDeletedCondition,
       "select * from link_rec where Link_to_ID=1 and deleted is null",
       "select * from link_rec where Link_to_ID=1 and deleted is null"},
      {"Links, CR LF first", AddLinkDeletedCondition, "select * from link_rec\r\nwhere Link_from='Folder'",
       "select * from link_rec where Deleted='' AND (Link_from='Folder')"},
  };
  // Running the rewrite on its own output must return it unchanged, since lists reopen already
  // rewritten statements.
  for (const StatementCase& c : cases) {
    const std::string once = c.rewrite(c.sql);
    EXPECT_EQ(once, c.expected) << c.name;
    EXPECT_EQ(c.rewrite(once), once) << c.name << ": run again";
  }
}

TEST(ListSqlTest, TextSearchAndCollectionMarkers) {
  // Only the upper-case TEXTSEARCH counts; the lower-case form is not recognised.
  EXPECT_TRUE(IsTextSearchStatement("select * from note WHERE (TEXTSEARCH('a' IN Title))"));
  EXPECT_FALSE(IsTextSearchStatement("select * from note where (textsearch('a' IN Title))"));
  EXPECT_TRUE(JoinsCollectionLinks("select bib.* from bib, link_rec where bib.Ref_ID=link_rec.Link_to_ID"));
  EXPECT_FALSE(JoinsCollectionLinks("select bib.* from bib where Folder_ID=1"));
}

TEST(ListSqlTest, HistoryKeepsTenDistinctStatementsNewestFirst) {
  std::vector<std::string> history;
  PushListHistory(history, "select 1");
  // An empty history is left empty, because the window puts the first entry.
  EXPECT_TRUE(history.empty()) << "the window puts the first entry";

  history = {"s0"};
  // Ten pushes onto {"s0"} make 11 distinct statements. The cap keeps ten, newest first, so s10
  // leads and s0 drops out.
  for (int i = 1; i <= 10; ++i) PushListHistory(history, "s" + std::to_string(i));
  ASSERT_EQ(history.size(), kMaxListHistory);
  EXPECT_EQ(history.front(), "s10");
  EXPECT_EQ(history.back(), "s1") << "the 11th statement drops the oldest";

  const std::string fts = ListHistoryEntry("select match_bib.* from match_bib", "7", true, "cell wall");
  EXPECT_EQ(fts, "fts(cell wall)fts select match_bib.* from match_bib");
  PushListHistory(history, fts);
  // Pushing the same entry twice keeps a single copy at the front, so s10 moves only to second
  // place.
  PushListHistory(history, fts);
  EXPECT_EQ(history[0], fts);
  EXPECT_EQ(history[1], "s10");

  // When not full-text, the parameter value "12" replaces :Folder_ID in the stored text.
  EXPECT_EQ(ListHistoryEntry("select bib.* from bib where Folder_ID = :Folder_ID", "12", false, "x"),
            "select bib.* from bib where Folder_ID = 12");
}

TEST(ListSqlTest, PreviewTexts) {
  // The first address ends at a semicolon or a space; a single address comes back whole.
  EXPECT_EQ(FirstUrl("http://a.org; http://b.org"), "http://a.org");
  EXPECT_EQ(FirstUrl("http://a.org http://b.org"), "http://a.org");
  EXPECT_EQ(FirstUrl("http://a.org"), "http://a.org");

  // The extension test ignores case. An empty attachment gives "PDF", and a non-PDF file gives no
  // caption at all.
  EXPECT_EQ(PdfTabCaption("papers/A.PDF"), "PDF*");
  EXPECT_EQ(PdfTabCaption(""), "PDF");
  EXPECT_EQ(PdfTabCaption("notes.doc"), std::nullopt);
  // "pdf" only in a folder name does not count; the file name itself must end in .pdf.
  EXPECT_EQ(PdfTabCaption("pdf.d/readme"), std::nullopt);

  // LF and CR LF line ends are both handled, blank lines are skipped, and each name is prefixed
  // with ", ".
  EXPECT_EQ(GridColumnList("Authors\r\n\r\nYear_pub\nTitle\r\n"), ", Authors, Year_pub, Title");
  EXPECT_EQ(GridColumnList(""), "");
  EXPECT_EQ(LinksTabCaption(2), "Links (2)");
  EXPECT_EQ(LinksTabCaption(0), "Links");
}

}  // namespace
}  // namespace lumora::core
