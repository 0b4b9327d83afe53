// "Define Format" writes over the in-memory style tables: "&Update", OK
// with its copying to the other sub-styles, and the change of type.

#include <gtest/gtest.h>

#include "app/importexport/memory_row_store.h"
#include "app/styles/code_builder.h"
#include "app/styles/format_store.h"
#include "app/styles/sub_style_editor.h"
#include "app/styles/template.h"

namespace lumora::styles {
namespace {

// Builds a sub-style row of style "S". The two sequence columns are not passed in but derived from
// the matching detail with Template::Read(...).Sequence(), so a fixture row's sequences always
// agree with its templates. That is what lets the tests compare sequences after a detail is copied
// between rows.
FormatRow SubStyle(const std::string& type, const std::string& number, const std::string& citMisc,
                   const std::string& citDetail, const std::string& bibSort, const std::string& bibDetail) {
  FormatRow r;
  r[kJournalAbbr] = "S";
  r[kRefType] = type;
  r[kCitNumber] = number;
  r[kCitMisc] = citMisc;
  r[kCitDetail] = citDetail;
  r[kCitSequence] = Template::Read(citDetail).Sequence();
  r[kBibSort] = bibSort;
  r[kBibDetail] = bibDetail;
  r[kBibSequence] = Template::Read(bibDetail).Sequence();
  return r;
}

// Style "S" with three sub-styles: "Book" (edited, not numbered),
// "Generic" (numbered) and "Journal Article" (not numbered, its own
// citation template).
struct ThreeSubStyles {
  // rows is declared before store because members are built in declaration order and store is
  // constructed over *rows.
  std::unique_ptr<importexport::MemoryRowStore> rows = importexport::MakeMemoryStyleRowStore();
  RowStoreFormatStore store{*rows};
  FormatRow book = SubStyle("Book", "no", "bf()bf bp(()bp ff()ff af()af ap())ap cs(, )cs rd(-)rd rt(ibid)rt",
                            "Authors{ nf(1)nf }Authors; Year{ bp( )bp }Year; ", "ao", "Title{ tc(no)tc }Title; ");
  FormatRow generic = SubStyle("Generic", "yes", "bf()bf bp([)bp ff()ff af()af ap(])ap cs(,)cs rd(-)rd", "", "ca",
                               "Citation Number{ ap(. )ap }Citation Number; ");
  FormatRow article = SubStyle("Journal Article", "no", "bf()bf bp(()bp ff()ff af()af ap())ap",
                               "Authors{ nf(4)nf }Authors; ", "at", "Year{  }Year; ");
  // Inserts a head row with only its first field, the style name "S", set. It then appends the
  // three sub-style rows in the order Book, Generic, Journal Article.
  ThreeSubStyles() {
    importexport::Row head(rows->HeadFields().size());
    head[0] = "S";
    rows->InsertHead(head);
    for (const FormatRow* r : {&book, &generic, &article}) store.Append(*r);
  }
};

// Trace: Book is edited, so every row takes Book's Cit_misc, Bib_sort "at" and Cit_number "no".
// Generic was "yes", so it also takes Book's citation template and sequence. Journal Article
// already had "at" and "no", so it only gets a Cit_misc write.
TEST(SubStylePropagation, OkCopiesTheSharedOptionsToEverySubStyle) {
  ThreeSubStyles s;
  SubStyleEditor editor(s.store, TemplateLabels({"Authors", "Title", "Year"}, {}), SortFieldList{}, false);
  editor.Open("S", "Book");
  EXPECT_EQ(editor.Types(), (std::vector<std::string>{"Book", "Generic", "Journal Article"}));
  editor.Form().rt = "op. cit.";
  // The form holds the sort as an index; the checks below show index 2 stored as "at".
  editor.Form().bibSort = 2;
  const std::vector<RowWrite> writes = editor.OK();

  const FormatRow edited = *s.store.Find("S", "Book");
  EXPECT_EQ(edited.Code(kCitMisc, "rt"), "op. cit.");
  EXPECT_EQ(edited[kBibSort], "at");
  EXPECT_EQ(edited[kCitDetail], s.book[kCitDetail]);
  for (const FormatRow& row : s.store.Rows("S")) {
    SCOPED_TRACE(row[kRefType]);
    EXPECT_EQ(row[kCitMisc], edited[kCitMisc]);
    EXPECT_EQ(row[kBibSort], "at");
    EXPECT_EQ(row[kCitNumber], "no");
  }
  // The numbered one takes the edited citation template; the third keeps
  // its own; bibliography templates stay per type.
  const FormatRow generic = *s.store.Find("S", "Generic");
  EXPECT_EQ(generic[kCitDetail], s.book[kCitDetail]);
  // The sequence is rebuilt from the copied detail, giving "Authors, Year, " in place of Generic's
  // empty one.
  EXPECT_EQ(generic[kCitSequence], "Authors, Year, ");
  EXPECT_EQ(generic[kBibDetail], s.generic[kBibDetail]);
  const FormatRow article = *s.store.Find("S", "Journal Article");
  EXPECT_EQ(article[kCitDetail], s.article[kCitDetail]);
  EXPECT_EQ(article[kCitSequence], "Authors, ");
  EXPECT_EQ(article[kBibDetail], s.article[kBibDetail]);

  // The edited row is written whole and comes first. Each other row gets one write per group of
  // fields that differ from it: Bib_sort, Cit_misc, then numbering with the citation template.
  // Unchanged groups produce no write.
  const std::vector<FormatField> all = {kCitNumber, kCitMisc, kCitSequence, kCitDetail, kBibSort, kBibSequence, kBibDetail};
  EXPECT_EQ(writes, (std::vector<RowWrite>{{"Book", all},
                                           {"Generic", {kBibSort}},
                                           {"Generic", {kCitMisc}},
                                           {"Generic", {kCitNumber, kCitSequence, kCitDetail}},
                                           {"Journal Article", {kCitMisc}}}));
  // After OK the style's current sub-style is still the one that was edited.
  EXPECT_EQ((*s.store.Current("S"))[kRefType], "Book");
}

// updateRow writes the shown row with all seven editable fields, even though only the numbering
// changed. No other sub-style is touched.
TEST(SubStylePropagation, UpdateWritesOnlyTheShownRowAndStaysAfterCancel) {
  ThreeSubStyles s;
  SubStyleEditor editor(s.store, TemplateLabels({"Authors", "Title", "Year"}, {}), SortFieldList{}, false);
  editor.Open("S", "Book");
  editor.Form().SetUseNumber(true);
  EXPECT_EQ(editor.updateRow(), (std::vector<RowWrite>{{"Book",
                                                        {kCitNumber, kCitMisc, kCitSequence, kCitDetail, kBibSort,
                                                         kBibSequence, kBibDetail}}}));
  // "Cancel" writes nothing more: the updated row stays, the others are
  // untouched.
  EXPECT_EQ((*s.store.Find("S", "Book"))[kCitNumber], "yes");
  EXPECT_EQ(*s.store.Find("S", "Journal Article"), s.article);
}

// Both the list edit and the font edit live in the editor until updateRow. Deleting citation entry
// 1 ("Year") leaves one entry and the sequence "Authors, ". SetFont stores its value under the
// "ff" code of Cit_misc.
TEST(SubStylePropagation, TemplateListEditsReachTheRow) {
  ThreeSubStyles s;
  SubStyleEditor editor(s.store, TemplateLabels({"Authors", "Title", "Year"}, {}), SortFieldList{}, false);
  editor.Open("S", "Book");
  editor.Templates().Pane(TemplateKind::Cit).selected = 1;
  editor.Templates().Delete(TemplateKind::Cit);
  editor.SetFont("ff", "\\b ");
  editor.updateRow();
  const FormatRow book = *s.store.Find("S", "Book");
  EXPECT_EQ(book[kCitSequence], "Authors, ");
  EXPECT_EQ(book[kCitDetail], "Authors{ nf(1)nf }Authors; ");
  EXPECT_EQ(book.Code(kCitMisc, "ff"), "\\b ");
}

// switchType first writes the row being left (one write, for Book). It then loads Generic into the
// working copy, the form and the template panes, and makes Generic the style's current sub-style.
TEST(SubStylePropagation, SwitchTypeSavesTheShownRowAndLoadsTheNewOne) {
  ThreeSubStyles s;
  SubStyleEditor editor(s.store, TemplateLabels({"Authors", "Title", "Year"}, {}), SortFieldList{}, false);
  editor.Open("S", "Book");
  editor.Form().rt = "idem";
  const std::vector<RowWrite> writes = editor.switchType("Generic");
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].refType, "Book");
  EXPECT_EQ((*s.store.Find("S", "Book")).Code(kCitMisc, "rt"), "idem");
  EXPECT_EQ(editor.ShownType(), "Generic");
  EXPECT_EQ(editor.WorkingCopy(), s.generic);
  // useNumber comes from Generic's Cit_number "yes", and bp from its Cit_misc "bp([)bp".
  EXPECT_TRUE(editor.Form().useNumber);
  EXPECT_EQ(editor.Form().bp, "[");
  EXPECT_EQ(editor.Templates().Pane(TemplateKind::Bib).items, (std::vector<std::string>{"Citation Number"}));
  EXPECT_EQ((*s.store.Current("S"))[kRefType], "Generic");

  // OK after the change saves the type shown last and copies its options.
  editor.Form().cs = ";";
  // OK now spreads Generic's options. Every row takes cs ";" and Cit_number "yes".
  editor.OK();
  for (const FormatRow& row : s.store.Rows("S")) {
    EXPECT_EQ(row.Code(kCitMisc, "cs"), ";") << row[kRefType];
    EXPECT_EQ(row[kCitNumber], "yes") << row[kRefType];
  }
  // Book's rt edit was saved by the change and then overwritten by the
  // Generic options, as the shared Cit_misc is one per style.
  EXPECT_EQ((*s.store.Find("S", "Book")).Code(kCitMisc, "rt"), "");
}

// The row being left is saved before the unknown type is refused. The shown type therefore stays
// Book, yet Book's edit is already stored.
TEST(SubStylePropagation, SwitchToATypeTheStyleLacksSavesAndRefuses) {
  ThreeSubStyles s;
  SubStyleEditor editor(s.store, TemplateLabels({"Authors", "Title", "Year"}, {}), SortFieldList{}, false);
  editor.Open("S", "Book");
  editor.Form().rt = "idem";
  EXPECT_THROW(editor.switchType("Thesis"), std::runtime_error);
  EXPECT_EQ((*s.store.Find("S", "Book")).Code(kCitMisc, "rt"), "idem");
  EXPECT_EQ(editor.ShownType(), "Book");
  // Open refuses a type the style lacks in the same way.
  EXPECT_THROW(editor.Open("S", "Thesis"), std::runtime_error);
}

// A value holding the code's own closing marker is refused with CodeValueError. Neither store row
// nor the working copy changes, although the sort was edited too.
TEST(SubStylePropagation, ARefusedValueWritesNothing) {
  ThreeSubStyles s;
  SubStyleEditor editor(s.store, TemplateLabels({"Authors", "Title", "Year"}, {}), SortFieldList{}, false);
  editor.Open("S", "Book");
  editor.Form().rt = "see)rt";
  editor.Form().bibSort = 0;
  EXPECT_THROW(editor.OK(), CodeValueError);
  EXPECT_EQ(*s.store.Find("S", "Book"), s.book);
  EXPECT_EQ(*s.store.Find("S", "Generic"), s.generic);
  EXPECT_EQ(editor.WorkingCopy(), s.book);
}

}  // namespace
}  // namespace lumora::styles
