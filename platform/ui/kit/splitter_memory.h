#pragma once
// The sizes of a splitter's panes as a settings value ("226,574"), to keep
// them between runs. A value that does not fit the splitter (another
// number of panes, a bad number) leaves the splitter as it is.

#include <QString>

class QSplitter;

namespace lumora::ui {

QString SplitterSizesText(const QSplitter& splitter);
bool RestoreSplitterSizes(QSplitter& splitter, const QString& text);

}  // namespace lumora::ui
