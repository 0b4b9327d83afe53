// Bars and actions without widgets: the main frame's toolbar rule over
// module numbers written with the model's primitives, toolbars.ini
// sections, the bar layout in the registry and in an ini section, and
// actions with their states and listeners.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/sys/ini_file.h"
#include "platform/sys/registry_memory_backend.h"
#include "platform/sys/registry_store.h"
#include "platform/ui/model/bars/action_list.h"
#include "platform/ui/model/bars/bar_layout.h"
#include "platform/ui/model/bars/bar_model.h"

namespace lumora::ui {
namespace {

// The main frame's categories and bars as its window defines them, with
// items tagged 0, 1, 4 and 15 and the four edit items of category 1.
BarModel MainFrameBars() {
  // Categories take their indices from this order (File 0, Edit 1, Menu Bar 6, References 7, Notes
  // 12, Library 15, Categories 23, Composition 26), and the item categories and module rows below
  // refer to them by those numbers.
  BarModel m;
  for (const char* name : {"File", "Edit", "View", "Go", "Tools", "Help", "Menu Bar", "References", "Format", "Table",
                           "Bibliography", "Web", "Notes", "Tasks", "Charts", "Library", "Catalog", "Serials",
                           "Circulation", "Interlibrary Loan", "Borrowers", "Lenders", "Suppliers", "Categories",
                           "Links", "Deleted", "Composition"})
    m.AddCategory(name);
  // Each item gets only a name, category, tag and caption; toolbar buttons leave the caption
  // empty.
  auto item = [&](const std::string& name, int category, int tag, const std::string& caption = {}) {
    BarItem i;
    i.name = name;
    i.category = category;
    i.tag = tag;
    i.caption = caption;
    m.AddItem(i);
  };
  // Tag 0 items belong to no module and stay visible in every module except where UpdateToolBar
  // hides them by name.
  item("menu_file_exit", 0, 0, "E&xit");
  item("menu_edit_undo", 1, 0, "&Undo");
  item("menu_edit_cut", 1, 0, "Cu&t");
  item("menu_edit_copy", 1, 0, "&Copy");
  item("menu_edit_paste", 1, 0, "&Paste");
  // These tags equal module numbers, so ref_new shows only in module 1, note_new in module 4 and
  // cat_new in module 15.
  item("dxBarButton_ref_new", 7, 1);
  item("dxBarButton_note_new", 12, 4);
  item("dxBarButton_cat_new", 23, 15);
  // "Main Menu" is added first and so is bar 0, which UpdateToolBar never touches; that is why it
  // is the only bar shown when the ini file has no sections.
  const std::vector<std::pair<std::string, std::string>> bars = {
      {"Main Menu", "Main Menu"}, {"References Standard", "Standard"}, {"References Advanced", "Advanced"},
      {"Reference Editor", "Editor"}, {"Notes", "Notes"}, {"Categories", "Categories"}};
  for (const auto& [name, caption] : bars) {
    Bar b;
    b.name = name;
    b.caption = caption;
    m.AddBar(b);
  }
  // The damaged-layout cases below rely on this: a rejected load puts the bars back to the state
  // marked here, undoing later changes.
  m.MarkDesigned();
  return m;
}

// The module rows of the main frame's table: extra categories and the
// toolbar section.
struct ModuleRow {
  int module;
  std::vector<int> extra;
  std::string section;
};
// Module -1 stands for no module: it shows only tag 0 items and reads no ini section, as does
// module 0. Module 2 adds categories 8, 9 and 10 (Format, Table, Bibliography).
const std::vector<ModuleRow>& ModuleRows() {
  static const std::vector<ModuleRow> rows = {
      {0, {}, ""},          {1, {7}, "References"},   {2, {8, 9, 10}, "Lumoscribe"},
      {3, {11}, "Web"},     {4, {12}, "Notes"},       {5, {13}, "Tasks"},
      {6, {14}, "Charts"},  {7, {15}, "Library"},     {8, {15, 16}, "Catalog"},
      {9, {15, 17}, "Serials"}, {10, {15, 18}, "Circulation"}, {11, {15, 19}, "Interlibrary Loan"},
      {12, {15, 20}, "Borrowers"}, {13, {15, 21}, "Lenders"}, {14, {15, 22}, "Suppliers"},
      {15, {23}, "Categories"}, {16, {24}, "Links"},    {17, {25}, "Deleted"},
      {18, {26}, "Composition"}, {-1, {}, ""}};
  return rows;
}

// The main frame's toolbar update, as the application core writes it
// with the model's primitives (steps 1 to 4, 6 and 7).
void UpdateToolBar(BarModel& m, const sys::IniFile& ini, const ModuleRow& row) {
  // Begin and EndUpdate bracket all the changes so that OnChanged fires once for the whole update;
  // the first test checks exactly one call.
  m.BeginUpdate();
  // Categories 0 to 6 (File to Menu Bar) are shown in every module.
  std::set<int> shown = {0, 1, 2, 3, 4, 5, 6};
  shown.insert(row.extra.begin(), row.extra.end());
  for (int c = 0; c < m.CategoryCount(); ++c) m.SetCategoryVisible(c, shown.count(c) != 0);
  for (int i = 0; i < m.ItemCount(); ++i) {
    int tag = m.ItemAt(i).tag;
    // For module 4, tag 0 items and note_new (tag 4) are shown; items tagged 1 and 15 are hidden.
    m.SetItemVisible(i, row.module >= 0 ? tag == 0 || tag == row.module : tag == 0);
  }
  // Module 2 also hides the four edit items even though they are tagged 0, so its expected list
  // holds only menu_file_exit.
  if (row.module == 2)
    for (const char* edit : {"menu_edit_undo", "menu_edit_cut", "menu_edit_copy", "menu_edit_paste"})
      m.SetItemVisible(m.FindItem(edit), false);
  // Every bar from index 1 is both hidden and not visible, so a bar shows only when the ini
  // sections set both flags back.
  for (int b = 1; b < m.BarCount(); ++b) {
    m.SetBarHidden(b, true);
    m.SetBarVisible(b, false);
  }
  // The "Hidden" section is applied before the "Visible" one; rows with an empty section skip the
  // ini file entirely.
  if (!row.section.empty()) {
    ApplyBarFlags(m, ini, row.section + " Hidden", BarFlag::Hidden);
    ApplyBarFlags(m, ini, row.section + " Visible", BarFlag::Visible);
  }
  m.EndUpdate();
}

std::vector<std::string> ShownItems(const BarModel& m) {
  std::vector<std::string> out;
  for (int i = 0; i < m.ItemCount(); ++i)
    if (m.ItemAt(i).visible) out.push_back(m.ItemAt(i).name);
  return out;
}

std::vector<std::string> ShownBars(const BarModel& m) {
  std::vector<std::string> out;
  for (int b = 0; b < m.BarCount(); ++b)
    if (m.BarAt(b).Shown()) out.push_back(m.BarAt(b).name);
  return out;
}

TEST(BarModel, ModulesShowTheirTaggedItemsAndCategories) {
  const std::vector<std::string> common = {"menu_file_exit", "menu_edit_undo", "menu_edit_cut", "menu_edit_copy",
                                           "menu_edit_paste"};
  sys::IniFile ini = sys::IniFile::FromText("");
  for (const ModuleRow& row : ModuleRows()) {
    SCOPED_TRACE(row.module);
    BarModel m = MainFrameBars();
    int changes = 0;
    m.OnChanged = [&] { ++changes; };
    UpdateToolBar(m, ini, row);
    EXPECT_EQ(changes, 1);
    // For module 4 the expected list is the five common items followed by dxBarButton_note_new, in
    // model order.
    std::vector<std::string> expected = row.module == 2 ? std::vector<std::string>{"menu_file_exit"} : common;
    if (row.module == 1) expected.push_back("dxBarButton_ref_new");
    if (row.module == 4) expected.push_back("dxBarButton_note_new");
    if (row.module == 15) expected.push_back("dxBarButton_cat_new");
    EXPECT_EQ(ShownItems(m), expected);
    for (int c = 0; c < m.CategoryCount(); ++c) {
      bool extra = std::find(row.extra.begin(), row.extra.end(), c) != row.extra.end();
      // A category is visible exactly when it is one of 0 to 6 or in the row's extra list.
      EXPECT_EQ(m.Category(c).visible, c <= 6 || extra) << c;
    }
    // No sections in the file: only the menu bar.
    EXPECT_EQ(ShownBars(m), std::vector<std::string>{"Main Menu"});
  }
}

TEST(BarModel, ToolbarSectionsApplyTheirPairsFromTheLastToTheFirst) {
  // Only the word "true" in any case counts as true; "yes", "1" and the empty string are false.
  EXPECT_TRUE(StrToBool("True"));
  EXPECT_TRUE(StrToBool("TRUE"));
  EXPECT_TRUE(StrToBool("true"));
  EXPECT_FALSE(StrToBool("yes"));
  EXPECT_FALSE(StrToBool("1"));
  EXPECT_FALSE(StrToBool(""));
  EXPECT_STREQ(BoolToStr(true), "true");

  sys::IniFile ini = sys::IniFile::FromText(
      "[Notes Hidden]\nNotes=false\nReferences Standard=false\nNotes=true\nNo Such Bar=false\n"
      "[Notes Visible]\nNotes=TRUE\nReferences Standard=yes\nnotes=false\n");
  BarModel m = MainFrameBars();
  // Row 4 is the Notes module, so the "Notes Hidden" and "Notes Visible" sections are read.
  UpdateToolBar(m, ini, ModuleRows()[4]);
  // The first "Notes" pair of each section wins; "yes" is false.
  EXPECT_EQ(ShownBars(m), (std::vector<std::string>{"Main Menu", "Notes"}));
  // References Standard is set not hidden by "false" but stays not visible because "yes" is false,
  // so it is not shown.
  EXPECT_FALSE(m.BarAt(m.FindBar("References Standard")).hidden);
  EXPECT_FALSE(m.BarAt(m.FindBar("References Standard")).visible);
  // The count is 2 for the two distinct known bars in the section, even though Notes appears
  // twice; "No Such Bar" adds nothing.
  EXPECT_EQ(ApplyBarFlags(m, ini, "Notes Hidden", BarFlag::Hidden), 2);
  EXPECT_EQ(ApplyBarFlags(m, ini, "Missing Hidden", BarFlag::Hidden), 0);
}

TEST(BarModel, LayoutsRoundTripThroughTheRegistryAndFallBackToTheDesign) {
  sys::MemoryRegistryBackend backend;
  sys::RegistryStore registry(backend);
  const std::string key = "\\Software\\Harnwick Software\\Lumora 8\\MenuBars80";
  BarModel m = MainFrameBars();
  // No layout has been saved under the key yet, so the load reports Missing rather than Rejected.
  EXPECT_EQ(LoadBarLayout(m, registry, key), BarLayoutLoad::Missing);
  // User bars are named "Custom" plus a number, whatever their caption; the comma and tab in the
  // caption must survive the round trip.
  int user = m.AddUserBar("My, tools\tbar");
  EXPECT_EQ(m.BarAt(user).name, "Custom 1");
  m.SetBarItems(user, {"menu_edit_copy", "dxBarButton_ref_new"});
  m.SetBarPlace(m.FindBar("Notes"), DockArea::Left, 2, 1);
  m.SetBarHidden(m.FindBar("References Standard"), true);
  SaveBarLayout(m, registry, key);

  BarModel fresh = MainFrameBars();
  // The fresh model starts from the design, so every checked difference below comes from the saved
  // layout.
  ASSERT_EQ(LoadBarLayout(fresh, registry, key), BarLayoutLoad::Loaded);
  ASSERT_EQ(fresh.BarCount(), m.BarCount());
  int loaded = fresh.FindBar("Custom 1");
  ASSERT_GE(loaded, 0);
  EXPECT_TRUE(fresh.BarAt(loaded).userMade);
  EXPECT_EQ(fresh.BarAt(loaded).caption, "My, tools\tbar");
  EXPECT_EQ(fresh.BarAt(loaded).items, (std::vector<std::string>{"menu_edit_copy", "dxBarButton_ref_new"}));
  const Bar& notes = fresh.BarAt(fresh.FindBar("Notes"));
  EXPECT_EQ(notes.dock, DockArea::Left);
  EXPECT_EQ(notes.row, 2);
  EXPECT_EQ(notes.index, 1);
  EXPECT_TRUE(fresh.BarAt(fresh.FindBar("References Standard")).hidden);
  // Loading twice does not add the user's bar twice.
  ASSERT_EQ(LoadBarLayout(fresh, registry, key), BarLayoutLoad::Loaded);
  EXPECT_EQ(fresh.BarCount(), m.BarCount());

  // Damaged layouts give the designed bars.
  const std::vector<std::pair<std::string, std::string>> damage = {
      {"Format", "Something"},
      {"Version", "2"},
      {"Bars", "0"},
      {"Bar1", "Main Menu|Main Menu|sideways|0|0|0|0|1|"},
      {"Bar1", "Main Menu|Main Menu|top|0|0|0|0|1|no_such_item"},
      {"Bar1", "Main Menu|Main Menu|top|-1|0|0|0|1|"},
      {"Bar1", "Main Menu|Main Menu|top|0"},
      {"Bar1", "Unknown Bar|x|top|0|0|0|0|1|"},
      {"Bar2", "Main Menu|Main Menu|top|0|0|0|0|1|"},
      {"Bar2", "Custom 1|bad %zz escape|top|0|0|1|0|1|"},
  };
  // Each case first saves a good layout and then overwrites one value, so only that value is
  // damaged.
  for (const auto& [name, value] : damage) {
    SCOPED_TRACE(name + "=" + value);
    SaveBarLayout(m, registry, key);
    ASSERT_TRUE(registry.OpenKey(key, false));
    registry.WriteString(name, value);
    registry.CloseKey();
    BarModel broken = MainFrameBars();
    // Notes is hidden before the load, so the check below proves that a rejected load returns to
    // the designed state.
    broken.SetBarHidden(broken.FindBar("Notes"), true);
    EXPECT_EQ(LoadBarLayout(broken, registry, key), BarLayoutLoad::Rejected);
    // Six is the designed bar count: a rejected load adds no user bar.
    EXPECT_EQ(broken.BarCount(), 6);
    EXPECT_FALSE(broken.BarAt(broken.FindBar("Notes")).hidden);
  }
}

TEST(BarModel, LayoutsRoundTripThroughAnIniSection) {
  BarModel m = MainFrameBars();
  // Leading and trailing spaces and the "|" in the caption must come back unchanged from the ini
  // section.
  m.AddUserBar(" Mine | tools ");
  sys::IniFile ini = sys::IniFile::FromText("; kept\n[Other]\nA=1\n");
  SaveBarLayout(m, ini, "RefMenuBars80");
  BarModel fresh = MainFrameBars();
  EXPECT_EQ(LoadBarLayout(fresh, ini, "RefMenuBars80"), BarLayoutLoad::Loaded);
  EXPECT_EQ(fresh.BarAt(fresh.FindBarByCaption(" Mine | tools ")).name, "Custom 1");
  // Saving rewrites only its own section; other sections and comment lines stay in the file.
  EXPECT_EQ(ini.ReadString("Other", "A", ""), "1");
  EXPECT_NE(ini.Text().find("; kept"), std::string::npos);
}

TEST(ActionList, ExecutionRunsOnceAndStatesNotifyEveryListener) {
  ActionList actions;
  // The setters return the Action itself, so calls can be chained.
  Action& nav = actions.Add("Action_navBib").SetCaption("&Bibliography").SetShortcut("Shift+Ctrl+B");
  nav.SetAutoCheck(true);
  int runs = 0;
  nav.OnExecute = [&](Action&) { ++runs; };
  std::vector<std::string> heard;
  int id = actions.Listen([&](Action& a) { heard.push_back(a.Name()); });
  // Executing by name runs OnExecute once, toggles the auto-check state on, and tells each
  // listener the action's name.
  EXPECT_TRUE(actions.Execute("Action_navBib"));
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(nav.Checked());
  EXPECT_EQ(heard, std::vector<std::string>{"Action_navBib"});
  nav.SetEnabled(false);
  // A disabled action neither runs nor reports success.
  EXPECT_FALSE(nav.Execute());
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(actions.Execute("Action_missing"));
  // A second action with a name already in the list throws.
  EXPECT_THROW(actions.Add("Action_navBib"), std::invalid_argument);

  // A group: checking one releases the others.
  Action& a = actions.Add("Action_viewA").SetGroupIndex(3).SetAutoCheck(true);
  // Actions sharing group index 3 act as one radio group.
  Action& b = actions.Add("Action_viewB").SetGroupIndex(3).SetAutoCheck(true);
  a.Execute();
  b.Execute();
  EXPECT_FALSE(a.Checked());
  EXPECT_TRUE(b.Checked());
  // Executing the checked member of a group leaves it checked instead of toggling it off.
  b.Execute();
  EXPECT_TRUE(b.Checked());
  actions.Unlisten(id);
  heard.clear();
  // After Unlisten, a state change reaches no removed listener.
  a.SetHint("x");
  EXPECT_TRUE(heard.empty());
}

}  // namespace
}  // namespace lumora::ui
