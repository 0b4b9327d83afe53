/*
 * Defines the frame's toolbar categories, bars and item rows, and builds them into a bar model.
 * AddFrameToolbars creates bars 1 onward hidden and turns each row of FrameBoxRows into a model
 * item, giving buttons an action registered once per name. It puts rows with a positive bar number
 * on that bar, then inserts the library submenu into bar 0 after the Go menu. RegisterFrameItem
 * later adds a single item, optionally to a named bar. A row's category and bar numbers index
 * kFrameCategories and kFrameBars.
 */
#include "app/core/toolbars/frame_bars.h"

#include <algorithm>

#include "app/core/toolbars/toolbar_sections.h"
#include "platform/ui/model/bars/action_list.h"

namespace lumora::core {

using ui::BarItemKind;

// Order matters: a row's Category indexes this array, and button actions take their category name
// from it, so 7 is References and 26 is Composition.
const std::array<const char*, kFrameCategoryCount> kFrameCategories = {
    "File",       "Edit",   "View",     "Go",      "Tools",       "Help",   "Menu Bar",
    "References", "Format", "Table",    "Bibliography", "Web",    "Notes",  "Tasks",
    "Charts",     "Library", "Catalog", "Serials", "Circulation", "Interlibrary Loan",
    "Borrowers",  "Lenders", "Suppliers", "Categories", "Links",   "Deleted", "Composition"};

// A row's Bar field indexes this array, so 9 is Notes and 23 is Composition. AddFrameToolbars
// never builds entry 0 as a bar; it only edits the items of bar 0 of the model.
const std::array<FrameBarRow, kFrameBarCount> kFrameBars = {{
    {"Main Menu", "Main Menu"},
    {"References Standard", "Standard"},
    {"References Advanced", "Advanced"},
    {"Reference Editor", "Editor"},
    {"Lumoscribe Standard", "Lumoscribe"},
    {"Lumoscribe Bibliography", "Bibliography"},
    {"Lumoscribe Formatting", "Formatting"},
    {"Lumoscribe Tables", "Tables"},
    {"Web", "Web"},
    {"Notes", "Notes"},
    {"Tasks", "Tasks"},
    {"Charts", "Charts"},
    {"Library", "Library"},
    {"Catalog", "Catalog"},
    {"Serials", "Serials"},
    {"Circulation", "Circulation"},
    {"Interlibrary Loan", "Interlibrary Loan"},
    {"Borrowers", "Borrowers"},
    {"Lenders", "Lenders"},
    {"Suppliers", "Suppliers"},
    {"Categories", "Categories"},
    {"Links", "Links"},
    {"Deleted", "Deleted"},
    {"Composition", "Composition"},
}};

const std::vector<FrameBoxRow>& FrameBoxRows() {
  // Built once, on the first call, into a function-local static; the rows' order is the order in
  // which items are added to the model and to each bar.
  static const std::vector<FrameBoxRow> rows = [] {
    std::vector<FrameBoxRow> r;
    // A fast-search box and its "Run Fast Search" button.
    const auto search = [&r](const char* box, const char* button, int category, int tag, int bar) {
      r.push_back({box, BarItemKind::Combo, "Fast Search", category, tag, bar});
      r.push_back({button, BarItemKind::Button, kRunFastSearchCaption, category, tag, bar});
    };
    const auto box = [&r](const char* name, BarItemKind kind, const char* caption, int category, int tag, int bar) {
      r.push_back({name, kind, caption, category, tag, bar});
    };
    // References.
    search("dxBarCombo_ref_fastSrch", "dxBarButton_ref_fastSrch", 7, 1, 1);
    box("dxBarLookupCombo_main_style", BarItemKind::LookupCombo, "Output Style", 7, 1, 1);
    box("dxBarCombo_bib_gridView", BarItemKind::Combo, "Current View", 7, 1, 2);
    box("dxBarImageCombo_refMark", BarItemKind::ImageCombo, "Ref Mark", 7, 1, 2);
    box("dxBarImageCombo_ref_priority", BarItemKind::ImageCombo, "Ref Priority", 7, 1, 2);
    // The word processor.
    box("dxBarCombo_ln_zoom", BarItemKind::Combo, "Zoom", 8, 2, 4);
    box("dxBarLookupCombo_ln_style", BarItemKind::LookupCombo, "Style", 10, 2, 5);
    box("dxBarFontNameCombo_ln_fontName", BarItemKind::Combo, "Font", 8, 2, 6);
    box("dxBarCombo_ln_fontSize", BarItemKind::Combo, "Font Size", 8, 2, 6);
    box("dxBarColorCombo_ln_textColor", BarItemKind::Combo, "Font Color", 8, 2, 6);
    box("dxBarColorCombo_ln_bkgColor", BarItemKind::Combo, "Highlight", 8, 2, 6);
    // Notes.
    search("dxBarCombo_note_fastSrch", "dxBarButton_note_fastSrch", 12, 4, 9);
    box("dxBarCombo_note_idxSrch", BarItemKind::Combo, "Indexed Search", 12, 4, 9);
    box("dxBarCombo_note_gridView", BarItemKind::Combo, "Current View", 12, 4, 9);
    box("dxBarCombo_noteTree_gridView", BarItemKind::Combo, "Current View", 12, 4, 9);
    box("dxBarImageCombo_note_mark", BarItemKind::ImageCombo, "Note Mark", 12, 4, 9);
    box("dxBarImageCombo_note_priority", BarItemKind::ImageCombo, "Note Priority", 12, 4, 9);
    // Tasks.
    search("dxBarCombo_task_fastSrch", "dxBarButton_task_fastSrch", 13, 5, 10);
    box("dxBarCombo_task_gridView", BarItemKind::Combo, "Current View", 13, 5, 10);
    box("dxBarCombo_taskTree_GridView", BarItemKind::Combo, "Current View", 13, 5, 10);
    box("dxBarImageCombo_task_mark", BarItemKind::ImageCombo, "Task Mark", 13, 5, 10);
    box("dxBarImageCombo_task_priority", BarItemKind::ImageCombo, "Task Priority", 13, 5, 10);
    // Charts.
    search("dxBarCombo_chart_fastSrch", "dxBarButton_chart_fastSrch", 14, 6, 11);
    box("dxBarImageCombo_chart_mark", BarItemKind::ImageCombo, "Chart Mark", 14, 6, 11);
    box("dxBarImageCombo_chart_priority", BarItemKind::ImageCombo, "Chart Priority", 14, 6, 11);
    // The library: its menu and page buttons, and each page's view box.
    box(kLibraryMenuItem, BarItemKind::SubMenu, "&Library", 15, 7, -1);
    const char* pages[] = {"Catalog", "Serials", "Circulation", "Interlibrary Loan", "Borrowers", "Lenders",
                           "Suppliers"};
    // The seven captions follow kLibraryPageItems in order, so both must list the pages the same
    // way.
    for (int p = 0; p < 7; ++p) box(kLibraryPageItems[p], BarItemKind::Button, pages[p], 15, 7, -1);
    const char* views[] = {"dxBarCombo_catalog_gridView",  "dxBarCombo_serial_gridView", "dxBarCombo_circul_gridView",
                           "dxBarCombo_interlib_gridView", "dxBarCombo_borrower_gridView",
                           "dxBarCombo_lender_gridView",   "dxBarCombo_supplier_gridView"};
    // Page p gets category 16+p, tag 8+p and bar 13+p. So p = 0 lands in category 16 (Catalog) and
    // bar 13 (Catalog), and p = 6 in category 22 (Suppliers) and bar 19 (Suppliers).
    for (int p = 0; p < 7; ++p) box(views[p], BarItemKind::Combo, "Current View", 16 + p, 8 + p, 13 + p);
    // Categories, links, recycle bin, compositions.
    search("dxBarCombo_cat_fastSrch", "dxBarButton_cat_fastSrch", 23, 15, 20);
    box("dxBarCombo_catTable_gridView", BarItemKind::Combo, "Current View", 23, 15, 20);
    box("dxBarCombo_catTree_gridView", BarItemKind::Combo, "Current View", 23, 15, 20);
    box("dxBarImageCombo_cat_mark", BarItemKind::ImageCombo, "Category Mark", 23, 15, 20);
    box("dxBarImageCombo_cat_priority", BarItemKind::ImageCombo, "Category Priority", 23, 15, 20);
    box("dxBarCombo_link_gridView", BarItemKind::Combo, "Current View", 24, 16, 21);
    search("dxBarCombo_deleted_fastSrch", "dxBarButton_deleted_fastSrch", 25, 17, 22);
    box("dxBarCombo_deleted_gridView", BarItemKind::Combo, "Current View", 25, 17, 22);
    box("dxBarCombo_compFind", BarItemKind::Combo, "Find:", 26, 18, 23);
    box("dxBarButton_compPrint", BarItemKind::Button, "Print", 26, 18, 23);
    return r;
  }();
  return rows;
}

void AddFrameCategories(ui::BarModel& bars) {
  for (const char* name : kFrameCategories) bars.AddCategory(name);
}

void AddFrameToolbars(ui::BarModel& bars, ui::ActionList& actions) {
  bars.BeginUpdate();
  // Indexed like kFrameBars; slot 0 is left unused, and the main menu is edited afterwards only
  // through bar 0 of the model.
  std::vector<ui::Bar> made(kFrameBarCount);
  for (int b = 1; b < kFrameBarCount; ++b) {
    ui::Bar& bar = made[static_cast<std::size_t>(b)];
    bar.name = kFrameBars[static_cast<std::size_t>(b)].Name;
    bar.caption = kFrameBars[static_cast<std::size_t>(b)].Caption;
    bar.hidden = true;
    bar.visible = false;
    // Two bars share a row where a module shows two at once.
    bar.row = (b == 6 || b == 7) ? 1 : 0;
    // Bar 2 sits next to bar 1 and bar 5 next to bar 4 on row 0, and bar 7 next to bar 6 on row 1;
    // every other bar takes index 0.
    bar.index = (b == 2 || b == 5 || b == 7) ? 1 : 0;
  }
  std::vector<std::string> libraryPages;
  for (const FrameBoxRow& row : FrameBoxRows()) {
    ui::BarItem item;
    item.name = row.Name;
    item.kind = row.Kind;
    item.category = row.Category;
    item.tag = row.Tag;
    if (row.Kind == BarItemKind::Button) {
      // A button goes through an action named like the item. Find keeps that action from being
      // added twice, and its category name comes from kFrameCategories by the row's category
      // index; other kinds carry their caption directly.
      if (!actions.Find(row.Name)) actions.Add(row.Name).SetCaption(row.Caption).SetCategory(kFrameCategories[row.Category]);
      item.action = row.Name;
    } else {
      item.caption = row.Caption;
    }
    if (row.Kind == BarItemKind::SubMenu)
      item.children.assign(std::begin(kLibraryPageItems), std::end(kLibraryPageItems));
    bars.AddItem(item);
    // Rows with bar -1 are added to the model but to no toolbar; the others are appended to the
    // bar built above.
    if (row.Bar > 0) made[static_cast<std::size_t>(row.Bar)].items.push_back(row.Name);
  }
  // Bars are added only after every row's item is in the model, so each name on a bar already
  // refers to an added item.
  for (int b = 1; b < kFrameBarCount; ++b) bars.AddBar(made[static_cast<std::size_t>(b)]);
  // The "&Library" menu after the Go menu.
  std::vector<std::string> menu = bars.BarAt(0).items;
  const auto go = std::find(menu.begin(), menu.end(), "menu_go");
  menu.insert(go == menu.end() ? menu.end() : go + 1, kLibraryMenuItem);
  bars.SetBarItems(0, menu);
  bars.EndUpdate();
}

bool RegisterFrameItem(ui::BarModel& bars, ui::BarItem item, const std::string& barName) {
  int bar = -1;
  // A non-empty bar name that matches no bar rejects the item before anything is added; an empty
  // name adds the item to no bar.
  if (!barName.empty() && (bar = bars.FindBar(barName)) < 0) return false;
  // An item name already in the model is refused, so registering the same name twice returns false
  // the second time.
  if (bars.FindItem(item.name) >= 0) return false;
  // The name is copied before item is moved into the model.
  const std::string name = item.name;
  bars.AddItem(std::move(item));
  if (bar >= 0) {
    // The bar's item list is copied, extended and written back whole through SetBarItems.
    std::vector<std::string> items = bars.BarAt(bar).items;
    items.push_back(name);
    bars.SetBarItems(bar, items);
  }
  return true;
}

}  // namespace lumora::core
