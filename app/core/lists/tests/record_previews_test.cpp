/*
 * Tests the reference, chart, note and composition previews through the log that the recording
 * list windows keep: each test fills the user database, opens a list through the queries or the
 * fixture's OpenQuery, then runs a preview's browse handler and compares the logged calls, or a
 * filtered slice of them, with the expected order. RecordPreviewsTest adds helpers on top of the
 * shared fixture: Browse empties the log before bibBrowse so only that browse is seen, GoTo moves
 * Query_bib to a reference, and Only keeps the calls of interest. Preview state and skip flags are
 * set on the fakes and on the previews before the browse that should see them.
 */
#include "app/core/lists/record_previews.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/lists/tests/lists_fixture.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_table.h"
#include "fulltext/update/kx_molvex_table.h"
#include "platform/data/dataset/data_link.h"

namespace lumora::core::testing {
namespace {

struct RecordPreviewsTest : ListQueriesTest {
  void SetUp() override {
    ListQueriesTest::SetUp();
    if (HasFatalFailure()) return;
    // The main references table is opened here because ListQueriesTest leaves it closed.
    Module().Table_bib_main->Open();
  }
  // The calls logged by one browse of the references list.
  std::vector<std::string> Browse() {
    // Clearing first keeps the calls of earlier opens and browses out of the result.
    Windows.Calls.clear();
    Previews->bibBrowse();
    return Windows.Calls;
  }
  // Locate is a fatal assertion, so a reference missing from the open list ends the test instead
  // of browsing the wrong row.
  void GoTo(int refID) { ASSERT_TRUE(Module().Query_bib->Locate("Ref_ID", Variant(refID), 0)); }
  static bool Has(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
  // The calls of the log that start with one of the prefixes, in order.
  static std::vector<std::string> Only(const std::vector<std::string>& calls, const std::vector<std::string>& prefixes) {
    // A call is kept when it starts with a prefix, since rfind at position 0 only matches there; a
    // call that matches two prefixes is listed once for each.
    std::vector<std::string> out;
    for (const std::string& c : calls)
      for (const std::string& p : prefixes)
        if (c.rfind(p, 0) == 0) out.push_back(c);
    return out;
  }
};

TEST_F(RecordPreviewsTest, UrlPageAndTabCaptionsFollowTheCurrentReference) {
  const int web = Reference("Web", ", Url, Attachment, Ref_doc", ", 'http://a.org; http://b.org', 'a.PDF', 'text'");
  const int doc = Reference("Doc", ", Attachment", ", 'draft.doc'");
  Lists.Main.PreviewState = {true, "URL", 0, "", false};
  Queries->openQueryBib("select bib.* from bib order by Ref_ID");

  GoTo(web);
  std::vector<std::string> calls = Browse();
  EXPECT_TRUE(Has(calls, "form_main.ShowUrlPage http://a.org"));
  // Each page with content gets its caption with a trailing "*": URL, PDF and RichText all have
  // data for this reference.
  EXPECT_EQ(Only(calls, {"form_main.SetPageCaption"}),
            (std::vector<std::string>{"form_main.SetPageCaption URL URL*", "form_main.SetPageCaption PDF PDF*",
                                      "form_main.SetPageCaption RichText RichText*"}));
  // The ID label begins with the Ref_ID followed by "   :  ".
  EXPECT_EQ(Lists.Main.Labels.ID.rfind(std::to_string(web) + "   :  ", 0), 0u);
  EXPECT_EQ(Lists.Main.Labels.Type, "Book");

  // A non-PDF attachment keeps the caption the PDF page had.
  GoTo(doc);
  calls = Browse();
  // With no URL the page shows the program's empty web page from Global.
  EXPECT_TRUE(Has(calls, "form_main.ShowUrlPage " + Paths->ProgramFile("Global/web_empty.htm")));
  EXPECT_EQ(Only(calls, {"form_main.SetPageCaption"}),
            (std::vector<std::string>{"form_main.SetPageCaption URL URL",
                                      "form_main.SetPageCaption RichText RichText"}));
  // No PDF caption call was made for the .doc attachment, so the fake still holds "PDF*" from the
  // previous reference.
  EXPECT_EQ(Lists.Main.PageCaptions[1], "PDF*");
}

TEST_F(RecordPreviewsTest, FormattedPreviewAndItsSkipFlags) {
  // Ref_mark 'X' is what turns the mark toggle on below.
  Reference("One", ", Ref_mark", ", 'X'");
  Lists.Main.PreviewState = {true, "Formatted", 40, "Search ", false};
  Queries->openQueryBib("select bib.* from bib");
  const std::vector<std::string> formatting{"form_scan_rtf.ClearRecordLists", "form_main.formatPrepSingle",
                                            "form_main.ClearDisplayLists",   "form_main.mainDisplayRTF",
                                            "form_main.mainDisplayRtfCit",   "form_main.ShowStatButtons",
                                            "form_main.ShowHypLnks",         "form_main.DispHypLnks WPRichText_refHypLnks",
                                            "form_main.DispHypLnks WPRichText_fastSrch"};
  const std::vector<std::string> prefixes{"form_scan_rtf.", "form_main.format", "form_main.ClearDisplayLists",
                                          "form_main.mainDisplay", "form_main.ShowStatButtons",
                                          "form_main.ShowHypLnks", "form_main.DispHypLnks"};
  std::vector<std::string> calls = Browse();
  // The formatting work runs in exactly this order for the single reference.
  EXPECT_EQ(Only(calls, prefixes), formatting);
  EXPECT_TRUE(Has(calls, "form_main.SetToggleMarkChecked on"));

  // Either skip flag, the previews' own or the import target's, suppresses every formatting call;
  // each is tested alone with the other off.
  Previews->FormattingSkipPreview = true;
  EXPECT_TRUE(Only(Browse(), prefixes).empty());
  Previews->FormattingSkipPreview = false;
  Module().ImportTarget.SkipPreview = true;
  calls = Browse();
  EXPECT_TRUE(Only(calls, prefixes).empty());
  EXPECT_TRUE(Has(calls, "form_main.SetToggleMarkChecked on")) << "the mark is not part of the skipped work";
}

TEST_F(RecordPreviewsTest, AnEmptyListClearsThePreview) {
  Lists.Main.PreviewState = {true, "Read Only", 0, "", false};
  Queries->openQueryBib("select bib.* from bib");
  const std::vector<std::string> calls = Browse();
  // With no rows the formatted views, hyperlink viewers and header labels are cleared and the
  // inspector detached, in this order.
  EXPECT_EQ(Only(calls, {"form_main.Clear", "form_main.AttachInspector", "form_main.SetHeaderLabels"}),
            (std::vector<std::string>{"form_main.ClearFormattedViews", "form_main.ClearHypLnkViewers",
                                      "form_main.ClearHeaderLabels", "form_main.AttachInspector off"}));
  EXPECT_TRUE(Has(calls, "form_main.SetToggleMarkChecked off"));
}

TEST_F(RecordPreviewsTest, LinksTabCountsTheReferencesLinks) {
  TDataModule1& m = Module();
  const int ref = Reference("Linked");
  // Two links from this reference to notes 1 and 2 give the count shown below.
  for (const char* to : {"1", "2"})
    Exec("insert into link_rec (Link_from, Link_from_ID, Link_to, Link_to_ID, Deleted) values ('Reference', " +
         std::to_string(ref) + ", 'Note', " + to + ", '')");
  Queries->openQueryBib("select bib.* from bib");
  // The links query must be open before the browse for the Links tab to have rows to count.
  m.Query_bib_link->Open();
  Browse();
  EXPECT_EQ(Lists.Main.LinksCaption, "Links (2)");
}

TEST_F(RecordPreviewsTest, ChartDrawingLoadsInsideOneUpdateBracket) {
  TDataModule1& m = Module();
  Lists.Chart.Values.WindowLive = true;
  const int chart = Insert("chart", "Chart_name, Bk_color, Chart_type", "'Plan', 5, 'Flow'");
  {
    // The drawing is written straight into the table so that opening Query_chart has stored
    // content to load; the table opens on the only chart row.
    molvex::TMolvexTable table;
    table.SetDatabaseName(DatabaseDir + "/");
    table.SetTableName("chart");
    table.Open();
    table.Edit();
    table.FieldByName("Chart")->SetAsString("drawing");
    table.Post();
  }
  Windows.Calls.clear();
  OpenQuery(m.Query_chart, "select * from chart");
  // Clearing, loading and colouring all fall between BeginChartUpdate and EndChartUpdate; the
  // header label carries the chart ID, then the chart type, then empty fields.
  EXPECT_EQ(Only(Windows.Calls, {"form_chart.", "form_center."}),
            (std::vector<std::string>{"form_center.showModListStatus chart", "form_chart.SelectFirstRowOnly",
                                      "form_chart.SetChartFileActions on", "form_chart.BeginChartUpdate",
                                      "form_chart.ClearChart", "form_chart.LoadChart drawing",
                                      "form_chart.SetChartColor 5", "form_chart.EndChartUpdate",
                                      "form_chart.ClearChartNotes",
                                      "form_chart.SetHeaderLabels " + std::to_string(chart) + "   :  |Flow|     |     "}));

  // While the window saves a chart, moving through the list loads nothing.
  Lists.Chart.ChartLoading = false;
  Windows.Calls.clear();
  Previews->chartBrowse();
  // With ChartLoading false the chart browse logs no calls at all.
  EXPECT_TRUE(Windows.Calls.empty());
}

TEST_F(RecordPreviewsTest, NoteWebCaptureAndEmptyComposition) {
  TDataModule1& m = Module();
  Lists.Note.Values.WindowLive = true;
  m.Table_note_main->Open();
  // A note with a Web_url turns the web-capture page on and loads it.
  Insert("note", "Title, Web_url, Parent_order", "'Captured', 'http://c.org', 1");
  OpenQuery(m.Query_note, "select note.* from note order by Parent_order");
  EXPECT_TRUE(Logged("form_note.SetWebCapturePage on"));
  EXPECT_TRUE(Logged("form_note.loadNoteWeb"));
  EXPECT_TRUE(Logged("form_center.moveWpCursorHome DBWPRichText_note"));
  EXPECT_TRUE(m.DataSource_note_main->Enabled());

  Windows.Calls.clear();
  // No note has a negative ID, so this statement opens an empty list.
  OpenQuery(m.Query_note, "select note.* from note where Note_ID < 0");
  EXPECT_FALSE(m.DataSource_note_main->Enabled());
  EXPECT_TRUE(Logged("form_note.SetWebCapturePage off"));
  EXPECT_TRUE(Logged("form_note.ClearHeaderLabels"));

  Windows.Calls.clear();
  Previews->compBrowse();
  // With no composition open, the composition browse only clears the headers of panes 0 and 1 and
  // disables its data source.
  EXPECT_EQ(Windows.Calls, (std::vector<std::string>{"form_comp.ClearPaneHeaders 0", "form_comp.ClearPaneHeaders 1"}));
  EXPECT_FALSE(m.DataSource_compLink->Enabled());
}

}  // namespace
}  // namespace lumora::core::testing
