// The folder pane of the main frame as the desktop program builds it
// (FolderTreePane), over folders in memory: "folder-pane" (folders of
// several types, a collection and a smart collection, the "Folder ID"
// column added), "folder-tabs" (the tab strip of recent folders) and
// "folder-menus" (the pane's two pop-up menus beside each other).
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>
#include <memory>

#include "app/core/folders/folder_statements.h"
#include "app/core/forms/folder_tree_pane.h"
#include "platform/data/dataset/data_link.h"
#include "platform/data/dataset/mem_dataset.h"
#include "platform/data/fields/field.h"
#include "platform/ui/model/services.h"
#include "platform/ui/tree/data_tree.h"

std::unique_ptr<QWidget> FolderPaneDemo();
std::unique_ptr<QWidget> FolderTabsDemo();
std::unique_ptr<QWidget> FolderMenusDemo();

namespace {

using namespace lumora;
using namespace lumora::core;

// Folders in memory and the pane over them. The pane's widgets go before
// the data source they show.
struct PaneFrame : QWidget {
  TMemDataSet ds;
  TDataSource source;
  ui::Services services;
  std::unique_ptr<FolderTreePane> pane;
  // Resetting here ends the pane inside the destructor body, before any member is destroyed, so it
  // never outlives the data source it shows.
  ~PaneFrame() override { pane.reset(); }
};

// Builds and fills the dataset, binds the source, and only then creates the pane, so the pane
// starts on a dataset that is already open, filled and on its first row.
std::unique_ptr<PaneFrame> MakePane() {
  auto frame = std::make_unique<PaneFrame>();
  TMemDataSet& ds = frame->ds;
  ds.FieldDefs().Add("Folder_ID", TFieldType::ftInteger);
  ds.FieldDefs().Add("Folder", TFieldType::ftString, 50);
  ds.FieldDefs().Add("Parent", TFieldType::ftInteger);
  ds.FieldDefs().Add("Fld_type_ID", TFieldType::ftInteger);
  ds.FieldDefs().Add("Fld_type", TFieldType::ftString, 12);
  ds.FieldDefs().Add("Fld_search", TFieldType::ftString, 1);
  ds.FieldDefs().Add("Rec_count", TFieldType::ftInteger);
  // Fld_mark is declared, but no row sets it.
  ds.FieldDefs().Add("Fld_mark", TFieldType::ftString, 1);
  ds.Open();
  // One folder. A parent of -1 puts it at the top, and any other parent is the id of the row it
  // sits under. Search holds the Fld_search letter and is empty for plain folders.
  struct Row {
    int id;
    const char* name;
    int parent, type;
    const char* typeText;
    const char* search;
    int count;
  } rows[] = {{1, "References", -1, 0, "References", "", 412},  {2, "Thesis", 1, 0, "References", "", 96},
              {3, "Reading list", 2, 0, "References", "L", 18},  {4, "Since 2000", 2, 0, "References", "T", 57},
              {5, "Notes", -1, 1, "Notes", "", 57},              {6, "Ideas", 5, 1, "Notes", "", 12},
              {7, "Tasks", -1, 2, "Tasks", "", 9},               {8, "Charts", -1, 3, "Charts", "", 4},
              {9, "Categories", -1, 7, "Categories", "", 23},    {10, "Deleted", -1, 11, "Deleted", "", 5},
              {11, "Places", -1, 5, "Container", "", 0},         {12, "Links", 11, 9, "Links", "", 0},
              {13, "Library", 11, 6, "Library", "", 0},          {14, "Internet", 11, 4, "Internet", "", 0},
              {15, "Chapter drafts", -1, 12, "Composition", "", 7}};
  // Each row goes in by Append, the field setters and Post, giving 15 rows with ids 1 to 15.
  for (const Row& r : rows) {
    ds.Append();
    ds.FieldByName("Folder_ID")->SetAsInteger(r.id);
    ds.FieldByName("Folder")->SetAsString(r.name);
    ds.FieldByName("Parent")->SetAsInteger(r.parent);
    ds.FieldByName("Fld_type_ID")->SetAsInteger(r.type);
    ds.FieldByName("Fld_type")->SetAsString(r.typeText);
    ds.FieldByName("Fld_search")->SetAsString(r.search);
    ds.FieldByName("Rec_count")->SetAsInteger(r.count);
    ds.Post();
  }
  // Moves back to the first row, References, before the source is bound.
  ds.First();
  frame->source.SetDataSet(&ds);
  // The pane gets the source and services by reference. Both are members of the frame and are
  // declared before the pane.
  frame->pane = std::make_unique<FolderTreePane>(frame->source, frame->services);
  return frame;
}

}  // namespace

std::unique_ptr<QWidget> FolderPaneDemo() {
  auto frame = MakePane();
  frame->setObjectName("demo_folder_pane");
  FolderTreePane& pane = *frame->pane;
  ui::ColumnSet& columns = pane.dxDBTreeList_folder->Columns();
  // The column is found by its caption, and ApplyColumns is what puts the changed visibility on
  // screen.
  columns.At(columns.IndexOf("Folder ID")).visible = true;
  pane.dxDBTreeList_folder->ApplyColumns();
  // Expands every level, so three-deep chains such as References, Thesis, Reading list show in
  // full.
  pane.dxDBTreeList_folder->ExpandAll();
  auto* layout = new QVBoxLayout(frame.get());
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(pane.Panel_folder);
  frame->resize(420, 420);
  return frame;
}

std::unique_ptr<QWidget> FolderTabsDemo() {
  auto frame = MakePane();
  frame->setObjectName("demo_folder_tabs");
  FolderTreePane& pane = *frame->pane;
  std::vector<FolderTab> tabs;
  for (const std::string& entry :
       {FolderHistoryEntry(2, "Thesis", "References"), FolderHistoryEntry(6, "Ideas", "Notes"),
        FolderHistoryEntry(15, "Chapter drafts", "Composition"), FolderHistoryEntry(11, "Places", "Container"),
        FolderHistoryEntry(16, "Q&A----old", "Tasks"), FolderHistoryEntry(9, "Categories", "Categories")})
    tabs.push_back({FolderHistoryTabText(entry), FolderHistoryTabImage(entry)});
  pane.SetFolderTabs(tabs);
  auto* layout = new QHBoxLayout(frame.get());
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(pane.Panel_fldTabs);
  pane.Panel_fldTabs->show();
  frame->resize(60, 520);
  return frame;
}

std::unique_ptr<QWidget> FolderMenusDemo() {
  auto frame = MakePane();
  frame->setObjectName("demo_folder_menus");
  FolderTreePane& pane = *frame->pane;
  auto* layout = new QHBoxLayout(frame.get());
  // For each of the two menus, a column holds the menu's object name above a grab of it.
  // adjustSize first sizes the menu to its items, so the grab has the menu's own size.
  for (QMenu* menu : {pane.PopupMenu_fldAdd, pane.PopupMenu_fld}) {
    auto* column = new QVBoxLayout;
    column->addWidget(new QLabel(menu->objectName()));
    menu->adjustSize();
    auto* picture = new QLabel;
    // A menu with no actions gets a null pixmap, and the text set next replaces it, because
    // QLabel::setText clears any earlier content.
    picture->setPixmap(menu->actions().isEmpty() ? QPixmap() : menu->grab());
    if (menu->actions().isEmpty()) picture->setText("(its items come with the folder commands)");
    column->addWidget(picture);
    column->addStretch(1);
    layout->addLayout(column);
  }
  frame->resize(460, 140);
  return frame;
}
