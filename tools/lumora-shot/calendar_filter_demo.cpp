// The "calendar-filter" demo: a range calendar with marked days beside a
// filter box of two conditions, as the references window's advanced search
// shows them.
#include <QHBoxLayout>
#include <QWidget>
#include <memory>

#include "platform/ui/controls/filter_box.h"
#include "platform/ui/controls/range_calendar.h"

std::unique_ptr<QWidget> CalendarFilterDemo();

// Puts the calendar and the filter box side by side in one horizontal layout, and the frame then
// owns both through Qt parenting.
std::unique_ptr<QWidget> CalendarFilterDemo() {
  using namespace lumora::ui;
  auto frame = std::make_unique<QWidget>();
  frame->setObjectName("demo_calendar_filter");
  auto* layout = new QHBoxLayout(frame.get());
  auto* calendar = new RangeCalendar;
  calendar->setObjectName("PSCCalendar_bib");
  // A fixed today and page keep the picture the same on every run, and the page is March 2024, so
  // the selection and all the marks fall on it.
  calendar->SetToday(QDate(2024, 3, 20));
  calendar->setCurrentPage(2024, 3);
  calendar->SelectRange(QDate(2024, 3, 4), QDate(2024, 3, 8));
  // The calendar passes day numbers, which are turned back into dates here. Any 1, 6, 15 or 19
  // March is marked, so 6 March is both marked and inside the selected 4 to 8 March.
  calendar->SetMarkFunction([](DaySelection::TDay day) {
    const QDate date = DateOfDayNumber(day);
    return date.month() == 3 && (date.day() == 1 || date.day() == 6 || date.day() == 15 || date.day() == 19);
  });
  layout->addWidget(calendar);
  auto* box = new FilterBox;
  box->setObjectName("PSCFltBox_advSrch");
  box->SetFields({{"Type", "Fld_type", TFieldKind::fkString},
                  {"Folder", "Folder", TFieldKind::fkString},
                  {"Year", "Year_Pub", TFieldKind::fkInteger},
                  {"Date created", "Date_Created", TFieldKind::fkDate}});
  box->Model().SetHead("select bib.* from bib where Deleted=''");
  box->setExpression("(Fld_type = 'Notes') AND (Folder LIKE 'Th%')");
  box->setMinimumWidth(420);
  // Stretch 1 gives the filter box all the extra width, and the calendar keeps its own.
  layout->addWidget(box, 1);
  frame->resize(780, 260);
  return frame;
}
