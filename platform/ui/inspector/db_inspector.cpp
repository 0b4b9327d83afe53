/*
 * Shows InspectorRows through an InspectorModel it creates and owns, with an InspectorDelegate for
 * editing. View state lives in the rows rather than the view: caption width, collapsed flags and
 * row visibility are written back as they change. After every model reset, ApplyShape replays that
 * state onto the tree, remeasures heights and refreshes the customise list. Row heights depend on
 * the value column's width, so resizes, divider drags and font changes all end in Remeasure. A
 * caption drag runs press, move and release in order through pressId_, pressPos_ and dragging_,
 * ending in InspectorRows::Move.
 */
#include "platform/ui/inspector/db_inspector.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPainter>

#include "platform/ui/inspector/drag_cursors.h"
#include "platform/ui/inspector/inspector_delegate.h"
#include "platform/ui/inspector/inspector_model.h"
#include "platform/ui/model/dialogs.h"
#include "platform/ui/model/inspector/inspector_layout.h"
#include "platform/ui/model/inspector/inspector_rows.h"
#include "platform/ui/qt_text.h"

namespace lumora::ui {

DbInspector::DbInspector(InspectorRows& rows, QWidget* parent)
    : QTreeView(parent), rows_(rows), model_(new InspectorModel(rows, this)), delegate_(nullptr) {
  // The delegate is made here rather than in the initializer list because it takes model_, which
  // must exist first.
  delegate_ = new InspectorDelegate(model_, this);
  setModel(model_);
  setItemDelegate(delegate_);
  setUniformRowHeights(false);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                  QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  header()->setStretchLastSection(true);
  header()->setSectionsMovable(false);
  header()->resizeSection(InspectorModel::kCaptionColumn, rows_.captionWidth);
  // Moving the divider changes the value column's width, so heights are remeasured; only the
  // caption section's size is stored.
  connect(header(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
    if (section == InspectorModel::kCaptionColumn) rows_.captionWidth = size;
    Remeasure();
  });
  // The setExpanded calls in ApplyShape fire these too, writing back the state just applied.
  connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
    rows_.Row(model_->RowId(index)).collapsed = false;
  });
  connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
    rows_.Row(model_->RowId(index)).collapsed = true;
  });
  // A reset rebuilds the indexes and loses expansion, so the rows' shape is applied again.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { ApplyShape(); });
  connect(model_, &InspectorModel::writeRefused, this, &DbInspector::Report);
  // The hook captures this, so the destructor clears it before the view goes away.
  rows_.OnPostFailed = [this](const std::vector<std::string>& failures) {
    for (const std::string& f : failures) Report(ToQ(f));
  };
  ApplyShape();
}

DbInspector::~DbInspector() { rows_.OnPostFailed = nullptr; }

void DbInspector::Report(const QString& message) {
  if (dialogs_) dialogs_->MessageDlg(FromQ(message), TMsgDlgType::mtError, mbOK);
}

void DbInspector::ApplyShape() {
  // Only rows with children are expanded or collapsed; rows with no valid index are skipped.
  for (int id : rows_.VisibleRows()) {
    QModelIndex index = model_->IndexOfRow(id);
    if (index.isValid() && !rows_.Children(id).empty()) setExpanded(index, !rows_.Row(id).collapsed);
  }
  // Rows collapsed under a collapsed parent keep their own state.
  for (int id = 0; id < rows_.Count(); ++id) {
    // This second pass covers every row, touching only those whose expansion disagrees with their
    // flag.
    QModelIndex index = model_->IndexOfRow(id);
    if (index.isValid() && !rows_.Children(id).empty() && isExpanded(index) == rows_.Row(id).collapsed)
      setExpanded(index, !rows_.Row(id).collapsed);
  }
  header()->resizeSection(InspectorModel::kCaptionColumn, rows_.captionWidth);
  Remeasure();
  // Hiding or restoring a row resets the model, so the hidden list is rebuilt here while
  // customising.
  if (customizing_) FillCustomizeList();
}

void DbInspector::Remeasure() {
  // The value column stretches over the rest of the viewport; its width is
  // taken from there because the header follows a resize only later.
  const int value = viewport()->width() - header()->sectionSize(InspectorModel::kCaptionColumn);
  model_->Remeasure(font(), std::max(value, 0));
}

void DbInspector::SetGridLines(bool on) {
  gridLines_ = on;
  viewport()->update();
}

void DbInspector::SetDefaultRowHeightFromFont() {
  heightFromFont_ = true;
  // Example: a 13-pixel font height gives a default of 21. The flag makes later font changes
  // recompute the default. The delayed layout applies the new heights to rows already laid out.
  rows_.defaultRowHeight = QFontMetrics(font()).height() + 8;
  Remeasure();
  scheduleDelayedItemsLayout();
}

void DbInspector::SetCaptionWidth(int width) { header()->resizeSection(InspectorModel::kCaptionColumn, width); }

int DbInspector::CaptionWidth() const { return header()->sectionSize(InspectorModel::kCaptionColumn); }

void DbInspector::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QTreeView::drawRow(painter, option, index);
  if (!gridLines_) return;
  painter->save();
  painter->setPen(palette().color(QPalette::Mid));
  const QRect r = option.rect;
  painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
  const int divider = columnViewportPosition(InspectorModel::kValueColumn) - 1;
  painter->drawLine(divider, r.top(), divider, r.bottom());
  painter->restore();
}

int DbInspector::CurrentRowId() const { return model_->RowId(currentIndex()); }

void DbInspector::FocusRow(int id) {
  // Focuses the value column so an edit starts on the value. A row with no index, such as a hidden
  // one, leaves the current index as it is.
  QModelIndex index = model_->IndexOfRow(id, InspectorModel::kValueColumn);
  if (index.isValid()) setCurrentIndex(index);
}

QModelIndex DbInspector::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  // Next and previous follow the rows' own focus order. QAbstractItemView::closeEditor also calls
  // this when Tab leaves an open editor, so the same order applies there.
  if (action == MoveNext || action == MovePrevious) {
    int next = rows_.NextFocus(CurrentRowId(), action == MovePrevious);
    // A row inside a collapsed group is opened up to be reached.
    QModelIndex index = model_->IndexOfRow(next, InspectorModel::kValueColumn);
    if (!index.isValid()) return currentIndex();
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent()) expand(p);
    return index;
  }
  return QTreeView::moveCursor(action, modifiers);
}

void DbInspector::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
    // Shift+Tab may arrive as Backtab or as Tab with Shift held; both go backwards.
    const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
    QModelIndex next = moveCursor(back ? MovePrevious : MoveNext, event->modifiers());
    if (next.isValid()) setCurrentIndex(next);
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Escape) {
    CancelAll();
    event->accept();
    return;
  }
  // Delete hides a row only while customising and only when there is a current row; otherwise the
  // base class gets the key.
  if (customizing_ && event->key() == Qt::Key_Delete && CurrentRowId() >= 0) {
    HideRow(CurrentRowId());
    event->accept();
    return;
  }
  QTreeView::keyPressEvent(event);
}

void DbInspector::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  QTreeView::closeEditor(editor, hint);
  // A revert hint, as when Escape closes an editor, also drops every pending edit, not just the
  // editor's text.
  if (hint == QAbstractItemDelegate::RevertModelCache) CancelAll();
}

bool DbInspector::PostAll() {
  if (state() == EditingState) {
    // The open editor's text is written first.
    if (QWidget* editor = indexWidget(currentIndex())) commitData(editor);
  }
  std::vector<std::string> failures = rows_.PostAll();
  for (const std::string& f : failures) Report(ToQ(f));
  viewport()->update();
  // Returns true only when every post succeeded; each failure has already been reported.
  return failures.empty();
}

void DbInspector::CancelAll() {
  rows_.CancelAll();
  viewport()->update();
}

bool DbInspector::DropTarget(const QPoint& point, int& target, RowDropZone& zone) const {
  QModelIndex index = indexAt(point);
  // A point off the rows, such as below the last one, drops before the first shown row.
  if (!index.isValid()) {
    std::vector<int> shown = rows_.VisibleRows();
    if (shown.empty()) return false;
    target = shown.front();
    zone = RowDropZone::Before;
    return true;
  }
  target = model_->RowId(index);
  const QRect r = visualRect(index);
  // Example: a 24-pixel row gives a third of 8, so offsets 0 to 7 are Before, 8 to 15 Child and 16
  // to 23 After. A 2-pixel row still gets a third of 1.
  const int third = std::max(r.height() / 3, 1);
  if (point.y() < r.top() + third)
    zone = RowDropZone::Before;
  else if (point.y() >= r.bottom() - third + 1)
    zone = RowDropZone::After;
  else
    zone = RowDropZone::Child;
  return true;
}

bool DbInspector::DropRowAt(int id, const QPoint& point) {
  int target = -1;
  RowDropZone zone = RowDropZone::Before;
  if (!DropTarget(point, target, zone)) return false;
  return rows_.Move(id, target, zone);
}

void DbInspector::mousePressEvent(QMouseEvent* event) {
  QModelIndex index = indexAt(event->position().toPoint());
  // Only a left press on a caption arms a drag; any other press clears it. The base class still
  // runs, so the press also selects.
  pressId_ = event->button() == Qt::LeftButton && index.isValid() && index.column() == InspectorModel::kCaptionColumn
                 ? model_->RowId(index)
                 : -1;
  pressPos_ = event->position().toPoint();
  dragging_ = false;
  QTreeView::mousePressEvent(event);
}

void DbInspector::mouseMoveEvent(QMouseEvent* event) {
  // Before a drag starts, the pointer must move at least the platform's start-drag distance from
  // the press; once started, the drag continues however small the moves.
  const QPoint at = event->position().toPoint();
  if (pressId_ >= 0 && (event->buttons() & Qt::LeftButton) &&
      (dragging_ || (at - pressPos_).manhattanLength() >= QApplication::startDragDistance())) {
    dragging_ = true;
    int target = -1;
    RowDropZone zone = RowDropZone::Before;
    // DropTarget succeeds over the empty area too, so indexAt tells a drop onto a row from one
    // before the first row, which shows the add cursor.
    const bool over = DropTarget(at, target, zone) && indexAt(at).isValid();
    const DragCursorKind kind =
        !over ? DragCursorKind::Add : zone == RowDropZone::Child ? DragCursorKind::AddChild : DragCursorKind::Insert;
    viewport()->setCursor(DragCursor(kind));
    viewport()->setProperty("dragCursor", DragCursorName(kind));
    event->accept();
    return;
  }
  QTreeView::mouseMoveEvent(event);
}

void DbInspector::mouseReleaseEvent(QMouseEvent* event) {
  if (dragging_) {
    // State and cursor are reset before the drop, and the drop's result is not used, so a refused
    // move ends the drag the same way.
    const int id = pressId_;
    dragging_ = false;
    pressId_ = -1;
    viewport()->unsetCursor();
    viewport()->setProperty("dragCursor", QVariant());
    DropRowAt(id, event->position().toPoint());
    event->accept();
    return;
  }
  pressId_ = -1;
  QTreeView::mouseReleaseEvent(event);
}

void DbInspector::resizeEvent(QResizeEvent* event) {
  QTreeView::resizeEvent(event);
  Remeasure();
}

void DbInspector::changeEvent(QEvent* event) {
  QTreeView::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    // Only a default that was taken from the font follows the new font; a height set any other way
    // is kept.
    if (heightFromFont_) rows_.defaultRowHeight = QFontMetrics(font()).height() + 8;
    Remeasure();
  }
}

void DbInspector::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* customize = menu.addAction(tr("Customize"));
  customize->setCheckable(true);
  customize->setChecked(customizing_);
  connect(customize, &QAction::triggered, this, [this](bool on) { SetCustomizing(on); });
  const int id = model_->RowId(indexAt(event->pos()));
  // Hide is offered only while customising and over a row.
  if (customizing_ && id >= 0) connect(menu.addAction(tr("Hide")), &QAction::triggered, this, [this, id] { HideRow(id); });
  menu.exec(event->globalPos());
}

void DbInspector::SetCustomizing(bool on) {
  customizing_ = on;
  if (!on) {
    if (customizeList_) customizeList_->hide();
    return;
  }
  // The list is made once, as a tool window owned by the inspector; leaving the mode hides it
  // without destroying it.
  if (!customizeList_) {
    customizeList_ = new QListWidget(this);
    customizeList_->setObjectName("InspectorCustomize");
    customizeList_->setWindowFlags(Qt::Tool);
    customizeList_->setWindowTitle(tr("Customize"));
    connect(customizeList_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { RestoreRow(item->data(Qt::UserRole).toInt()); });
  }
  FillCustomizeList();
  customizeList_->show();
}

void DbInspector::FillCustomizeList() {
  if (!customizeList_) return;
  customizeList_->clear();
  for (int id : rows_.HiddenRows()) {
    auto* item = new QListWidgetItem(ToQ(rows_.Row(id).caption), customizeList_);
    item->setData(Qt::UserRole, id);
  }
}

void DbInspector::HideRow(int id) {
  // Out-of-range ids are ignored; the reset then reapplies the shape and refreshes the hidden
  // list.
  if (id < 0 || id >= rows_.Count()) return;
  rows_.Row(id).visible = false;
  model_->Reset();
}

void DbInspector::RestoreRow(int id) {
  if (id < 0 || id >= rows_.Count()) return;
  rows_.Row(id).visible = true;
  model_->Reset();
}

void DbInspector::SaveLayout(sys::RegistryStore& registry, const std::string& key) {
  // The header's current width is copied into the rows so the saved layout holds what is shown.
  rows_.captionWidth = CaptionWidth();
  SaveInspectorLayout(rows_, registry, key);
}

void DbInspector::LoadLayout(sys::RegistryStore& registry, const std::string& key) {
  LoadInspectorLayout(rows_, registry, key);
  // The reset replays the loaded collapsed states, visibility and caption width onto the tree.
  model_->Reset();
}

}  // namespace lumora::ui
