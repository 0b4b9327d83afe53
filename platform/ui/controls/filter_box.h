#pragma once
// The condition builder as a widget: one line per ConditionModel row, with
// the join to the previous line ("and", "or"), the field, the operator and
// the value editors of the field's kind (a line editor for text and
// numbers, a date picker for dates, a true/false box for Booleans, two of
// them for "between", none for "is empty"); a raw row is one editor of its
// own text. A click or focus in a line selects it.
//
// changed() follows every change of the conditions; the model's dirty mark
// is the window's to clear.

#include <QFrame>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "platform/sys/format_settings.h"
#include "platform/ui/model/controls/condition_model.h"

class QVBoxLayout;

namespace lumora::ui {

class FilterBox : public QFrame {
  Q_OBJECT

 public:
  explicit FilterBox(QWidget* parent = nullptr);

  ConditionModel& Model() { return model_; }
  const ConditionModel& Model() const { return model_; }
  void SetFields(std::vector<TConditionField> fields);
  // The short date form the date pickers show (the program's).
  void SetDateFormat(const sys::FormatSettings& settings);

  // "Add condition": a line on the default field; it becomes selected.
  int AddRow();
  // "Remove condition": false when no line is selected.
  bool RemoveSelectedRow();
  int SelectedRow() const { return selected_; }
  void SelectRow(int row);
  int RowCount() const { return model_.RowCount(); }
  // The line widget of row (its editors are its children).
  QFrame* RowWidget(int row) const;

  // ConditionModel::expression() (raises EConditionError).
  std::string expression() const { return model_.expression(); }
  // Loads conditions (kept as one raw line when they are not ours).
  void setExpression(const std::string& text);

 signals:
  void changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Rebuild();
  QFrame* BuildRow(int index);
  QWidget* ValueEditor(int index, const TConditionField& field, bool upper);
  void Edit(int index, const std::function<void(TConditionRow&)>& change, bool rebuild);
  void Watch(QWidget* widget, int index);

  ConditionModel model_;
  sys::FormatSettings dates_;
  QVBoxLayout* rows_ = nullptr;
  std::vector<QPointer<QFrame>> lines_;
  int selected_ = -1;
  bool building_ = false;
};

}  // namespace lumora::ui
