#pragma once
// DataGrid: the data-aware grid. A QTreeView over a DatasetTableModel, with
// a group panel above (chips of the grouping columns; a header dropped on
// it, or GroupBy, groups; a chip's click ungroups), a footer below (counts
// of the columns that ask for one) and a column chooser (hidden columns;
// a double click shows one).
//
// The view's current row is the dataset's record both ways; the selection
// is kept by DatasetRows as bookmarks in the order the user selected. A
// header click asks the column set for the next sort state (its
// OnSortRequest may refuse) and the header shows the state. Key presses,
// double clicks, row changes and the start of a drag (with the selected
// bookmarks) are signals, for the windows to attach their handlers to.

#include <QList>
#include <QByteArray>
#include <QWidget>
#include <functional>
#include <string>

#include "platform/ui/model/grid/column_set.h"
#include "platform/ui/model/grid/dataset_rows.h"
#include "platform/ui/model/tree/drag_payload.h"

class QTreeView;
class QLabel;
class QHBoxLayout;
class QDialog;
class QListWidget;
class QMimeData;

namespace lumora {
class TDataSource;
namespace sys {
class IniFile;
}
}  // namespace lumora

namespace lumora::ui {

class DatasetTableModel;
class GridFooter;

class DataGrid : public QWidget {
  Q_OBJECT

 public:
  explicit DataGrid(QWidget* parent = nullptr);
  ~DataGrid() override;

  void SetDataSource(TDataSource* source);
  ColumnSet& Columns() { return columns_; }
  DatasetRows& Rows() { return rows_; }
  DatasetTableModel* Model() { return model_; }
  QTreeView* View() { return view_; }

  // Takes the column set again (after columns, widths, visibility,
  // grouping or options changed in it).
  void ApplyColumns();
  // One column per field of the data source's dataset, then ApplyColumns.
  void CreateDefaultColumns();

  void SetMultiSelect(bool on);
  int SelectedCount() const { return rows_.SelectedCount(); }
  const TBookmark& SelectedBookmark(int index) const { return rows_.SelectedBookmark(index); }
  void SelectAll();
  void ClearSelection();
  // The focused row (-1 for none) and moving the focus.
  int FocusedRow() const;
  void SetFocusedRow(int row);

  // Grouping; a refusal shows in StatusMessage.
  void GroupBy(const std::string& columnName);
  void Ungroup();
  void ExpandAll();
  void CollapseAll();
  void SetGroupPanelVisible(bool on);
  bool GroupPanelVisible() const;
  void SetFooterVisible(bool on);
  bool FooterVisible() const { return columns_.options.showFooter; }
  // What the footer shows under a column ("" for none or no such column).
  QString FooterText(const std::string& columnName) const;
  GridFooter* Footer() { return footer_; }
  // The preview line under each row shows the field's first line.
  void SetPreviewVisible(bool on);
  bool PreviewVisible() const { return columns_.options.showPreview; }

  void ShowColumnChooser();
  QListWidget* ColumnChooserList() { return chooserList_; }

  void SaveLayout(sys::IniFile& ini, const std::string& section);
  // Missing section: nothing changes; a layout that is not ours: defaults.
  bool LoadLayout(const sys::IniFile& ini, const std::string& section);

  // Drag source: with a kind set, a drag of the selection starts a QDrag
  // after StartDrag, carrying the grid's name, the kind and the key field's
  // values of the selected rows in selection order (the focused row when
  // none is selected), with DragText's text for other programs.
  std::string dragKind;
  std::string dragKeyField;
  std::function<std::string(const DragPayload&)> DragText;
  DragPayload MakeDragPayload();
  QMimeData* MakeDragMime();

 signals:
  void RowChanged(int row);
  void KeyPressed(int key, Qt::KeyboardModifiers modifiers);
  void DoubleClicked(int row);
  void StartDrag(const QList<QByteArray>& bookmarks);
  void StatusMessage(const QString& text);
  void EditFailed(const QString& message);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void HeaderClicked(int section);
  void ShowSortState();
  void SyncWidths();
  void RestoreSelection();
  void RebuildGroupPanel();
  void RebuildFooter();
  void RebuildChooser();
  void TakeViewOrder();

  ColumnSet columns_;
  DatasetRows rows_;
  DatasetTableModel* model_ = nullptr;
  QTreeView* view_ = nullptr;
  QWidget* groupPanel_ = nullptr;
  QHBoxLayout* groupChips_ = nullptr;
  GridFooter* footer_ = nullptr;
  QDialog* chooser_ = nullptr;
  QListWidget* chooserList_ = nullptr;
  bool syncing_ = false;
  bool multiSelect_ = true;
  QPoint pressPos_;
};

}  // namespace lumora::ui
