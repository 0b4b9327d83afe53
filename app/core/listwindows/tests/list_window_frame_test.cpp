/*
 * Tests ListWindowFrame for the links window and the recycle bin. RecordingListView records what
 * the frame pushes to the window and answers what the frame reads back. The fixture builds each
 * frame over the links test database, with text files seeded under Global and "today" fixed to
 * 2024-03-20. Most tests drive a frame through FormCreate, FormShow and FormClose in that order,
 * then check the stored settings, the written files and the list query. The last two tests cover
 * statement building and the Shift-hold flag without a database.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/core/links/tests/links_fixture.h"
#include "app/core/listwindows/list_window_frame.h"
#include "app/core/records/record_text.h"
#include "app/core/settings.h"
#include "engine/components/molvex_table.h"
#include "platform/data/fields/field.h"
#include "engine/components/molvex_query.h"
#include "platform/data/date_time.h"
#include "platform/sys/ini_file.h"
#include "platform/sys/text_file.h"

namespace lumora::core::testing {
namespace {

using ui::TPromptKind;
using ui::TScriptAnswer;

// What the frame told the window, and what the window answers.
struct RecordingListView : IListWindowView {
  // The last history SetFastSearchBox received, in order; the history test compares it with the
  // file a closed window saved.
  std::vector<std::string> FastItems;
  std::string FastText;
  std::int32_t Today = 0;
  // Starts true and is read back through CalendarFirstField, so a test can set it false to act as
  // the calendar's second button before FormClose.
  bool FirstField = true;
  ui::PaneWidth Pane;
  bool WebHelpHidden = false;
  std::vector<std::string> ViewNames;
  // ViewBoxText treats any negative value as no selection and returns an empty string.
  int ViewSelected = -2;
  // Each LoadGridLayout is recorded as "section:Columns value", for example "task:simple" from
  // "view_link_Simple List.ini". This shows both which section was loaded and which view file it
  // came from.
  std::vector<std::string> LoadedSections;
  // Counts ListOpened calls; after one FormShow the view test expects exactly 1.
  int Opened = 0;

  void SetFastSearchBox(const std::vector<std::string>& items, const std::string& text) override {
    FastItems = items;
    FastText = text;
  }
  void SetCalendarToday(std::int32_t day) override { Today = day; }
  void SetCalendarFirstField(bool first) override { FirstField = first; }
  bool CalendarFirstField() const override { return FirstField; }
  void ApplyTabsPane(const ui::PaneWidth& pane) override { Pane = pane; }
  void HideWebHelpTab() override { WebHelpHidden = true; }
  void SetViewBox(const std::vector<std::string>& names, int selected) override {
    ViewNames = names;
    ViewSelected = selected;
  }
  std::vector<std::string> ViewBoxItems() const override { return ViewNames; }
  std::string ViewBoxText() const override {
    return ViewSelected >= 0 ? ViewNames[static_cast<std::size_t>(ViewSelected)] : std::string();
  }
  void LoadGridLayout(const sys::IniFile& view, const std::string& section) override {
    LoadedSections.push_back(section + ":" + view.ReadString(section, "Columns", ""));
  }
  // Writes the fixed word "saved", so a test can tell which view file closing wrote to.
  void SaveGridLayout(sys::IniFile& view, const std::string& section) override {
    view.WriteString(section, "Columns", "saved");
  }
  void ListOpened() override { ++Opened; }
};

struct ListWindowFrameTest : LinksTest {
  void SetUp() override {
    LinksTest::SetUp();
    if (HasFatalFailure()) return;
    // Seeds the preview field lists, each window's view list, and a layout only for the links
    // window's "Simple List" view. "Wide" has no layout file until a test writes one.
    WriteFile("Global/linkFldName.txt", "# the links preview\r\nLink_from\r\nLink_to_rec\r\n");
    WriteFile("Global/deletedFldName.txt", "Rec_type\r\nRec_subject\r\n");
    WriteFile("Global/view_link.txt", "Simple List\r\nWide\r\n");
    WriteFile("Global/view_deleted.txt", "Simple List\r\n");
    WriteFile("Global/view_link_Simple List.ini", "[task]\r\nColumns=simple\r\n");
  }
  // The links kind lists Query_link and every other kind Query_deleted. Today always returns
  // 2024-03-20, so the calendar check does not depend on the clock.
  std::unique_ptr<ListWindowFrame> Make(const ListWindowTraits& traits) {
    TListWindowServices s;
    s.Ini = &Module().IniSettings();
    s.Paths = Paths.get();
    s.Dialogs = &Dialogs;
    s.List = traits.Kind == ListWindowKind::kLink ? Module().Query_link : Module().Query_deleted;
    s.Today = [] {
      std::int32_t day = 0;
      TryEncodeDayNumber(2024, 3, 20, day);
      return day;
    };
    auto frame = std::make_unique<ListWindowFrame>(traits, s);
    frame->SetView(&View);
    return frame;
  }
  std::optional<std::string> Setting(const std::string& key) { return Module().IniSettings().read(key); }
  static std::int32_t Day(int y, int m, int d) {
    std::int32_t day = 0;
    TryEncodeDayNumber(y, m, d, day);
    return day;
  }
  std::vector<std::string> Lines(const std::string& relative) {
    std::vector<std::string> lines;
    sys::ReadTextFileLines(Root() + "/" + relative, lines);
    return lines;
  }
  RecordingListView View;
};

// Stored widths up to 27 collapse the pane to 27 ("20" becomes 27), and 28 or more is used as it
// is. A missing or unreadable word falls back to 226. A collapsed pane remembers 226 as the width
// to reopen at.
TEST_F(ListWindowFrameTest, TabsPaneWidthFromTheSettingAndBackAtClose) {
  struct Case {
    const char* stored;  // nullptr: missing
    bool collapsed;
    int width;
    const char* storedAtClose;
  };
  const Case cases[] = {{nullptr, false, 226, "226"}, {"20", true, 27, "27"}, {"27", true, 27, "27"},
                        {"28", false, 28, "28"},      {"300", false, 300, "300"}, {"wide", false, 226, "226"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "missing");
    // The missing case removes any stored row, so the frame reads no setting at all.
    if (c.stored)
      Module().IniSettings().updateOrInsert("form_link panelTabsWidth", c.stored);
    else if (Module().IniSettings().find("form_link panelTabsWidth"))
      Module().Table_ini->Delete();
    auto frame = Make(LinkWindowTraits());
    frame->FormCreate();
    EXPECT_EQ(View.Pane.Collapsed(), c.collapsed);
    EXPECT_EQ(View.Pane.Width(), c.width);
    EXPECT_EQ(View.Pane.remembered, c.collapsed ? 226 : c.width);
    EXPECT_TRUE(View.WebHelpHidden);
    frame->FormClose();
    // Closing stores the pane's width: a collapsed pane stores 27, and an unreadable word is
    // replaced by 226.
    EXPECT_EQ(Setting("form_link panelTabsWidth"), c.storedAtClose);
  }
  // The toggle opens a collapsed pane at the remembered width and back.
  Module().IniSettings().updateOrInsert("form_link panelTabsWidth", "20");
  auto frame = Make(LinkWindowTraits());
  frame->FormCreate();
  // The first toggle opens the collapsed pane at its remembered 226; the second collapses it again
  // and keeps 226 remembered.
  frame->ToggleTabsPane();
  EXPECT_EQ(View.Pane.Width(), 226);
  EXPECT_FALSE(View.Pane.ButtonDown());
  frame->ToggleTabsPane();
  EXPECT_TRUE(View.Pane.Collapsed());
  EXPECT_EQ(View.Pane.remembered, 226);
}

// Creating the recycle bin stores Date_created as its default calendar word. The preview fields
// come from deletedFldName.txt in file order.
TEST_F(ListWindowFrameTest, CalendarSettingAndItsStoredWord) {
  auto frame = Make(DeletedWindowTraits());
  frame->FormCreate();
  EXPECT_EQ(Setting("form_deleted delSrchCalDateFld"), "Date_created");
  EXPECT_TRUE(View.FirstField);
  EXPECT_EQ(View.Today, Day(2024, 3, 20));
  EXPECT_EQ(frame->PreviewFields(), (std::vector<std::string>{"Rec_type", "Rec_subject"}));
  View.FirstField = false;
  frame->FormClose();
  // The recycle bin stores the links window's word for its second button
  // and reads every word but Date_created as "Date deleted".
  EXPECT_EQ(Setting("form_deleted delSrchCalDateFld"), "Date_modified");
  // A new FormCreate reads the stored Date_modified back as the second button.
  frame->FormCreate();
  EXPECT_FALSE(View.FirstField);
}

TEST_F(ListWindowFrameTest, StoredViewChoosesTheViewBoxItem) {
  struct Case {
    const char* stored;  // nullptr: missing
    int selected;
    std::vector<std::string> loaded;
    const char* after;
  };
  // A missing setting ends as "Simple List". A stored "Wide" with no layout file shows the first
  // view but is left unchanged in the setting.
  const Case cases[] = {
      {nullptr, 0, {"task:simple"}, "Simple List"},
      {"Simple List", 0, {"task:simple"}, "Simple List"},
      // No layout file for "Wide": the first view, the setting unchanged.
      {"Wide", 0, {"task:simple"}, "Wide"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "missing");
    if (c.stored) Module().IniSettings().updateOrInsert("form_link linkGridView", c.stored);
    // Resets the recording view so each case's open count and loaded sections start empty.
    View = RecordingListView{};
    auto frame = Make(LinkWindowTraits());
    frame->FormCreate();
    frame->FormShow();
    EXPECT_TRUE(frame->WindowShown());
    EXPECT_EQ(View.Opened, 1);
    EXPECT_EQ(View.ViewNames, (std::vector<std::string>{"Simple List", "Wide"}));
    EXPECT_EQ(View.ViewSelected, c.selected);
    EXPECT_EQ(View.LoadedSections, c.loaded);
    EXPECT_EQ(Setting("form_link linkGridView"), c.after);
  }
  // A stored view with its own file is selected; closing saves the layout
  // of the view box's text under the grid's section.
  WriteFile("Global/view_link_Wide.ini", "[task]\r\nColumns=wide\r\n");
  View = RecordingListView{};
  auto frame = Make(LinkWindowTraits());
  frame->FormCreate();
  frame->FormShow();
  EXPECT_EQ(View.ViewSelected, 1);
  EXPECT_EQ(View.LoadedSections, (std::vector<std::string>{"task:wide"}));
  frame->FormClose();
  // Closing saved the layout into the Wide file under the "task" section and left the view list
  // file as it was.
  EXPECT_EQ(sys::IniFile(Root() + "/Global/view_link_Wide.ini").ReadString("task", "Columns", ""), "saved");
  EXPECT_EQ(Lines("Global/view_link.txt"), (std::vector<std::string>{"Simple List", "Wide"}));
}

// Replacing the view list with a directory makes it unreadable. The failure surfaces as a
// runtime_error from FormShow, not from FormCreate.
TEST_F(ListWindowFrameTest, UnreadableViewListIsReportedWhenShown) {
  std::filesystem::remove(Root() + "/Global/view_deleted.txt");
  std::filesystem::create_directory(Root() + "/Global/view_deleted.txt");
  auto frame = Make(DeletedWindowTraits());
  frame->FormCreate();
  EXPECT_THROW(frame->FormShow(), std::runtime_error);
}

// An empty search shows kEmptySearchMessage and returns false. After 25 searches and a repeat of
// word10, the history keeps 20 items with word10 on top, only once, followed by word25, the latest
// before it.
TEST_F(ListWindowFrameTest, FastSearchHistoryKeepsTwentyWithTheRepeatedOnTop) {
  auto frame = Make(LinkWindowTraits());
  frame->FormCreate();
  frame->FormShow();
  Dialogs.Expect(TPromptKind::kMessage, kEmptySearchMessage, TScriptAnswer::Button(ui::mrOk));
  EXPECT_FALSE(frame->FastSearch(""));
  for (int i = 1; i <= 25; ++i) frame->FastSearch("word" + std::to_string(i));
  frame->FastSearch("word10");
  EXPECT_EQ(frame->HighlightText(), "word10");
  EXPECT_EQ(View.FastItems.size(), 20u);
  EXPECT_EQ(View.FastItems.front(), "word10");
  EXPECT_EQ(View.FastText, "word10");
  frame->FormClose();
  const std::vector<std::string> saved = Lines("Global/link_fastSrch.txt");
  ASSERT_EQ(saved.size(), 20u);
  EXPECT_EQ(saved[0], "word10");
  EXPECT_EQ(saved[1], "word25");
  EXPECT_EQ(std::count(saved.begin(), saved.end(), "word10"), 1);
  // The next window starts with the saved history.
  auto next = Make(LinkWindowTraits());
  next->FormCreate();
  EXPECT_EQ(View.FastItems, saved);
}

TEST_F(ListWindowFrameTest, SearchesRunOnTheLinkList) {
  // Link_to_ID is the current row count plus one, so each link gets its own id. QuotedLiteral
  // keeps the quote in "it's middle" inside its literal.
  const auto link = [&](const std::string& toRec, const std::string& date) {
    Exec("insert into link_rec (Link_from, Link_from_ID, Link_to, Link_to_ID, Link_to_rec, Date_created) values "
         "('Note', 1, 'Reference', " + std::to_string(Count("select Link_ID from link_rec") + 1) + ", " +
         QuotedLiteral(toRec) + ", '" + date + "')");
  };
  // Five links dated one day apart. The range 03-01 to 03-03 is inclusive at both ends, so it
  // gives 3 rows, and 03-02 alone gives 1.
  link("before", "2024-02-29");
  link("first", "2024-03-01");
  link("it's middle", "2024-03-02");
  link("last", "2024-03-03");
  link("after", "2024-03-04");
  auto frame = Make(LinkWindowTraits());
  frame->FormCreate();
  frame->FormShow();
  molvex::TMolvexQuery* list = Module().Query_link;
  // Yields -1 while the list query is closed, so a closed list is never mistaken for an empty one.
  const auto rows = [&] { return list->Active() ? list->RecordCount() : -1; };

  EXPECT_TRUE(frame->RowChangeRefreshes(true));
  EXPECT_FALSE(frame->RowChangeRefreshes(false));
  frame->CalendarSearch(Day(2024, 3, 1), Day(2024, 3, 3));
  EXPECT_EQ(rows(), 3);
  frame->CalendarSearch(Day(2024, 3, 2), Day(2024, 3, 2));
  EXPECT_EQ(rows(), 1);
  const std::string single = list->SQL().Text();
  // Without either day the search leaves the list's statement unchanged.
  frame->CalendarSearch(std::nullopt, std::nullopt);
  EXPECT_EQ(list->SQL().Text(), single);

  // Without the data module's text search the window looks in its text
  // columns; a quote in the text stays inside its literal.
  EXPECT_TRUE(frame->FastSearch("IT'S"));
  EXPECT_EQ(rows(), 1);
  EXPECT_EQ(list->FieldByName("Link_to_rec")->AsString(), "it's middle");

  EXPECT_TRUE(frame->StartSearching("(Link_to_rec = 'last')"));
  EXPECT_EQ(rows(), 1);
  // A statement the engine refuses: its message, and the last list stays.
  Dialogs.Expect(TPromptKind::kMessage, "", TScriptAnswer::Button(ui::mrOk));
  EXPECT_FALSE(frame->runSQL("select link_rec.* from link_rec where Nowhere = 1"));
  EXPECT_EQ(rows(), 1);
  EXPECT_EQ(list->FieldByName("Link_to_rec")->AsString(), "last");
  // Index -1 means no condition: kNoConditionMessage is shown and false returned.
  Dialogs.Expect(TPromptKind::kMessage, kNoConditionMessage, TScriptAnswer::Button(ui::mrOk));
  EXPECT_FALSE(frame->CanDeleteCondition(-1));
  EXPECT_TRUE(frame->CanDeleteCondition(0));
  frame->RetrieveAll();
  EXPECT_EQ(rows(), 5);

  // After RetrieveAll, false reads the Link_to end ("Reference"), and true reads the Link_from end
  // with its id, giving "Note1".
  std::string kind, id;
  ASSERT_TRUE(LinkEndOf(list, false, kind, id));
  EXPECT_EQ(kind, "Reference");
  ASSERT_TRUE(LinkEndOf(list, true, kind, id));
  EXPECT_EQ(kind + id, "Note1");
}

// A range uses >= and <= joined by AND, a single day uses =, and dates are written as yyyy-mm-dd.
// Each window selects its own table.
TEST(ListWindowStatements, CalendarStatementsOfBothWindows) {
  std::int32_t first = 0, last = 0;
  TryEncodeDayNumber(2024, 3, 1, first);
  TryEncodeDayNumber(2024, 3, 3, last);
  EXPECT_EQ(CalendarSearchSql(DeletedWindowTraits(), "Date_deleted", first, last),
            "select deleted.* from deleted where (Date_deleted >= '2024-03-01') AND (Date_deleted <= '2024-03-03')");
  EXPECT_EQ(CalendarSearchSql(DeletedWindowTraits(), "Date_created", first, first),
            "select deleted.* from deleted where Date_created = '2024-03-01'");
  EXPECT_EQ(CalendarSearchSql(LinkWindowTraits(), "Date_modified", last, last),
            "select link_rec.* from link_rec where Date_modified = '2024-03-03'");
}

// A frame that is not shown never refreshes on row change. Shift alone holds until key up; Shift
// with Ctrl does not hold.
TEST(ListWindowFlags, RowChangeRefreshesOnlyWhenShownFocusedAndNoShiftHeld) {
  TListWindowServices none;
  ListWindowFrame frame(LinkWindowTraits(), none);
  EXPECT_FALSE(frame.RowChangeRefreshes(true));  // not shown yet
  frame.GridKeyDown(true, false, false);
  EXPECT_TRUE(frame.ShiftHold());
  frame.GridKeyUp();
  EXPECT_FALSE(frame.ShiftHold());
  frame.GridKeyDown(true, true, false);  // Shift with Ctrl: no hold
  EXPECT_FALSE(frame.ShiftHold());
}

}  // namespace
}  // namespace lumora::core::testing
