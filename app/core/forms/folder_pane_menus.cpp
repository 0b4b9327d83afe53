/*
 * Puts the folder pane's pop-up menu into a fixed order and reads it back. ArrangeFolderMenu takes
 * every action off the menu and then walks the FolderMenuItems table. An empty name adds a new
 * separator. A name found among the removed actions re-adds that action. A name not found adds a
 * disabled placeholder with the table's caption. Actions the table does not name go at the end, so
 * a second call gives the same order.
 */
#include "app/core/forms/folder_pane_menus.h"

#include <QAction>
#include <QMenu>

#include "platform/ui/qt_text.h"

namespace lumora::core {

const std::vector<FolderMenuItem>& FolderMenuItems() {
  static const std::vector<FolderMenuItem> items = {
      {"Action_Fld_newChild", "New Folder..."},
      {"Action_collection_newChild", "New Collection..."},
      {"", ""},
      {"Action_Fld_delete", "Delete"},
      {"Action_Fld_rename", "Rename"},
      {"", ""},
      {"Action_fldLeft", "Move Left"},
      {"Action_fldUp", "Move Up"},
      {"Action_fldDown", "Move Down"},
      {"", ""},
      {"Action_Fld_chooser", "Field Chooser..."},
      {"Action_Fld_removeSort", "Remove Sorting"},
      {"Action_searchAllMod", "Search All Modules"},
      {"", ""},
      {"Action_fld_editFilter", "Project Filters"},
      {"", ""},
      {"Action_Fld_prop", "Properties..."},
  };
  return items;
}

void ArrangeFolderMenu(QMenu& menu) {
  const QList<QAction*> present = menu.actions();
  for (QAction* a : present) {
    menu.removeAction(a);
    // Only separators the menu owns are deleted, and only later; the table below rebuilds all
    // separators.
    if (a->isSeparator() && a->parent() == &menu) a->deleteLater();
  }
  QList<QAction*> rest;
  for (QAction* a : present)
    if (!a->isSeparator()) rest.push_back(a);
  for (const FolderMenuItem& item : FolderMenuItems()) {
    if (*item.Action == '\0') {
      menu.addSeparator();
      continue;
    }
    QAction* action = nullptr;
    for (QAction* a : rest)
      if (a->objectName() == item.Action) action = a;
    if (action) {
      rest.removeOne(action);
    } else {
      action = new QAction(item.Caption, &menu);
      action->setObjectName(item.Action);
      action->setEnabled(false);
    }
    menu.addAction(action);
  }
  for (QAction* a : rest) menu.addAction(a);
}

std::vector<std::string> MenuCaptions(const QMenu& menu) {
  std::vector<std::string> captions;
  for (const QAction* a : menu.actions()) captions.push_back(a->isSeparator() ? "-" : ui::FromQ(a->text()));
  return captions;
}

}  // namespace lumora::core
