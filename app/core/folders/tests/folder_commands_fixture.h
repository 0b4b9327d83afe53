#pragma once
// The folder commands, the properties dialog's logic and the folder
// filters over the folder tree's fixture (folders_fixture.h): a user
// database made by the shipped creation script, the record rules, link
// rules and recycle store bound, recording command windows.

#include <functional>
#include <memory>
#include <string>

#include "app/core/folders/folder_command_fakes.h"
#include "app/core/folders/folder_commands.h"
#include "app/core/folders/folder_filters.h"
#include "app/core/folders/tests/folders_fixture.h"

namespace lumora::core::testing {

struct FolderCommandsTest : FolderTest {
  void SetUp() override {
    FolderTest::SetUp();
    if (HasFatalFailure()) return;
    Services.DataModule = &Module();
    Services.Pane = Pane.get();
    Services.Tree = &Tree;
    Services.Dialogs = &Dialogs;
    Services.Rules = Rules.get();
    Services.Recycle = Recycle.get();
    Services.Windows = &CommandWindows;
    Services.View = &View;
    Commands = std::make_unique<FolderCommands>(Services);
    OpenTree();
  }
  void TearDown() override {
    CommandWindows.Dialogs.clear();
    Commands.reset();
    FolderTest::TearDown();
  }

  RecordingPropertiesView& Dialog() { return CommandWindows.Last(); }
  // The folder query's current Folder_ID.
  int CurrentID() { return Module().Query_folder->FieldByName("Folder_ID")->AsInteger(); }
  // Types a name into the dialog's name box (the box writes the field).
  void TypeName(const std::string& name) {
    molvex::TMolvexQuery& q = *Module().Query_folder;
    if (q.State() == TDataSetState::dsBrowse) q.Edit();
    q.FieldByName("Folder")->SetAsString(name);
  }
  int FolderRows(const std::string& where) { return Count("select Folder_ID from folder where " + where); }

  TFolderCommandServices Services;
  RecordingFolderCommandWindows CommandWindows;
  std::unique_ptr<FolderCommands> Commands;
};

}  // namespace lumora::core::testing
