/*
 * Colour picker combo whose items store their 0xRRGGBB value, with a trailing "Custom..." item
 * flagged by its own role. Choosing a named item emits the colour straight away. Choosing
 * "Custom..." opens the colour dialog seeded with the last real choice and adds a new swatch
 * before "Custom..." when needed.
 */
#include "platform/ui/kit/colour_combo.h"

#include <QColor>
#include <QPixmap>

#include "platform/ui/model/dialogs.h"

namespace lumora::ui {

namespace {

constexpr int kRgbRole = Qt::UserRole;
constexpr int kCustomRole = Qt::UserRole + 1;

struct Named {
  const char* name;
  std::uint32_t rgb;
};
constexpr Named kColours[] = {
    {"Black", 0x000000}, {"Maroon", 0x800000}, {"Green", 0x008000},  {"Olive", 0x808000},
    {"Navy", 0x000080},  {"Purple", 0x800080}, {"Teal", 0x008080},   {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0xFF0000},   {"Lime", 0x00FF00},   {"Yellow", 0xFFFF00},
    {"Blue", 0x0000FF},  {"Fuchsia", 0xFF00FF}, {"Aqua", 0x00FFFF}, {"White", 0xFFFFFF},
};

QIcon Swatch(std::uint32_t rgb) {
  QPixmap pixmap(16, 12);
  pixmap.fill(QColor::fromRgb(rgb));
  return QIcon(pixmap);
}

}  // namespace

ColourCombo::ColourCombo(IDialogs& dialogs, QWidget* parent) : QComboBox(parent), dialogs_(dialogs) {
  for (const Named& c : kColours) AddColour(tr(c.name), c.rgb);
  addItem(tr("Custom..."));
  setItemData(count() - 1, true, kCustomRole);
  connect(this, QOverload<int>::of(&QComboBox::activated), this, &ColourCombo::Activated);
}

int ColourCombo::AddColour(const QString& name, std::uint32_t rgb) {
  int at = count();
  // Custom colours go before "Custom...".
  if (at > 0 && itemData(at - 1, kCustomRole).toBool()) --at;
  insertItem(at, Swatch(rgb), name, QVariant::fromValue<uint>(rgb));
  return at;
}

std::uint32_t ColourCombo::Colour() const { return itemData(currentIndex(), kRgbRole).toUInt(); }

void ColourCombo::SetColour(std::uint32_t rgb) {
  for (int i = 0; i < count(); ++i)
    if (!itemData(i, kCustomRole).toBool() && itemData(i, kRgbRole).toUInt() == rgb) {
      setCurrentIndex(i);
      last_ = i;
      return;
    }
  // An unlisted colour becomes a new item, named by its hex name and placed before "Custom...", so
  // setting the same colour again later reuses that item.
  last_ = AddColour(QColor::fromRgb(rgb).name(), rgb);
  setCurrentIndex(last_);
}

void ColourCombo::Activated(int index) {
  if (!itemData(index, kCustomRole).toBool()) {
    last_ = index;
    emit ColourChosen(Colour());
    return;
  }
  // last_ always points at a colour item, so the dialog starts from the previous choice and
  // cancelling restores that choice.
  std::uint32_t rgb = itemData(last_, kRgbRole).toUInt();
  if (!dialogs_.ChooseColour(rgb)) {
    setCurrentIndex(last_);
    return;
  }
  // Any bits above the low 24 are masked off, so the result matches named items.
  SetColour(rgb & 0xFFFFFF);
  emit ColourChosen(Colour());
}

}  // namespace lumora::ui
