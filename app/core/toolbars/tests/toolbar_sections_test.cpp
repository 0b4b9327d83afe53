// The toolbar choice per module: UpdateToolBar over the frame's bar model
// and a fixture toolbars.ini, GetActSecName, and saveToolbarsToIni on a
// real file.
#include "app/core/toolbars/toolbar_sections.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "app/core/toolbars/frame_bars.h"
#include "platform/sys/ini_file.h"
#include "platform/ui/model/bars/action_list.h"
#include "platform/ui/model/bars/bar_layout.h"
#include "platform/ui/model/bars/bar_model.h"

namespace lumora::core {
namespace {

// Exactly one panel shows at a time, named by Shown; LibraryPage stands for the library window's
// module number.
class FakeFrame : public IToolbarFrame {
 public:
  bool PanelVisible(FramePanel panel) const override { return Shown && *Shown == panel; }
  int LibraryModuleNumber() const override { return LibraryPage; }
  std::optional<FramePanel> Shown;
  int LibraryPage = 8;
};

// The frame's bars: the menus of every module (tag 0, with the Edit menu's
// four commands) and the toolbars of this module.
void BuildFrameBars(ui::BarModel& bars, ui::ActionList& actions) {
  AddFrameCategories(bars);
  // name[5] is the letter after "menu_": 'f' puts Exit in category 0 (File), and the Edit commands
  // go to 1.
  for (const char* name : {"menu_file_exit", "menu_edit_undo", "menu_edit_cut", "menu_edit_copy", "menu_edit_paste"}) {
    ui::BarItem item;
    item.name = name;
    item.category = name[5] == 'f' ? 0 : 1;
    bars.AddItem(item);
  }
  // menu_go and the "Main Menu" bar must exist before AddFrameToolbars, which puts "&Library" on
  // the menu bar after menu_go.
  ui::BarItem go;
  go.name = "menu_go";
  go.kind = ui::BarItemKind::SubMenu;
  go.category = 6;
  bars.AddItem(go);
  ui::Bar menu;
  menu.name = menu.caption = "Main Menu";
  menu.items = {"menu_go"};
  bars.AddBar(menu);
  AddFrameToolbars(bars, actions);
}

// The file has mixed-case true and false values, a "yes", a key repeated in "Categories Hidden"
// and an unknown bar name; the rows below rely on how each is read.
constexpr const char* kFixtureIni =
    "; toolbars of the test installation\r\n"
    "[References Hidden]\r\n"
    "References Standard=false\r\n"
    "References Advanced=True\r\n"
    "[References Visible]\r\n"
    "References Standard=TRUE\r\n"
    "References Advanced=true\r\n"
    "[Reference Hidden]\r\n"
    "Reference Editor=false\r\n"
    "[Reference Visible]\r\n"
    "Reference Editor=true\r\n"
    "[Lumoscribe Hidden]\r\n"
    "Lumoscribe Formatting=false\r\n"
    "[Lumoscribe Visible]\r\n"
    "Lumoscribe Formatting=yes\r\n"
    "Lumoscribe Standard=true\r\n"
    "[Notes Hidden]\r\n"
    "Notes=false\r\n"
    "[Notes Visible]\r\n"
    "Notes=True\r\n"
    "[Catalog Hidden]\r\n"
    "Catalog=false\r\n"
    "[Catalog Visible]\r\n"
    "Catalog=true\r\n"
    "[Categories Hidden]\r\n"
    "Categories=FALSE\r\n"
    "Categories=true\r\n"
    "[Categories Visible]\r\n"
    "Categories=true\r\n"
    "No Such Bar=true\r\n";

// Index 0, the menu bar, is skipped here and checked separately.
std::set<std::string> ShownBars(const ui::BarModel& bars) {
  std::set<std::string> out;
  for (int b = 1; b < bars.BarCount(); ++b)
    if (bars.BarAt(b).Shown()) out.insert(bars.BarAt(b).name);
  return out;
}

std::set<int> VisibleCategories(const ui::BarModel& bars) {
  std::set<int> out;
  for (int c = 0; c < bars.CategoryCount(); ++c)
    if (bars.Category(c).visible) out.insert(c);
  return out;
}

// Sample items by letter: E the Edit menu's Copy (tag 0), R references'
// fast search (1), N notes' (4), C categories' (15), L the "&Library"
// menu and P its serials button (7), G the catalog's view box (8).
std::string VisibleSamples(const ui::BarModel& bars) {
  const std::pair<char, const char*> samples[] = {
      {'E', "menu_edit_copy"},          {'R', "dxBarCombo_ref_fastSrch"}, {'N', "dxBarCombo_note_fastSrch"},
      {'C', "dxBarCombo_cat_fastSrch"}, {'L', "dxBarSubItem_library"},   {'P', "dxBarButton_lib_serial"},
      {'G', "dxBarCombo_catalog_gridView"}};
  std::string out;
  for (const auto& [letter, name] : samples)
    if (bars.Item(name)->visible) out += letter;
  return out;
}

// ini, frame and bars are declared before sections, which keeps references to all three.
class ToolbarSectionsTest : public ::testing::Test {
 protected:
  void SetUp() override { BuildFrameBars(bars, actions); }
  ui::ActionList actions;
  ui::BarModel bars;
  sys::IniFile ini = sys::IniFile::FromText(kFixtureIni);
  FakeFrame frame;
  ToolbarSections sections{bars, ini, frame};
};

TEST_F(ToolbarSectionsTest, EveryModuleNumberGetsItsCategoriesItemsAndBars) {
  struct Row {
    int Module;
    std::set<int> Extra;
    std::set<std::string> Bars;
    const char* Items;
  };
  const Row rows[] = {
      {-1, {}, {}, "E"},
      {0, {}, {}, "E"},
      {1, {7}, {"References Standard"}, "ER"},
      {2, {8, 9, 10}, {}, ""},  // "yes" is false; a bar still hidden stays so
      {3, {11}, {}, "E"},
      {4, {12}, {"Notes"}, "EN"},
      {5, {13}, {}, "E"},
      {6, {14}, {}, "E"},
      {7, {15}, {}, "ELP"},
      {8, {15, 16}, {"Catalog"}, "ELPG"},
      {9, {15, 17}, {}, "ELP"},
      {10, {15, 18}, {}, "ELP"},
      {11, {15, 19}, {}, "ELP"},
      {12, {15, 20}, {}, "ELP"},
      {13, {15, 21}, {}, "ELP"},
      {14, {15, 22}, {}, "ELP"},
      {15, {23}, {"Categories"}, "EC"},  // of two pairs of a key the first wins
      {16, {24}, {}, "E"},
      {17, {25}, {}, "E"},
      {18, {26}, {}, "E"},
  };
  // Start from everything shown, so that each row shows what it hides.
  for (int b = 1; b < bars.BarCount(); ++b) {
    // Every toolbar starts shown, so a bar missing from a row's set was hidden by that row's
    // UpdateToolBar.
    bars.SetBarHidden(b, false);
    bars.SetBarVisible(b, true);
  }
  for (const Row& row : rows) {
    SCOPED_TRACE("module " + std::to_string(row.Module));
    sections.UpdateToolBar(row.Module);
    // Categories 0 to 6 (File to Menu Bar) stay visible for every module; each row adds its own,
    // e.g. module 8 adds 15 (Library) and 16 (Catalog).
    std::set<int> categories = {0, 1, 2, 3, 4, 5, 6};
    categories.insert(row.Extra.begin(), row.Extra.end());
    EXPECT_EQ(VisibleCategories(bars), categories);
    EXPECT_EQ(ShownBars(bars), row.Bars);
    EXPECT_TRUE(bars.BarAt(0).Shown()) << "the menu bar always shows";
    EXPECT_EQ(VisibleSamples(bars), row.Items);
  }
  // Module 2 hides the four Edit commands but keeps File's Exit and the word processor's font size
  // box.
  sections.UpdateToolBar(2);
  for (const char* name : {"menu_edit_undo", "menu_edit_cut", "menu_edit_copy", "menu_edit_paste"})
    EXPECT_FALSE(bars.Item(name)->visible) << name;
  EXPECT_TRUE(bars.Item("menu_file_exit")->visible);
  EXPECT_TRUE(bars.Item("dxBarCombo_ln_fontSize")->visible);
}

// With the record panel showing, module 1 reads the "Reference" sections, so only Reference Editor
// shows; the references' fast search stays visible because it is chosen by module tag.
TEST_F(ToolbarSectionsTest, ADockedReferenceEditorReadsTheReferenceSections) {
  frame.Shown = FramePanel::Panel_main_record;
  sections.UpdateToolBar(1);
  EXPECT_EQ(ShownBars(bars), std::set<std::string>{"Reference Editor"});
  EXPECT_TRUE(bars.Item("dxBarCombo_ref_fastSrch")->visible);
  EXPECT_EQ(sections.GetActSecName(), "Reference");
}

// A folder record panel, or no panel at all, gives an empty section name.
TEST_F(ToolbarSectionsTest, TheActiveSectionFollowsTheFirstVisiblePanel) {
  const std::pair<std::optional<FramePanel>, const char*> rows[] = {
      {FramePanel::Panel_main, "References"},     {FramePanel::Panel_main_record, "Reference"},
      {FramePanel::Panel_writer, "Lumoscribe"},   {FramePanel::Panel_main_browser, "Web"},
      {FramePanel::Panel_note, "Notes"},          {FramePanel::Panel_task, "Tasks"},
      {FramePanel::Panel_chart, "Charts"},        {FramePanel::Panel_categories, "Categories"},
      {FramePanel::Panel_link, "Links"},          {FramePanel::Panel_deleted, "Deleted"},
      {FramePanel::Panel_comp, "Composition"},    {FramePanel::Panel_folder_record, ""},
      {std::nullopt, ""}};
  for (const auto& [panel, section] : rows) {
    frame.Shown = panel;
    EXPECT_EQ(sections.GetActSecName(), section);
  }
  frame.Shown = FramePanel::Panel_lib;
  const char* pages[] = {"Catalog", "Serials", "Circulation", "Interlibrary Loan", "Borrowers", "Lenders",
                         "Suppliers"};
  // On the library panel the section follows the page: modules 8 to 14 map to Catalog through
  // Suppliers.
  for (int page = 8; page <= 14; ++page) {
    frame.LibraryPage = page;
    EXPECT_EQ(sections.GetActSecName(), pages[page - 8]);
  }
}

class SaveToolbarsTest : public ToolbarSectionsTest {
 protected:
  void SetUp() override {
    ToolbarSectionsTest::SetUp();
    // The random seed and test name give each test its own folder, and TearDown removes it.
    dir_ = std::filesystem::temp_directory_path() /
           ("toolbars_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "toolbars.ini").string();
    // Binary mode keeps the CRLF line ends exact, so Bytes() can compare with kFixtureIni byte for
    // byte.
    std::ofstream(path_, std::ios::binary) << kFixtureIni;
    file_ = std::make_unique<sys::IniFile>(path_);
    saving_ = std::make_unique<ToolbarSections>(bars, *file_, frame);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Bytes() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  void Show(const std::string& bar, bool hidden, bool visible) {
    const int b = bars.FindBar(bar);
    bars.SetBarHidden(b, hidden);
    bars.SetBarVisible(b, visible);
  }

  std::filesystem::path dir_;
  std::string path_;
  std::unique_ptr<sys::IniFile> file_;
  std::unique_ptr<ToolbarSections> saving_;
};

// The folder list has an empty section name, so saving leaves the file unchanged.
TEST_F(SaveToolbarsTest, TheFolderListWritesNothing) {
  frame.Shown = FramePanel::Panel_folder_record;
  Show("Notes", false, true);
  saving_->saveToolbarsToIni();
  EXPECT_EQ(Bytes(), kFixtureIni);
}

// Each bar that is not hidden is written as a Hidden and a Visible pair under the active panel's
// sections; hidden Notes is skipped, and user bars are named by caption unless that caption
// already names a bar.
TEST_F(SaveToolbarsTest, TheReferencesPanelWritesItsShownBarsAndNamesUserBarsByCaption) {
  frame.Shown = FramePanel::Panel_main;
  Show("References Standard", false, true);
  Show("References Advanced", false, false);
  Show("Notes", true, true);  // hidden: not written
  const int mine = bars.AddUserBar("My Tools");
  const int clash = bars.AddUserBar("Notes");
  saving_->saveToolbarsToIni();

  const sys::IniFile written(path_);
  EXPECT_EQ(written.ReadString("References Hidden", "References Standard", "?"), "false");
  EXPECT_EQ(written.ReadString("References Hidden", "References Advanced", "?"), "false");
  EXPECT_EQ(written.ReadString("References Visible", "References Standard", "?"), "true");
  EXPECT_EQ(written.ReadString("References Visible", "References Advanced", "?"), "false");
  EXPECT_EQ(written.ReadString("References Visible", "Notes", "?"), "?");
  EXPECT_EQ(written.ReadString("References Hidden", "My Tools", "?"), "false");
  EXPECT_EQ(written.ReadString("References Visible", "My Tools", "?"), "true");
  EXPECT_EQ(bars.BarAt(mine).name, "My Tools");
  // A caption that names another bar leaves the user bar its own name.
  EXPECT_EQ(bars.BarAt(clash).name, "Custom 2");
  EXPECT_EQ(written.ReadString("References Visible", "Custom 2", "?"), "true");
  EXPECT_EQ(written.ReadString("Notes Visible", "Notes", "?"), "True") << "other sections kept";
  EXPECT_EQ(Bytes().rfind("; toolbars of the test installation\r\n", 0), 0u) << "comments kept";

  // The next switch shows what was saved.
  saving_->UpdateToolBar(1);
  EXPECT_EQ(ShownBars(bars), (std::set<std::string>{"References Standard", "My Tools", "Custom 2"}));
}

TEST_F(SaveToolbarsTest, AFileThatCannotBeWrittenStillGivesTheModuleItsBars) {
  // A folder in place of the file: the pending change cannot be written.
  std::filesystem::remove(path_);
  std::filesystem::create_directories(path_);
  file_->WriteString("Notes Hidden", "Tasks", "true");
  // UpdateToolBar throws on the failed write, yet the notes module's bar is already shown.
  EXPECT_ANY_THROW(saving_->UpdateToolBar(4));
  EXPECT_EQ(ShownBars(bars), std::set<std::string>{"Notes"});
}

}  // namespace
}  // namespace lumora::core
