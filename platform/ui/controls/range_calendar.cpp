/*
 * Keeps a range of days in a DaySelection on top of QCalendarWidget, converting between QDate and
 * the data layer's day numbers. The event filter watches the calendar's inner table view and
 * records what the next date change means: a mouse press with its modifiers and cell, or a key.
 * The widget's selectionChanged and clicked signals then apply it as a click, extension, toggle or
 * drag range. Every accepted change ends in Finish, which repaints and emits selectionFinished,
 * while a refused one only repaints. paintCell draws each day from the selection and its marks.
 */
#include "platform/ui/controls/range_calendar.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTableView>

#include "platform/data/date_time.h"

namespace lumora::ui {

// 0 is the no-day value: an invalid date, or one that TryEncodeDayNumber refuses, gives 0.
std::int32_t DayNumberOf(const QDate& date) {
  std::int32_t day = 0;
  if (!date.isValid() || !TryEncodeDayNumber(date.year(), date.month(), date.day(), day)) return 0;
  return day;
}

QDate DateOfDayNumber(std::int32_t day) {
  // Day 0 is the no-day value of DayNumberOf, so it turns back into a null QDate without decoding.
  if (day == 0) return {};
  int year = 0, month = 0, dayOfMonth = 0;
  DecodeDayNumber(day, year, month, dayOfMonth);
  return QDate(year, month, dayOfMonth);
}

RangeCalendar::RangeCalendar(QWidget* parent) : QCalendarWidget(parent) {
  setObjectName("RangeCalendar");
  setGridVisible(false);
  setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  // The view that takes the clicks and keys of the day cells.
  view_ = findChild<QTableView*>("qt_calendar_calendarview");
  // The view is filtered for keys and its viewport for mouse presses, because the table gets its
  // mouse events on the viewport. If the named child is not found, view_ stays null and presses,
  // keys and the focus frame are not handled.
  if (view_ != nullptr) {
    view_->installEventFilter(this);
    view_->viewport()->installEventFilter(this);
  }
  connect(this, &QCalendarWidget::selectionChanged, this, &RangeCalendar::DateSelected);
  connect(this, &QCalendarWidget::clicked, this, &RangeCalendar::DateClicked);
  connect(this, &QCalendarWidget::currentPageChanged, this, [this] { update(); });
  // Seeds the selection with the widget's starting date, so the first paint shows one selected
  // day.
  selection_.Click(DayNumberOf(selectedDate()));
}

// The date of a day cell: its number, in the shown month unless it stands
// in the first two weeks with a number past the 15th (the month before) or
// in the last two with one before it (the month after); the grid always
// shows six weeks.
QDate RangeCalendar::DateOfCell(const QModelIndex& index) const {
  if (!index.isValid()) return {};
  bool number = false;
  const int day = index.data().toInt(&number);
  if (!number || day < 1) return {};
  // Rows are counted from the first of the last six, so an extra header row does not shift them:
  // with 7 rows, row 1 is week 0. A 30 in week 0 belongs to the month before, and a 3 in week 5 to
  // the month after.
  const int week = index.row() - (index.model()->rowCount() - 6);
  QDate month(yearShown(), monthShown(), 1);
  if (week <= 1 && day > 15) month = month.addMonths(-1);
  else if (week >= 4 && day < 15) month = month.addMonths(1);
  return QDate(month.year(), month.month(), day);
}

void RangeCalendar::SetToday(const QDate& today) {
  selection_.SetLatestDay(DayNumberOf(today));
  setMaximumDate(today);
  // A selection ending after the new today collapses to today alone, so it never runs past the
  // maximum date just set.
  if (!selection_.IsEmpty() && selection_.last() > DayNumberOf(today)) selection_.Click(DayNumberOf(today));
  updateCells();
}

bool RangeCalendar::SelectRange(const QDate& first, const QDate& last) {
  // The range is tried on a copy: both steps must be accepted before selection_ is replaced, so a
  // refused first or last day leaves the old range as it was.
  DaySelection trial = selection_;
  if (!trial.Click(DayNumberOf(first)) || !trial.ExtendTo(DayNumberOf(last))) return false;
  selection_ = trial;
  // settingDate_ makes DateSelected ignore the selectionChanged that setSelectedDate sends, which
  // would otherwise collapse the range to a single click on last.
  settingDate_ = true;
  setSelectedDate(last);
  settingDate_ = false;
  updateCells();
  return true;
}

void RangeCalendar::SetMarkFunction(DaySelection::TMarkFunction marks) {
  selection_.SetMarkFunction(std::move(marks));
  updateCells();
}

void RangeCalendar::RefreshMarks() {
  selection_.InvalidateMarks();
  updateCells();
}

void RangeCalendar::Finish() {
  updateCells();
  emit selectionFinished();
}

// The widget's own date moved: by a press (the start of a click or drag),
// by a key, or by a caller.
void RangeCalendar::DateSelected() {
  const QDate date = selectedDate();
  if (pressing_ || settingDate_) return;  // the release decides; SelectRange chose
  // A key press flagged this change in eventFilter: with Shift the range extends to the new date,
  // otherwise it becomes that day alone, and only an accepted change finishes.
  if (keyPending_) {
    keyPending_ = false;
    const bool shift = keyModifiers_.testFlag(Qt::ShiftModifier);
    if (shift ? selection_.ExtendTo(DayNumberOf(date)) : selection_.Click(DayNumberOf(date))) Finish();
    return;
  }
  // Any other change, such as a caller's setSelectedDate, counts as a plain click but sends no
  // selectionFinished.
  selection_.Click(DayNumberOf(date));
  updateCells();
}

// Sent on the release of a click or a drag.
void RangeCalendar::DateClicked(QDate date) {
  // Only a release after a press recorded in eventFilter counts, and pressing_ is cleared first so
  // the same press is never applied twice.
  if (!pressing_) return;
  pressing_ = false;
  const std::int32_t day = DayNumberOf(date);
  bool accepted;
  if (pressModifiers_.testFlag(Qt::ShiftModifier)) {
    accepted = selection_.ExtendTo(day);
  } else if (pressModifiers_.testFlag(Qt::ControlModifier)) {
    accepted = selection_.Toggle(day);
  } else if (pressDate_.isValid() && pressDate_ != date) {
    DaySelection trial = selection_;
    accepted = trial.Click(DayNumberOf(pressDate_)) && trial.ExtendTo(day);
    if (accepted) selection_ = trial;
  } else {
    accepted = selection_.Click(day);
  }
  if (accepted) Finish();
  else updateCells();
}

bool RangeCalendar::eventFilter(QObject* watched, QEvent* event) {
  // The press is recorded before the base widget moves its selected date, so DateSelected can
  // leave the decision to the release.
  if (view_ != nullptr && watched == view_->viewport() && event->type() == QEvent::MouseButtonPress) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) {
      pressing_ = true;
      pressModifiers_ = mouse->modifiers();
      pressDate_ = DateOfCell(view_->indexAt(mouse->position().toPoint()));
    }
  } else if (watched == view_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Ctrl+Space toggles the current day and is consumed, so the base widget does not act on it as
    // well.
    if (key->key() == Qt::Key_Space && key->modifiers().testFlag(Qt::ControlModifier)) {
      if (selection_.Toggle(DayNumberOf(selectedDate()))) Finish();
      return true;
    }
    // Any other key may move the date: keyPending_ tells DateSelected to treat the next change as
    // keyboard input with these modifiers, and the key release clears it.
    pressing_ = false;
    keyPending_ = true;
    keyModifiers_ = key->modifiers();
  } else if (watched == view_ && event->type() == QEvent::KeyRelease) {
    keyPending_ = false;
  }
  return QCalendarWidget::eventFilter(watched, event);
}

void RangeCalendar::paintCell(QPainter* painter, const QRect& rect, QDate date) const {
  const std::int32_t day = DayNumberOf(date);
  const bool selected = selection_.isSelected(day);
  const bool marked = selection_.IsMarked(day);
  const bool inMonth = date.month() == monthShown() && date.year() == yearShown();
  const bool enabled = date >= minimumDate() && date <= maximumDate();
  painter->save();
  painter->fillRect(rect, palette().color(selected ? QPalette::Highlight : QPalette::Base));
  QColor text = palette().color(selected ? QPalette::HighlightedText : QPalette::Text);
  // Days outside the shown month or the allowed range use the disabled text colour, and a mark
  // overrides either colour with markColour_ in bold.
  if (!inMonth || !enabled) text = palette().color(QPalette::Disabled, QPalette::Text);
  QFont font = painter->font();
  if (marked) {
    text = markColour_;
    font.setBold(true);
  }
  painter->setFont(font);
  painter->setPen(text);
  painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
  // The dotted frame marks the keyboard's current day only while the day view has focus.
  if (date == selectedDate() && view_ != nullptr && view_->hasFocus()) {
    painter->setPen(QPen(palette().color(QPalette::Text), 1, Qt::DotLine));
    painter->drawRect(rect.adjusted(0, 0, -1, -1));
  }
  painter->restore();
}

}  // namespace lumora::ui
