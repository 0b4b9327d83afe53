/*
 * Shows the tree model tree_ through a TreeListView and a DbTreeItemModel built over tree_ and the
 * column set columns_. Focus, selection and expansion changes from the view are written into
 * tree_, and the model's current-node signal moves the view. syncing_ is raised around this
 * class's own changes so that neither side echoes the other. After each rebuild, RestoreViewState
 * reapplies expansion, selection and focus from tree_. Header clicks and loaded layouts set
 * sorting in columns_ and then in tree_, while drag and drop runs through a viewport event filter
 * that hands payloads and drops to tree_.
 */
#include "platform/ui/tree/data_tree.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/data/dataset/dataset.h"
#include "platform/sys/ini_file.h"
#include "platform/ui/grid/grid_delegate.h"
#include "platform/ui/model/grid/grid_layout.h"
#include "platform/ui/model/tree/tree_layout.h"
#include "platform/ui/tree/db_tree_item_model.h"
#include "platform/ui/tree/drag_mime.h"
#include "platform/ui/tree/tree_list_view.h"

namespace lumora::ui {

namespace {

// Hover runs on this 100 ms tick while a drag is over the viewport, so the auto-expand dwell and
// edge scrolling advance between drag events.
constexpr int kHoverTickMs = 100;

DropModifiers ModifiersOf(Qt::KeyboardModifiers m) {
  DropModifiers mods;
  mods.ctrl = m & Qt::ControlModifier;
  mods.shift = m & Qt::ShiftModifier;
  mods.alt = m & Qt::AltModifier;
  return mods;
}

}  // namespace

DataTree::DataTree(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new TreeListView(this);
  view_->setObjectName("view");
  view_->setUniformRowHeights(true);
  view_->setAllColumnsShowFocus(true);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setSortingEnabled(false);
  view_->setDragEnabled(false);  // drags are started here, with our payload
  view_->setAcceptDrops(true);
  view_->viewport()->setAcceptDrops(true);
  view_->setAutoScroll(false);  // scrolled here while hovering
  view_->header()->setSectionsClickable(true);
  view_->header()->setSortIndicatorShown(true);
  view_->header()->setSortIndicator(-1, Qt::AscendingOrder);
  // Key presses are watched on the view, and mouse and drag events on its viewport, which is the
  // widget that receives them.
  view_->installEventFilter(this);
  view_->viewport()->installEventFilter(this);
  layout->addWidget(view_, 1);

  model_ = new DbTreeItemModel(tree_, columns_, this);
  view_->setModel(model_);
  view_->setItemDelegate(new GridDelegate(model_, view_));

  hoverTimer_ = new QTimer(this);
  hoverTimer_->setInterval(kHoverTickMs);
  connect(hoverTimer_, &QTimer::timeout, this, [this] { Hover(); });
  clock_.start();

  connect(view_->header(), &QHeaderView::sectionClicked, this, &DataTree::HeaderClicked);
  // Resizes made by ApplyColumns are ignored, so the widths being applied are not read back
  // midway; user resizes are copied into columns_.
  connect(view_->header(), &QHeaderView::sectionResized, this, [this] {
    if (!syncing_) SyncWidths();
  });
  // A new current row from the user is written into tree_ with syncing_ raised, so any
  // CurrentNodeChanged it causes does not move the view back; rows without a node give -1 and are
  // ignored.
  connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
    if (syncing_) return;
    int node = model_->NodeOf(current);
    if (node < 0) return;
    syncing_ = true;
    tree_.SetFocusedNode(node);
    syncing_ = false;
    emit NodeChanged(node);
  });
  // With whole-row selection a row yields one index per column, so only column 0 is counted, to
  // set each node once: a three-column row gives three indexes but one call.
  connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected, const QItemSelection& deselected) {
            if (syncing_) return;
            for (const QModelIndex& i : deselected.indexes())
              if (i.column() == 0) tree_.SetSelected(model_->NodeOf(i), false);
            for (const QModelIndex& i : selected.indexes())
              if (i.column() == 0) tree_.SetSelected(model_->NodeOf(i), true);
          });
  connect(view_, &QTreeView::expanded, this, [this](const QModelIndex& index) {
    if (!syncing_) tree_.SetExpanded(model_->NodeOf(index), true);
  });
  connect(view_, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
    if (!syncing_) tree_.SetExpanded(model_->NodeOf(index), false);
  });
  // When tree_ reports a new current node, the view's current index follows without touching the
  // selection (NoUpdate) and scrolls to it; nodes with no row in the model are skipped.
  connect(model_, &DbTreeItemModel::CurrentNodeChanged, this, [this](int node) {
    if (syncing_) return;
    QModelIndex index = model_->IndexOfNode(node, 0);
    if (!index.isValid()) return;
    syncing_ = true;
    view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    view_->scrollTo(index);
    syncing_ = false;
    emit NodeChanged(node);
  });
  connect(model_, &DbTreeItemModel::TreeRebuilt, this, [this] { RestoreViewState(); });
  connect(model_, &DbTreeItemModel::EditFailed, this, &DataTree::EditFailed);
  connect(view_, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
    int node = model_->NodeOf(index);
    if (node >= 0) emit DoubleClicked(node);
  });
}

// The view drops the model before it is deleted, and only then is tree_ detached from its data
// source.
DataTree::~DataTree() {
  view_->setModel(nullptr);
  delete model_;
  model_ = nullptr;
  tree_.SetDataSource(nullptr);
}

QTreeView* DataTree::View() { return view_; }

void DataTree::SetDataSource(TDataSource* source) { tree_.SetDataSource(source); }

void DataTree::SetControlName(const std::string& name) {
  tree_.name = name;
  setObjectName(QString::fromStdString(name));
}

void DataTree::SetFields(const std::string& key, const std::string& parent, const std::string& image) {
  tree_.SetFields(key, parent, image);
}

void DataTree::CreateDefaultColumns() {
  if (TDataSet* ds = tree_.DataSet()) columns_.AddAllFields(*ds);
  ApplyColumns();
}

// Rebuilds rows and sections, then gives fixed columns their stored width and leaves auto-width
// ones to the header; the last section stretches if any visible column is auto-width. syncing_
// keeps these resizes out of SyncWidths.
void DataTree::ApplyColumns() {
  model_->Rebuild();
  syncing_ = true;
  for (int section = 0; section < model_->columnCount(); ++section) {
    const GridColumn& c = columns_.At(model_->ColumnOf(section));
    if (!c.autoWidth) view_->header()->resizeSection(section, c.width);
  }
  bool anyAuto = false;
  for (const auto& c : columns_.Columns()) anyAuto = anyAuto || (c.visible && c.autoWidth);
  view_->header()->setStretchLastSection(anyAuto);
  syncing_ = false;
  ShowSortState();
  RestoreViewState();
}

void DataTree::SetImages(std::vector<QIcon> images) {
  images_ = std::move(images);
  // The lambda bounds-checks the image index: with three icons, 2 finds the third, while 3 or -1
  // give an empty icon.
  model_->NodeIcon = [this](int image) {
    return image >= 0 && image < static_cast<int>(images_.size()) ? images_[image] : QIcon();
  };
  view_->viewport()->update();
}

void DataTree::SetStateImages(std::vector<QIcon> images) {
  view_->stateImages = std::move(images);
  view_->viewport()->update();
}

void DataTree::SetIconProvider(std::function<QIcon(const QString&)> provider) { model_->IconFor = std::move(provider); }

void DataTree::ExpandAll() {
  // tree_ is changed first, and the view follows with syncing_ raised, so its expanded or
  // collapsed signals are not written back once per node.
  tree_.ExpandAll();
  syncing_ = true;
  view_->expandAll();
  syncing_ = false;
}

void DataTree::CollapseAll() {
  tree_.CollapseAll();
  syncing_ = true;
  view_->collapseAll();
  syncing_ = false;
}

void DataTree::SetExpanded(int node, bool expanded, bool branch) {
  std::vector<int> nodes{node};
  if (branch) {
    std::vector<int> below = tree_.Descendants(node);
    nodes.insert(nodes.end(), below.begin(), below.end());
  }
  syncing_ = true;
  for (int n : nodes) {
    tree_.SetExpanded(n, expanded);
    view_->setExpanded(model_->IndexOfNode(n, 0), expanded);
  }
  syncing_ = false;
}

void DataTree::SetMultiSelect(bool on) {
  view_->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void DataTree::SetEditable(bool on) {
  editable_ = on;
  view_->setEditTriggers(on ? QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked
                            : QAbstractItemView::NoEditTriggers);
}

void DataTree::SetFocusedNode(int node) {
  QModelIndex index = model_->IndexOfNode(node, 0);
  // Making the index current fires currentRowChanged, which focuses the node in tree_ and emits
  // NodeChanged.
  if (index.isValid()) view_->setCurrentIndex(index);
}

bool DataTree::EditNode(int node, const std::string& columnName) {
  int column = columns_.IndexOf(columnName);
  QModelIndex index = model_->IndexOfNode(node, model_->ModelColumnOf(column));
  // Refused when the tree is not editable, when the node or column has no cell, or when the cell
  // is read-only; the result says whether an editor actually opened.
  if (!editable_ || !index.isValid() || !(model_->flags(index) & Qt::ItemIsEditable)) return false;
  view_->setCurrentIndex(index);
  view_->edit(index);
  return view_->Editing();
}

void DataTree::RestoreViewState() {
  // Qt carried the persistent indexes across the rebuild; what the tree
  // model keeps by key (expanded nodes set while the view had no index for
  // them, the dataset's record) is put back here.
  syncing_ = true;
  for (int node : tree_.ExpandedNodes()) {
    QModelIndex index = model_->IndexOfNode(node, 0);
    if (index.isValid() && !view_->isExpanded(index)) view_->setExpanded(index, true);
  }
  QItemSelection selection;
  for (int node : tree_.SelectedNodes()) {
    QModelIndex first = model_->IndexOfNode(node, 0);
    // Each selected node is selected from its first to its last column, and ClearAndSelect
    // replaces the view's selection outright, so it matches tree_.
    if (first.isValid()) selection.select(first, first.siblingAtColumn(model_->columnCount() - 1));
  }
  view_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  QModelIndex current = model_->IndexOfNode(tree_.FocusedNode(), 0);
  if (current.isValid()) view_->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
  syncing_ = false;
}

void DataTree::HeaderClicked(int section) {
  int column = model_->ColumnOf(section);
  if (column < 0) return;
  // Ctrl is read at the moment of the click and passed to HeaderClick. When it reports a change, a
  // column back at None clears tree_'s sort field and Down sorts descending.
  bool ctrl = QApplication::keyboardModifiers() & Qt::ControlModifier;
  if (columns_.HeaderClick(column, ctrl)) {
    const GridColumn& c = columns_.At(column);
    tree_.SetSortField(c.sort == SortState::None ? std::string() : c.fieldName, c.sort == SortState::Down);
  }
  ShowSortState();
}

void DataTree::RemoveSorting() {
  columns_.ClearSort();
  tree_.SetSortField({}, false);
  ShowSortState();
}

void DataTree::ShowSortState() {
  int sorted = columns_.SortedColumn();
  int section = sorted < 0 ? -1 : model_->ModelColumnOf(sorted);
  if (section < 0) {
    view_->header()->setSortIndicator(-1, Qt::AscendingOrder);
    return;
  }
  view_->header()->setSortIndicator(
      section, columns_.At(sorted).sort == SortState::Up ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void DataTree::SyncWidths() {
  // Copies each section's current width back to its column through the section-to-column map; both
  // SaveLayout overloads call this first.
  for (int section = 0; section < model_->columnCount(); ++section)
    columns_.At(model_->ColumnOf(section)).width = view_->header()->sectionSize(section);
}

void DataTree::FullRefresh() {
  tree_.Refresh();
  RestoreViewState();
}

void DataTree::SaveLayout(sys::IniFile& ini, const std::string& section) {
  SyncWidths();
  ui::SaveLayout(columns_, ini, section);
}

bool DataTree::LoadLayout(const sys::IniFile& ini, const std::string& section) {
  LayoutLoad result = ui::LoadLayout(columns_, ini, section);
  // A missing layout changes nothing and returns false. Otherwise tree_'s sort is cleared and
  // reset from the loaded columns before ApplyColumns, and only a Loaded result returns true,
  // though other results are applied too.
  if (result == LayoutLoad::Missing) return false;
  tree_.SetSortField({}, false);
  int sorted = columns_.SortedColumn();
  if (sorted >= 0)
    tree_.SetSortField(columns_.At(sorted).fieldName, columns_.At(sorted).sort == SortState::Down);
  ApplyColumns();
  return result == LayoutLoad::Loaded;
}

void DataTree::SaveLayout(sys::RegistryStore& registry, const std::string& key) {
  SyncWidths();
  SaveTreeLayout(columns_, registry, key);
}

bool DataTree::LoadLayout(sys::RegistryStore& registry, const std::string& key) {
  LayoutLoad result = LoadTreeLayout(columns_, registry, key);
  if (result == LayoutLoad::Missing) return false;
  tree_.SetSortField({}, false);
  int sorted = columns_.SortedColumn();
  if (sorted >= 0)
    tree_.SetSortField(columns_.At(sorted).fieldName, columns_.At(sorted).sort == SortState::Down);
  ApplyColumns();
  return result == LayoutLoad::Loaded;
}

QMimeData* DataTree::MakeDragMime() const {
  DragPayload payload = tree_.MakeDragPayload(dragKind, dragWithDescendants);
  if (DragText) payload.text = DragText(payload);
  if (DragRtf) payload.rtf = DragRtf(payload);
  return ui::MakeDragMime(payload);
}

void DataTree::StartDragNow() {
  DragPayload payload = tree_.MakeDragPayload(dragKind, dragWithDescendants);
  // A payload with no keys starts nothing. StartDrag is emitted first, then exec offers copy or
  // move, with move as the default, and returns when the drag ends.
  if (payload.keys.empty()) return;
  emit StartDrag(payload);
  auto* drag = new QDrag(this);
  drag->setMimeData(MakeDragMime());
  drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
}

int DataTree::DropHighlight() const { return model_->NodeOf(view_->DropHighlight()); }

DropZone DataTree::HighlightZone() const { return view_->HighlightZone(); }

void DataTree::ShowCursor(DragCursor cursor) {
  // The same cursor is not set twice while one is set. unsetCursor in EndHover clears
  // WA_SetCursor, so the next call applies its shape even when it is equal.
  if (cursor == shownCursor_ && view_->viewport()->testAttribute(Qt::WA_SetCursor)) return;
  shownCursor_ = cursor;
  view_->viewport()->setCursor(DragCursorShape(cursor));
}

void DataTree::Hover() {
  int node = hover_.Node();
  QModelIndex index = model_->IndexOfNode(node, 0);
  // hover_.Over gets the node, whether it is a collapsed parent and the elapsed milliseconds, and
  // the node is expanded when it returns true. ScrollStep turns the pointer's y against the
  // viewport height into a step, which is multiplied by the bar's single step; a negative step
  // scrolls up.
  bool collapsedParent = index.isValid() && tree_.HasChildren(node) && !view_->isExpanded(index);
  if (hover_.Over(node, collapsedParent, clock_.elapsed())) view_->expand(index);
  int step = DragHover::ScrollStep(hoverPos_.y(), view_->viewport()->height());
  if (step != 0) {
    QScrollBar* bar = view_->verticalScrollBar();
    bar->setValue(bar->value() + step * bar->singleStep());
  }
}

void DataTree::EndHover() {
  hoverTimer_->stop();
  hover_.Leave();
  view_->SetDropHighlight({}, DropZone::Child);
  view_->viewport()->unsetCursor();
  shownCursor_ = DragCursor::Refused;
}

bool DataTree::DragEvent(QEvent* event) {
  if (event->type() == QEvent::DragLeave) {
    EndHover();
    return true;
  }
  // Enter, move and drop events all derive from QDropEvent, so the cast holds for every type that
  // reaches here, DragLeave having returned above.
  auto* drop = static_cast<QDropEvent*>(event);
  QPoint pos = drop->position().toPoint();
  DragPayload payload = ReadDragMime(drop->mimeData());
  QModelIndex index = view_->indexAt(pos);
  int node = model_->NodeOf(index);
  DropModifiers mods = ModifiersOf(drop->modifiers());
  // Over empty space the node is -1 and the zone stays After. Over a row, the zone comes from the
  // pointer's offset within it, the row height, Ctrl and tree_.ctrlChildBecomesBefore.
  DropZone zone = DropZone::After;
  if (node >= 0) {
    QRect rect = view_->visualRect(index);
    zone = DropZoneAt(pos.y() - rect.top(), rect.height(), mods.ctrl, tree_.ctrlChildBecomesBefore);
  }
  if (event->type() == QEvent::Drop) {
    // Hovering ends before tree_.Drop decides; the proposed action is accepted only when
    // tree_.Drop handled the drop, and Dropped reports node, zone and outcome either way.
    EndHover();
    bool handled = tree_.Drop(payload, node, zone, mods);
    if (handled) drop->acceptProposedAction();
    else drop->ignore();
    emit Dropped(node, zone, handled);
    return true;
  }
  // Enter and move.
  hoverPos_ = pos;
  if (!hoverTimer_->isActive()) hoverTimer_->start();
  bool collapsedParent = node >= 0 && tree_.HasChildren(node) && !view_->isExpanded(index);
  if (hover_.Over(node, collapsedParent, clock_.elapsed())) view_->expand(index);
  view_->SetDropHighlight(index, zone);
  DragCursor cursor = tree_.DragOver(payload, node, zone, mods);
  ShowCursor(cursor);
  // tree_.DragOver picks the cursor: Refused ignores the event, otherwise Ctrl asks for a copy and
  // anything else for a move.
  if (cursor == DragCursor::Refused) {
    drop->ignore();
  } else {
    drop->setDropAction(mods.ctrl ? Qt::CopyAction : Qt::MoveAction);
    drop->accept();
  }
  return true;
}

bool DataTree::eventFilter(QObject* watched, QEvent* event) {
  // Key presses are reported but not consumed, so the view still handles them.
  if (watched == view_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    emit KeyPressed(key->key(), key->modifiers());
  }
  if (watched == view_->viewport()) {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::DragLeave:
      case QEvent::Drop: return DragEvent(event);
      case QEvent::MouseButtonPress:
        pressPos_ = static_cast<QMouseEvent*>(event)->position().toPoint();
        break;
      case QEvent::MouseMove: {
        auto* move = static_cast<QMouseEvent*>(event);
        // A drag starts only when a drag kind is set, the left button is held, the pointer is at
        // least the start distance from the press and no editor is open; returning true keeps that
        // move from the view.
        if (!dragKind.empty() && (move->buttons() & Qt::LeftButton) &&
            (move->position().toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance() &&
            !view_->Editing()) {
          StartDragNow();
          return true;
        }
        break;
      }
      default: break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace lumora::ui
