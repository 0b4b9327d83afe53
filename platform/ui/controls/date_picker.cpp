/*
 * Adapts QDateEdit to the program's short date format and to nullable fields. In a nullable box
 * the minimum date stands for the empty value and is shown as a single blank. ToolkitDateFormat
 * translates the settings' format into the toolkit's format syntax; DatePicker uses it and
 * converts between the shown date and day numbers or ISO text. Key and mouse overrides move an
 * empty box to today before the base class handles the press, so editing never starts from the
 * empty value.
 */
#include "platform/ui/controls/date_picker.h"

#include <QKeyEvent>
#include <algorithm>
#include <cctype>

#include "platform/data/date_time.h"
#include "platform/sys/format_settings.h"
#include "platform/ui/controls/range_calendar.h"

namespace lumora::ui {

namespace {

// The value that stands for "no date" in a nullable box.
const QDate kEmptyDate(100, 1, 1);

}  // namespace

// Scans the format in runs of one repeated character, compared case-insensitively. d and m runs
// keep their length up to four (as d and M), y runs become yy or yyyy, '/' becomes the settings'
// separator repeated, other letters are quoted as literal text, and anything else is copied.
// Example: "dd.mm.yyyy" splits into dd, ., mm, ., yyyy and gives "dd.MM.yyyy".
QString ToolkitDateFormat(const sys::FormatSettings& settings) {
  const std::string& format = settings.ShortDateFormat();
  QString out;
  for (std::size_t i = 0; i < format.size();) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
    std::size_t run = 1;
    while (i + run < format.size() && std::tolower(static_cast<unsigned char>(format[i + run])) == c) ++run;
    if (c == 'd') {
      out += QString(static_cast<int>(std::min<std::size_t>(run, 4)), 'd');
    } else if (c == 'm') {
      out += QString(static_cast<int>(std::min<std::size_t>(run, 4)), 'M');
    } else if (c == 'y') {
      // One or two y's give the two-digit year; three or more give the four-digit one.
      out += run <= 2 ? QString("yy") : QString("yyyy");
    } else if (c == '/') {
      out += QString(static_cast<int>(run), QChar(settings.DateSeparator()));
    } else if (std::isalpha(static_cast<unsigned char>(c))) {
      out += "'" + QString::fromUtf8(format.substr(i, run)) + "'";
    } else if (c == '\'' || c == '"') {
      // Literal text of the platform's format.
      const std::size_t close = format.find(format[i], i + 1);
      const std::string literal = format.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
      out += "'" + QString::fromUtf8(literal) + "'";
      i = close == std::string::npos ? format.size() : close + 1;
      continue;
    } else {
      out += QString::fromUtf8(format.substr(i, run));
    }
    i += run;
  }
  return out;
}

DatePicker::DatePicker(QWidget* parent) : QDateEdit(parent) {
  setCalendarPopup(true);
  setDisplayFormat(ToolkitDateFormat(sys::FormatSettings()));
  setDate(QDate::currentDate());
  // dayChanged follows every dateChanged, including a switch to the empty value.
  connect(this, &QDateEdit::dateChanged, this, [this] { emit dayChanged(); });
}

void DatePicker::SetFormat(const sys::FormatSettings& settings) { setDisplayFormat(ToolkitDateFormat(settings)); }

void DatePicker::SetNullable(bool nullable) {
  nullable_ = nullable;
  if (nullable) {
    setMinimumDate(kEmptyDate);
    // Shown for the minimum, which stands for "no date": one blank.
    setSpecialValueText(" ");
  } else {
    if (IsEmpty()) setDate(QDate::currentDate());
    setSpecialValueText(QString());
    clearMinimumDate();
  }
}

// Only a nullable box can be empty; on a non-nullable box the same date counts as an ordinary
// date.
bool DatePicker::IsEmpty() const { return nullable_ && date() == kEmptyDate; }

// Does nothing on a non-nullable box.
void DatePicker::Clear() {
  if (nullable_) setDate(kEmptyDate);
}

std::optional<std::int32_t> DatePicker::Day() const {
  if (IsEmpty()) return std::nullopt;
  return DayNumberOf(date());
}

void DatePicker::SetDay(std::optional<std::int32_t> day) {
  // A missing day and day number zero both empty the box; on a non-nullable box they leave it
  // unchanged.
  if (!day || *day == 0) {
    Clear();
    return;
  }
  setDate(DateOfDayNumber(*day));
}

std::string DatePicker::IsoText() const {
  const std::optional<std::int32_t> day = Day();
  return day ? DateToText(*day) : std::string();
}

void DatePicker::SetIsoText(const std::string& text) {
  // Text that is not a valid ISO date, empty text included, clears the box.
  const QDate date = QDate::fromString(QString::fromStdString(text), Qt::ISODate);
  if (date.isValid()) setDate(date);
  else Clear();
}

void DatePicker::keyPressEvent(QKeyEvent* event) {
  // Delete and Backspace empty a nullable box instead of editing a section.
  if (nullable_ && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
    Clear();
    return;
  }
  // Any other key moves an empty box to today first, so the key edits a real date; Tab and Backtab
  // only move focus and leave the box empty.
  if (IsEmpty() && event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab) setDate(QDate::currentDate());
  QDateEdit::keyPressEvent(event);
}

void DatePicker::mousePressEvent(QMouseEvent* event) {
  // An empty box opens its calendar on today, not on the stand-in date.
  if (IsEmpty()) setDate(QDate::currentDate());
  QDateEdit::mousePressEvent(event);
}

}  // namespace lumora::ui
