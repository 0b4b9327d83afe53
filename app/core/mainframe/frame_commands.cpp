/*
 * Connects the command interface to the running frame. DataModuleCommandData answers lookups on
 * the data module's queries and tables. FrameCommands forwards frame actions to the controller,
 * the view, the record opener or optional callbacks. FrameCommandSet builds both together with a
 * RecordOpening and a CommandInterface. On construction it installs the interface as the frame's
 * command sink and its record opener as the frame's Records, and it clears both on destruction, so
 * commands reach these objects only while the set lives.
 */
#include "app/core/mainframe/frame_commands.h"

#include "app/core/datamodule/data_module.h"
#include "app/core/mainframe/main_frame_controller.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_table.h"
#include "platform/data/fields/field.h"
#include "platform/data/variant.h"

namespace lumora::core {

// Uses the shared scratch query Query_misc, closing it before and after, so any statement it held
// before is replaced and no rows stay open.
bool DataModuleCommandData::FirstInteger(const std::string& sql, int& value) {
  molvex::TMolvexQuery& query = *dm_.Query_misc;
  query.Close();
  query.SetSQLText(sql);
  query.Open();
  const bool found = !query.IsEmpty();
  // Only the first field of the first row is read; value stays untouched when the result is empty.
  if (found) value = query.Fields()[0]->AsInteger();
  query.Close();
  return found;
}

bool DataModuleCommandData::WithFolder(const std::string& filter, const std::function<void()>& whenFound) {
  molvex::TMolvexQuery& folder = *dm_.Query_folder;
  if (!folder.Active()) return false;
  const std::string remembered = folder.Filter();
  // The remembered filter goes back whatever happens in between.
  struct Restore {
    // Holds references, so remembered must outlive the guard; it does, since the guard is declared
    // later in the same scope and destroyed first.
    molvex::TMolvexQuery& folder;
    const std::string& text;
    ~Restore() {
      // A destructor must not let an exception out, so a failure to set the filter back is
      // swallowed.
      try {
        folder.SetFilter(text);
      } catch (...) {
      }
    }
  } restore{folder, remembered};
  folder.SetFilter(filter);
  // whenFound runs with the cursor on the first row passing the filter and while that filter is
  // still in force, before the guard puts the old one back.
  if (!folder.FindFirst()) return false;
  whenFound();
  return true;
}

bool DataModuleCommandData::FindImportFilter(const std::string& name, std::string& firstField) {
  molvex::TMolvexTable* table = dm_.Table_imp_type;
  if (!table) return false;
  // The import-type table is opened on first use and left open.
  if (!table->Active()) table->Open();
  // FindKey looks the name up by the table's key; the first field of the found row is handed back
  // as text.
  if (!table->FindKey({Variant(name)})) return false;
  firstField = table->Fields()[0]->AsString();
  return true;
}

bool DataModuleCommandData::LocateFolder(int folderID) {
  molvex::TMolvexQuery& folder = *dm_.Query_folder;
  // A closed folder query never finds a folder.
  return folder.Active() && folder.Locate("Folder_ID", Variant(folderID), 0);
}

void FrameCommands::SetStatusText(const std::string& text) { view_.SetStatusText(text); }
void FrameCommands::goToMod(GoItem item) { frame_.goToMod(item); }

void FrameCommands::SetHighlightText(GoItem item, const std::string& words) {
  // The callbacks are optional; without one the call does nothing.
  if (SetHighlightOf) SetHighlightOf(item, words);
}

void FrameCommands::RunListSQL(GoItem item, const std::string& sql) {
  // Only a module window that is open gets the statement, looked up by the item's WindowName from
  // ModuleRowOf.
  if (IFrameModuleWindow* window = frame_.ModuleWindow(ModuleRowOf(item).WindowName)) window->RunListSQL(sql);
}

void FrameCommands::RunFastSearch(GoItem item, const std::string& text) {
  if (FastSearchOf) FastSearchOf(item, text);
}

void FrameCommands::openRecWin(const std::string& kind, int id) { records_.openRecWin(kind, id); }
void FrameCommands::FolderClick() { frame_.FolderPane().FolderClick(); }

std::string FrameCommands::LastReferenceFolder() {
  return LastReferenceFolderOf ? LastReferenceFolderOf() : std::string();
}

namespace {

// The lambdas hold references to frame, data and dm, so these must outlive the RecordOpening that
// keeps them. DatabasePath is read on each call, so it follows a database switched later.
TRecordOpeningServices RecordServices(MainFrameController& frame, DataModuleCommandData& data, TDataModule1& dm,
                                      const TFrameCommandServices& services) {
  TRecordOpeningServices s;
  s.Editors = services.Editors;
  s.Shell = services.Shell;
  s.LocateFolder = [&data](int id) { return data.LocateFolder(id); };
  s.FolderClick = [&frame] { frame.FolderPane().FolderClick(); };
  s.DatabasePath = [&dm] { return dm.CurrentDatabasePath; };
  return s;
}

}  // namespace

// Members are built in declaration order: data_ before records_, whose LocateFolder lambda
// captures data_, and records_ before frameCommands_, which keeps a reference to it.
FrameCommandSet::FrameCommandSet(MainFrameController& frame, IMainFrameView& view, TDataModule1& dataModule,
                                 const TFrameCommandServices& services)
    : frame_(frame),
      data_(dataModule),
      records_(RecordServices(frame, data_, dataModule, services)),
      frameCommands_(frame, view, records_) {
  TCommandServices s;
  s.Frame = &frameCommands_;
  s.Data = &data_;
  s.Dialogs = services.Dialogs;
  s.Shell = services.Shell;
  s.OpenFormNames = services.OpenFormNames;
  s.Imports = services.Imports;
  s.ProgramPath = services.ProgramPath;
  s.Log = services.Log;
  // The Frame and Data pointers handed to the interface point into this set, so the interface must
  // not outlive it.
  commands_ = std::make_unique<CommandInterface>(std::move(s));
  frame_.SetCommandSink(commands_.get());
  frame_.Records = &records_;
}

FrameCommandSet::~FrameCommandSet() {
  // Unhooking first stops the frame from calling into the interface and record opener that are
  // destroyed right after.
  frame_.SetCommandSink(nullptr);
  frame_.Records = nullptr;
}

}  // namespace lumora::core
