/*
 * A fake task editor factory: each CreateTaskEditor call logs the hand-over's RecID and RecSQL,
 * makes an Editor kept alive in editors_ and returns it. Each Editor appends its calls to the
 * owner's Calls; SetDescription also keeps the text in Description.
 */
#include "app/core/folders/drop_fakes.h"

namespace lumora::core {

class RecordingTaskEditors::Editor : public ITaskEditor {
 public:
  explicit Editor(RecordingTaskEditors& owner) : owner_(owner) {}
  void SaveAndNew() override { owner_.Calls.push_back("Save and New"); }
  void SetDescription(const std::string& text) override {
    owner_.Description = text;
    owner_.Calls.push_back("Description " + text);
  }
  void SelectFolderItem(const std::string& item) override { owner_.Calls.push_back("dxPickEdit_ID_Folder " + item); }
  void FocusTaskText() override { owner_.Calls.push_back("focus dxDBMemo_Task"); }

 private:
  RecordingTaskEditors& owner_;
};

ITaskEditor* RecordingTaskEditors::CreateTaskEditor(const TRecordHandOver& handOver) {
  Calls.push_back("TForm_task_record " + std::to_string(handOver.RecID) + " " + handOver.RecSQL);
  editors_.push_back(std::make_unique<Editor>(*this));
  // editors_ owns the editor, so the returned pointer stays valid as long as the factory.
  return editors_.back().get();
}

}  // namespace lumora::core
