#pragma once
// UTF-8 std::string and QString meet only at the widget boundary.

#include <QString>
#include <string>

namespace lumora::ui {

inline QString ToQ(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
inline std::string FromQ(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace lumora::ui
