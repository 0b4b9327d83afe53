/*
 * Answers cell roles and writes for a data-aware list through the descendant's RowOfIndex,
 * ColumnAt and CellRows. Reads take the field text from DatasetRows and let a column's custom-draw
 * hook restyle it. Writes go through DatasetRows and end in CellsWritten. Dates cross as a
 * QDateTime built from a day number and milliseconds. Lookup columns list their choices by walking
 * the lookup dataset and going back to the record it was on.
 */
#include "platform/ui/grid/data_cell_model.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <exception>

#include "platform/data/dataset/dataset.h"
#include "platform/data/date_time.h"
#include "platform/data/fields/field.h"
#include "platform/ui/model/grid/column_set.h"
#include "platform/ui/model/grid/dataset_rows.h"
#include "platform/ui/qt_text.h"

namespace lumora::ui {

namespace {

// Dates cross the boundary as day numbers and milliseconds, so that no
// time zone enters: the field's date-time is a wall-clock value.
QDateTime ToQDateTime(TDateTime value) {
  // A value that cannot be split gives an invalid QDateTime, which kDateRole hands on as no date.
  std::int32_t day = 0, ms = 0;
  if (!DateTimeToParts(value, day, ms)) return {};
  int y = 0, m = 0, d = 0;
  DecodeDayNumber(day, y, m, d);
  // Qt::UTC keeps the wall-clock parts unchanged: a stored 14:30 reads back as 14:30 whatever the
  // local zone is.
  return QDateTime(QDate(y, m, d), QTime::fromMSecsSinceStartOfDay(ms), Qt::UTC);
}

bool FromQDateTime(const QDateTime& value, TDateTime& out) {
  std::int32_t day = 0;
  QDate date = value.date();
  // A date that has no day number is refused, and the caller then writes nothing.
  if (!TryEncodeDayNumber(date.year(), date.month(), date.day(), day)) return false;
  out = DateTimeFromParts(day, value.time().msecsSinceStartOfDay());
  return true;
}

}  // namespace

DataCellModel::DataCellModel(QObject* parent) : QAbstractItemModel(parent) {}
DataCellModel::~DataCellModel() = default;

std::vector<std::pair<QString, QString>> DataCellModel::LookupChoices(const QModelIndex& index) const {
  std::vector<std::pair<QString, QString>> choices;
  const GridColumn* column = ColumnAt(index);
  TDataSet* ds = CellRows().DataSet();
  TField* field = column && ds ? ds->FindField(column->fieldName) : nullptr;
  // A field that is no lookup, has no lookup dataset or has a closed one gives an empty list.
  TDataSet* lookup = field && field->Lookup() ? field->LookupDataSet() : nullptr;
  if (!lookup || !lookup->Active()) return choices;
  TField* key = lookup->FindField(field->LookupKeyFields);
  TField* result = lookup->FindField(field->LookupResultField);
  if (!key || !result) return choices;
  // An empty dataset has no record to mark, so there is nothing to return to.
  TBookmark saved = lookup->IsEmpty() ? TBookmark() : lookup->GetBookmark();
  // DisableControls keeps bound controls from following the walk through every record.
  lookup->DisableControls();
  try {
    // If the walk throws part-way, the choices gathered so far are kept and the return to the
    // saved record is skipped. EnableControls still runs.
    for (lookup->First(); !lookup->Eof(); lookup->Next())
      choices.emplace_back(ToQ(result->DisplayText()), ToQ(key->AsString()));
    if (!saved.empty()) lookup->GotoBookmark(saved);
  } catch (...) {
  }
  lookup->EnableControls();
  return choices;
}

bool DataCellModel::HasTime(const QModelIndex& index) const {
  const GridColumn* column = ColumnAt(index);
  TDataSet* ds = CellRows().DataSet();
  TField* field = column && ds ? ds->FindField(column->fieldName) : nullptr;
  // Any field type other than ftDate counts as holding a time, and an unknown field answers false.
  return field && field->DataType() != TFieldType::ftDate;
}

QVariant DataCellModel::CellData(const QModelIndex& index, int role) const {
  int row = RowOfIndex(index);
  const GridColumn* c = ColumnAt(index);
  if (row < 0 || !c) return {};
  const GridColumn& column = *c;
  DatasetRows& rows = CellRows();
  // A column with no field starts from empty text, which the hook can still fill.
  std::string text = column.fieldName.empty() ? std::string() : rows.Text(row, column.fieldName);
  CellStyle style;
  style.text = text;
  // The hook runs only for the roles it can change, so EditRole and ToolTipRole keep the field's
  // own text.
  if (column.onCustomDraw &&
      (role == Qt::DisplayRole || role == Qt::BackgroundRole || role == Qt::ForegroundRole || role == Qt::FontRole))
    column.onCustomDraw(rows.Bookmark(row), style);
  switch (role) {
    case Qt::DisplayRole:
      if (column.kind == ColumnClass::Check || column.kind == ColumnClass::ImageIndex) return {};
      if (column.kind == ColumnClass::Blob) {
        // The first line; the whole text shows in the pop-up and tip.
        QString all = ToQ(style.text);
        // Text "first\nsecond" shows as "first".
        return all.section('\n', 0, 0);
      }
      return ToQ(style.text);
    // The editor gets the field text, not the hook's display text.
    case Qt::EditRole: return ToQ(text);
    case kDateRole: {
      if (column.kind != ColumnClass::Date) return {};
      QDateTime value;
      rows.ReadField(row, column.fieldName, [&](const TField& f) {
        if (!f.IsNull()) value = ToQDateTime(f.AsDateTime());
      });
      return value;
    }
    case Qt::TextAlignmentRole:
      switch (column.alignment) {
        case CellAlignment::Center: return int(Qt::AlignHCenter | Qt::AlignVCenter);
        case CellAlignment::Right: return int(Qt::AlignRight | Qt::AlignVCenter);
        default: return {};
      }
    case Qt::ToolTipRole:
      return column.kind == ColumnClass::Blob ? QVariant(ToQ(text)) : QVariant();
    case Qt::CheckStateRole:
      if (column.kind != ColumnClass::Check) return {};
      return column.IsChecked(text) ? Qt::Checked : Qt::Unchecked;
    case Qt::DecorationRole: {
      if (column.kind != ColumnClass::ImageIndex || !IconFor) return {};
      // A non-empty imageOf map takes precedence. The text is looked up as a key, and an unmapped
      // text or an empty icon name shows nothing.
      if (!column.imageOf.empty()) {
        auto it = column.imageOf.find(text);
        return it == column.imageOf.end() || it->second.empty() ? QVariant() : QVariant(IconFor(ToQ(it->second)));
      }
      bool ok = false;
      // Otherwise the text indexes images: "2" shows images[2], while "-1", "x" or an index past
      // the end shows nothing.
      int i = ToQ(text).toInt(&ok);
      if (!ok || i < 0 || i >= static_cast<int>(column.images.size())) return {};
      return IconFor(ToQ(column.images[i]));
    }
    case Qt::BackgroundRole:
      return style.hasBackground ? QVariant(QColor::fromRgb(style.background)) : QVariant();
    case Qt::ForegroundRole:
      return style.hasForeground ? QVariant(QColor::fromRgb(style.foreground)) : QVariant();
    case Qt::FontRole:
      // With neither bold nor strike-out set, no font is returned and the view keeps its own font.
      if (!style.bold && !style.strikeOut) return {};
      {
        QFont font;
        font.setBold(style.bold);
        font.setStrikeOut(style.strikeOut);
        return font;
      }
    default: return {};
  }
}

bool DataCellModel::SetCellData(const QModelIndex& index, const QVariant& value, int role) {
  int row = RowOfIndex(index);
  const GridColumn* c = ColumnAt(index);
  if (row < 0 || !c) return false;
  const GridColumn& column = *c;
  // Read-only columns and columns with no field refuse every write.
  if (column.readOnly || column.fieldName.empty()) return false;
  DatasetRows& rows = CellRows();
  std::string text;
  std::string fieldName = column.fieldName;
  if (role == kDateRole) {
    if (column.kind != ColumnClass::Date) return false;
    QDateTime when = value.toDateTime();
    TDateTime stored = 0;
    // An invalid QDateTime clears the field. A valid one that cannot be encoded refuses the write
    // before the field is touched.
    if (when.isValid() && !FromQDateTime(when, stored)) return false;
    try {
      rows.WriteField(row, fieldName, [&](TField& f) {
        if (when.isValid()) f.SetAsDateTime(stored);
        else f.Clear();
      });
    } catch (const std::exception& e) {
      emit EditFailed(QString::fromUtf8(e.what()));
      return false;
    }
    CellsWritten(index);
    return true;
  }
  if (role == kLookupKeyRole) {
    TDataSet* ds = rows.DataSet();
    TField* field = ds ? ds->FindField(column.fieldName) : nullptr;
    // The key goes to the lookup field's own key field rather than to the shown field.
    // LookupChoices supplies such keys.
    if (!field || !field->Lookup() || field->KeyFields.empty()) return false;
    fieldName = field->KeyFields;
    text = FromQ(value.toString());
  } else if (role == Qt::CheckStateRole && column.kind == ColumnClass::Check)
    text = value.toInt() == Qt::Checked ? column.check.checked : column.check.unchecked;
  else if (role == Qt::EditRole)
    text = FromQ(value.toString());
  else
    return false;
  try {
    // A write that throws is reported through EditFailed and returns false.
    rows.SetText(row, fieldName, text);
  } catch (const std::exception& e) {
    emit EditFailed(QString::fromUtf8(e.what()));
    return false;
  }
  // Views learn of the change only through the descendant's CellsWritten.
  CellsWritten(index);
  return true;
}

Qt::ItemFlags DataCellModel::CellFlags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
  // Group rows (row -1), and cells with no column, get only the base flags.
  const GridColumn* column = RowOfIndex(index) < 0 ? nullptr : ColumnAt(index);
  if (!column || column->readOnly || column->fieldName.empty()) return f;
  // Check columns are toggled through the check state rather than edited as text.
  if (column->kind == ColumnClass::Check) return f | Qt::ItemIsUserCheckable;
  // Other column classes stay non-editable.
  if (column->kind == ColumnClass::Mask || column->kind == ColumnClass::Date || column->kind == ColumnClass::Blob ||
      column->kind == ColumnClass::Lookup)
    f |= Qt::ItemIsEditable;
  return f;
}

}  // namespace lumora::ui
