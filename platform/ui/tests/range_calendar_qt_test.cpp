/*
 * Drives RangeCalendar through real mouse and key events on its inner table view. It checks range
 * selection by click, Shift, Ctrl, drag and arrow keys, and that days after today and ranges over
 * 365 days are refused. It also checks that marks are painted once until RefreshMarks and that the
 * selection is drawn in the highlight colour. The fixture sets today to 20 March 2024 and shows
 * that month, so each day has a known cell to click or sample. DatePicker is checked for locale
 * formats and for its empty state.
 */
#include "platform/ui/controls/range_calendar.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "platform/ui/controls/date_picker.h"
#include "platform/sys/format_settings.h"
#include "platform/ui/testing/ui_test.h"

namespace lumora::ui {
namespace {

// A calendar on March 2024, today the 20th.
struct CalendarFixture : ::testing::Test {
  // Waiting for exposure lets clicks and grabs hit laid-out cells; the table view is looked up by
  // object name and stays null if absent, which the first test asserts.
  CalendarFixture() {
    calendar.SetToday(QDate(2024, 3, 20));
    calendar.setSelectedDate(QDate(2024, 3, 1));
    calendar.setCurrentPage(2024, 3);
    calendar.resize(320, 240);
    calendar.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&calendar));
    view = calendar.findChild<QTableView*>("qt_calendar_calendarview");
  }

  // The rectangle, in the view's viewport, of day of the shown month (the
  // first cell from the top with that number: later cells with small
  // numbers belong to the next month).
  QRect Cell(int day) const {
    // The rows are walked top to bottom and cells in row 0 are passed over, so for day 3 the first
    // other cell reading 3 wins; with no match the rectangle is empty.
    QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
      for (int column = 0; column < model->columnCount(); ++column) {
        const QModelIndex index = model->index(row, column);
        if (model->data(index).toString() == QString::number(day) && row > 0) return view->visualRect(index);
      }
    }
    return {};
  }
  void Click(int day, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, Cell(day).center());
  }
  int RedPixels(int day) {
    // The cell is shifted from viewport to calendar coordinates because grab renders the whole
    // calendar; a pixel counts as red when red is above 200 and green and blue are below 80.
    const QRect cell = Cell(day).translated(view->viewport()->mapTo(&calendar, QPoint(0, 0)));
    const QImage image = calendar.grab().toImage();
    int red = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
      for (int x = cell.left(); x <= cell.right(); ++x) {
        const QColor colour = image.pixelColor(x, y);
        if (colour.red() > 200 && colour.green() < 80 && colour.blue() < 80) ++red;
      }
    }
    return red;
  }

  RangeCalendar calendar;
  QTableView* view = nullptr;
};

TEST_F(CalendarFixture, MouseSelectsRangesAndReportsAfterRelease) {
  ASSERT_NE(view, nullptr);
  QSignalSpy finished(&calendar, &RangeCalendar::selectionFinished);
  // Each click reports once, after release: 3, then Shift-click on 5, give the range 3..5, and the
  // Ctrl-click on 4 toggles the middle day out, leaving 3 and 5.
  Click(3);
  Click(5, Qt::ShiftModifier);
  EXPECT_EQ(finished.count(), 2);
  EXPECT_EQ(calendar.FirstDay(), QDate(2024, 3, 3));
  EXPECT_EQ(calendar.LastDay(), QDate(2024, 3, 5));
  Click(4, Qt::ControlModifier);
  EXPECT_EQ(calendar.Selection().days(),
            (std::vector<DaySelection::TDay>{DayNumberOf(QDate(2024, 3, 3)), DayNumberOf(QDate(2024, 3, 5))}));

  // A drag from the 10th to the 12th.
  QTest::mousePress(view->viewport(), Qt::LeftButton, {}, Cell(10).center());
  QTest::mouseMove(view->viewport(), Cell(11).center());
  QTest::mouseMove(view->viewport(), Cell(12).center());
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, Cell(12).center());
  EXPECT_EQ(calendar.FirstDay(), QDate(2024, 3, 10));
  EXPECT_EQ(calendar.LastDay(), QDate(2024, 3, 12));

  // After today: nothing changes and nothing is reported.
  const int before = static_cast<int>(finished.count());
  // Today is the 20th, so neither click on the 25th selects or reports anything.
  Click(25);
  Click(25, Qt::ShiftModifier);
  EXPECT_EQ(finished.count(), before);
  EXPECT_EQ(calendar.LastDay(), QDate(2024, 3, 12));
}

TEST_F(CalendarFixture, KeysMoveExtendAndToggle) {
  Click(4);
  view->setFocus();
  QSignalSpy finished(&calendar, &RangeCalendar::selectionFinished);
  // Shift+Right twice from the 4th extends the range to the 6th, Ctrl+Space drops the focused 6th,
  // and a plain Right moves to the 7th alone: four key actions, four reports.
  QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(calendar.FirstDay(), QDate(2024, 3, 4));
  EXPECT_EQ(calendar.LastDay(), QDate(2024, 3, 6));
  QTest::keyClick(view, Qt::Key_Space, Qt::ControlModifier);  // the 6th out
  EXPECT_EQ(calendar.LastDay(), QDate(2024, 3, 5));
  QTest::keyClick(view, Qt::Key_Right);
  EXPECT_EQ(calendar.FirstDay(), QDate(2024, 3, 7));
  EXPECT_EQ(calendar.LastDay(), QDate(2024, 3, 7));
  EXPECT_EQ(finished.count(), 4);
  // A range past 365 days is refused.
  EXPECT_FALSE(calendar.SelectRange(QDate(2023, 1, 1), QDate(2024, 1, 1)));
  EXPECT_TRUE(calendar.SelectRange(QDate(2023, 1, 2), QDate(2024, 1, 1)));
  EXPECT_EQ(calendar.Selection().count(), 365);
}

TEST_F(CalendarFixture, PaintsMarksAndTheSelection) {
  int asked = 0;
  calendar.SetMarkFunction([&](DaySelection::TDay day) {
    ++asked;
    return day == DayNumberOf(QDate(2024, 3, 15));
  });
  // Only the 15th is marked, so only its cell has red pixels.
  EXPECT_GT(RedPixels(15), 0);
  EXPECT_EQ(RedPixels(16), 0);
  // Painting again asks nothing; a refresh asks again.
  const int first = asked;
  calendar.grab();
  EXPECT_EQ(asked, first);
  calendar.RefreshMarks();
  calendar.grab();
  EXPECT_GT(asked, first);

  Click(8);
  const QRect cell = Cell(8).translated(view->viewport()->mapTo(&calendar, QPoint(0, 0)));
  // Sampled 2 pixels inside the cell's corner: the clicked 8th is in the highlight colour, the 9th
  // is not.
  EXPECT_TRUE(testing::ColourNear(testing::ColourAt(calendar, cell.topLeft() + QPoint(2, 2)),
                                  calendar.palette().color(QPalette::Highlight)));
  const QRect other = Cell(9).translated(view->viewport()->mapTo(&calendar, QPoint(0, 0)));
  EXPECT_FALSE(testing::ColourNear(testing::ColourAt(calendar, other.topLeft() + QPoint(2, 2)),
                                   calendar.palette().color(QPalette::Highlight)));
}

TEST(DatePicker, ShowsTheProgramsFormAndMayBeEmpty) {
  struct Case {
    const char* locale;
    const char* format;
  };
  for (const Case& c : {Case{"C", "M/d/yyyy"}, Case{"de_DE", "dd.MM.yyyy"}}) {
    EXPECT_EQ(ToolkitDateFormat(sys::FormatSettings::fromLocale(c.locale)).toStdString(), c.format) << c.locale;
  }
  DatePicker picker;
  picker.SetFormat(sys::FormatSettings::fromLocale("de_DE"));
  picker.SetIsoText("2024-02-29");
  EXPECT_EQ(picker.text().toStdString(), "29.02.2024");
  EXPECT_EQ(picker.IsoText(), "2024-02-29");
  EXPECT_FALSE(picker.IsEmpty());
  picker.Clear();  // not nullable: stays
  EXPECT_EQ(picker.IsoText(), "2024-02-29");

  picker.SetNullable(true);
  QSignalSpy changed(&picker, &DatePicker::dayChanged);
  // Once nullable, Delete empties the picker: no ISO text, no day, blank text and one dayChanged;
  // an unparsable ISO text later also leaves it empty.
  QTest::keyClick(&picker, Qt::Key_Delete);
  EXPECT_TRUE(picker.IsEmpty());
  EXPECT_EQ(picker.IsoText(), "");
  EXPECT_FALSE(picker.Day().has_value());
  EXPECT_EQ(picker.text().trimmed().toStdString(), "");
  EXPECT_EQ(changed.count(), 1);
  picker.SetDay(DayNumberOf(QDate(2001, 12, 31)));
  EXPECT_EQ(picker.IsoText(), "2001-12-31");
  picker.SetIsoText("not a date");
  EXPECT_TRUE(picker.IsEmpty());
}

}  // namespace
}  // namespace lumora::ui
