#include "app/core/mainframe/main_frame_controller.h"

#include <algorithm>
#include <filesystem>

#include "app/core/database_marker.h"
#include "app/core/datamodule/data_module.h"
#include "app/core/folders/folder_statements.h"
#include "app/core/form_db_backup_controller.h"
#include "app/core/mainframe/list_status.h"
#include "app/core/mainframe/url_params.h"
#include "app/core/registry_values.h"
#include "app/core/settings.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_table.h"
#include "platform/data/fields/field.h"
#include "platform/data/variant.h"
#include "platform/sys/help.h"
#include "platform/sys/hand_over.h"
#include "platform/sys/install_paths.h"
#include "platform/sys/shell.h"
#include "platform/sys/text_file.h"
#include "platform/ui/model/controls/command_sink.h"
#include "platform/ui/model/dialogs.h"
#include "platform/ui/model/form_registry.h"
#include "platform/ui/model/services.h"

namespace lumora::core {

IMainFrameView::~IMainFrameView() = default;
IFrameModuleWindow::~IFrameModuleWindow() = default;
IModuleWindowFactory::~IModuleWindowFactory() = default;
IFolderPane::~IFolderPane() = default;

namespace {

std::string FileNameOf(const std::string& path) {
  // Both slash kinds count as separators: "a/b\c.lsl" gives "c.lsl".
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  // An empty path or a folder counts as missing; filesystem errors give false through ec.
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// A path named on the command line as a full path (relative to the
// working folder); the program may change folders later.
std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(path, ec);
  // When absolute fails, the path is kept as given.
  return ec ? path : full.lexically_normal().string();
}

// The first field of the folder query's current row as text, or "-1".
std::string CurrentFolderID(molvex::TMolvexQuery& folder) {
  // The text "-1" is the no-folder marker that fldRefresh compares against.
  if (!folder.Active() || folder.IsEmpty() || folder.Fields().Count() == 0) return "-1";
  return folder.Fields()[0]->AsString();
}

std::string CurrentFolderField(molvex::TMolvexQuery& folder, const char* name) {
  if (!folder.Active() || folder.IsEmpty()) return {};
  TField* field = folder.FindField(name);
  return field ? field->AsString() : std::string();
}

// Moves the folder query to the folder of a Folder_ID given as text; false
// when the text is no number or no row has it.
bool LocateFolder(molvex::TMolvexQuery& folder, const std::string& id) {
  int value = 0;
  // Folder_ID is searched as an integer, so the text must parse first; a closed query finds
  // nothing.
  if (!folder.Active() || !Settings::ParseInteger(id, value)) return false;
  return folder.Locate("Folder_ID", Variant(value), 0);
}

}  // namespace

// Stands in for the folder tree until it lands: a folder click switches to
// the module of the folder's type (a folder of no module to the module
// whose filter the tree carries); on the folder list, opening a folder
// shows the folder list and a click stays there.
class MainFrameController::StandInFolderPane : public IFolderPane {
 public:
  explicit StandInFolderPane(MainFrameController& frame) : frame_(frame) {}
  // Nothing happens on the folder list itself. Otherwise item starts as the current filter item,
  // and GoItemOfFolderType may replace it from the folder's Fld_type before the switch.
  void FolderClick() override {
    molvex::TMolvexQuery& folder = *frame_.s_.DataModule->Query_folder;
    if (!folder.Active() || folder.IsEmpty()) return;
    if (frame_.filterItem_ == GoItem::kFolder) return;
    GoItem item = frame_.filterItem_;
    GoItemOfFolderType(CurrentFolderField(folder, "Fld_type"), item);
    frame_.goToMod(item);
  }
  // The folder list shows the current folder in its inspector.
  void openFolder() override {
    if (frame_.filterItem_ == GoItem::kFolder) frame_.goToMod(GoItem::kFolder);
  }
  void fillLastFldList() override {}
  // Reopening reloads the folder rows, so the folder that was current is located again by its ID;
  // with no current folder nothing is located.
  void fldRefresh() override {
    molvex::TMolvexQuery& folder = *frame_.s_.DataModule->Query_folder;
    if (!folder.Active()) return;
    const std::string id = CurrentFolderID(folder);
    folder.Close();
    folder.Open();
    if (id != "-1") LocateFolder(folder, id);
  }
  void loadFldTabs() override {}
  std::string FolderPath() override { return CurrentFolderField(*frame_.s_.DataModule->Query_folder, "Folder"); }

 private:
  MainFrameController& frame_;
};

MainFrameController::MainFrameController(TMainFrameServices services, TMainFrameHooks hooks)
    : s_(services), hooks_(std::move(hooks)), standIn_(std::make_unique<StandInFolderPane>(*this)) {
  folderPane_ = standIn_.get();
  maintenance_ = std::make_unique<Maintenance>(*s_.DataModule, *s_.Dialogs, s_.Busy, this);
}

MainFrameController::~MainFrameController() = default;

void MainFrameController::SetFolderPane(IFolderPane* pane) { folderPane_ = pane ? pane : standIn_.get(); }
IFolderPane& MainFrameController::FolderPane() { return *folderPane_; }

std::string MainFrameController::Caption() const { return s_.DataModule->CurrentDatabasePath + kTitleSuffix; }

std::string MainFrameController::GlobalFile(const std::string& name, bool forWriting) const {
  // Global files resolve under "Global/" through InstallPaths, in write mode when the file is to
  // be written.
  return s_.Paths->resolve("Global/" + name, forWriting ? sys::InstallPaths::Write : sys::InstallPaths::Read);
}

// --- Create ------------------------------------------------------------------------------------------

void MainFrameController::FormCreate() {
  TDataModule1& dm = *s_.DataModule;
  Settings& ini = dm.IniSettings();
  // 2. The pixel density.
  CheckPixelChange();
  // 3. The working lists (OpenFormNames is the data module's registry).
  folderHistory_.clear();
  // 4. The status bar.
  bool statusBar = true;
  // When readSwitch fails, readOrInsert stores "yes" and statusBar keeps its default of true.
  if (!ini.readSwitch("application statusbar", statusBar)) ini.readOrInsert("application statusbar", "yes");
  s_.View->SetStatusBarVisible(statusBar);
  // 5.
  int catID = 0;
  // Only a missing key is written with "0"; LastTabCategoryID takes whatever catID holds after the
  // read.
  if (ini.readInteger("tabPane lastCatID", catID) == IntegerRead::kMissing) ini.readOrInsert("tabPane lastCatID", "0");
  LastTabCategoryID = catID;
  // 6.
  if (!ini.readSwitch("format double byte", dm.FormatDoubleByte)) ini.readOrInsert("format double byte", "no");
  // 7.
  s_.View->SetApplicationTitle(FileNameOf(dm.CurrentDatabasePath) + kTitleSuffix);
  // 8.
  dm.Query_fldFilters->Close();
  dm.Query_fldFilters->SetSQLText("select * from fldFilters order by Filter_name");
  dm.Query_fldFilters->Open();
  // 9. Missing files leave the lists empty.
  lookForItems_.clear();
  // searchAllMod.txt fills the look-for box and fldHistList.txt the folder history, whose
  // malformed entries are dropped before use.
  sys::ReadTextFileLines(GlobalFile("searchAllMod.txt", false), lookForItems_);
  s_.View->SetLookForItems(lookForItems_);
  sys::ReadTextFileLines(GlobalFile("fldHistList.txt", false), folderHistory_);
  DropMalformedHistoryEntries(folderHistory_);
  // 11.
  SearchFolderInheritsParent = Settings::EqualsYes(ini.readOrInsert("search folder inherits parent", "yes"));
  AdoptCategoriesForNewRecords = Settings::EqualsYes(ini.readOrInsert("adopt categories for new rec", "no"));
  int zoom = 100;
  // A read-only zoom that is no number falls back to 100, whatever text is stored.
  ReadOnlyZoom = Settings::ParseInteger(ini.readOrInsert("read only zoom", "100"), zoom) ? zoom : 100;
  // Inserted as "yes", but on only from the next run.
  if (const auto caseInsensitive = ini.read("advanced srch case insensitive"))
    AdvancedSearchCaseInsensitive = Settings::EqualsYes(*caseInsensitive);
  else
    ini.readOrInsert("advanced srch case insensitive", "yes");
}

void MainFrameController::CheckPixelChange() {
  Settings& ini = s_.DataModule->IniSettings();
  int stored = 0;
  // A stored value that is no number is treated as missing.
  if (ini.readInteger("pixelsPerInch", stored) != IntegerRead::kNumber) return;
  const int current = s_.View->PixelsPerInch();
  if (stored == current) return;
  // A denser screen than the one stored gets the larger size: stored 96 and current 144 give 640
  // by 430, while stored 144 and current 96 give 480 by 322.
  if (stored < current)
    s_.View->SetSize(640, 430);
  else
    s_.View->SetSize(480, 322);
  // The new density is written only where the key exists. sizeReset_ makes ReadGeometry keep this
  // size instead of the stored width and height.
  ini.updateIfPresent("pixelsPerInch", std::to_string(current));
  sizeReset_ = true;
}

// --- Show ----------------------------------------------------------------------------------------------

void MainFrameController::FormShow(const std::vector<std::string>& rawArgs) {
  TDataModule1& dm = *s_.DataModule;
  Settings& ini = dm.IniSettings();
  // UrlParams turns the raw arguments into the list used both for the database arguments and for
  // the commands run at the end.
  const std::vector<std::string> args = UrlParams(rawArgs);
  // 1. Database arguments: the last one wins. It is remembered as the last
  // database only once it has opened (below), so that a file that does not
  // exist or cannot be opened is never tried again at the next start.
  std::string named;
  // Each database argument overwrites CurrentDatabasePath, so the last one wins. named keeps its
  // absolute form to compare with after the open.
  for (const std::string& arg : args) {
    if (!IsDatabaseArgument(arg)) continue;
    named = AbsolutePath(arg);
    dm.CurrentDatabasePath = named;
  }
  // 2. A file that no longer exists: the one named on the command line is
  // named in the message.
  if (!FileExists(dm.CurrentDatabasePath)) {
    const std::string missing = dm.CurrentDatabasePath;
    dm.CurrentDatabasePath = dm.TemplateDatabase();
    // A missing named file is shown by its path. Without one, the last database was missing and
    // the template is announced instead.
    s_.Dialogs->MessageDlg(named.empty() ? std::string(kTemplateInsteadMessage) : NamedDatabaseMissingMessage(missing),
                           ui::TMsgDlgType::mtInformation, ui::mbOK);
    // Cleared so the template is never stored as the last database.
    named.clear();
  }
  // 3. A portable database.
  {
    const std::filesystem::path usb = std::filesystem::path(s_.Paths->ProgramFolder()) / "usb";
    std::error_code ec;
    if (std::filesystem::is_directory(usb, ec)) {
      std::vector<std::string> names;
      // Names are sorted, and the last one holding ".LSL" in any case wins: of "a.lsl" and "b.LSL"
      // the portable database is b.LSL. It overrides even a database named on the command line.
      for (const auto& entry : std::filesystem::directory_iterator(usb, ec)) names.push_back(entry.path().filename().string());
      std::sort(names.begin(), names.end());
      for (const std::string& name : names) {
        std::string upper = name;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
        if (upper.find(".LSL") != std::string::npos) dm.CurrentDatabasePath = (usb / name).string();
      }
    }
  }
  // 4, 5.
  const std::string opening = dm.CurrentDatabasePath;
  dm.openLastDB(opening);
  // The last database is stored only when the named one is what actually opened and
  // UserDatabaseOpen is true. A portable database, a fallback to the template or a failed open
  // leaves the stored value alone.
  if (!named.empty() && opening == named && dm.CurrentDatabasePath == named && dm.UserDatabaseOpen())
    SaveToReg(kProgramRegistryKey, kDbReOpenValue, StoredMarkerPath(named, *s_.Paths), dm.Config().Registry);
  folderPane_->fillLastFldList();
  // 6. Font; a size that is no number keeps the designed size.
  {
    const auto name = ini.read("form_center font name");
    int size = 0;
    const bool sized = ini.readInteger("form_center font size", size) == IntegerRead::kNumber;
    // The font changes only when a name or a numeric size is stored; a missing name keeps the
    // view's current font name.
    if (name || sized)
      s_.View->SetFrameFont(name ? *name : s_.View->FrameFontName(), sized ? std::optional<int>(size) : std::nullopt);
  }
  // 7. The notes index check.
  {
    const std::string words = dm.IndexFolder() + "/" + dm.Table_words_note->TableName() + ".DAT";
    // Without the notes word index file and with real-time full text on, a stored last module of
    // Notes becomes References before step 12 reads it.
    if (!FileExists(words) && dm.RealTimeFullText() && ini.read("last module") == std::optional<std::string>("Notes"))
      ini.updateIfPresent("last module", "References");
  }
  // 8, 9.
  ReadGeometry();
  s_.View->SetCaption(Caption());
  // 10.
  if (dm.UserDatabaseOpen()) {
    dm.Query_folder->Open();
    dm.Table_link_rec->Open();
    dm.Table_cat_x->Open();
  }
  // 11.
  if (const auto filter = ini.read("last fldFilter")) {
    // An empty stored filter leaves the folder query's filter state as it is; only a missing key
    // turns filtering off.
    if (!filter->empty()) {
      dm.Query_folder->SetFilter(*filter);
      dm.Query_folder->SetFilteredValue(true);
    }
  } else {
    ini.readOrInsert("last fldFilter", "");
    dm.Query_folder->SetFilteredValue(false);
  }
  // 12.
  if (const auto word = ini.read("last module")) {
    GoItem item;
    // A word that GoItemOfLastModule does not recognise switches no module.
    if (GoItemOfLastModule(*word, item)) goToMod(item);
  } else {
    ini.readOrInsert("last module", "References");
    goToMod(GoItem::kReference);
  }
  // 13.
  if (const auto last = ini.read("last folder")) {
    // The pane opens the last folder only when its ID parses and a row has it.
    if (LocateFolder(*dm.Query_folder, *last)) folderPane_->openFolder();
  }
  // 14.
  bool addCategory = false;
  if (ini.readSwitch("add category if not exist", addCategory)) {
    AddCategoryIfMissing = addCategory;
    // The New Categories folder is looked up or made only when the switch is on and a user
    // database is open.
    if (addCategory && dm.UserDatabaseOpen()) AddNewCategoriesFolder();
  } else {
    AddCategoryIfMissing = false;
    ini.readOrInsert("add category if not exist", "no");
  }
  // 15.
  for (const std::string& arg : args)
    if (!IsDatabaseArgument(arg)) ExecuteCommand(arg, "command line");
  // 16.
  s_.View->SetFolderFilterText("All Projects");
}

void MainFrameController::ReadGeometry() {
  Settings& ini = s_.DataModule->IniSettings();
  // After a density reset, the size set by CheckPixelChange stays. Otherwise the stored width and
  // height are used, each falling back to the designed value when it is no number.
  if (!sizeReset_) {
    const TFrameBounds designed = s_.View->Bounds();
    int width = designed.Width, height = designed.Height;
    if (ini.readInteger("form_center width", width) != IntegerRead::kNumber) width = designed.Width;
    if (ini.readInteger("form_center height", height) != IntegerRead::kNumber) height = designed.Height;
    s_.View->SetSize(width, height);
  }
  // A missing position is written back with its default; one that is no number falls back to the
  // default and stays in the file as it is.
  const auto position = [&ini](const char* key, int fallback) {
    int value = fallback;
    switch (ini.readInteger(key, value)) {
      case IntegerRead::kNumber:
        return value;
      case IntegerRead::kMissing:
        ini.readOrInsert(key, std::to_string(fallback));
        return fallback;
      case IntegerRead::kNotANumber:
        return fallback;
    }
    return fallback;
  };
  const int left = position("form_center left", kDefaultLeft);
  const int top = position("form_center top", kDefaultTop);
  s_.View->SetPosition(left, top);
  // Only the exact text "wsMaximized" maximizes; anything else shows the window normally.
  if (ini.readOrInsert("form_center windowstate", "wsNormal") == "wsMaximized")
    s_.View->ShowMaximized();
  else
    s_.View->ShowNormal();
}

void MainFrameController::AddNewCategoriesFolder() {
  TDataModule1& dm = *s_.DataModule;
  molvex::TMolvexQuery& q = *dm.Query_misc;
  const auto find = [&q] {
    q.Close();
    q.SetSQLText("select Folder_ID from folder where Folder = 'New Categories' and Deleted = ''");
    q.Open();
    return !q.IsEmpty();
  };
  // When no undeleted folder of that name exists, one is inserted at the top level (Parent -1) and
  // looked up again.
  if (!find()) {
    q.Close();
    try {
      q.SetSQLText(
          "INSERT INTO \"folder\" (Folder, Parent, Fld_type_ID, Fld_type) VALUES (\"New Categories\", -1, 7, "
          "\"Categories\")");
      q.ExecSQL();
    } catch (const std::exception&) {
      // Double quotes name columns in our SQL dialect: the same row with
      // literals.
      q.Close();
      q.SetSQLText(
          "INSERT INTO folder (Folder, Parent, Fld_type_ID, Fld_type) VALUES ('New Categories', -1, 7, "
          "'Categories')");
      q.ExecSQL();
    }
    // The pane is refreshed so the new folder appears before its ID is read.
    folderPane_->fldRefresh();
    find();
  }
  // q still holds the result of the last find, so a lookup that finds nothing gives -1.
  NewCategoriesFolderID = q.IsEmpty() ? -1 : q.Fields()[0]->AsInteger();
  q.Close();
}

// --- Close -----------------------------------------------------------------------------------------------

std::string LastModuleWordFor(const IMainFrameView& view, const std::string& type) {
  // A visible special panel decides first, in this order. Then the folder type decides: "Web
  // Sites" maps to Internet, a listed type is kept as it is, and any other type or none gives
  // References.
  if (view.PanelVisible(FramePanel::Panel_main_browser)) return "Internet";
  if (view.PanelVisible(FramePanel::Panel_writer)) return "Lumopen";
  if (view.PanelVisible(FramePanel::Panel_lib)) return "Library";
  if (view.PanelVisible(FramePanel::Panel_link)) return "Links";
  if (view.PanelVisible(FramePanel::Panel_deleted)) return "Deleted";
  if (type == "Web Sites") return "Internet";
  for (const char* same : {"Notes", "Tasks", "Library", "Charts", "Categories", "Deleted", "Container", "Composition"})
    if (type == same) return type;
  return "References";
}

std::string MainFrameController::LastModuleWord() const {
  return LastModuleWordFor(*s_.View, CurrentFolderField(*s_.DataModule->Query_folder, "Fld_type"));
}

void MainFrameController::FormClose() {
  TDataModule1& dm = *s_.DataModule;
  Settings& ini = dm.IniSettings();
  // 1.
  if (hooks_.SaveToolbarLayout) hooks_.SaveToolbarLayout();
  // 2.
  if (dm.Query_catTab->Active() && !dm.Query_catTab->IsEmpty())
    if (TField* id = dm.Query_catTab->FindField("Category_ID"))
      ini.updateIfPresent("tabPane lastCatID", id->AsString());
  // 3, 4.
  const bool maximized = s_.View->Maximized();
  // The state is stored before a maximized window is restored, so the bounds saved next are the
  // normal ones.
  ini.updateIfPresent("form_center windowstate", maximized ? "wsMaximized" : "wsNormal");
  if (maximized) s_.View->ShowNormal();
  const TFrameBounds b = s_.View->Bounds();
  ini.updateIfPresent("form_center width", std::to_string(b.Width));
  ini.updateIfPresent("form_center height", std::to_string(b.Height));
  ini.updateIfPresent("form_center left", std::to_string(b.Left));
  ini.updateIfPresent("form_center top", std::to_string(b.Top));
  // 5.
  if (dm.Query_folder->Active() && !dm.Query_folder->IsEmpty() && folderPane_->FolderOpened())
    ini.updateOrInsert("last folder", CurrentFolderID(*dm.Query_folder));
  // 11's panels are read before the windows go.
  const std::string lastModule = LastModuleWord();
  // 6.
  for (const char* name : kModuleCloseOrder) {
    // Windows close in kModuleCloseOrder, and only those the registry lists as open.
    if (!s_.OpenFormNames->Contains(name)) continue;
    if (IFrameModuleWindow* window = ModuleWindow(name)) window->CloseWindow();
  }
  // 7.
  if (dm.Query_catTab->Active() &&
      (dm.Query_catTab->State() == TDataSetState::dsEdit || dm.Query_catTab->State() == TDataSetState::dsInsert))
    dm.Query_catTab->Post();
  // 8.
  sys::WriteFileAtomically(GlobalFile("fldHistList.txt", true), sys::JoinTextLines(folderHistory_) +
                                                                  (folderHistory_.empty() ? "" : "\r\n"));
  // 9 to 11.
  ini.updateIfPresent("application statusbar", s_.View->StatusBarVisible() ? "yes" : "no");
  // An unfiltered folder query stores an empty filter, which FormShow then does not apply.
  ini.updateIfPresent("last fldFilter", dm.Query_folder->Filtered() ? dm.Query_folder->Filter() : std::string());
  ini.updateIfPresent("last module", lastModule);
  // 12.
  dm.Query_folder->Close();
  dm.Query_fldFilters->Close();
  dm.Table_link_rec->Close();
  dm.Query_catTab->Close();
  dm.Table_cat_x->Close();
}

// --- Modules ---------------------------------------------------------------------------------------------

int& MainFrameController::PanelTag(FramePanel panel) {
  // Only the main and note panels keep a tag. Any other panel gets a zeroed scratch int, so writes
  // through it are lost and reads give 0.
  if (panel == FramePanel::Panel_main) return mainPanelTag_;
  if (panel == FramePanel::Panel_note) return notePanelTag_;
  otherPanelTag_ = 0;
  return otherPanelTag_;
}

IFrameModuleWindow* MainFrameController::ModuleWindow(const std::string& name) const {
  // The registry is checked first, so an entry left in windows_ for a name no longer registered
  // gives null.
  if (!s_.OpenFormNames->Contains(name)) return nullptr;
  const auto it = windows_.find(name);
  return it == windows_.end() ? nullptr : it->second;
}

void MainFrameController::showPanel(FramePanel panel) {
  s_.View->ShowOnlyPanel(panel);
  // Showing the main or main-record panel resets the module number and toolbar to 1.
  if (panel == FramePanel::Panel_main || panel == FramePanel::Panel_main_record) {
    moduleNumber_ = 1;
    s_.View->UpdateToolBar(1);
  }
}

void MainFrameController::ApplyFont(IFrameModuleWindow& window, GoItem item) {
  window.SetFrameFont(s_.View->FrameFontName(), s_.View->FrameFontSize());
  switch (item) {
    case GoItem::kReference:
    case GoItem::kNotes:
    case GoItem::kTask:
    case GoItem::kCategories:
    case GoItem::kLink:
    case GoItem::kDeleted:
      // These items also get ReadOnlyZoom as preview zoom; other windows only get the font.
      window.SetPreviewZoom(ReadOnlyZoom);
      break;
    default:
      break;
  }
}

int MainFrameController::FolderSqlRowHeight(int inspectorHeight, int descriptionRowHeight, int folderRowHeight) {
  // Inspector height minus the description row, six folder rows and 18, never below zero: 300, 40
  // and 20 give 300 - 40 - 120 - 18 = 122.
  return std::max(0, inspectorHeight - descriptionRowHeight - 6 * folderRowHeight - 18);
}

void MainFrameController::goToMod(GoItem item) {
  TDataModule1& dm = *s_.DataModule;
  const ModuleRow& row = ModuleRowOf(item);
  int number = row.ModuleNumber;
  const auto toolbars = [&] {
    // The reference module leaves the toolbar as it is. Every other item updates it with number,
    // which the library branch may have changed; the lambda reads number by reference.
    if (item != GoItem::kReference) s_.View->UpdateToolBar(number);
  };
  try {
    if (item == GoItem::kFolder) {
      showPanel(row.Panel);
      s_.View->SetCaption(Caption());
      s_.View->ShowFolderInspector();
    } else if (!s_.OpenFormNames->Contains(row.WindowName)) {
      // A references or notes window whose panel tag is non-zero is created without showing its
      // panel.
      const bool background =
          (item == GoItem::kReference || item == GoItem::kNotes) && PanelTag(row.Panel) != 0;
      // The library remembers the folder it opened on, so a later switch can tell whether its
      // tables must be reloaded.
      if (item == GoItem::kLibrary) libraryFolderID_ = CurrentFolderID(*dm.Query_folder);
      if (!background) showPanel(row.Panel);
      IFrameModuleWindow* window = s_.Factory->CreateModuleWindow(row);
      // The window is recorded and registered even when the factory returns null; a later switch
      // then takes the open-window branch and finds no window.
      windows_[row.WindowName] = window;
      s_.OpenFormNames->Add(row.WindowName);
      // A failed browser creation only shows a message; the window stays registered.
      if (item == GoItem::kInternet && window && !window->CreateMyBrowser())
        s_.Dialogs->MessageDlg(kNoBrowserMessage, ui::TMsgDlgType::mtInformation, ui::mbOK);
      if (window) ApplyFont(*window, item);
      s_.View->SetCaption(item == GoItem::kInternet && window ? window->PageTitle() : Caption());
    } else {
      IFrameModuleWindow* window = ModuleWindow(row.WindowName);
      // An Internet panel that is already visible is not shown again.
      if (item != GoItem::kInternet || !s_.View->PanelVisible(row.Panel)) showPanel(row.Panel);
      switch (item) {
        case GoItem::kReference:
        case GoItem::kNotes:
        case GoItem::kTask:
        case GoItem::kChart:
          if (window) window->SpeedButton_catRefreshClick();
          break;
        case GoItem::kLibrary: {
          if (window) number = window->LibraryModuleNumber();
          const std::string current = CurrentFolderID(*dm.Query_folder);
          // Library tables reopen only when the current folder differs from the remembered one and
          // a user database is open.
          if (current != libraryFolderID_ && dm.UserDatabaseOpen()) {
            dm.CloseLibTables();
            dm.OpenLibTables();
          }
          libraryFolderID_ = current;
          break;
        }
        default:
          break;
      }
      s_.View->SetCaption(item == GoItem::kInternet && window ? window->PageTitle() : Caption());
      if (window) ApplyFont(*window, item);
    }
  } catch (...) {
    // On any exception the module number and toolbar are still updated before rethrowing, but
    // filterItem_ is not.
    moduleNumber_ = number;
    toolbars();
    throw;
  }
  // moduleNumber_ keeps its previous value for references.
  if (item != GoItem::kReference) moduleNumber_ = number;
  filterItem_ = item;
  toolbars();
  // 4. Switching from a closed folder pane opens it again.
  if (!s_.View->FolderPaneVisible() && !s_.View->FolderTabsVisible()) s_.View->SetFolderPaneVisible(true);
  // 5.
  switch (item) {
    case GoItem::kReference:
    case GoItem::kNotes:
    case GoItem::kTask:
    case GoItem::kChart:
      if (dm.Query_catTab->Active()) dm.Query_catTab->Refresh();
      break;
    default:
      break;
  }
  // The module tab is set unless a references or notes module runs with a non-zero panel tag.
  if (!(PanelTag(row.Panel) != 0 && (item == GoItem::kReference || item == GoItem::kNotes)))
    s_.View->SetModuleTab(item);
}

void MainFrameController::menu_goClick(GoItem item) {
  TDataModule1& dm = *s_.DataModule;
  molvex::TMolvexQuery& folder = *dm.Query_folder;
  // 1.
  const std::string remembered = CurrentFolderID(folder);
  // 2.
  if (item == GoItem::kLink || item == GoItem::kLibrary || item == GoItem::kInternet) {
    // Links, library and internet switch without reloading the folder query.
    goToMod(item);
    return;
  }
  // 3, 4.
  const ModuleRow& row = ModuleRowOf(item);
  filterItem_ = item;
  s_.View->SetFolderFilterText(row.FilterText);
  folder.Close();
  // The folder query is reloaded with the statement built from the module's row.
  folder.SetSQLText(FolderQueryStatement(row));
  folder.Open();
  // 5.
  if (item == GoItem::kDeleted)
    folder.Locate("Folder", Variant(std::string("Deleted")), 0);
  else
    LocateFolder(folder, remembered);
  // 6.
  if (item == GoItem::kFolder) folderPane_->openFolder();
  // 7.
  if (folder.IsEmpty()) {
    // With no folders for the module, a message asks for one and no folder click follows, although
    // filterItem_ and the folder query have already changed.
    s_.Dialogs->MessageDlg(kCreateFolderFirstMessage, ui::TMsgDlgType::mtInformation, ui::mbOK);
    return;
  }
  folderPane_->FolderClick();
}

// --- Frame commands ----------------------------------------------------------------------------------------

void MainFrameController::ToggleFolderPane() {
  // The pane and the tabs are each flipped on their own, not set to one value; the tabs load only
  // when they become visible.
  const bool paneVisible = !s_.View->FolderPaneVisible();
  s_.View->SetFolderPaneVisible(paneVisible);
  const bool tabsVisible = !s_.View->FolderTabsVisible();
  s_.View->SetFolderTabsVisible(tabsVisible);
  if (tabsVisible) folderPane_->loadFldTabs();
}

void MainFrameController::menu_view_statusbarClick() { s_.View->SetStatusBarVisible(!s_.View->StatusBarVisible()); }

void MainFrameController::menu_file_exitClick() { s_.View->CloseFrame(); }

void MainFrameController::menu_help_contentClick() {
  if (s_.Help) s_.Help->showTopic(kHelpContentsTopic);
}

std::string MainFrameController::MakerPage(const std::string& name) const {
  std::vector<std::string> lines;
  sys::ReadTextFileLines(GlobalFile("makerPages.txt", false), lines);
  for (const std::string& line : lines) {
    // Lines read as name=address. The first line whose name matches exactly wins, and the address
    // keeps any further "=" signs.
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos && line.substr(0, eq) == name) return line.substr(eq + 1);
  }
  return {};
}

void MainFrameController::OpenMakerPage(const std::string& name) {
  const std::string address = MakerPage(name);
  if (address.empty()) return;
  // A web-address hook comes before the shell; with neither, nothing opens.
  if (hooks_.OpenWebAddress)
    hooks_.OpenWebAddress(address);
  else if (s_.Shell)
    s_.Shell->openUrl(address, sys::ShellOrigin::kUserClick);
}

void MainFrameController::LookForChange(const std::string& text) {
  if (hooks_.SearchAllModules) hooks_.SearchAllModules(text);
}

void MainFrameController::menu_file_newClick() {
  maintenance_->NewDatabase();
  s_.View->SetCaption(Caption());
}

void MainFrameController::menu_file_openClick() {
  ui::TFileDialogRequest request;
  request.Filter = "Lumora database (*.lsl;*.lsr)|*.lsl;*.lsr";
  request.FilterIndex = 1;
  if (!s_.Dialogs->OpenFile(request)) return;
  maintenance_->OpenDatabase(request.FileName);
  s_.View->SetCaption(Caption());
}

void MainFrameController::menu_file_packClick() { maintenance_->packCurrTables(nullptr); }

void MainFrameController::menu_file_updateLookupClick() { maintenance_->UpdateLookupIndex(); }
void MainFrameController::menu_file_updateSearchClick() { maintenance_->UpdateSearchIndex(); }
void MainFrameController::menu_file_rebuildClick() { maintenance_->RebuildDatabase(); }

void MainFrameController::BackupOnExit() {
  ui::Services services;
  services.Dialogs = s_.Dialogs;
  services.Busy = s_.Busy;
  services.Help = s_.Help;
  services.Shell = s_.Shell;
  services.Paths = s_.Paths;
  services.Forms = s_.OpenFormNames;
  // The window is made only for a backup that runs.
  if (!hooks_.CreateBackupView ||
      !Settings::EqualsYes(s_.DataModule->IniSettings().read(kBackupOnExitKey).value_or("")))
    return;
  const std::unique_ptr<IDbBackupView> view = hooks_.CreateBackupView();
  // The qualified name calls the free BackupOnExit rather than this member.
  if (view) ::lumora::core::BackupOnExit(*s_.DataModule, *maintenance_, *view, services);
}

void MainFrameController::ExecuteCommand(const std::string& command, const std::string& origin) {
  // Without a sink, the command text only shows in the status bar.
  if (commandSink_)
    commandSink_->execute(command, origin);
  else
    s_.View->SetStatusText(command);
}

void MainFrameController::ReceiveHandOver(std::uint32_t count, const std::string& text) {
  // Each command unpacked from the hand-over runs in order with origin "hand-over".
  for (const std::string& command : sys::HandOverCommands(count, text)) ExecuteCommand(command, "hand-over");
}

// --- Interfaces of the data module, the lists and the commands ----------------------------------------

void MainFrameController::SetCaption(const std::string& caption) { s_.View->SetCaption(caption); }
void MainFrameController::SetApplicationTitle(const std::string& title) { s_.View->SetApplicationTitle(title); }

void MainFrameController::localSqlChange(const std::string& state) {
  // The file-menu model changes first, and the view then applies its whole state.
  fileMenu_.localSqlChange(state);
  s_.View->ApplyFileMenuState(fileMenu_);
}

void MainFrameController::fldRefresh() { folderPane_->fldRefresh(); }

void MainFrameController::showModListStatus(const std::string& listWord) {
  TDataModule1& dm = *s_.DataModule;
  struct Source {
    const char* Word;
    molvex::TMolvexQuery* Query;
    const char* Window;
  };
  const Source sources[] = {{"reference", dm.Query_bib, "form_main"},   {"note", dm.Query_note, "form_note"},
                            {"task", dm.Query_task, "form_task"},       {"chart", dm.Query_chart, "form_chart"},
                            {"category", dm.Query_cat, "form_categories"},
                            {"deleted", dm.Query_deleted, "form_deleted"}, {"link", dm.Query_link, "form_link"},
                            {"composition", dm.Query_compOutline, "form_comp"}};
  ListStatusInput in;
  in.ListWord = listWord;
  in.TextSearchDescription = &TextSearchDescription;
  in.FolderIsCollection = CurrentFolderField(*dm.Query_folder, "Fld_search") == "L";
  in.FolderPath = [this] { return folderPane_->FolderPath(); };
  const char* window = nullptr;
  // An unknown list word leaves the statement empty and the count 0, giving "All: 0", and sets no
  // window's top text; the bar text is still written.
  for (const Source& source : sources) {
    if (listWord != source.Word) continue;
    in.Sql = source.Query->SQLText();
    // A closed query counts as 0 rows.
    in.Count = source.Query->Active() ? source.Query->RecordCount() : 0;
    window = source.Window;
  }
  const ListStatusTexts texts = ModListStatusTexts(in);
  if (window)
    if (IFrameModuleWindow* w = ModuleWindow(window)) w->SetStatusTop(texts.Top);
  s_.View->SetStatusText(texts.Status);
}

void MainFrameController::SetFolderDragAutomatic(bool automatic) { s_.View->SetFolderDragAutomatic(automatic); }
void MainFrameController::moveWpCursorHome(const std::string& editor) { s_.View->moveWpCursorHome(editor); }
void MainFrameController::FolderTreeClick() { folderPane_->FolderClick(); }
void MainFrameController::fillLastFldList() { folderPane_->fillLastFldList(); }

void MainFrameController::goToMod(int module) {
  // Module numbers 8 to 14 all map to 8, and 7 also accepts the library row. The first row in
  // kModuleRows that matches is switched to; a number with no row does nothing.
  if (module >= 8 && module <= 14) module = 8;
  for (const ModuleRow& row : kModuleRows)
    if (row.ModuleNumber == module || (module == 7 && row.Item == GoItem::kLibrary)) {
      goToMod(row.Item);
      return;
    }
}

}  // namespace lumora::core
