/*
 * Presents InspectorRows as a two-column Qt tree model in which each index's internal id is the
 * row's id. Rebuild caches the visible children of every parent, and index, parent and rowCount
 * answer from that cache. Edits from the view go through the Write methods, which call
 * InspectorRows, turn thrown exceptions into writeRefused, and then run ValueChanged.
 * InspectorRows calls back through OnShapeChanged for a full reset and OnValueChanged for a single
 * row. Row heights stay at the default until Remeasure has supplied a font and a value width.
 */
#include "platform/ui/inspector/inspector_model.h"

#include <QBrush>
#include <QColor>
#include <QFontMetrics>
#include <QSize>
#include <algorithm>
#include <exception>

#include "platform/ui/model/inspector/inspector_rows.h"
#include "platform/ui/qt_text.h"

namespace lumora::ui {

namespace {
// Room above and below the wrapped text of a measured row.
constexpr int kTextPadding = 6;
// Splits a 0xRRGGBB value into its channels, so 0x102030 gives red 16, green 32 and blue 48.
QColor FromRgb(std::uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }
}  // namespace

InspectorModel::InspectorModel(InspectorRows& rows, QObject* parent) : QAbstractItemModel(parent), rows_(rows) {
  // These callbacks capture this, so the destructor clears them before rows_ can call into a
  // destroyed model.
  rows_.OnShapeChanged = [this] { Reset(); };
  rows_.OnValueChanged = [this](int id) {
    // A lookup row hears of its source inside the source's own
    // notification, where nothing may read the source: told later.
    if (rows_.Row(id).kind == EditorKind::Lookup)
      QMetaObject::invokeMethod(this, [this, id] { ValueChanged(id); }, Qt::QueuedConnection);
    else
      ValueChanged(id);
  };
  rows_.BindAll();
  Rebuild();
}

InspectorModel::~InspectorModel() {
  rows_.OnShapeChanged = nullptr;
  rows_.OnValueChanged = nullptr;
}

void InspectorModel::Rebuild() {
  // Slot 0 holds the top level (parent -1) and slot id + 1 holds the children of row id. The
  // children of a hidden row are still listed, but nothing can reach them because their parent is
  // never shown.
  shown_.assign(static_cast<size_t>(rows_.Count()) + 1, {});
  for (int parent = -1; parent < rows_.Count(); ++parent) {
    auto& list = shown_[static_cast<size_t>(parent + 1)];
    for (int id : rows_.Children(parent))
      if (rows_.Row(id).visible) list.push_back(id);
  }
  // resize keeps the heights already measured for existing ids and gives new ids 0, which means
  // the default height.
  heights_.resize(static_cast<size_t>(rows_.Count()), 0);
}

void InspectorModel::Reset() {
  beginResetModel();
  Rebuild();
  endResetModel();
}

void InspectorModel::RefreshAll() {
  // Remeasuring is skipped until a view has called Remeasure, since there is no font or width to
  // measure with before then.
  if (measured_) Remeasure(font_, valueWidth_);
  for (int id : rows_.VisibleRows()) {
    QModelIndex first = IndexOfRow(id, kCaptionColumn);
    // Rows that are not in the shown tree give an invalid index and are skipped.
    if (first.isValid()) emit dataChanged(first, IndexOfRow(id, kValueColumn));
  }
}

const std::vector<int>& InspectorModel::Shown(int parentId) const { return shown_[static_cast<size_t>(parentId + 1)]; }

int InspectorModel::RowId(const QModelIndex& index) const {
  return index.isValid() ? static_cast<int>(index.internalId()) : -1;
}

// The model row is the id's position among its visible siblings, so with siblings {4, 7, 9}, id 7
// is row 1.
QModelIndex InspectorModel::IndexOfRow(int id, int column) const {
  if (id < 0 || id >= rows_.Count()) return {};
  const auto& siblings = Shown(rows_.Parent(id));
  auto at = std::find(siblings.begin(), siblings.end(), id);
  if (at == siblings.end()) return {};
  return createIndex(static_cast<int>(at - siblings.begin()), column, static_cast<quintptr>(id));
}

QModelIndex InspectorModel::index(int row, int column, const QModelIndex& parent) const {
  if (column < 0 || column > 1 || row < 0) return {};
  // Only column-0 items have children, so asking under a value cell gives nothing.
  if (parent.isValid() && parent.column() != 0) return {};
  const auto& list = Shown(RowId(parent));
  if (row >= static_cast<int>(list.size())) return {};
  return createIndex(row, column, static_cast<quintptr>(list[static_cast<size_t>(row)]));
}

QModelIndex InspectorModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  int parent = rows_.Parent(RowId(child));
  return parent < 0 ? QModelIndex() : IndexOfRow(parent);
}

int InspectorModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() && parent.column() != 0) return 0;
  return static_cast<int>(Shown(RowId(parent)).size());
}

int InspectorModel::columnCount(const QModelIndex&) const { return 2; }

QVariant InspectorModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int id = RowId(index);
  const InspectorRow& row = rows_.Row(id);
  if (role == kRowIdRole) return id;
  if (role == Qt::SizeHintRole) {
    int h = RowHeight(id);
    // Only the height matters to the view here. Out-of-range ids give 0 and therefore no hint.
    return h > 0 ? QVariant(QSize(40, h)) : QVariant();
  }
  if (index.column() == kCaptionColumn) {
    if (role != Qt::DisplayRole && role != Qt::ForegroundRole && role != Qt::BackgroundRole && role != Qt::FontRole &&
        role != Qt::ToolTipRole)
      return {};
    // The style is fetched only for roles the caption column answers, not for every role asked.
    CellStyle style = rows_.CaptionStyle(id);
    switch (role) {
      case Qt::DisplayRole:
      case Qt::ToolTipRole: return ToQ(style.text);
      case Qt::ForegroundRole: return style.hasForeground ? QVariant(QBrush(FromRgb(style.foreground))) : QVariant();
      case Qt::BackgroundRole: return style.hasBackground ? QVariant(QBrush(FromRgb(style.background))) : QVariant();
      case Qt::FontRole: {
        // Category rows are bold even when their style does not ask for bold.
        if (!style.bold && !row.category) return {};
        QFont font;
        font.setBold(true);
        return font;
      }
      default: return {};
    }
  }
  // Category rows have no value cell content in any role.
  if (row.category) return {};
  switch (role) {
    // The display role shows the formatted DisplayText, while the edit role hands the editor the
    // field's raw Text.
    case Qt::DisplayRole: return ToQ(rows_.DisplayText(id));
    case Qt::EditRole: return ToQ(rows_.Text(id));
    case Qt::CheckStateRole:
      if (row.kind != EditorKind::Check) return {};
      return rows_.Checked(id) ? Qt::Checked : Qt::Unchecked;
    case Qt::FontRole: {
      if (row.kind != EditorKind::Hyperlink) return {};
      QFont font;
      font.setUnderline(true);
      return font;
    }
    case Qt::ForegroundRole:
      if (row.kind == EditorKind::Hyperlink) return QBrush(QColor(0, 0, 0xCC));
      return {};
    default: return {};
  }
}

bool InspectorModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.column() != kValueColumn) return false;
  const int id = RowId(index);
  // Any check state other than Qt::Checked, including partially checked, writes unchecked.
  if (role == Qt::CheckStateRole) return WriteChecked(id, value.toInt() == Qt::Checked);
  if (role == Qt::EditRole) return WritePart(id, 0, value.toString());
  return false;
}

bool InspectorModel::WritePart(int id, int part, const QString& text) {
  try {
    // A false return refuses silently, with no message. Only a thrown exception reaches
    // writeRefused.
    if (!rows_.Write(id, FromQ(text), part)) return false;
  } catch (const std::exception& e) {
    emit writeRefused(ToQ(e.what()));
    return false;
  }
  ValueChanged(id);
  return true;
}

bool InspectorModel::WriteChecked(int id, bool checked) {
  try {
    rows_.WriteChecked(id, checked);
  } catch (const std::exception& e) {
    emit writeRefused(ToQ(e.what()));
    return false;
  }
  ValueChanged(id);
  return true;
}

bool InspectorModel::WriteDay(int id, std::optional<std::int32_t> day) {
  try {
    rows_.WriteDay(id, day);
  } catch (const std::exception& e) {
    emit writeRefused(ToQ(e.what()));
    return false;
  }
  ValueChanged(id);
  return true;
}

bool InspectorModel::ChooseItem(int id, int index) {
  try {
    // Any action other than Write, such as the "Edit..." item calling the row back, writes
    // nothing, so it returns false and triggers no refresh.
    if (rows_.ChooseItem(id, index) != PickAction::Write) return false;
  } catch (const std::exception& e) {
    emit writeRefused(ToQ(e.what()));
    return false;
  }
  ValueChanged(id);
  return true;
}

Qt::ItemFlags InspectorModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  const InspectorRow& row = rows_.Row(RowId(index));
  // Captions, category rows and rows without a field name can be selected but never edited.
  if (index.column() != kValueColumn || row.category || row.fieldName.empty()) return f;
  switch (row.kind) {
    // Check rows are toggled by a click rather than an editor, so they are checkable but not
    // editable.
    case EditorKind::Check: return f | Qt::ItemIsUserCheckable;
    case EditorKind::ReadOnly:
    case EditorKind::Hyperlink:
    case EditorKind::Button: return f;
    default: return f | Qt::ItemIsEditable;
  }
}

QVariant InspectorModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return section == kCaptionColumn ? tr("Field") : tr("Value");
}

int InspectorModel::MeasuredHeight(int id) const {
  const QString text = ToQ(rows_.DisplayText(id));
  const QFontMetrics metrics(font_);
  // The wrap width never drops below 16 pixels, so a value column narrower than the padding still
  // wraps to something usable. For example, a width of 200 wraps at 194.
  const int width = std::max(valueWidth_ - kTextPadding, 16);
  // The very tall rectangle keeps the bounding box from clipping long text. Its height is the full
  // wrapped height.
  const QRect bounds = metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text);
  // InspectorRows receives the text height plus padding and decides the final height from it.
  return rows_.RowHeight(id, bounds.height() + kTextPadding);
}

int InspectorModel::RowHeight(int id) const {
  if (id < 0 || id >= static_cast<int>(heights_.size())) return 0;
  // An unmeasured entry (0) falls back to the rows' default height.
  return heights_[static_cast<size_t>(id)] > 0 ? heights_[static_cast<size_t>(id)] : rows_.defaultRowHeight;
}

void InspectorModel::Remeasure(const QFont& font, int valueWidth) {
  font_ = font;
  valueWidth_ = valueWidth;
  measured_ = true;
  bool changed = false;
  heights_.resize(static_cast<size_t>(rows_.Count()), 0);
  for (int id = 0; id < rows_.Count(); ++id) {
    const InspectorRow& row = rows_.Row(id);
    // Lookup rows and rows without auto height get 0, which means the default height. Only the
    // other rows are measured.
    int h = row.autoHeight && row.kind != EditorKind::Lookup ? MeasuredHeight(id) : 0;
    if (h != heights_[static_cast<size_t>(id)]) changed = true;
    heights_[static_cast<size_t>(id)] = h;
  }
  // The view is told to relayout only when at least one height actually changed.
  if (changed) {
    emit layoutAboutToBeChanged();
    emit layoutChanged();
  }
}

void InspectorModel::ValueChanged(int id) {
  const InspectorRow& row = rows_.Row(id);
  // Only this row is remeasured, and only after Remeasure has run once, using the font and width
  // it stored.
  if (measured_ && row.autoHeight && row.kind != EditorKind::Lookup) {
    int h = MeasuredHeight(id);
    if (h != heights_[static_cast<size_t>(id)]) {
      heights_[static_cast<size_t>(id)] = h;
      emit layoutAboutToBeChanged();
      emit layoutChanged();
    }
  }
  QModelIndex first = IndexOfRow(id, kCaptionColumn);
  if (first.isValid()) emit dataChanged(first, IndexOfRow(id, kValueColumn));
}

}  // namespace lumora::ui
