#pragma once
// A date box with a calendar pop-up, showing dates in the program's short
// date form (FormatSettings). Where a field may be null the box may be
// empty: it then shows nothing, Delete or Backspace empties it, and opening
// it starts on today.

#include <QDateEdit>
#include <cstdint>
#include <optional>
#include <string>

namespace lumora::sys {
class FormatSettings;
}

namespace lumora::ui {

// The toolkit's display format for the short date form of settings
// ("m/d/yyyy" with "/" gives "M/d/yyyy"; "dd.mm.yyyy" with "." gives
// "dd.MM.yyyy").
QString ToolkitDateFormat(const sys::FormatSettings& settings);

class DatePicker : public QDateEdit {
  Q_OBJECT

 public:
  explicit DatePicker(QWidget* parent = nullptr);

  void SetFormat(const sys::FormatSettings& settings);
  void SetNullable(bool nullable);
  bool Nullable() const { return nullable_; }

  bool IsEmpty() const;
  void Clear();
  // The day number (platform/data's date_time.h); nullopt when empty.
  std::optional<std::int32_t> Day() const;
  void SetDay(std::optional<std::int32_t> day);
  // "yyyy-mm-dd", "" when empty; an unreadable text empties the box.
  std::string IsoText() const;
  void SetIsoText(const std::string& text);

 signals:
  // The date changed, or the box was emptied.
  void dayChanged();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  bool nullable_ = false;
};

}  // namespace lumora::ui
