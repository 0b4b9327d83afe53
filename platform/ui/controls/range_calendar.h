#pragma once
// A month calendar with a range of days: QCalendarWidget with the
// selection held by DaySelection (click, Shift-click, Ctrl-click, a drag,
// Shift with the arrow keys, Ctrl+Space) and painted in paintCell together
// with the marked days (red, from the window's mark function).
//
// selectionFinished() is sent after the mouse is released (or a key has
// moved the selection), once the selection holds its new days: the
// window's statement runs there. A refused change (past the cap, after
// today) leaves the selection and sends nothing.

#include <QCalendarWidget>
#include <QColor>
#include <QDate>
#include <QModelIndex>
#include <cstdint>

#include "platform/ui/model/controls/day_selection.h"

class QTableView;

namespace lumora::ui {

// Day numbers of platform/data's date_time.h and QDate.
std::int32_t DayNumberOf(const QDate& date);
QDate DateOfDayNumber(std::int32_t day);

class RangeCalendar : public QCalendarWidget {
  Q_OBJECT

 public:
  explicit RangeCalendar(QWidget* parent = nullptr);

  DaySelection& Selection() { return selection_; }
  const DaySelection& Selection() const { return selection_; }
  // Today (from the window's Clock): the latest day that may be selected.
  void SetToday(const QDate& today);
  // Selects first to last (as a click on first and a Shift-click on last).
  bool SelectRange(const QDate& first, const QDate& last);
  QDate FirstDay() const { return DateOfDayNumber(selection_.first()); }
  QDate LastDay() const { return DateOfDayNumber(selection_.last()); }

  void SetMarkFunction(DaySelection::TMarkFunction marks);
  // The mark source changed (another date field, new records): asks again
  // and repaints.
  void RefreshMarks();
  void SetMarkColour(const QColor& colour) { markColour_ = colour; }

 signals:
  void selectionFinished();

 protected:
  void paintCell(QPainter* painter, const QRect& rect, QDate date) const override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QDate DateOfCell(const QModelIndex& index) const;
  void DateSelected();
  void DateClicked(QDate date);
  void Finish();

  mutable DaySelection selection_;  // the mark cache fills while painting
  QTableView* view_ = nullptr;
  QColor markColour_ = QColor(255, 0, 0);
  bool settingDate_ = false;
  bool pressing_ = false;
  Qt::KeyboardModifiers pressModifiers_;
  QDate pressDate_;
  bool keyPending_ = false;
  Qt::KeyboardModifiers keyModifiers_;
};

}  // namespace lumora::ui
