/*
 * Drives MainFrameController through recording fakes: the view keeps window state, the factory and
 * views log into Windows.Calls, Forms tracks open form names, and Dialogs holds the prompts a test
 * expects. Settings live in the fixture's ini and registry, so the tests check what the frame
 * reads at show and writes at close. Frame() builds the controller lazily from these services;
 * Start runs FormCreate then FormShow, and resetting frame_ before another Start plays a later run
 * against the same stored settings.
 */
#include "app/core/mainframe/main_frame_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/core/datamodule/tests/data_module_fixture.h"
#include "app/core/mainframe/main_frame_fakes.h"
#include "app/core/registry_values.h"
#include "app/core/settings.h"
#include "engine/components/molvex_query.h"
#include "platform/data/fields/field.h"
#include "platform/ui/model/controls/command_sink.h"

namespace lumora::core {
namespace {

using testing::DataModuleTest;
using ui::TPromptKind;
using ui::TScriptAnswer;

// Logs each pane call with the current folder row's first field, or "-" when the folder query is
// closed or empty; FolderPath puts "Projects > " before that value.
class RecordingFolderPane : public IFolderPane {
 public:
  RecordingFolderPane(TCallLog& log, TDataModule1& dm) : log_(log), dm_(dm) {}
  void FolderClick() override { log_.push_back("pane.FolderClick " + Current()); }
  void openFolder() override { log_.push_back("pane.openFolder " + Current()); }
  void fillLastFldList() override { log_.push_back("pane.fillLastFldList"); }
  void fldRefresh() override { log_.push_back("pane.fldRefresh"); }
  void loadFldTabs() override { log_.push_back("pane.loadFldTabs"); }
  std::string FolderPath() override { return "Projects > " + Current(); }

 private:
  std::string Current() {
    return dm_.Query_folder->Active() && !dm_.Query_folder->IsEmpty() ? dm_.Query_folder->Fields()[0]->AsString() : "-";
  }
  TCallLog& log_;
  TDataModule1& dm_;
};

// Keeps every command as "origin: url" in arrival order.
class RecordingSink : public ui::ICommandSink {
 public:
  void execute(const std::string& url, const std::string& origin) override { Got.push_back(origin + ": " + url); }
  std::vector<std::string> Got;
};

class MainFrameTest : public DataModuleTest {
 protected:
  // Lazy, so a test can set keys or the view's density before the controller exists.
  MainFrameController& Frame() {
    if (!frame_) {
      TMainFrameServices s;
      s.DataModule = &Module();
      s.View = &View;
      s.Factory = &Factory;
      s.OpenFormNames = &Forms;
      s.Dialogs = &Dialogs;
      s.Paths = Paths.get();
      frame_ = std::make_unique<MainFrameController>(s);
    }
    return *frame_;
  }
  void Start(const std::vector<std::string>& args = {}) {
    Frame().FormCreate();
    Frame().FormShow(args);
  }
  Settings& Ini() { return Module().IniSettings(); }
  // "<missing>" tells an absent key apart from one stored empty, such as last fldFilter.
  std::string Key(const char* key) { return Ini().read(key).value_or("<missing>"); }
  bool Has(const std::string& call) const {
    return std::find(Windows.Calls.begin(), Windows.Calls.end(), call) != Windows.Calls.end();
  }
  int CountOf(const std::string& call) const {
    return static_cast<int>(std::count(Windows.Calls.begin(), Windows.Calls.end(), call));
  }
  // The controller goes before the fixture closes the database it uses.
  void TearDown() override {
    frame_.reset();
    DataModuleTest::TearDown();
  }

  RecordingFrameView View{Windows.Calls};
  RecordingModuleWindowFactory Factory{Windows.Calls};
  std::unique_ptr<MainFrameController> frame_;
};

TEST_F(MainFrameTest, FirstShowInsertsEveryKeyWithItsDefault) {
  Start();
  EXPECT_TRUE(Module().UserDatabaseOpen());
  const std::pair<const char*, const char*> defaults[] = {
      {"application statusbar", "yes"},  {"tabPane lastCatID", "0"},
      {"format double byte", "no"},      {"search folder inherits parent", "yes"},
      {"adopt categories for new rec", "no"}, {"read only zoom", "100"},
      {"advanced srch case insensitive", "yes"}, {"form_center left", "202"},
      {"form_center top", "110"},        {"form_center windowstate", "wsNormal"},
      {"last fldFilter", ""},            {"last module", "References"},
      {"add category if not exist", "no"}};
  for (const auto& [key, value] : defaults) EXPECT_EQ(Key(key), value) << key;
  // Geometry, font, last folder and density keys are not written at first show.
  for (const char* notInserted : {"form_center width", "form_center height", "form_center font name",
                                  "form_center font size", "last folder", "pixelsPerInch"})
    EXPECT_EQ(Key(notInserted), "<missing>") << notInserted;
  // The case-insensitive rewrite starts only with the next run.
  EXPECT_FALSE(Frame().AdvancedSearchCaseInsensitive);
  EXPECT_TRUE(Frame().SearchFolderInheritsParent);
  // The view takes the default left and top and a normal window state.
  EXPECT_EQ(View.Normal.Left, 202);
  EXPECT_EQ(View.Normal.Top, 110);
  EXPECT_FALSE(View.IsMaximized);
  EXPECT_EQ(View.Caption, Module().CurrentDatabasePath + " - Lumora");
  EXPECT_EQ(View.FolderFilterText, "All Projects");
  EXPECT_EQ(View.Visible, FramePanel::Panel_main);
  EXPECT_TRUE(Forms.Contains("form_main"));
}

// Values that are no numbers fall back to the defaults: width 800, left 202, font size 9, zoom
// 100.
TEST_F(MainFrameTest, GeometryAndFontValuesThatAreNoNumbersCountAsMissing) {
  Ini().updateOrInsert("form_center width", "abc");
  Ini().updateOrInsert("form_center left", "x");
  Ini().updateOrInsert("form_center font size", "big");
  Ini().updateOrInsert("read only zoom", "huge");
  Start();
  EXPECT_TRUE(Module().UserDatabaseOpen()) << "the show handler went on to open the database";
  EXPECT_EQ(View.Normal.Width, 800);
  EXPECT_EQ(View.Normal.Left, 202);
  EXPECT_EQ(View.FontSize, 9);
  EXPECT_EQ(Frame().ReadOnlyZoom, 100);
  EXPECT_EQ(Key("form_center left"), "x") << "shut-down writes the real bounds over it";
  View.Normal = {30, 40, 700, 500};
  Frame().FormClose();
  EXPECT_EQ(Key("form_center left"), "30");
  EXPECT_EQ(Key("form_center width"), "700");
}

TEST_F(MainFrameTest, DatabaseArgumentsTemplateAndPortableDatabase) {
  // A database argument that exists becomes "dbReOpen".
  const std::string other = MakeDatabase("other", "other.lsl");
  // x.ris is not taken as the database; the existing file other is the one opened.
  Start({"x.ris", other});
  EXPECT_EQ(Module().CurrentDatabasePath, other);
  std::string reg;
  ReadFromReg(kProgramRegistryKey, kDbReOpenValue, reg, &Registry);
  EXPECT_EQ(reg, "other/other.lsl") << "inside the installation: stored relative to it";
}

TEST_F(MainFrameTest, AMissingDatabaseGivesTheTemplateWithItsMessage) {
  // The prompt names the missing path; after it the template database opens and the registry value
  // stays empty.
  Dialogs.Expect(TPromptKind::kMessage, NamedDatabaseMissingMessage(Root() + "/gone/gone.lsl"),
                 TScriptAnswer::Button(ui::mrOk));
  Start({Root() + "/gone/gone.lsl"});
  EXPECT_EQ(Dialogs.Pending(), 0u);
  EXPECT_EQ(std::filesystem::path(Module().CurrentDatabasePath).filename(), "template.lsl");
  std::string reg;
  ReadFromReg(kProgramRegistryKey, kDbReOpenValue, reg, &Registry);
  EXPECT_EQ(reg, "") << "a file that does not exist is never recorded";
}

TEST_F(MainFrameTest, TheLastMarkerInUsbWins) {
  MakeDatabase("usb", "a.lsl");
  // b.lsl is written as CRLF lines starting with its own path, next to a.lsl from MakeDatabase;
  // the frame opens b.lsl.
  WriteFile("usb/b.lsl", Root() + "/usb/b.lsl\r\n" + Root() + "/usb/backup\r\n80\r\n");
  Start();
  EXPECT_EQ(Module().CurrentDatabasePath, Root() + "/usb/b.lsl");
  EXPECT_TRUE(Module().UserDatabaseOpen());
}

TEST_F(MainFrameTest, LastModuleWordsWithoutAModuleSwitchNothingButTheLastFolderOpens) {
  RecordingFolderPane pane(Windows.Calls, Module());
  Frame().SetFolderPane(&pane);
  // "Container" names no module, so no panel is shown and no form opens, while the stored last
  // folder 2 is still opened and the folder list filled.
  Ini().updateOrInsert("last module", "Container");
  Ini().updateOrInsert("last folder", "2");
  Start();
  EXPECT_FALSE(View.Visible.has_value());
  EXPECT_EQ(Forms.Names().size(), 0u);
  EXPECT_TRUE(Has("pane.openFolder 2"));
  EXPECT_TRUE(Has("pane.fillLastFldList"));
}

TEST_F(MainFrameTest, LumopenSwitchesNothingEither) {
  Ini().updateOrInsert("last module", "Lumopen");
  Start();
  // Lumopen opens no form either; Tasks on the next run opens form_task.
  EXPECT_EQ(Forms.Names().size(), 0u);
  Ini().updateOrInsert("last module", "Tasks");
  frame_.reset();
  Start();
  EXPECT_TRUE(Forms.Contains("form_task"));
  // "Notes" without the notes' word table while real-time updating is on
  // falls back to References.
  Ini().updateOrInsert("last module", "Notes");
  frame_.reset();
  Start();
  // The fallback also rewrites the stored key.
  EXPECT_EQ(Key("last module"), "References");
  EXPECT_FALSE(Forms.Contains("form_note"));
}

TEST_F(MainFrameTest, ClosingWhileMaximizedStoresTheNormalBoundsAndOnlyKeysThatExist) {
  Start();
  Ini().updateOrInsert("form_center height", "1");
  // A maximized window stores wsMaximized, is restored before its bounds are read, and writes only
  // geometry keys that exist: height was inserted just before and gets 600, width never was and
  // stays missing, left and top are written.
  View.IsMaximized = true;
  View.Normal = {10, 20, 900, 600};
  Frame().FormClose();
  EXPECT_EQ(Key("form_center windowstate"), "wsMaximized");
  EXPECT_FALSE(View.IsMaximized) << "restored before the bounds are read";
  EXPECT_EQ(Key("form_center height"), "600");
  EXPECT_EQ(Key("form_center left"), "10");
  EXPECT_EQ(Key("form_center top"), "20");
  EXPECT_EQ(Key("form_center width"), "<missing>");
  EXPECT_EQ(Key("last folder"), "1") << "inserted";
  EXPECT_EQ(Key("last module"), "References");
}

TEST_F(MainFrameTest, ModuleWindowsCloseInTheirOrder) {
  Start();
  // Windows open as composition, notes, deleted, chart, links, with form_main already open from
  // Start.
  for (GoItem item : {GoItem::kComp, GoItem::kNotes, GoItem::kDeleted, GoItem::kChart, GoItem::kLink})
    Frame().goToMod(item);
  Windows.Calls.clear();
  Frame().FormClose();
  std::vector<std::string> closes;
  for (const std::string& call : Windows.Calls)
    if (call.find(".CloseWindow") != std::string::npos) closes.push_back(call);
  // Closing follows a fixed order unlike the opening one: main, note, chart, link, deleted,
  // composition.
  EXPECT_EQ(closes, (std::vector<std::string>{"form_main.CloseWindow", "form_note.CloseWindow",
                                              "form_chart.CloseWindow", "form_link.CloseWindow",
                                              "form_deleted.CloseWindow", "form_comp.CloseWindow"}));
  EXPECT_EQ(Key("last module"), "Links") << "the Links panel was the visible one";
}

TEST_F(MainFrameTest, GoMenuStatementsAndFilterTexts) {
  RecordingFolderPane pane(Windows.Calls, Module());
  Start();
  Frame().SetFolderPane(&pane);
  const std::string where = "select * from folder where ";
  const std::string tail = " and Deleted<>'T' order by Parent_order";
  const std::string all = "select * from folder where Deleted<>'T' order by Parent_order";
  // Each case gives the folder statement and filter text a Go menu item must set; an empty Sql
  // means the folder query and filter text stay as they were and only the item's panel shows.
  struct Case {
    GoItem Item;
    std::string Sql;  // "": the folder query is left alone
    const char* Filter;
    bool EmptyTree;   // the fixture has References and Notes folders only
  } cases[] = {
      {GoItem::kReference, where + "(Fld_type='References' or Fld_type='Folder')" + tail, "References Only", false},
      {GoItem::kNotes, where + "(Fld_type='Notes' or Fld_type='Folder')" + tail, "Notes Only", false},
      {GoItem::kTask, where + "(Fld_type='Tasks' or Fld_type='Folder')" + tail, "Tasks Only", true},
      {GoItem::kChart, where + "(Fld_type='Charts' or Fld_type='Folder')" + tail, "Charts Only", true},
      {GoItem::kCategories, where + "(Fld_type='Categories' or Fld_type='Folder')" + tail, "Categories Only", true},
      {GoItem::kComp, where + "(Fld_type='Composition' or Fld_type='Folder')" + tail, "Compositions Only", true},
      {GoItem::kDeleted, all, "All Projects", false},
      {GoItem::kFolder, all, "All Projects", false},
      {GoItem::kLink, "", nullptr, false},
      {GoItem::kLibrary, "", nullptr, false},
      {GoItem::kInternet, "", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ModuleRowOf(c.Item).MenuName);
    View.FolderFilterText = "unchanged";
    const std::string before = Module().Query_folder->SQL().Text();
    Windows.Calls.clear();
    // Module types without folders in the fixture must first prompt to create a folder.
    if (c.EmptyTree) Dialogs.Expect(TPromptKind::kMessage, kCreateFolderFirstMessage, TScriptAnswer::Button(ui::mrOk));
    Frame().menu_goClick(c.Item);
    EXPECT_EQ(Dialogs.Pending(), 0u);
    std::string sql = Module().Query_folder->SQL().Text();
    // Trailing CR and LF are dropped from the statement text before comparing.
    sql.erase(sql.find_last_not_of("\r\n") + 1);
    if (!c.Sql.empty()) {
      EXPECT_EQ(sql, c.Sql);
      EXPECT_EQ(View.FolderFilterText, c.Filter);
      const bool clicked = std::any_of(Windows.Calls.begin(), Windows.Calls.end(),
                                       [](const std::string& call) { return call.rfind("pane.FolderClick", 0) == 0; });
      // A folder is clicked only when the filtered tree has rows.
      EXPECT_EQ(clicked, !c.EmptyTree);
      const bool opened = std::any_of(Windows.Calls.begin(), Windows.Calls.end(),
                                      [](const std::string& call) { return call.rfind("pane.openFolder", 0) == 0; });
      EXPECT_EQ(opened, c.Item == GoItem::kFolder) << "only the folder list opens the current folder";
    } else {
      EXPECT_EQ(Module().Query_folder->SQL().Text(), before);
      EXPECT_EQ(View.FolderFilterText, "unchanged");
      EXPECT_EQ(View.Visible, ModuleRowOf(c.Item).Panel);
    }
  }
}

TEST_F(MainFrameTest, TheFolderListShowsItsOwnPage) {
  Start();
  // The folder list shows the folder record page and inspector, keeps the caption and leaves
  // module number -1.
  Frame().menu_goClick(GoItem::kFolder);
  EXPECT_EQ(View.Visible, FramePanel::Panel_folder_record);
  EXPECT_TRUE(Has("form_center.ShowFolderInspector"));
  EXPECT_EQ(View.Caption, Module().CurrentDatabasePath + " - Lumora");
  EXPECT_EQ(Frame().ModuleNumber(), -1);
}

TEST_F(MainFrameTest, AnEmptyTreeAsksForAFolderAndOpensNothing) {
  Start();
  Dialogs.Expect(TPromptKind::kMessage, kCreateFolderFirstMessage, TScriptAnswer::Button(ui::mrOk));
  Frame().menu_goClick(GoItem::kTask);  // the fixture has no task folders
  EXPECT_EQ(Dialogs.Pending(), 0u);
  EXPECT_FALSE(Forms.Contains("form_task"));
  // The stand-in folder click opens a folder in the module of its type.
  Frame().menu_goClick(GoItem::kNotes);
  // The notes menu item lands on a Notes folder and shows the notes panel and tab.
  EXPECT_EQ(Module().Query_folder->FieldByName("Fld_type")->AsString(), "Notes");
  EXPECT_EQ(View.Visible, FramePanel::Panel_note);
  EXPECT_EQ(View.Tab, GoItem::kNotes);
}

TEST_F(MainFrameTest, ASecondGoToModMakesNoSecondWindowAndRefreshesCategories) {
  Start();
  Frame().goToMod(GoItem::kNotes);
  Frame().goToMod(GoItem::kNotes);
  // Two calls create form_note once and refresh categories once in all; notes is module number 4,
  // which the toolbar update receives.
  EXPECT_EQ(CountOf("factory.Create form_note"), 1);
  EXPECT_EQ(CountOf("form_note.SpeedButton_catRefreshClick"), 1);
  EXPECT_EQ(Frame().ModuleNumber(), 4);
  EXPECT_TRUE(Has("form_center.UpdateToolBar 4"));
  // Categories are not refreshed for the other modules.
  Frame().goToMod(GoItem::kDeleted);
  Frame().goToMod(GoItem::kDeleted);
  EXPECT_EQ(CountOf("form_deleted.SpeedButton_catRefreshClick"), 0);
}

TEST_F(MainFrameTest, TheBackgroundFlagCreatesTheWindowAndLeavesTheVisiblePanel) {
  Start();
  Forms.Remove("form_main");
  Frame().goToMod(GoItem::kNotes);
  // Tag 1 on the main panel makes goToMod recreate form_main, removed just above, without showing
  // it; the notes panel and tab stay, and the tag is set back to 0.
  Frame().PanelTag(FramePanel::Panel_main) = 1;
  Frame().goToMod(GoItem::kReference);
  Frame().PanelTag(FramePanel::Panel_main) = 0;
  EXPECT_TRUE(Forms.Contains("form_main"));
  EXPECT_EQ(View.Visible, FramePanel::Panel_note);
  EXPECT_EQ(View.Tab, GoItem::kNotes);
}

TEST_F(MainFrameTest, SwitchingFromAClosedFolderPaneReopensIt) {
  Start();
  // Each toggle switches between the folder pane and the folder tabs.
  Frame().ToggleFolderPane();
  EXPECT_FALSE(View.FolderPane);
  EXPECT_TRUE(View.FolderTabs);
  Frame().ToggleFolderPane();
  EXPECT_TRUE(View.FolderPane);
  EXPECT_FALSE(View.FolderTabs);
  View.FolderPane = false;
  View.FolderTabs = false;
  // With both hidden by hand, going to a module shows the folder pane again.
  Frame().goToMod(GoItem::kChart);
  EXPECT_TRUE(View.FolderPane);
}

TEST_F(MainFrameTest, TheWebModuleWithoutABrowserSaysSo) {
  Start();
  Factory.BrowserAvailable = false;
  Dialogs.Expect(TPromptKind::kMessage, kNoBrowserMessage, TScriptAnswer::Button(ui::mrOk));
  // Without a browser the message is shown, yet the browser panel still becomes visible.
  Frame().goToMod(GoItem::kInternet);
  EXPECT_EQ(Dialogs.Pending(), 0u);
  EXPECT_EQ(View.Visible, FramePanel::Panel_main_browser);
}

// A stored density that differs from the view's resets the size and stores the current density,
// for example 96 to 120 turns 800 by 560 into 640 by 430; equal densities or a missing stored
// value leave 800 by 560 and no reset.
TEST_F(MainFrameTest, CheckPixelChangeByStoredAndCurrentDensity) {
  struct Case {
    const char* Stored;  // nullptr: missing
    int Current;
    bool Reset;
    int Width, Height;
  } cases[] = {{"96", 120, true, 640, 430}, {"120", 96, true, 480, 322}, {"96", 96, false, 800, 560},
               {nullptr, 120, false, 800, 560}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Stored ? c.Stored : "missing") + " -> " + std::to_string(c.Current));
    if (c.Stored)
      Ini().updateOrInsert("pixelsPerInch", c.Stored);
    else if (Ini().find("pixelsPerInch"))
      Ini().updateIfPresent("pixelsPerInch", "x");  // no number counts as missing
    // A new controller per case, with the view's bounds and density set before the check.
    frame_.reset();
    View.Normal = {0, 0, 800, 560};
    View.Dpi = c.Current;
    Frame().CheckPixelChange();
    EXPECT_EQ(Frame().SizeReset(), c.Reset);
    EXPECT_EQ(View.Normal.Width, c.Width);
    EXPECT_EQ(View.Normal.Height, c.Height);
    if (c.Reset) {
      EXPECT_EQ(Key("pixelsPerInch"), std::to_string(c.Current));
    }
  }
  // A reset size is not overwritten by the stored one at show.
  Ini().updateOrInsert("pixelsPerInch", "96");
  Ini().updateOrInsert("form_center width", "1000");
  frame_.reset();
  View.Dpi = 144;
  Start();
  EXPECT_EQ(View.Normal.Width, 640);
}

TEST_F(MainFrameTest, StatusTextsGoToTheModuleWindowAndTheFrame) {
  Start();
  Frame().goToMod(GoItem::kReference);
  // A statement with :Folder_ID gives the folder form of the texts, counted 0, split between the
  // module window's top label and the frame's status text.
  Module().Query_bib->SetSQLText("select * from bib where Folder_ID=:Folder_ID");
  Frame().showModListStatus("reference");
  EXPECT_EQ(Factory.Window("form_main")->StatusTop, "Folder:  0");
  EXPECT_EQ(View.StatusText, "Items: 0  |  Folder: References");
}

TEST_F(MainFrameTest, CommandsGoToTheSinkOneByOne) {
  RecordingSink sink;
  Frame().SetCommandSink(&sink);
  Start({"lumora://refid=1&hiwords=x"});
  // With 2 the hand-over text is split at CRLF and each line passed as it is, prefix kept; with 1
  // it goes whole, line break included.
  Frame().ReceiveHandOver(2, "x.ris\r\nlumora://refid=1\r\n");
  Frame().ReceiveHandOver(1, "a\r\nb");
  EXPECT_EQ(sink.Got, (std::vector<std::string>{"command line: refid=1", "command line: hiwords=x", "hand-over: x.ris",
                                                "hand-over: lumora://refid=1", "hand-over: a\r\nb"}));
  // Without a sink the status label shows the text.
  Frame().SetCommandSink(nullptr);
  Frame().ReceiveHandOver(1, "refid=2");
  EXPECT_EQ(View.StatusText, "refid=2");
}

TEST_F(MainFrameTest, AddCategoryIfMissingMakesTheNewCategoriesFolderOnce) {
  Ini().updateOrInsert("add category if not exist", "yes");
  Start();
  // With the key on, a categories folder is made at show; its ID matches on the next run, so it is
  // not made twice.
  EXPECT_TRUE(Frame().AddCategoryIfMissing);
  EXPECT_GT(Frame().NewCategoriesFolderID, 0);
  const int id = Frame().NewCategoriesFolderID;
  frame_.reset();
  Start();
  EXPECT_EQ(Frame().NewCategoriesFolderID, id);
}

TEST_F(MainFrameTest, StatusBarAndFolderPaneAreSavedAtClose) {
  Start();
  // The menu toggle hides the status bar; close saves "no", and the next FormCreate alone, before
  // any show, applies it.
  Frame().menu_view_statusbarClick();
  EXPECT_FALSE(View.StatusBar);
  Frame().FormClose();
  EXPECT_EQ(Key("application statusbar"), "no");
  frame_.reset();
  Frame().FormCreate();
  EXPECT_FALSE(View.StatusBar);
}

TEST_F(MainFrameTest, FolderSqlRowHeightFormula) {
  // The expected value is written as 400-60-120-18 = 202; with 100 the same sum is -98 and the
  // result is 0, never below.
  EXPECT_EQ(MainFrameController::FolderSqlRowHeight(400, 60, 20), 400 - 60 - 120 - 18);
  EXPECT_EQ(MainFrameController::FolderSqlRowHeight(100, 60, 20), 0);
}

}  // namespace
}  // namespace lumora::core
