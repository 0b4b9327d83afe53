#pragma once
// Length limits of text editors over string fields. A field's size counts
// bytes of UTF-8; an editor shows characters. Typing that would pass the
// size is refused (the text stays as it was), so no character is ever cut
// in half. A memo has no validator: text past the size is cut back to the
// last whole character that fits.

#include <QValidator>

class QPlainTextEdit;

namespace lumora::ui {

class ByteLimitValidator : public QValidator {
  Q_OBJECT

 public:
  ByteLimitValidator(int maxBytes, QObject* parent);
  State validate(QString& input, int& pos) const override;
  int MaxBytes() const { return maxBytes_; }

 private:
  int maxBytes_;
};

// The longest start of text whose UTF-8 fits maxBytes (whole characters).
QString CutToBytes(const QString& text, int maxBytes);
// Keeps a memo's text within maxBytes (0: no limit).
void LimitPlainText(QPlainTextEdit* edit, int maxBytes);

}  // namespace lumora::ui
