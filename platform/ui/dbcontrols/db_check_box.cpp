/*
 * Binds a check box to a field: the link's OnChange reads the field again through the value map,
 * and a click by the user writes the mapped text.
 */
#include "platform/ui/dbcontrols/db_check_box.h"

#include <QSignalBlocker>
#include <exception>

#include "platform/ui/qt_text.h"

namespace lumora::ui {

DbCheckBox::DbCheckBox(QWidget* parent) : QCheckBox(parent) {
  link_.OnChange = [this] { Refresh(); };
  connect(this, &QCheckBox::clicked, this, [this](bool checked) {
    try {
      link_.WriteChecked(map_, checked);
    } catch (const std::exception& e) {
      // A refused write shows the stored value again and passes the error text on through
      // writeRefused.
      Refresh();
      emit writeRefused(ToQ(e.what()));
    }
  });
}

void DbCheckBox::SetDataSource(TDataSource* source) {
  link_.SetDataSource(source);
  Refresh();
}

void DbCheckBox::SetDataField(const std::string& field) { link_.SetFieldName(field); }

void DbCheckBox::SetValueMap(CheckValues map) {
  map_ = std::move(map);
  Refresh();
}

void DbCheckBox::Refresh() {
  // Signals are blocked so that showing the stored value notifies no listener.
  QSignalBlocker block(this);
  setChecked(link_.Checked(map_));
}

}  // namespace lumora::ui
