#pragma once
// The command interface and record opening wired to the real frame:
// DataModuleCommandData runs the lookups on the data module's scratch
// query, folder query and import-type table; FrameCommands reaches the
// frame, its module windows and the folder pane; FrameCommandSet owns one
// of each with the CommandInterface and the RecordOpening and installs the
// interface as the frame's command sink.

#include <functional>
#include <memory>
#include <string>

#include "app/core/mainframe/command_interface.h"
#include "app/core/mainframe/record_opening.h"

namespace lumora::core {

class IMainFrameView;
class MainFrameController;
class TDataModule1;

class DataModuleCommandData : public ICommandData {
 public:
  explicit DataModuleCommandData(TDataModule1& dataModule) : dm_(dataModule) {}
  bool FirstInteger(const std::string& sql, int& value) override;
  bool WithFolder(const std::string& filter, const std::function<void()>& whenFound) override;
  bool FindImportFilter(const std::string& name, std::string& firstField) override;
  // Moves the folder query to a Folder_ID; false when it is not there.
  bool LocateFolder(int folderID);

 private:
  TDataModule1& dm_;
};

class FrameCommands : public ICommandFrame {
 public:
  FrameCommands(MainFrameController& frame, IMainFrameView& view, RecordOpening& records)
      : frame_(frame), view_(view), records_(records) {}
  void SetStatusText(const std::string& text) override;
  void goToMod(GoItem item) override;
  void SetHighlightText(GoItem item, const std::string& words) override;
  void RunListSQL(GoItem item, const std::string& sql) override;
  void RunFastSearch(GoItem item, const std::string& text) override;
  void openRecWin(const std::string& kind, int id) override;
  void FolderClick() override;
  std::string LastReferenceFolder() override;
  // "lastRefFld" comes from the folder tree once it lands.
  std::function<std::string()> LastReferenceFolderOf;
  // The module's highlight text, kept with the toolbar's fast searches.
  std::function<void(GoItem item, const std::string& words)> SetHighlightOf;
  // The module window's fast search (the text into its box, the search
  // run); none: nothing.
  std::function<void(GoItem item, const std::string& text)> FastSearchOf;

 private:
  MainFrameController& frame_;
  IMainFrameView& view_;
  RecordOpening& records_;
};

struct TFrameCommandServices {
  ui::IDialogs* Dialogs = nullptr;
  sys::IShell* Shell = nullptr;
  ui::FormRegistry* OpenFormNames = nullptr;
  IRecordEditorFactory* Editors = nullptr;
  IImportWindows* Imports = nullptr;
  std::string ProgramPath;
  std::function<void(const std::string& line)> Log;
};

class FrameCommandSet {
 public:
  // Installs Commands() as frame's command sink; the set must outlive the
  // frame's last command.
  FrameCommandSet(MainFrameController& frame, IMainFrameView& view, TDataModule1& dataModule,
                  const TFrameCommandServices& services);
  ~FrameCommandSet();

  CommandInterface& Commands() { return *commands_; }
  RecordOpening& Records() { return records_; }
  FrameCommands& Frame() { return frameCommands_; }

 private:
  MainFrameController& frame_;
  DataModuleCommandData data_;
  RecordOpening records_;
  FrameCommands frameCommands_;
  std::unique_ptr<CommandInterface> commands_;
};

}  // namespace lumora::core
