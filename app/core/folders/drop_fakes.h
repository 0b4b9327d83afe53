#pragma once
// A recording task editor for the folder tree's drop: every editor made
// and every call on it is one line of Calls ("TForm_task_record 0 select
// ...", "Save and New", "Description <text>", "dxPickEdit_ID_Folder
// <item>", "focus dxDBMemo_Task"). The desktop program uses it until the
// tasks window registers its editor.

#include <memory>
#include <string>
#include <vector>

#include "app/core/folders/folder_drop_handler.h"

namespace lumora::core {

class RecordingTaskEditors : public ITaskEditorFactory {
 public:
  ITaskEditor* CreateTaskEditor(const TRecordHandOver& handOver) override;

  std::vector<std::string> Calls;
  // The description of the last editor.
  std::string Description;

 private:
  class Editor;
  std::vector<std::unique_ptr<ITaskEditor>> editors_;
};

}  // namespace lumora::core
