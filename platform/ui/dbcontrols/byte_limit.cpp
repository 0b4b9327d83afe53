/*
 * Enforces field sizes counted in UTF-8 bytes. A validator refuses line-edit text that would pass
 * the limit, and a memo's text is cut back after each change to the longest start made of whole
 * characters that fits.
 */
#include "platform/ui/dbcontrols/byte_limit.h"

#include <QPlainTextEdit>
#include <QTextCursor>

#include "platform/data/utf8_text.h"
#include "platform/ui/qt_text.h"

namespace lumora::ui {

ByteLimitValidator::ByteLimitValidator(int maxBytes, QObject* parent) : QValidator(parent), maxBytes_(maxBytes) {}

QValidator::State ByteLimitValidator::validate(QString& input, int&) const {
  // A limit of 0 or less means no limit, as in CutToBytes and LimitPlainText.
  if (maxBytes_ <= 0) return Acceptable;
  return input.toUtf8().size() <= maxBytes_ ? Acceptable : Invalid;
}

QString CutToBytes(const QString& text, int maxBytes) {
  const std::string bytes = FromQ(text);
  if (maxBytes <= 0 || bytes.size() <= static_cast<size_t>(maxBytes)) return text;
  // Text already within the limit is returned unchanged, and otherwise Utf8CutLength gives the
  // length to keep.
  return ToQ(bytes.substr(0, Utf8CutLength(bytes, static_cast<size_t>(maxBytes))));
}

void LimitPlainText(QPlainTextEdit* edit, int maxBytes) {
  if (maxBytes <= 0) return;
  QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, maxBytes] {
    const QString text = edit->toPlainText();
    const QString cut = CutToBytes(text, maxBytes);
    // This check ends the loop: setPlainText sends textChanged again, and that second pass finds
    // nothing to cut and returns.
    if (cut.size() == text.size()) return;
    edit->setPlainText(cut);
    edit->moveCursor(QTextCursor::End);
  });
}

}  // namespace lumora::ui
