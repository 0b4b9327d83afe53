#pragma once
// What the folder commands, the properties dialog and the folder filters
// work on: the data module (Query_folder, Query_fldFilters), the folder
// tree's logic and nodes, the dialog service, the record rules (the
// scratch query and the Parent of a new folder), the recycle store and the
// windows (IFolderCommandWindows, folder_commands.h).

namespace lumora::ui {
class DbTreeModel;
class IDialogs;
}  // namespace lumora::ui

namespace lumora::core {

class FolderTree;
class IFolderCommandWindows;
class IMainFrameView;
class RecordRules;
class RecycleStore;
class TDataModule1;

struct TFolderCommandServices {
  TDataModule1* DataModule = nullptr;        // required
  // The folder tree: path, click, focused-folder change, and its nodes
  // over Query_folder. Required but for the properties dialog of a picture
  // (no path, and OK opens nothing).
  FolderTree* Pane = nullptr;
  ui::DbTreeModel* Tree = nullptr;
  ui::IDialogs* Dialogs = nullptr;           // required
  RecordRules* Rules = nullptr;              // required
  RecycleStore* Recycle = nullptr;           // the commands: required
  IFolderCommandWindows* Windows = nullptr;  // the commands: required
  IMainFrameView* View = nullptr;            // the filters: the picker's text
};

}  // namespace lumora::core
