#pragma once
// GridView: the data-aware grid's tree view. It paints each dataset row's
// preview line (the model's kPreviewRole) across every column under the
// row's cells, in the row's selection colours.
//
// The preview is part of its row rather than a child item: a child per row
// would make the view expand and track every row of a long list, which
// costs time and memory with each row fetched.

#include <QTreeView>

namespace lumora::ui {

class GridView : public QTreeView {
  Q_OBJECT

 public:
  explicit GridView(QWidget* parent = nullptr);

 protected:
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace lumora::ui
