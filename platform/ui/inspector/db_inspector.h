#pragma once
// DbInspector: the data-aware inspector. A two-column tree (caption and
// value) over InspectorRows, whose rows are bound to fields of one or more
// datasets.
//
//  - The divider between the columns is the header's section edge; its
//    place is the rows' caption width and is kept with the layout.
//  - Row heights come from the model's measurement, redone when the view
//    is resized, its value column changes width or its font changes.
//    SetDefaultRowHeightFromFont makes the default the font's character
//    height plus 8.
//  - Tab and Shift+Tab move through the shown rows that are not groups,
//    also out of an open editor; Escape cancels the pending edits.
//  - Rows are dragged by their caption onto another row: the upper third
//    of the target puts the row before it, the lower third after it, the
//    middle under it as its last child; over the empty area the row goes
//    before the first row. The drag cursor shows which (DRAG_INSERT,
//    DRAG_ADDCHILD, DRAG_ADD).
//  - Customising mode lists the hidden rows in a small window of their own
//    ("InspectorCustomize"); a double-click restores one; in the mode,
//    Delete and the context menu's "Hide" hide the current row.
//  - Refused writes and failed posts are told through the dialog service.

#include <QTreeView>
#include <string>

class QListWidget;

namespace lumora::sys {
class RegistryStore;
}

namespace lumora::ui {

class IDialogs;
class InspectorDelegate;
class InspectorModel;
class InspectorRows;
enum class RowDropZone;

class DbInspector : public QTreeView {
  Q_OBJECT

 public:
  DbInspector(InspectorRows& rows, QWidget* parent = nullptr);
  ~DbInspector() override;

  InspectorRows& Rows() const { return rows_; }
  InspectorModel* Model() const { return model_; }
  void SetDialogs(IDialogs* dialogs) { dialogs_ = dialogs; }

  void SetGridLines(bool on);
  bool GridLines() const { return gridLines_; }
  void SetDefaultRowHeightFromFont();
  void SetCaptionWidth(int width);
  int CaptionWidth() const;

  // Where a drop at a viewport point would put a row; false when the
  // inspector has no rows.
  bool DropTarget(const QPoint& point, int& target, RowDropZone& zone) const;
  bool DropRowAt(int id, const QPoint& point);

  void SetCustomizing(bool on);
  bool Customizing() const { return customizing_; }
  QListWidget* CustomizeList() const { return customizeList_; }
  void HideRow(int id);
  void RestoreRow(int id);

  // Posts every pending edit of the rows' datasets (the window asks, or
  // the record is left); failures are reported. False when any failed.
  bool PostAll();
  void CancelAll();
  void FocusRow(int id);
  int CurrentRowId() const;

  void SaveLayout(sys::RegistryStore& registry, const std::string& key);
  void LoadLayout(sys::RegistryStore& registry, const std::string& key);

 protected:
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void keyPressEvent(QKeyEvent* event) override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void Remeasure();
  void ApplyShape();
  void FillCustomizeList();
  void Report(const QString& message);

  InspectorRows& rows_;
  InspectorModel* model_;
  InspectorDelegate* delegate_;
  IDialogs* dialogs_ = nullptr;
  QListWidget* customizeList_ = nullptr;
  bool gridLines_ = true;
  bool heightFromFont_ = false;
  bool customizing_ = false;
  int pressId_ = -1;
  QPoint pressPos_;
  bool dragging_ = false;
};

}  // namespace lumora::ui
