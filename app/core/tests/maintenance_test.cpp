// The File menu's state, the file copy routine, and the repair run and the
// pack over the data module.

#include "app/core/maintenance.h"
#include "app/core/form_db_backup_controller.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/core/database_marker.h"
#include "app/core/datamodule/tests/data_module_fixture.h"
#include "app/core/registry_values.h"
#include "app/core/settings.h"
#include "platform/sys/help.h"
#include "engine/components/molvex_database.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_session.h"
#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
#include "platform/data/fields/field.h"
#include "platform/data/strings.h"
#include "platform/ui/model/busy.h"
#include "testing/temp_dir.h"

namespace lumora::core {
namespace {

namespace fs = std::filesystem;

// Checks one FileMenuState over a run of state strings: after each, New, Backup, Rebuild and Pack
// follow whether the state counts as local, while Open, both update items and Configure stay
// enabled in every state.
TEST(FileMenuState, LocalAndRemoteStates) {
  FileMenuState menu;
  const struct {
    const char* state;
    bool local;
  } steps[] = {{"sql", false}, {"anything", false}, {"local", true}, {"", true}, {"sql", false}, {"local", true}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.state);
    menu.localSqlChange(step.state);
    EXPECT_EQ(menu.NewEnabled(), step.local);
    EXPECT_EQ(menu.BackupEnabled(), step.local);
    EXPECT_EQ(menu.RebuildEnabled(), step.local);
    EXPECT_EQ(menu.PackEnabled(), step.local);
    EXPECT_TRUE(menu.OpenEnabled() && menu.UpdateLookupEnabled() && menu.UpdateSearchEnabled() &&
                menu.ConfigureEnabled());
  }
}

// Binary mode keeps CR LF and zero bytes as stored; a missing file leaves the stream failed, so
// the iterator range is empty and the result is "".
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Opens in binary mode and truncates, so a longer earlier file is fully replaced; the temporary
// stream flushes and closes at the end of the statement.
void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(CopyFileTo, CopiesByteForByteAcrossTheBufferSize) {
  lumora::testing::TempDir dir;
  // Sizes around kCopyFileBufferBytes: empty, exactly one buffer, one byte over, and three buffers
  // plus seven, so a zero-length, full or partial last chunk each get copied once.
  for (const std::size_t size : {std::size_t{0}, kCopyFileBufferBytes, kCopyFileBufferBytes + 1, 3 * kCopyFileBufferBytes + 7}) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    // Byte i is (i*131+7) mod 256, e.g. bytes 0, 1 and 2 are 7, 138 and 13; because 131 is odd,
    // 256 bytes in a row all differ, so a dropped or repeated chunk changes the content.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 256);
    const std::string source = dir.file("in.bin");
    Write(source, bytes);
    const std::string target = dir.file("out.bin");
    // The target is refilled before each copy with text longer than the empty copy, so the size-0
    // case shows the target is truncated, not written over in place.
    Write(target, "older and longer content than some of the copies");
    CopyFileTo(source, target);
    EXPECT_EQ(ReadAll(target), bytes);
  }
  // No temporary copy stays behind.
  int files = 0;
  // Exactly two regular files, in.bin and out.bin, after all four copies means CopyFileTo left no
  // other file in the folder.
  for (const auto& entry : fs::directory_iterator(dir.path())) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 2);
}

TEST(CopyFileTo, AFolderGetsTheFileNameAndFailuresNameTheirFile) {
  lumora::testing::TempDir dir;
  const std::string source = dir.file("db.lsl");
  Write(source, "marker");
  fs::create_directories(dir.path() / "backup");
  // An existing folder as the target, with or without a trailing "/", receives the file under the
  // source's own name.
  CopyFileTo(source, dir.file("backup"));
  EXPECT_EQ(ReadAll(dir.file("backup/db.lsl")), "marker");
  CopyFileTo(source, dir.file("backup") + "/");
  EXPECT_EQ(ReadAll(dir.file("backup/db.lsl")), "marker");

  // Returns the ECopyFileError text, or "no error" when the copy succeeds; any other exception
  // type escapes and fails the test.
  const auto message = [](const std::string& from, const std::string& to) {
    try {
      CopyFileTo(from, to);
    } catch (const ECopyFileError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  const std::string missing = dir.file("gone.lsl");
  // A missing source is named in "Cannot open file".
  EXPECT_EQ(message(missing, dir.file("backup")), "Cannot open file " + missing);
  const std::string nowhere = dir.file("no/such/folder/db.lsl");
  // A target inside folders that do not exist is named in "Cannot create file", with the path as
  // passed.
  EXPECT_EQ(message(source, nowhere), "Cannot create file " + nowhere);
  // A folder as the source reads as nothing and leaves the target alone.
  EXPECT_EQ(message(dir.file("backup"), dir.file("backup/db.lsl")), "Cannot open file " + dir.file("backup"));
  // The earlier copy still reads "marker", so the failed read from a folder never opened the
  // target for writing.
  EXPECT_EQ(ReadAll(dir.file("backup/db.lsl")), "marker");
  // A file copied onto itself would be emptied: refused, the file kept.
  EXPECT_EQ(message(source, dir.path().string()), "Cannot create file " + source);
  EXPECT_EQ(ReadAll(source), "marker");
}

// Data module fixture with two helpers: Stored rewrites expected paths into the form the
// installation writes, and OpenModule brings the module to its normal open state before each
// operation.
struct MaintenanceTest : testing::DataModuleTest {
  // Lines as the installation stores them: a path inside it relative to it.
  std::vector<std::string> Stored(std::vector<std::string> lines) {
    // Only the prefix Root() plus "/" is removed, e.g. Root()+"/one/Backup" becomes "one/Backup";
    // a path outside the root or a plain line such as "80" is kept as is.
    const std::string root = Root() + "/";
    for (std::string& line : lines)
      if (line.rfind(root, 0) == 0) line = line.substr(root.size());
    return lines;
  }
  // Opens the database that CurrentDatabasePath names and then all tables; the tests later read
  // Query_folder->Active() to see whether an operation left the module open again.
  TDataModule1& OpenModule() {
    TDataModule1& dm = Module();
    dm.openLastDB(dm.CurrentDatabasePath);
    dm.OpenAllTables();
    return dm;
  }
  // Records status text, cursor and progress, so each test can check that the busy state is back
  // at rest after the operation.
  ui::RecordingBusyUi Busy;
};

// After a pack there is no prompt, the status text, cursor and progress bar are back at rest, and
// the folder query and the bib scan table are open again; every table is then verified by name.
TEST_F(MaintenanceTest, APackRewritesEveryTableAndOpensTheGroupsAgain) {
  TDataModule1& dm = OpenModule();
  ASSERT_TRUE(dm.Query_folder->Active());
  Maintenance maintenance(dm, Dialogs, &Busy);
  maintenance.packCurrTables(nullptr);
  EXPECT_EQ(Dialogs.Prompts().size(), 0u);
  EXPECT_EQ(Busy.StatusText(), "For Help, press F1");
  EXPECT_EQ(Busy.Cursor(), ui::TCursorKind::crDefault);
  EXPECT_FALSE(Busy.ProgressVisible);
  EXPECT_TRUE(dm.Query_folder->Active());
  EXPECT_EQ(dm.Table_bib_main_scan->TableName(), "bib");
  // The module's tables are closed first, so the verification below is the only user of each
  // table.
  dm.CloseAllTables();
  lumora::TStringList names;
  molvex::DefaultSession().GetTableNames(dm.Database_data->DatabaseName(), names);
  // More than three names guards against an empty list letting the loop pass with nothing checked.
  ASSERT_GT(names.Count(), 3);
  for (int i = 0; i < names.Count(); ++i) {
    SCOPED_TRACE(names[i]);
    molvex::TMolvexTable table;
    table.SetDatabaseName(dm.Database_data->DatabaseName());
    table.SetTableName(names[i]);
    EXPECT_TRUE(table.VerifyTable());
  }
}

// A second session keeps the note table open while the pack runs; the one message expected must
// name that table, and the groups and the status text are still restored afterwards.
TEST_F(MaintenanceTest, AFailedPackShowsTheEnginesMessageAndOpensTheGroupsAgain) {
  TDataModule1& dm = OpenModule();
  // Another program holds one table: it cannot be rewritten.
  molvex::TMolvexSession other;
  other.SetSessionName("other_program");
  molvex::TMolvexTable held;
  held.SetSessionName("other_program");
  // The database name is the data folder with a trailing "/", so this session reaches the files by
  // path rather than through the module's named database.
  held.SetDatabaseName(dm.Database_data->Directory() + "/");
  held.SetTableName("note");
  held.Open();
  // The expected text is empty here; the message's content is checked after the call instead.
  Dialogs.Expect(ui::TPromptKind::kMessage, "", ui::TScriptAnswer::Button(ui::mrOk));
  Maintenance maintenance(dm, Dialogs, &Busy);
  maintenance.packCurrTables(nullptr);
  ASSERT_EQ(Dialogs.Prompts().size(), 1u);
  EXPECT_NE(Dialogs.Prompts()[0].Text.find("note"), std::string::npos) << Dialogs.Prompts()[0].Text;
  EXPECT_TRUE(dm.Query_folder->Active());
  EXPECT_EQ(dm.Table_bib_main_scan->TableName(), "bib");
  EXPECT_EQ(Busy.StatusText(), "For Help, press F1");
  // The held table is released before the fixture tears the module down.
  held.Close();
}

// A repair on a sound database gives only the "no corruption" message and leaves the folder query
// open again.
TEST_F(MaintenanceTest, RepairClosesRebuildsAndOpensEverything) {
  TDataModule1& dm = OpenModule();
  Dialogs.Expect(ui::TPromptKind::kMessage, "No corruption was found in your database.",
                 ui::TScriptAnswer::Button(ui::mrOk));
  Maintenance maintenance(dm, Dialogs, &Busy);
  maintenance.RepairLocalDB(nullptr);
  EXPECT_EQ(Dialogs.Pending(), 0u);
  EXPECT_TRUE(dm.Query_folder->Active());
}

// Counts rows with SQL, putting the table name in double quotes so it reads as an identifier;
// database is a folder path ending in "/", so the backup folder can be queried without a named
// database.
std::string Count(const std::string& database, const std::string& table) {
  molvex::TMolvexQuery q;
  q.SetDatabaseName(database);
  q.SetSQLText("select count(*) from \"" + table + "\"");
  q.Open();
  const std::string n = q.Fields()[0]->AsString();
  q.Close();
  return n;
}

TEST_F(MaintenanceTest, BackupNowCopiesTheMarkersAndEveryTable) {
  TDataModule1& dm = OpenModule();
  const std::string folder = Root() + "/data";
  // An extra file whose name extends the marker's name; the backup copies it along with the marker
  // itself.
  WriteFile("data/my.db.lsl.old", "an older marker");
  dm.BackupDir = Root() + "/bk";
  Maintenance maintenance(dm, Dialogs, &Busy);
  // Two runs into the same folder show that a second backup over existing files succeeds with the
  // same message and leaves the module open.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    Dialogs.Expect(ui::TPromptKind::kMessage, "Database files are successfully backed up.",
                   ui::TScriptAnswer::Button(ui::mrOk));
    // With true the run shows its success message; the next test shows that false shows none.
    maintenance.Button_backupNowClick(true);
    EXPECT_EQ(Dialogs.Pending(), 0u);
    EXPECT_TRUE(dm.Query_folder->Active());
    EXPECT_EQ(dm.Table_bib_main_scan->TableName(), "bib");
    EXPECT_EQ(Busy.Cursor(), ui::TCursorKind::crDefault);
  }
  EXPECT_EQ(ReadAll(Root() + "/bk/my.db.lsl.old"), "an older marker");
  EXPECT_EQ(ReadAll(Root() + "/bk/my.db.lsl"), ReadAll(folder + "/my.db.lsl"));
  dm.CloseAllTables();
  lumora::TStringList names;
  molvex::DefaultSession().GetTableNames(dm.Database_data->DatabaseName(), names);
  ASSERT_GT(names.Count(), 3);
  for (int i = 0; i < names.Count(); ++i) {
    SCOPED_TRACE(names[i]);
    // Per-table row counts in the backup folder must equal those in the data folder.
    EXPECT_EQ(Count(Root() + "/bk/", names[i]), Count(folder + "/", names[i]));
  }
}

TEST_F(MaintenanceTest, TheUnattendedBackupSaysNothingAndABackupIntoTheDatabaseFolderIsRefused) {
  TDataModule1& dm = OpenModule();
  Maintenance maintenance(dm, Dialogs, &Busy);
  const std::string marker = ReadAll(dm.CurrentDatabasePath);
  // The backup folder is the database folder itself, with a trailing "/"; it is refused with a
  // message before any table closes, and the marker stays byte for byte.
  dm.BackupDir = Root() + "/data/";
  Dialogs.Expect(ui::TPromptKind::kMessage, "The backup folder is the database folder.",
                 ui::TScriptAnswer::Button(ui::mrOk));
  maintenance.Button_backupNowClick(true);
  EXPECT_EQ(Dialogs.Pending(), 0u);
  EXPECT_TRUE(dm.Query_folder->Active()) << "refused before anything closed";
  EXPECT_EQ(ReadAll(dm.CurrentDatabasePath), marker);

  dm.BackupDir = Root() + "/closing";
  // With false nothing is shown, the prompt count stays at the one refusal, and the tables stay
  // closed afterwards, as at program exit.
  maintenance.Button_backupNowClick(false);
  EXPECT_EQ(Dialogs.Prompts().size(), 1u) << "no message at close";
  EXPECT_FALSE(dm.Query_folder->Active());
  // bib.DAT in "closing" shows that the copy ran and that the missing backup folder was created.
  EXPECT_TRUE(fs::exists(Root() + "/closing/bib.DAT"));
}

// Records each frame callback by name, in call order, so a test can compare the exact sequence
// Maintenance makes.
struct RecordingFrame : IMaintenanceFrame {
  void FolderTreeClick() override { Calls.push_back("click"); }
  void ClearFolderHistory() override { Calls.push_back("history"); }
  void fillLastFldList() override { Calls.push_back("fill"); }
  void goToMod(int module) override { Calls.push_back("module " + std::to_string(module)); }
  std::vector<std::string> Calls;
};

// Loads a marker file and returns its lines; they hold installation-relative paths, so tests
// compare them with Stored lists.
std::vector<std::string> Lines(const std::string& path) {
  DatabaseMarker marker;
  marker.Load(path);
  return marker.Lines();
}

TEST_F(MaintenanceTest, OpenDatabaseRecordsTheMarkerOrTheDescriptionAndOpensIt) {
  TDataModule1& dm = OpenModule();
  RecordingFrame frame;
  Maintenance maintenance(dm, Dialogs, &Busy, &frame);
  // A marker of one line: the backup folder is its folder + "Backup".
  const std::string one = MakeDatabase("one", "one.lsl");
  // A marker whose only line is its own full path, ended by CR LF.
  WriteFile("one/one.lsl", one + "\r\n");
  maintenance.OpenDatabase(one);
  EXPECT_EQ(dm.CurrentDatabasePath, one);
  // The backup folder is derived from the marker's folder: Root()/one/one.lsl gives
  // Root()/one/Backup.
  EXPECT_EQ(dm.BackupDir, Root() + "/one/Backup");
  // dbReOpen.txt records the marker and the derived backup folder, both stored relative to the
  // installation.
  EXPECT_EQ(Lines(Root() + "/Global/dbReOpen.txt"), Stored({one, Root() + "/one/Backup"}));
  std::string reopen;
  // The registry reopen value holds the same relative marker path, "one/one.lsl".
  ReadFromReg(kProgramRegistryKey, kDbReOpenValue, reopen, &Registry);
  EXPECT_EQ(reopen, "one/one.lsl");
  EXPECT_EQ(dm.Database_data->Directory(), Root() + "/one");
  EXPECT_TRUE(dm.Query_folder->Active());
  // A successful open calls click, then history, then fill, in that order.
  EXPECT_EQ(frame.Calls, (std::vector<std::string>{"click", "history", "fill"}));
  EXPECT_EQ(Busy.Cursor(), ui::TCursorKind::crDefault);

  // A file that is not there changes nothing.
  frame.Calls.clear();
  // A missing file keeps the current database; the only frame call is the refill of the
  // last-folder list.
  maintenance.OpenDatabase(Root() + "/none/none.lsl");
  EXPECT_EQ(dm.CurrentDatabasePath, one);
  EXPECT_EQ(frame.Calls, (std::vector<std::string>{"fill"}));

  // A remote description is recorded alone (this one reaches no server, so
  // the template opens).
  WriteFile("far.lsr", "[RemoteDB]\r\nRemoteIP=127.0.0.1\r\nRemotePort=1\r\n");
  Dialogs.Expect(ui::TPromptKind::kMessage, "can not be opened, the template database",
                 ui::TScriptAnswer::Button(ui::mrOk));
  maintenance.OpenDatabase(Root() + "/far.lsr");
  EXPECT_EQ(Dialogs.Pending(), 0u);
  // The remote description is recorded as one line, its own path, with no backup folder line.
  EXPECT_EQ(Lines(Root() + "/Global/dbReOpen.txt"), Stored({Root() + "/far.lsr"}));
  // BackupDir keeps the value from the previous local database.
  EXPECT_EQ(dm.BackupDir, Root() + "/one/Backup");
}

TEST_F(MaintenanceTest, NewDatabaseMakesTheFolderTheMarkerAndOpensIt) {
  // A new database is built from database_create.sql, so it is copied into the test installation's
  // Global folder.
  fs::copy_file(fs::path(LUMORA_DATA_DIR) / "Global" / "database_create.sql",
                fs::path(Root()) / "Global" / "database_create.sql");
  TDataModule1& dm = OpenModule();
  dm.SetRealTimeFullText(false);
  RecordingFrame frame;
  Maintenance maintenance(dm, Dialogs, &Busy, &frame);
  // No ends the command before anything.
  Dialogs.Expect(ui::TPromptKind::kMessage, "Do you want to create a new database?", ui::TScriptAnswer::Button(ui::mrNo));
  maintenance.NewDatabase();
  EXPECT_TRUE(frame.Calls.empty());

  fs::create_directories(Root() + "/R");
  Dialogs.Expect(ui::TPromptKind::kMessage, "Do you want to create a new database?", ui::TScriptAnswer::Button(ui::mrYes));
  // Choosing R/Thesis.lsl makes a folder named after the file, R/Thesis, holding Thesis.lsl, a
  // backup folder and an attachments folder.
  Dialogs.Expect(ui::TPromptKind::kSaveFile, "", ui::TScriptAnswer::Choose({Root() + "/R/Thesis.lsl"}));
  maintenance.NewDatabase();
  EXPECT_EQ(Dialogs.Pending(), 0u);
  const std::string marker = Root() + "/R/Thesis/Thesis.lsl";
  // The marker gets three lines: its own path, its backup folder and "80"; dbReOpen.txt receives
  // the same three.
  const std::vector<std::string> lines{marker, Root() + "/R/Thesis/backup", "80"};
  EXPECT_EQ(Lines(marker), Stored(lines));
  EXPECT_EQ(Lines(Root() + "/Global/dbReOpen.txt"), Stored(lines));
  EXPECT_TRUE(fs::is_directory(Root() + "/R/Thesis/attachments"));
  EXPECT_EQ(dm.CurrentDatabasePath, marker);
  EXPECT_EQ(dm.Database_data->Directory(), Root() + "/R/Thesis");
  EXPECT_TRUE(dm.Query_folder->Active());
  EXPECT_GT(dm.Query_folder->RecordCount(), 0) << "the root folders";
  // The main window title becomes the marker path followed by " - Lumora".
  EXPECT_EQ(Windows.MainFrame.Caption, marker + " - Lumora");
  // Unlike opening a database, creating one calls click and history but not fill.
  EXPECT_EQ(frame.Calls, (std::vector<std::string>{"click", "history"}));
  EXPECT_EQ(Busy.Cursor(), ui::TCursorKind::crDefault);
}

// Records each requested help topic in order.
struct RecordingHelp : sys::IHelp {
  void showTopic(const std::string& topic) override { Topics.push_back(topic); }
  std::vector<std::string> Topics;
};

struct BackupDialogTest : MaintenanceTest {
  // Bundles pointers to the fixture's dialogs, help and busy recorders; they point into the
  // fixture, so the fixture must outlive the dialog controller.
  ui::Services Services() {
    ui::Services services;
    services.Dialogs = &Dialogs;
    services.Help = &Help;
    services.Busy = &Busy;
    return services;
  }
  RecordingHelp Help;
  RecordingDbBackupView View;
};

TEST_F(BackupDialogTest, CreateBrowseHelpAlternateAndTheCloseHandler) {
  TDataModule1& dm = OpenModule();
  Settings& ini = dm.IniSettings();
  // With backup-on-exit set to "yes", FormCreate should tick the check box.
  ini.updateOrInsert(kBackupOnExitKey, "yes");
  Maintenance maintenance(dm, Dialogs, &Busy);
  TForm_dbBackupController dialog(dm, maintenance, View, Services());
  // FormCreate fills the view: box ticked, backup folder defaulting to data/backup, database
  // folder data.
  dialog.FormCreate();
  EXPECT_TRUE(View.Checked);
  EXPECT_EQ(View.BackupFolder, Root() + "/data/backup");
  EXPECT_EQ(View.DatabaseFolder, Root() + "/data");

  // Each change in the edit box goes straight into BackupDir.
  dialog.Edit_backupDirChange(Root() + "/typed");
  EXPECT_EQ(dm.BackupDir, Root() + "/typed");
  // Browse: the chosen file's folder with its "/"; Cancel changes nothing.
  Dialogs.Expect(ui::TPromptKind::kSaveFile, "", ui::TScriptAnswer::Choose({Root() + "/usb/any.lmr"}));
  // Browse keeps only the chosen file's folder, with its trailing "/"; the file name chosen does
  // not matter.
  dialog.Button_browseClick();
  EXPECT_EQ(View.BackupFolder, Root() + "/usb/");
  EXPECT_EQ(dm.BackupDir, Root() + "/usb/");
  Dialogs.Expect(ui::TPromptKind::kSaveFile, "", ui::TScriptAnswer::Cancel());
  dialog.Button_browseClick();
  EXPECT_EQ(dm.BackupDir, Root() + "/usb/");
  // Both prompts are the two save dialogs; no message was shown in between.
  ASSERT_EQ(Dialogs.Prompts().size(), 2u);

  dialog.Button_helpClick();
  EXPECT_EQ(Help.Topics, std::vector<std::string>{"Lumora.chm::/Backup_Lumora_database.htm"});
  // The page is shipped, with the dialog's recommendation.
  const std::string page =
      ReadAll((fs::path(LUMORA_DATA_DIR) / "help" / sys::HelpPageName(kDbBackupHelpTopic)).string());
  EXPECT_NE(page.find(kDbBackupRecommendation), std::string::npos);
  // The alternate button hides the recommendation in the view.
  dialog.Button_alternateClick();
  EXPECT_FALSE(View.RecommendationVisible);

  // Close: the marker's line 2 and the last-database record follow the box;
  // the check box, unticked, turns the setting off.
  View.Checked = false;
  // Closing the view comes before FormClose, which writes the marker's second line and
  // dbReOpen.txt from the box and, with the box unticked, sets backup-on-exit to "no".
  dialog.Button_closeClick();
  EXPECT_TRUE(View.Closed);
  dialog.FormClose();
  const std::vector<std::string> lines{dm.CurrentDatabasePath, Root() + "/usb/", "80"};
  EXPECT_EQ(Lines(dm.CurrentDatabasePath), Stored(lines));
  EXPECT_EQ(Lines(Root() + "/Global/dbReOpen.txt"), Stored(lines));
  EXPECT_EQ(ini.read(kBackupOnExitKey).value_or("?"), "no");
}

TEST_F(BackupDialogTest, BackupNowMovesTheWindowsOwnProgressBar) {
  TDataModule1& dm = OpenModule();
  Maintenance maintenance(dm, Dialogs, &Busy);
  TForm_dbBackupController dialog(dm, maintenance, View, Services());
  dm.BackupDir = Root() + "/bk";
  // ProgressMax starts at -7, a value no backup sets, so finding it unchanged afterwards shows the
  // frame's bar was not touched.
  Busy.ProgressMax = -7;
  Dialogs.Expect(ui::TPromptKind::kMessage, "Database files are successfully backed up.",
                 ui::TScriptAnswer::Button(ui::mrOk));
  dialog.Button_backupNowClick(true);
  EXPECT_EQ(Dialogs.Pending(), 0u);
  // One step per file of the database folder, from 0 to the last index,
  // on the window's bar; the frame's bar is left alone.
  ASSERT_GT(View.Progress.size(), 3u);
  // Each Progress entry is a (maximum, position) pair; the first sets the maximum to the last
  // index and the position to 0.
  const int last = View.Progress.front().first;
  EXPECT_EQ(View.Progress.front().second, 0);
  EXPECT_EQ(View.Progress.back(), std::make_pair(last, last));
  // With five files the last index is 4: the start (4,0), then (4,0) through (4,4), six entries in
  // all, which is last + 2.
  EXPECT_EQ(static_cast<int>(View.Progress.size()), last + 2);  // the start, then each file
  EXPECT_EQ(Busy.ProgressMax, -7);
  EXPECT_EQ(Busy.Cursor(), ui::TCursorKind::crDefault);
}

// A remote description (.lsr) as the current database: FormClose leaves the description file and
// dbReOpen.txt unchanged, and with the key absent it does not add backup-on-exit even though the
// box is ticked.
TEST_F(BackupDialogTest, TheCloseHandlerInsertsNoSettingAndLeavesARemoteDescriptionAlone) {
  TDataModule1& dm = OpenModule();
  Maintenance maintenance(dm, Dialogs, &Busy);
  TForm_dbBackupController dialog(dm, maintenance, View, Services());
  WriteFile("far.lsr", "[RemoteDB]\r\nRemoteIP=127.0.0.1\r\n");
  const std::string reopen = ReadAll(Root() + "/Global/dbReOpen.txt");
  dm.CurrentDatabasePath = Root() + "/far.lsr";
  View.Checked = true;
  dialog.FormClose();
  EXPECT_EQ(ReadAll(Root() + "/far.lsr"), "[RemoteDB]\r\nRemoteIP=127.0.0.1\r\n");
  EXPECT_EQ(ReadAll(Root() + "/Global/dbReOpen.txt"), reopen);
  EXPECT_FALSE(dm.IniSettings().read(kBackupOnExitKey).has_value()) << "updated only when present";
}

// BackupOnExit does nothing and returns false when the setting is "no"; with "yes" it shows and
// closes the view, backs up without any prompt, leaves the tables closed and stores the backup
// folder in the marker.
TEST_F(BackupDialogTest, TheBackupAtCloseRunsOnlyWhenSwitchedOnAndSaysNothing) {
  TDataModule1& dm = OpenModule();
  Maintenance maintenance(dm, Dialogs, &Busy);
  dm.BackupDir = Root() + "/atclose";
  dm.IniSettings().updateOrInsert(kBackupOnExitKey, "no");
  // No backup folder is created and the module stays open when the setting is off.
  EXPECT_FALSE(BackupOnExit(dm, maintenance, View, Services()));
  EXPECT_FALSE(fs::exists(Root() + "/atclose"));
  EXPECT_TRUE(dm.Query_folder->Active());

  dm.IniSettings().updateOrInsert(kBackupOnExitKey, "yes");
  EXPECT_TRUE(BackupOnExit(dm, maintenance, View, Services()));
  EXPECT_TRUE(View.Shown && View.Closed);
  EXPECT_TRUE(Dialogs.Prompts().empty());
  EXPECT_TRUE(fs::exists(Root() + "/atclose/bib.DAT"));
  EXPECT_TRUE(fs::exists(Root() + "/atclose/my.db.lsl"));
  EXPECT_FALSE(dm.Query_folder->Active()) << "the program is ending";
  // The marker's second line holds the folder relative to the installation, here just "atclose".
  EXPECT_EQ(Lines(dm.CurrentDatabasePath)[1], "atclose") << "inside the installation: stored relative to it";
  EXPECT_EQ(dm.IniSettings().read(kBackupOnExitKey).value_or("?"), "yes");
}

}  // namespace
}  // namespace lumora::core
