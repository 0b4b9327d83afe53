#pragma once
// The main frame's small dialogs and its command interface in the desktop
// program: FrameDialogHooks gives the frame's hooks for File | Database |
// Backup Database..., Configure Remote Database..., Help | About Lumora
// and the backup window of the unattended backup at close;
// FrameCommandWiring makes the record-editor factory and the command set
// and installs the command interface as the frame's command sink.

#include <functional>
#include <memory>
#include <string>

#include <QObject>
#include <QPointer>

#include "app/core/mainframe/main_frame_controller.h"
#include "platform/ui/model/services.h"

namespace lumora::core {

class FrameCommandSet;
class RecordEditorFactory;
class TDataModule1;
class TForm_center;

// frame: the main window once it exists (the hooks are made before it).
TMainFrameHooks FrameDialogHooks(const ui::Services& services, TDataModule1& dataModule,
                                 std::function<TForm_center*()> frame);

class FrameCommandWiring {
 public:
  // programPath: the program a database file of a command starts.
  FrameCommandWiring(TForm_center& frame, TDataModule1& dataModule, const ui::Services& services,
                     std::string programPath);
  ~FrameCommandWiring();
  FrameCommandWiring(const FrameCommandWiring&) = delete;
  FrameCommandWiring& operator=(const FrameCommandWiring&) = delete;

  RecordEditorFactory& Editors() { return *editors_; }
  FrameCommandSet& Commands() { return *commands_; }

 private:
  std::unique_ptr<RecordEditorFactory> editors_;
  std::unique_ptr<FrameCommandSet> commands_;
  QPointer<QObject> filter_;
};

}  // namespace lumora::core
