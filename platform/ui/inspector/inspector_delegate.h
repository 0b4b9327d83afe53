#pragma once
// InspectorDelegate: the value column's editors by row kind.
//
// | kind       | editor                                                     |
// |------------|------------------------------------------------------------|
// | Text       | line editor, typing stopped at the field's size in bytes,  |
// |            | the row's completion hook asked after each insertion        |
// | Memo       | a taller plain-text box dropped over the row (long text)    |
// | PickList   | combo of the items: separators not choosable, "Edit..."    |
// |            | calls the row back and writes nothing                       |
// | Check      | none: a click toggles the check (exact value map)           |
// | ImageCombo | the kit's image combo, writing the item's value             |
// | Lookup     | combo of the lookup list's display texts, writing the key   |
// | Date       | date box with a calendar, empty for no date                 |
// | Hyperlink, | none: a click on the value runs the row's callback; a      |
// | Button     | button row paints a button                                  |
// | ReadOnly   | none                                                        |
// A combined row edits each of its fields in a line editor of its own.
// Pick, image and lookup choices are written when chosen.

#include <QStyledItemDelegate>

namespace lumora::ui {

class InspectorModel;

class InspectorDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  InspectorDelegate(InspectorModel* model, QObject* parent);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

 private:
  InspectorModel* model_;
};

}  // namespace lumora::ui
