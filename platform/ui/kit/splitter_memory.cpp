/*
 * Writes a splitter's pane sizes as comma-separated numbers and reads them back, all or none.
 */
#include "platform/ui/kit/splitter_memory.h"

#include <QSplitter>
#include <QStringList>

namespace lumora::ui {

namespace {
constexpr int kMaxPaneSize = 100000;
}

QString SplitterSizesText(const QSplitter& splitter) {
  QStringList parts;
  for (int size : splitter.sizes()) parts << QString::number(size);
  return parts.join(',');
}

bool RestoreSplitterSizes(QSplitter& splitter, const QString& text) {
  QStringList parts = text.split(',');
  // The count must match exactly; "226,574" fits only a two-pane splitter.
  if (parts.size() != splitter.count()) return false;
  QList<int> sizes;
  for (const QString& part : parts) {
    bool ok = false;
    int size = part.trimmed().toInt(&ok);
    // Each part may carry spaces but must be a whole number from 0 to kMaxPaneSize.
    if (!ok || size < 0 || size > kMaxPaneSize) return false;
    sizes << size;
  }
  splitter.setSizes(sizes);
  return true;
}

}  // namespace lumora::ui
