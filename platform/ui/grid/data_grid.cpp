/*
 * Builds a data-aware grid from a group panel, a tree view over a DatasetTableModel and a footer,
 * and keeps the view and DatasetRows in step both ways. syncing_ guards each direction, so a
 * change pushed from one side is not echoed back by the other side's signal. Column changes
 * (grouping, moves, widths, visibility, loaded layouts) edit the column set and then run
 * ApplyColumns. That rebuilds the model and puts back widths, the sort arrow, the panels and the
 * selection. The event filter adds Ctrl+A select-all, row drags that carry the selection, and
 * header drags that group by a column.
 */
#include "platform/ui/grid/data_grid.h"

#include <QApplication>
#include <QDialog>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "platform/data/dataset/dataset.h"
#include "platform/data/fields/field.h"
#include "platform/sys/ini_file.h"
#include "platform/ui/grid/dataset_table_model.h"
#include "platform/ui/grid/grid_delegate.h"
#include "platform/ui/grid/grid_footer.h"
#include "platform/ui/grid/grid_view.h"
#include "platform/ui/model/grid/grid_layout.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/tree/drag_mime.h"

namespace lumora::ui {

namespace {

// This mime type marks a header dragged toward the group panel, and its data is the column name.
constexpr const char* kColumnMime = "application/x-lumora-grid-column";

// The group panel takes column headers dropped on it.
class GroupPanel : public QWidget {
 public:
  explicit GroupPanel(DataGrid* grid) : QWidget(grid), grid_(grid) { setAcceptDrops(true); }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override {
    // Only column drags are taken, and other drops on the panel are ignored.
    if (event->mimeData()->hasFormat(kColumnMime)) event->acceptProposedAction();
  }
  void dropEvent(QDropEvent* event) override {
    // GroupBy ignores a name that is not a column.
    grid_->GroupBy(event->mimeData()->data(kColumnMime).toStdString());
    event->acceptProposedAction();
  }

 private:
  DataGrid* grid_;
};

}  // namespace

DataGrid::DataGrid(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  groupPanel_ = new GroupPanel(this);
  groupPanel_->setObjectName("groupPanel");
  groupChips_ = new QHBoxLayout(groupPanel_);
  groupChips_->setContentsMargins(4, 4, 4, 4);
  groupPanel_->hide();
  layout->addWidget(groupPanel_);

  view_ = new GridView(this);
  view_->setObjectName("view");
  view_->setUniformRowHeights(true);
  view_->setRootIsDecorated(false);
  view_->setAllColumnsShowFocus(true);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Editing starts only by the edit key or by a click on a cell already selected, so a click that
  // selects a row opens no editor.
  view_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  // The view never sorts by itself; header clicks go to the column set through HeaderClicked.
  view_->setSortingEnabled(false);
  view_->header()->setSectionsClickable(true);
  view_->header()->setSortIndicatorShown(true);
  // Section -1 shows no sort arrow until a column is sorted.
  view_->header()->setSortIndicator(-1, Qt::AscendingOrder);
  // The filter watches the view for keys, the view's viewport for row drags and the header's
  // viewport for column drags.
  view_->header()->installEventFilter(this);
  view_->header()->viewport()->installEventFilter(this);
  view_->installEventFilter(this);
  view_->viewport()->installEventFilter(this);
  layout->addWidget(view_, 1);

  // The model is built over rows_ and columns_, and the destructor detaches and deletes it before
  // those members go.
  model_ = new DatasetTableModel(rows_, columns_, this);
  view_->setModel(model_);

  footer_ = new GridFooter(view_, model_, this);
  footer_->setObjectName("footer");
  footer_->hide();
  layout->addWidget(footer_);
  view_->setItemDelegate(new GridDelegate(model_, view_));

  connect(view_->header(), &QHeaderView::sectionClicked, this, &DataGrid::HeaderClicked);
  connect(view_->header(), &QHeaderView::sectionResized, this, [this] {
    // A width the user drags is copied into the column set. Widths set by ApplyColumns run under
    // syncing_ and are not copied.
    if (!syncing_) SyncWidths();
  });
  // The model is rebuilt after the header has finished its move.
  connect(view_->header(), &QHeaderView::sectionMoved, this, [this] {
    // The section moves that TakeViewOrder makes run under syncing_, so they queue no further
    // reorder.
    if (!syncing_) QMetaObject::invokeMethod(this, [this] { TakeViewOrder(); }, Qt::QueuedConnection);
  });
  connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (syncing_) return;
            int row = model_->RowOfIndex(current);
            // Group rows have no dataset row and leave the current record alone.
            if (row < 0) return;
            // syncing_ stops the model's CurrentRowChanged from moving the view back.
            syncing_ = true;
            rows_.SetCurrentRow(row);
            syncing_ = false;
            emit RowChanged(row);
          });
  connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected, const QItemSelection& deselected) {
            if (syncing_) return;
            // Whole rows are selected, so only the column-0 index of each row is used.
            for (const QModelIndex& i : deselected.indexes())
              if (i.column() == 0) rows_.SetSelected(model_->RowOfIndex(i), false);
            for (const QModelIndex& i : selected.indexes())
              if (i.column() == 0 && model_->RowOfIndex(i) >= 0) rows_.SetSelected(model_->RowOfIndex(i), true);
          });
  connect(model_, &DatasetTableModel::CurrentRowChanged, this, [this](int row) {
    if (syncing_) return;
    // A row the model has no index for leaves the view as it is.
    QModelIndex index = model_->IndexOfRow(row, 0);
    if (!index.isValid()) return;
    syncing_ = true;
    // NoUpdate moves the focus without touching the selection that DatasetRows keeps.
    view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    view_->scrollTo(index);
    syncing_ = false;
    emit RowChanged(row);
  });
  connect(model_, &DatasetTableModel::Reset, this, [this] {
    // After a rebuild, the view's selection is taken again from the bookmarks in DatasetRows.
    RestoreSelection();
    RebuildFooter();
  });
  connect(model_, &QAbstractItemModel::modelReset, this, [this] {
    if (!model_->Grouped()) return;
    // A group row's caption runs across the columns.
    for (int g = 0; g < model_->GroupCount(); ++g) view_->setFirstColumnSpanned(g, QModelIndex(), true);
    view_->expandAll();
  });
  connect(model_, &DatasetTableModel::EditFailed, this, &DataGrid::EditFailed);
  connect(view_, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
    int row = model_->RowOfIndex(index);
    if (row < 0) return;
    emit DoubleClicked(row);
  });
}

DataGrid::~DataGrid() {
  // The view lets go of the model before the model is deleted, and the data source is detached
  // last.
  view_->setModel(nullptr);
  delete model_;
  model_ = nullptr;
  rows_.SetDataSource(nullptr);
}

void DataGrid::SetDataSource(TDataSource* source) {
  rows_.SetDataSource(source);
  model_->Rebuild();
}

void DataGrid::CreateDefaultColumns() {
  if (TDataSet* ds = rows_.DataSet()) columns_.AddAllFields(*ds);
  ApplyColumns();
}

void DataGrid::ApplyColumns() {
  QString why;
  if (!model_->Rebuild(&why)) {
    // If the rebuild fails, the grouping is dropped from the column set and the reason is
    // reported.
    columns_.groupBy.clear();
    emit StatusMessage(why);
  }
  // syncing_ keeps the resizes below from being copied back by the sectionResized handler.
  syncing_ = true;
  view_->setRootIsDecorated(model_->Grouped());
  for (int section = 0; section < model_->columnCount(); ++section) {
    const GridColumn& c = columns_.At(model_->ColumnOf(section));
    // Auto-width columns keep the header's size.
    if (!c.autoWidth) view_->header()->resizeSection(section, c.width);
  }
  bool anyAuto = false;
  for (const auto& c : columns_.Columns()) anyAuto = anyAuto || (c.visible && c.autoWidth);
  // The last section stretches when any shown column is auto-width.
  view_->header()->setStretchLastSection(anyAuto);
  syncing_ = false;
  if (model_->Grouped()) view_->expandAll();
  ShowSortState();
  SetGroupPanelVisible(columns_.options.showGroupPanel);
  SetFooterVisible(columns_.options.showFooter);
  RebuildGroupPanel();
  RebuildChooser();
  // The selection comes last, once the model and sections are final.
  RestoreSelection();
}

void DataGrid::SetMultiSelect(bool on) {
  multiSelect_ = on;
  view_->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void DataGrid::SelectAll() {
  rows_.SelectAll();
  // The view's selection is rebuilt from DatasetRows, which now marks every row.
  RestoreSelection();
}

void DataGrid::ClearSelection() {
  rows_.ClearSelection();
  syncing_ = true;
  view_->selectionModel()->clearSelection();
  syncing_ = false;
}

// A group row gives -1.
int DataGrid::FocusedRow() const { return model_->RowOfIndex(view_->currentIndex()); }

void DataGrid::SetFocusedRow(int row) {
  QModelIndex index = model_->IndexOfRow(row, 0);
  // A row with no index leaves the focus where it is.
  if (index.isValid()) view_->setCurrentIndex(index);
}

void DataGrid::RestoreSelection() {
  syncing_ = true;
  QItemSelection selection;
  for (const auto& bookmark : rows_.Selection()) {
    // Bookmarks whose row has no index in the model are left out.
    int row = rows_.RowOf(bookmark);
    QModelIndex first = model_->IndexOfRow(row, 0);
    // Each row is selected from its first model column to its last.
    if (first.isValid()) selection.select(first, model_->IndexOfRow(row, model_->columnCount() - 1));
  }
  // ClearAndSelect replaces whatever the view had, so the view matches DatasetRows.
  view_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  int current = rows_.CurrentRow();
  QModelIndex index = model_->IndexOfRow(current, 0);
  if (index.isValid()) view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  syncing_ = false;
}

void DataGrid::HeaderClicked(int section) {
  int column = model_->ColumnOf(section);
  // A section with no column in the set does nothing.
  if (column < 0) return;
  bool ctrl = QApplication::keyboardModifiers() & Qt::ControlModifier;
  // The Ctrl state is passed on, and the column set decides how it changes the sort.
  columns_.HeaderClick(column, ctrl);
  ShowSortState();
}

void DataGrid::ShowSortState() {
  int sorted = columns_.SortedColumn();
  // A sorted column with no section in the model shows no arrow.
  int section = sorted < 0 ? -1 : model_->ModelColumnOf(sorted);
  if (section < 0) {
    view_->header()->setSortIndicator(-1, Qt::AscendingOrder);
    return;
  }
  view_->header()->setSortIndicator(
      section, columns_.At(sorted).sort == SortState::Up ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void DataGrid::SyncWidths() {
  // Widths are copied by set index, so hidden columns keep theirs.
  for (int section = 0; section < model_->columnCount(); ++section)
    columns_.At(model_->ColumnOf(section)).width = view_->header()->sectionSize(section);
}

void DataGrid::GroupBy(const std::string& columnName) {
  int column = columns_.IndexOf(columnName);
  if (column < 0) return;
  // Grouping is by one column, so a drop replaces any earlier grouping.
  columns_.groupBy = {columns_.At(column).name};
  ApplyColumns();
}

void DataGrid::Ungroup() {
  columns_.groupBy.clear();
  ApplyColumns();
}

void DataGrid::ExpandAll() { view_->expandAll(); }
void DataGrid::CollapseAll() { view_->collapseAll(); }

void DataGrid::SetGroupPanelVisible(bool on) {
  columns_.options.showGroupPanel = on;
  groupPanel_->setVisible(on);
}

bool DataGrid::GroupPanelVisible() const { return columns_.options.showGroupPanel; }

void DataGrid::SetFooterVisible(bool on) {
  columns_.options.showFooter = on;
  footer_->setVisible(on);
  RebuildFooter();
}

QString DataGrid::FooterText(const std::string& columnName) const {
  int column = columns_.IndexOf(columnName);
  // The name maps to a set index and then to a model column, and an unknown name gives empty text.
  return column < 0 ? QString() : model_->FooterText(model_->ModelColumnOf(column));
}

void DataGrid::SetPreviewVisible(bool on) {
  // An unchanged setting skips the rebuild.
  if (columns_.options.showPreview == on) return;
  columns_.options.showPreview = on;
  ApplyColumns();
}

void DataGrid::TakeViewOrder() {
  QHeaderView* header = view_->header();
  // The places of the shown columns in the set, filled in the order shown;
  // hidden columns keep their places.
  std::vector<int> places = model_->ColumnsShown();
  std::vector<std::string> shown;
  for (int visual = 0; visual < header->count(); ++visual) {
    int column = model_->ColumnOf(header->logicalIndex(visual));
    if (column >= 0) shown.push_back(columns_.At(column).name);
  }
  // When the shown names do not match the model's shown count, the column set is left unchanged.
  if (shown.size() != places.size()) return;
  // Widths are taken while the sections still match the set.
  SyncWidths();
  std::vector<std::string> order;
  for (const auto& c : columns_.Columns()) order.push_back(c.name);
  // Example: with columns A, B (hidden), C and D, the places are 0, 2 and 3. If the header now
  // shows D, A, C, the order becomes D, B, A, C, and B keeps place 1.
  for (std::size_t i = 0; i < places.size(); ++i) order[places[i]] = shown[i];
  for (int place = 0; place < static_cast<int>(order.size()); ++place)
    columns_.Move(columns_.IndexOf(order[place]), place);
  syncing_ = true;
  // Back to logical order; the rebuilt model has the new one.
  for (int logical = 0; logical < header->count(); ++logical) header->moveSection(header->visualIndex(logical), logical);
  syncing_ = false;
  ApplyColumns();
}

void DataGrid::RebuildGroupPanel() {
  // Every old chip and label is removed and deleted before the new ones are added.
  while (QLayoutItem* item = groupChips_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (columns_.groupBy.empty()) {
    // With no grouping, the panel shows a hint instead of chips.
    groupChips_->addWidget(new QLabel(tr("Drag a column header here to group by that column"), groupPanel_));
  }
  for (const auto& name : columns_.groupBy) {
    int column = columns_.IndexOf(name);
    // Group names that are no longer in the set get no chip.
    if (column < 0) continue;
    auto* chip = new QPushButton(ToQ(columns_.At(column).caption), groupPanel_);
    chip->setObjectName(ToQ("chip_" + name));
    // Clicking any chip removes all grouping.
    connect(chip, &QPushButton::clicked, this, [this] { Ungroup(); });
    groupChips_->addWidget(chip);
  }
  groupChips_->addStretch(1);
}

void DataGrid::RebuildFooter() { footer_->update(); }

void DataGrid::ShowColumnChooser() {
  // The chooser is built once and kept, and later calls refill it and show it.
  if (!chooser_) {
    chooser_ = new QDialog(this);
    chooser_->setObjectName("columnChooser");
    chooser_->setWindowTitle(tr("Customize"));
    auto* layout = new QVBoxLayout(chooser_);
    chooserList_ = new QListWidget(chooser_);
    chooserList_->setDragEnabled(true);
    layout->addWidget(chooserList_);
    connect(chooserList_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
      // Items carry the column name in UserRole, so a double click shows that column again.
      int column = columns_.IndexOf(FromQ(item->data(Qt::UserRole).toString()));
      if (column < 0) return;
      columns_.At(column).visible = true;
      ApplyColumns();
    });
  }
  RebuildChooser();
  chooser_->show();
}

void DataGrid::RebuildChooser() {
  // There is nothing to refill until the chooser has first been opened.
  if (!chooserList_) return;
  chooserList_->clear();
  for (const auto& c : columns_.Columns()) {
    // Only hidden columns are listed.
    if (c.visible) continue;
    auto* item = new QListWidgetItem(ToQ(c.caption), chooserList_);
    item->setData(Qt::UserRole, ToQ(c.name));
  }
}

void DataGrid::SaveLayout(sys::IniFile& ini, const std::string& section) {
  // Widths dragged since the last sync go into the set before saving.
  SyncWidths();
  ui::SaveLayout(columns_, ini, section);
}

bool DataGrid::LoadLayout(const sys::IniFile& ini, const std::string& section) {
  LayoutLoad result = ui::LoadLayout(columns_, ini, section);
  // A missing section leaves the columns as they were. Any other result applies what was read, but
  // only Loaded returns true.
  if (result == LayoutLoad::Missing) return false;
  ApplyColumns();
  return result == LayoutLoad::Loaded;
}

DragPayload DataGrid::MakeDragPayload() {
  DragPayload payload;
  payload.source = FromQ(objectName());
  payload.kind = dragKind;
  // The grid's own key field is used when dragKeyField is empty.
  payload.keyField = dragKeyField.empty() ? columns_.keyField : dragKeyField;
  std::vector<TBookmark> marks = rows_.Selection();
  // With no selection, the focused row is dragged alone, unless the focus is on a group row.
  if (marks.empty() && FocusedRow() >= 0) marks.push_back(rows_.Bookmark(FocusedRow()));
  for (const auto& mark : marks)
    rows_.ReadFieldAt(mark, payload.keyField, [&](const TField& field) {
      // Null keys are skipped, so selectedCount counts keys, not rows.
      if (!field.IsNull()) payload.keys.push_back(field.AsLargeInt());
    });
  payload.selectedCount = payload.keys.size();
  if (DragText) payload.text = DragText(payload);
  return payload;
}

QMimeData* DataGrid::MakeDragMime() { return ui::MakeDragMime(MakeDragPayload()); }

bool DataGrid::eventFilter(QObject* watched, QEvent* event) {
  // Every key that reaches the view is reported through KeyPressed before Ctrl+A is handled.
  if (watched == view_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    emit KeyPressed(key->key(), key->modifiers());
    // Ctrl+A with no other modifier is taken from the view and selects everything, but only in
    // multi-select mode.
    if (key->key() == Qt::Key_A && key->modifiers() == Qt::ControlModifier && multiSelect_) {
      SelectAll();
      return true;
    }
  }
  if (watched == view_->viewport()) {
    if (event->type() == QEvent::MouseButtonPress) {
      // The press point is kept to measure how far the mouse has moved.
      pressPos_ = static_cast<QMouseEvent*>(event)->position().toPoint();
    } else if (event->type() == QEvent::MouseMove) {
      auto* move = static_cast<QMouseEvent*>(event);
      // A drag starts once the mouse has moved the platform's drag distance with the left button
      // held and at least one row selected.
      if ((move->buttons() & Qt::LeftButton) &&
          (move->position().toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance() &&
          rows_.SelectedCount() > 0) {
        QList<QByteArray> bookmarks;
        for (const auto& b : rows_.Selection())
          bookmarks << QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
        emit StartDrag(bookmarks);
        // StartDrag is always emitted, and only a grid with a dragKind also starts a drag carrying
        // the payload.
        if (!dragKind.empty()) {
          auto* drag = new QDrag(this);
          drag->setMimeData(MakeDragMime());
          // exec runs until the drop ends, with Move as the default action.
          drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
        }
        // The move is consumed, so the view does not also handle it.
        return true;
      }
    }
  }
  // Dragging a header section out starts a column drag for the group panel.
  if (watched == view_->header()->viewport() && event->type() == QEvent::MouseMove) {
    auto* move = static_cast<QMouseEvent*>(event);
    // With the group panel shown, dragging more than 8 pixels above the header becomes a column
    // drag. Smaller moves stay with the header for reordering.
    if ((move->buttons() & Qt::LeftButton) && groupPanel_->isVisible() && move->position().y() < -8) {
      int section = view_->header()->logicalIndexAt(move->position().toPoint());
      int column = model_->ColumnOf(section);
      if (column >= 0) {
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        // The mime data carries the column name, which GroupPanel passes to GroupBy.
        mime->setData(kColumnMime, QByteArray::fromStdString(columns_.At(column).name));
        drag->setMimeData(mime);
        drag->exec(Qt::MoveAction);
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace lumora::ui
