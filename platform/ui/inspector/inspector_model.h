#pragma once
// InspectorModel: the item model of a DbInspector over InspectorRows. Two
// columns, caption and value; the shown rows (hidden ones left out) as a
// tree, a category row's children under it. The item's internal id is the
// row's id.
//
// | column | role             | what                                         |
// |--------|------------------|----------------------------------------------|
// | 0      | display          | the caption (after the painter hook)         |
// | 0      | foreground/font/ | the hook's colour, bold; grey for            |
// |        | background       | greyCaption rows                             |
// | 1      | display          | DisplayText (nothing for check rows)         |
// | 1      | edit             | the field's own text                          |
// | 1      | check state      | check rows: checked by the exact value map   |
// | 1      | font/foreground  | hyperlink rows underlined in the link colour |
// | any    | size hint        | the row's measured height (Remeasure)        |
//
// Writes go through InspectorRows; a refusal (read-only, a failed edit) is
// not raised into the view but reported by writeRefused with the
// framework's message. Heights are measured by Remeasure (the view calls it
// on resize and font change, and the model for a row whose value changed),
// never while painting.

#include <QAbstractItemModel>
#include <QFont>
#include <cstdint>
#include <optional>
#include <vector>

namespace lumora::ui {

class InspectorRows;

class InspectorModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  enum { kCaptionColumn = 0, kValueColumn = 1 };
  // The row's id in InspectorRows.
  static constexpr int kRowIdRole = Qt::UserRole + 1;

  explicit InspectorModel(InspectorRows& rows, QObject* parent = nullptr);
  ~InspectorModel() override;

  InspectorRows& Rows() const { return rows_; }
  QModelIndex IndexOfRow(int id, int column = kCaptionColumn) const;
  int RowId(const QModelIndex& index) const;

  // Takes the rows' tree again after its shape changed (layout loaded,
  // rows hidden or shown).
  void Reset();
  // Tells the views that captions or values changed (a window relabelled
  // the rows for another reference type) and measures the rows again.
  void RefreshAll();

  // Writes one part of a row's value; false (and writeRefused) when refused.
  bool WritePart(int id, int part, const QString& text);
  bool WriteChecked(int id, bool checked);
  bool WriteDay(int id, std::optional<std::int32_t> day);
  // Picks a pick-list item by its index in the row's items.
  bool ChooseItem(int id, int index);

  // Measures every auto-height row's text wrapped to valueWidth in font
  // (padding added) and tells the view of changed heights.
  void Remeasure(const QFont& font, int valueWidth);
  int RowHeight(int id) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 signals:
  void writeRefused(const QString& message);

 private:
  void Rebuild();
  void ValueChanged(int id);
  int MeasuredHeight(int id) const;
  const std::vector<int>& Shown(int parentId) const;

  InspectorRows& rows_;
  // Shown children per parent (index 0 for the top level, id + 1 else).
  std::vector<std::vector<int>> shown_;
  std::vector<int> heights_;
  QFont font_;
  int valueWidth_ = 0;
  bool measured_ = false;
};

}  // namespace lumora::ui
