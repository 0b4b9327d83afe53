// The "tree" demo: a folder tree with type images, a check column, colour
// marks, state images and an expanded branch, one folder struck out.
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QTreeView>
#include <map>
#include <memory>

#include "platform/data/dataset/data_link.h"
#include "platform/data/dataset/mem_dataset.h"
#include "platform/data/fields/field.h"
#include "platform/ui/tree/data_tree.h"

namespace {

// A small square icon: a coloured tile with a letter, or a plain swatch.
QIcon Tile(QColor colour, const QString& letter = {}) {
  // The outline's half-pixel origin puts the one-pixel pen on pixel centres, so the 13-pixel tile
  // covers 1.5 to 14.5. An empty letter leaves a plain colour swatch, which is what the icon
  // provider uses.
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // darker(150) draws the border one shade darker than the fill.
  p.setPen(colour.darker(150));
  p.setBrush(colour);
  p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
  if (!letter.isEmpty()) {
    p.setPen(Qt::white);
    QFont font("DejaVu Sans", 7);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, letter);
  }
  return QIcon(pixmap);
}

QIcon StateIcon(int state) {
  QPixmap pixmap(12, 12);
  pixmap.fill(Qt::transparent);
  // State 0 is a transparent 12-pixel square, so it still takes up room. State 1 adds the vertical
  // bar and draws a plus. Any other state draws only the minus.
  if (state == 0) return QIcon(pixmap);
  QPainter p(&pixmap);
  p.setPen(QColor(90, 90, 90));
  p.setBrush(Qt::white);
  p.drawRect(1, 1, 9, 9);
  p.drawLine(3, 6, 8, 6);
  if (state == 1) p.drawLine(6, 3, 6, 8);
  return QIcon(pixmap);
}

}  // namespace

std::unique_ptr<QWidget> TreeDemo() {
  using namespace lumora;
  struct Frame : QWidget {
    TMemDataSet ds;
    TDataSource source;
    // The tree is deleted before ds and source are destroyed, because it is bound to source and
    // source to ds. Left to the QWidget base, the tree would be deleted only after those members
    // were gone.
    ~Frame() override { delete findChild<ui::DataTree*>(); }
  };
  auto frame = std::make_unique<Frame>();
  frame->setObjectName("demo_tree");
  TMemDataSet& ds = frame->ds;
  // These names are the ones the tree and the columns bind to: the key, parent, order and image
  // fields, and the three displayed value fields.
  ds.FieldDefs().Add("Folder_ID", TFieldType::ftInteger);
  ds.FieldDefs().Add("Folder", TFieldType::ftString, 50);
  ds.FieldDefs().Add("Parent", TFieldType::ftInteger);
  ds.FieldDefs().Add("Fld_order", TFieldType::ftInteger);
  ds.FieldDefs().Add("Fld_type_ID", TFieldType::ftInteger);
  ds.FieldDefs().Add("Rec_count", TFieldType::ftInteger);
  ds.FieldDefs().Add("Web_post_hide", TFieldType::ftString, 1);
  ds.FieldDefs().Add("Fld_mark", TFieldType::ftString, 1);
  ds.Open();
  struct Row {
    int id;
    const char* name;
    int parent, order, type, count;
    const char* hide;
    const char* mark;
  } rows[] = {{1, "References", -1, 1, 0, 412, "F", ""},  {2, "Thesis", 1, 1, 0, 96, "F", "R"},
              {3, "Chapter 1", 2, 1, 0, 31, "T", ""},     {4, "Chapter 2", 2, 2, 0, 44, "F", "G"},
              {5, "Reading list", 1, 2, 0, 18, "F", "B"}, {6, "Notes", -1, 2, 1, 57, "F", ""},
              {7, "Ideas", 6, 1, 1, 12, "F", "Y"},        {8, "Tasks", -1, 3, 2, 9, "T", ""},
              {9, "Categories", -1, 4, 7, 23, "F", ""},   {10, "Old drafts", 6, 2, 1, 0, "T", "S"},
              {11, "Deleted", -1, 5, 11, 5, "F", ""}};
  // A parent of -1 marks a top-level folder. Fld_type_ID chooses the type image: types 0, 1, 2, 7
  // and 11 have tiles, so the image list needs 12 slots.
  for (const auto& r : rows) {
    ds.Append();
    ds.FieldByName("Folder_ID")->SetAsInteger(r.id);
    ds.FieldByName("Folder")->SetAsString(r.name);
    ds.FieldByName("Parent")->SetAsInteger(r.parent);
    ds.FieldByName("Fld_order")->SetAsInteger(r.order);
    ds.FieldByName("Fld_type_ID")->SetAsInteger(r.type);
    ds.FieldByName("Rec_count")->SetAsInteger(r.count);
    ds.FieldByName("Web_post_hide")->SetAsString(r.hide);
    ds.FieldByName("Fld_mark")->SetAsString(r.mark);
    ds.Post();
  }
  // Moves back to the first record after the appends, before the dataset is bound.
  ds.First();
  frame->source.SetDataSet(&ds);

  auto* tree = new ui::DataTree(frame.get());
  tree->SetControlName("dxDBTreeList_folder");
  tree->SetDataSource(&frame->source);
  tree->SetFields("Folder_ID", "Parent", "Fld_type_ID");
  tree->SetOrderField("Fld_order");
  // Slots without a tile stay null QIcons.
  std::vector<QIcon> images(12);
  images[0] = Tile(QColor(40, 110, 200), "R");
  images[1] = Tile(QColor(230, 160, 20), "N");
  images[2] = Tile(QColor(60, 160, 80), "T");
  images[7] = Tile(QColor(150, 80, 180), "C");
  images[11] = Tile(QColor(120, 120, 120), "D");
  tree->SetImages(images);
  tree->SetStateImages({StateIcon(0), StateIcon(1), StateIcon(2)});
  // Maps a colour name to a swatch, and an unknown name gives a null icon. For example, mark "G"
  // maps through imageOf to "Green", which gives a (0,170,0) swatch.
  tree->SetIconProvider([](const QString& name) {
    static const std::map<QString, QColor> colours = {{"Red", Qt::red},       {"Green", QColor(0, 170, 0)},
                                                      {"Blue", Qt::blue},     {"Yellow", QColor(230, 200, 0)},
                                                      {"Silver", Qt::lightGray}};
    auto it = colours.find(name);
    return it == colours.end() ? QIcon() : Tile(it->second);
  });
  ui::ColumnSet& columns = tree->Columns();
  auto add = [&](const char* name, const char* field, const char* caption, int width) -> ui::GridColumn& {
    ui::GridColumn c;
    c.name = name;
    c.fieldName = field;
    c.caption = caption;
    c.width = width;
    return columns.Add(c);
  };
  ui::GridColumn& project = add("Project", "Folder", "Project", 190);
  project.onCustomDraw = [](const TBookmark&, ui::CellStyle& style) {
    // The match is on the displayed text, so only the row named "Old drafts" (id 10) is struck
    // out, and renaming it drops the strike.
    if (style.text == "Old drafts") style.strikeOut = true;
  };
  ui::GridColumn& mark = add("Mark", "Fld_mark", "Mark", 44);
  mark.kind = ui::ColumnClass::ImageIndex;
  mark.imageOf = {{"R", "Red"}, {"G", "Green"}, {"B", "Blue"}, {"Y", "Yellow"}, {"S", "Silver"}};
  ui::GridColumn& count = add("Count", "Rec_count", " Records Count", 96);
  count.alignment = ui::CellAlignment::Right;
  ui::GridColumn& hide = add("WebHide", "Web_post_hide", "Web Post Hide", 96);
  hide.kind = ui::ColumnClass::Check;
  // T and F are the Web_post_hide values used in the rows, where Chapter 1, Tasks and Old drafts
  // hold T.
  hide.check = {"T", "F"};
  tree->ApplyColumns();
  // Node keys are Folder_ID values: 1 is References, 6 is Notes and 4 is Chapter 2.
  tree->SetExpanded(tree->Tree().NodeOfKey(1), true, true);
  tree->SetExpanded(tree->Tree().NodeOfKey(6), true);
  tree->SetFocusedNode(tree->Tree().NodeOfKey(4));
  auto* layout = new QHBoxLayout(frame.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tree);
  // The four column widths add up to 426 pixels, which fits within the 460-pixel frame.
  frame->resize(460, 300);
  return frame;
}
