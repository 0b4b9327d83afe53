/*
 * Builds and maintains the widget lines of a condition editor over a ConditionModel, which holds
 * the rows. Every structural change goes through Rebuild: setting fields, the date format or an
 * expression, or adding or removing a row. Rebuild discards all line widgets and builds one per
 * model row with BuildRow. Editors write back through Edit, which changes a copy of the row and
 * stores it with SetRow. Each line and editor carries its row index in a "filterRow" property and
 * is watched by eventFilter, so a focus or a click selects its row. building_ suppresses the edits
 * that editors' signals raise while they are being set up.
 */
#include "platform/ui/controls/filter_box.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "platform/ui/controls/date_picker.h"
#include "platform/ui/qt_text.h"

namespace lumora::ui {

// Lines go into a vertical layout that ends in a stretch, inside a scroll area, so they stack at
// the top and long lists scroll.
FilterBox::FilterBox(QWidget* parent) : QFrame(parent) {
  setObjectName("FilterBox");
  setFrameShape(QFrame::StyledPanel);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* inner = new QWidget(scroll);
  rows_ = new QVBoxLayout(inner);
  rows_->setContentsMargins(2, 2, 2, 2);
  rows_->setSpacing(2);
  rows_->addStretch(1);
  scroll->setWidget(inner);
  outer->addWidget(scroll);
  // Every model change is forwarded as changed().
  model_.SetOnChange([this] { emit changed(); });
}

void FilterBox::SetFields(std::vector<TConditionField> fields) {
  model_.SetFields(std::move(fields));
  Rebuild();
}

// The format is kept for date pickers built later and passed to the model; the rebuild gives the
// pickers already shown the new format.
void FilterBox::SetDateFormat(const sys::FormatSettings& settings) {
  dates_ = settings;
  model_.SetTypedDates(settings);
  Rebuild();
}

// The model's AddRow decides the new row's content; the rebuilt line for it is then selected.
int FilterBox::AddRow() {
  const int row = model_.AddRow();
  Rebuild();
  SelectRow(row);
  return row;
}

// Selection is cleared before removing, so Rebuild does not reselect the index, which would now
// name the following row.
bool FilterBox::RemoveSelectedRow() {
  if (selected_ < 0 || selected_ >= model_.RowCount()) return false;
  const int row = selected_;
  selected_ = -1;
  model_.RemoveRow(row);
  Rebuild();
  return true;
}

// Out-of-range rows, -1 included, clear the selection. The selected line gets a box frame and the
// alternate background; every other line gets neither.
void FilterBox::SelectRow(int row) {
  selected_ = row >= 0 && row < model_.RowCount() ? row : -1;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (!lines_[i]) continue;
    const bool on = static_cast<int>(i) == selected_;
    lines_[i]->setFrameShape(on ? QFrame::Box : QFrame::NoFrame);
    lines_[i]->setAutoFillBackground(on);
    lines_[i]->setBackgroundRole(on ? QPalette::AlternateBase : QPalette::Window);
  }
}

QFrame* FilterBox::RowWidget(int row) const {
  // Returns null for an index outside the current lines.
  return row >= 0 && row < static_cast<int>(lines_.size()) ? lines_[static_cast<std::size_t>(row)].data() : nullptr;
}

// The selection is reset because the rows are replaced wholesale.
void FilterBox::setExpression(const std::string& text) {
  selected_ = -1;
  model_.setExpression(text);
  Rebuild();
}

// Edits are ignored while Rebuild populates editors (their setup calls emit change signals) and
// for indexes past the last row.
void FilterBox::Edit(int index, const std::function<void(TConditionRow&)>& change, bool rebuild) {
  if (building_ || index >= model_.RowCount()) return;
  TConditionRow row = model_.Row(index);
  change(row);
  model_.SetRow(index, std::move(row));
  // A new field or operator brings other editors; the line that sent the
  // signal is replaced once the signal has returned.
  if (rebuild) QTimer::singleShot(0, this, [this, index] {
      Rebuild();
      SelectRow(index);
    });
}

// The property lets eventFilter map any watched widget back to its row without a separate lookup
// table.
void FilterBox::Watch(QWidget* widget, int index) {
  widget->setProperty("filterRow", index);
  widget->installEventFilter(this);
}

bool FilterBox::eventFilter(QObject* watched, QEvent* event) {
  // FocusIn and mouse presses on a watched widget select its row; the event is still passed on,
  // never consumed.
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress) {
    const QVariant row = watched->property("filterRow");
    if (row.isValid() && row.toInt() != selected_) SelectRow(row.toInt());
  }
  return QFrame::eventFilter(watched, event);
}

// Old lines are detached and hidden at once but freed with deleteLater, so a line whose editor is
// still on the call stack is not destroyed under it.
void FilterBox::Rebuild() {
  building_ = true;
  for (const QPointer<QFrame>& line : lines_) {
    if (!line) continue;
    rows_->removeWidget(line);
    line->hide();
    line->deleteLater();
  }
  lines_.clear();
  for (int i = 0; i < model_.RowCount(); ++i) {
    QFrame* line = BuildRow(i);
    // Inserting at i keeps every line above the trailing stretch.
    rows_->insertWidget(i, line);
    lines_.emplace_back(line);
  }
  building_ = false;
  // Reapplies the selection to the new lines; an index past the new row count clears it.
  SelectRow(selected_);
}

// Builds the editor for the lower bound (Value) or, when upper is set, the upper bound (Value2) of
// row index. store writes the editor's text back into the matching member. Dates travel as ISO
// text through DatePicker, Booleans as "true" or "false", and every other kind as raw text. Value
// edits pass rebuild=false, so the editors stay in place while the user types.
QWidget* FilterBox::ValueEditor(int index, const TConditionField& field, bool upper) {
  const TConditionRow& row = model_.Row(index);
  const std::string& value = upper ? row.Value2 : row.Value;
  const QString name = upper ? "Edit_value2" : "Edit_value";
  const auto store = [upper](TConditionRow& target, std::string text) {
    (upper ? target.Value2 : target.Value) = std::move(text);
  };
  QWidget* editor = nullptr;
  if (field.Kind == TFieldKind::fkDate) {
    auto* picker = new DatePicker;
    picker->SetFormat(dates_);
    picker->SetNullable(true);
    picker->SetIsoText(value);
    connect(picker, &DatePicker::dayChanged, this,
            [this, index, picker, store] { Edit(index, [&](TConditionRow& r) { store(r, picker->IsoText()); }, false); });
    editor = picker;
  } else if (field.Kind == TFieldKind::fkBoolean) {
    auto* box = new QComboBox;
    box->addItem("True", "true");
    box->addItem("False", "false");
    // Any stored value other than "false", the empty one included, shows True.
    box->setCurrentIndex(value == "false" ? 1 : 0);
    connect(box, &QComboBox::currentIndexChanged, this, [this, index, box, store] {
      Edit(index, [&](TConditionRow& r) { store(r, FromQ(box->currentData().toString())); }, false);
    });
    editor = box;
  } else {
    auto* edit = new QLineEdit(ToQ(value));
    // textEdited fires only for user edits, not for the initial text set above, so building the
    // line writes nothing back.
    connect(edit, &QLineEdit::textEdited, this, [this, index, edit, store] {
      Edit(index, [&](TConditionRow& r) { store(r, FromQ(edit->text())); }, false);
    });
    editor = edit;
  }
  editor->setObjectName(name);
  return editor;
}

// Lays out one line: the join box, then either a single raw text editor, or the field box, the
// operator box and zero to two value editors as the operator's value count says.
QFrame* FilterBox::BuildRow(int index) {
  const TConditionRow& row = model_.Row(index);
  auto* line = new QFrame;
  line->setObjectName(QString("FilterRow_%1").arg(index));
  auto* layout = new QHBoxLayout(line);
  layout->setContentsMargins(2, 1, 2, 1);
  Watch(line, index);

  auto* join = new QComboBox;
  join->setObjectName("ComboBox_join");
  join->addItems({"and", "or"});
  join->setCurrentIndex(row.Join == TConditionJoin::cjOr ? 1 : 0);
  // The first line has nothing to join to; its place stays, so that the
  // lines' boxes stand one below the other.
  QSizePolicy keep = join->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  join->setSizePolicy(keep);
  join->setVisible(index > 0);
  connect(join, &QComboBox::currentIndexChanged, this, [this, index](int choice) {
    Edit(index, [&](TConditionRow& r) { r.Join = choice == 1 ? TConditionJoin::cjOr : TConditionJoin::cjAnd; }, false);
  });
  layout->addWidget(join);
  Watch(join, index);

  if (row.IsRaw()) {
    auto* raw = new QLineEdit(ToQ(row.Raw));
    raw->setObjectName("Edit_raw");
    connect(raw, &QLineEdit::textEdited, this,
            [this, index, raw] { Edit(index, [&](TConditionRow& r) { r.Raw = FromQ(raw->text()); }, false); });
    layout->addWidget(raw, 1);
    Watch(raw, index);
    return line;
  }

  auto* fieldBox = new QComboBox;
  fieldBox->setObjectName("ComboBox_field");
  // An unknown field name leaves field null: the field box falls on its first entry, operators
  // fall back to the string kind, and no value editor is built.
  const TConditionField* field = model_.FindField(row.Field);
  for (const TConditionField& each : model_.Fields()) fieldBox->addItem(ToQ(each.Label), ToQ(each.Name));
  if (field != nullptr) fieldBox->setCurrentIndex(fieldBox->findData(ToQ(field->Name)));
  // Changing the field keeps the operator if the new kind offers it, else falls back to equals.
  // Values are reset when the kind differs, Booleans to "true" to match their editor's default.
  // The line is rebuilt because the operator list and editors depend on the kind.
  connect(fieldBox, &QComboBox::currentIndexChanged, this, [this, index, fieldBox] {
    const TConditionField* chosen = model_.FindField(FromQ(fieldBox->currentData().toString()));
    if (chosen == nullptr) return;
    Edit(index,
         [&](TConditionRow& r) {
           const TConditionField* before = model_.FindField(r.Field);
           r.Field = chosen->Name;
           const std::vector<TConditionOperator> allowed = OperatorsFor(chosen->Kind);
           if (std::find(allowed.begin(), allowed.end(), r.Operator) == allowed.end()) {
             r.Operator = TConditionOperator::coEqual;
           }
           // Values of another kind mean nothing here.
           if (before == nullptr || before->Kind != chosen->Kind) {
             r.Value = chosen->Kind == TFieldKind::fkBoolean ? "true" : "";
             r.Value2.clear();
           }
         },
         true);
  });
  layout->addWidget(fieldBox);
  Watch(fieldBox, index);

  auto* operatorBox = new QComboBox;
  operatorBox->setObjectName("ComboBox_operator");
  const TFieldKind kind = field != nullptr ? field->Kind : TFieldKind::fkString;
  for (const TConditionOperator op : OperatorsFor(kind)) operatorBox->addItem(OperatorCaption(op), static_cast<int>(op));
  // An operator the kind does not offer gives findData -1, which leaves the box without a current
  // item.
  operatorBox->setCurrentIndex(operatorBox->findData(static_cast<int>(row.Operator)));
  connect(operatorBox, &QComboBox::currentIndexChanged, this, [this, index, operatorBox] {
    const auto op = static_cast<TConditionOperator>(operatorBox->currentData().toInt());
    // A rebuild is needed only when the value count changes, e.g. from one value editor to two;
    // otherwise the existing editors stay.
    const bool editorsChange = OperatorValueCount(op) != OperatorValueCount(model_.Row(index).Operator);
    Edit(index, [&](TConditionRow& r) { r.Operator = op; }, editorsChange);
  });
  layout->addWidget(operatorBox);
  Watch(operatorBox, index);

  if (field != nullptr) {
    const int values = OperatorValueCount(row.Operator);
    if (values >= 1) {
      QWidget* editor = ValueEditor(index, *field, false);
      layout->addWidget(editor, 1);
      Watch(editor, index);
    }
    if (values == 2) {
      QWidget* editor = ValueEditor(index, *field, true);
      layout->addWidget(editor, 1);
      Watch(editor, index);
    }
  }
  // Lines with no value editor get a stretch, so their boxes keep their natural width instead of
  // spreading.
  if (OperatorValueCount(row.Operator) == 0) layout->addStretch(1);
  return line;
}

}  // namespace lumora::ui
