/*
 * Builds the Links list window on top of the shared list-window base. BuildColumns fills the
 * grid's column set, then installs LinkKindIcon as the model's icon source before applying the
 * columns. LinkKindIcon draws the small per-kind pictures that the two image columns show.
 * OpenLinkEnd reads one end of the current row of the host's link query and hands its kind and ID
 * to the host's record-opening callback.
 */
#include "app/core/forms/form_link.h"

#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include "app/core/datamodule/data_module.h"
#include "app/core/mainframe/record_opening.h"
#include "engine/components/molvex_query.h"
#include "platform/ui/grid/data_cell_model.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/grid/dataset_table_model.h"

namespace lumora::core {

// BuildColumns maps each of these names to itself in an image column's imageOf table, so these are
// the kinds whose names the image columns turn into icons.
const char* const kLinkKindImages[10] = {"Reference", "Note",     "Catalog",  "Chart",  "Task",
                                         "Web",       "Attachment", "Category", "Folder", "Text"};

// Draws a 16x16 picture: a rounded square in the kind's colour with the kind's first character in
// white bold on top. The colour is picked by getLinkToIdx's index, and any index outside 0..9 (for
// example -1) falls back to the first colour. An empty kind gives an empty initial, so only the
// square shows.
QIcon LinkKindIcon(const QString& kind) {
  static const QColor colours[10] = {QColor(0x2e, 0x6d, 0xb4), QColor(0xd4, 0xa0, 0x17), QColor(0x6a, 0x4c, 0x93),
                                     QColor(0x1b, 0x9e, 0x77), QColor(0xd9, 0x5f, 0x02), QColor(0x31, 0x82, 0xbd),
                                     QColor(0x75, 0x75, 0x75), QColor(0xa6, 0x36, 0x03), QColor(0xe6, 0xab, 0x02),
                                     QColor(0x66, 0x66, 0x66)};
  const int index = getLinkToIdx(kind.toStdString());
  QPixmap picture(16, 16);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(colours[index >= 0 && index < 10 ? index : 0]);
  painter.setPen(Qt::NoPen);
  // The 14x14 square sits one pixel in from each edge of the 16x16 picture and has 3-pixel corner
  // radii.
  painter.drawRoundedRect(QRectF(1, 1, 14, 14), 3, 3);
  painter.setPen(Qt::white);
  QFont f = painter.font();
  f.setPixelSize(10);
  f.setBold(true);
  painter.setFont(f);
  painter.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, kind.left(1));
  return QIcon(picture);
}

TForm_link::TForm_link(const TListWindowHost& host, QWidget* parent)
    : TListWindowForm(LinkWindowTraits(), host, "TForm_link", parent) {
  setWindowTitle(QStringLiteral("Links"));
}

// Rebuilds every column from scratch with Link_ID as the key and every column read-only. Of the
// nine columns, the four stamp columns start hidden, and "Link from" and "Link to" are
// 60-pixel-wide image columns.
void TForm_link::BuildColumns() {
  ui::ColumnSet& columns = Grid->Columns();
  columns.Clear();
  columns.keyField = "Link_ID";
  const auto add = [&](const char* field, const char* caption, bool visible, bool image) {
    ui::GridColumn c;
    c.name = std::string("dxDBGrid_link") + field;
    c.fieldName = field;
    c.caption = caption;
    c.visible = visible;
    c.readOnly = true;
    if (image) {
      c.kind = ui::ColumnClass::ImageIndex;
      c.width = 60;
      for (const char* kind : kLinkKindImages) c.imageOf[kind] = kind;
    }
    columns.Add(c);
  };
  add("Created_by", "Created By", false, false);
  add("Modified_by", "Modified By", false, false);
  add("Date_created", "Date Created", false, false);
  add("Date_modified", "Date Modified", false, false);
  add("Link_from", "Link from", true, true);
  add("Link_from_rec", "Link from Record", true, false);
  add("Link_relationship", "Relationship", true, false);
  add("Link_to", "Link to", true, true);
  add("Link_to_rec", "Link to Record", true, false);
  columns.MarkDefaults();
  // The model asks this lambda for a picture by kind name, which is how the imageOf names become
  // drawn icons.
  Grid->Model()->IconFor = [](const QString& name) { return LinkKindIcon(name); };
  Grid->ApplyColumns();
}

// from picks the "Link from" end (true) or the "Link to" end (false). If LinkEndOf finds no end,
// or no record opener is set, nothing happens.
void TForm_link::OpenLinkEnd(bool from) {
  std::string kind, id;
  if (!LinkEndOf(host_.DataModule->Query_link, from, kind, id)) return;
  if (host_.OpenModuleRecord) host_.OpenModuleRecord(kind, id);
}

}  // namespace lumora::core
