/*
 * Tests how the core picks the database to open at startup and keeps that database's marker file
 * in step. A fixture builds a program folder and an instance root under a temporary directory. It
 * wires InstallPaths, an in-memory registry, scripted dialogs and a registration counter into each
 * DatabaseFiles it makes. The cases cover the marker's line layout and schema version, the
 * registry value taking precedence over dbReOpen.txt, remote and missing or unwritable markers,
 * the first run that seeds the sample database, and the two-way mapping between relative marker
 * lines and installation paths.
 */
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/core/database_files.h"
#include "app/core/database_marker.h"
#include "app/core/registry_values.h"
#include "platform/sys/install_paths.h"
#include "platform/sys/registry_memory_backend.h"
#include "platform/ui/model/scripted_dialogs.h"
#include "testing/temp_dir.h"

namespace lumora::core {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so CRLF line ends stay visible to the comparisons; a file that cannot be
// opened yields an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates any missing parent folders first, then writes in binary so no line end is translated; an
// existing file is replaced.
void WriteAll(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class DatabaseFilesTest : public ::testing::Test {
 protected:
  // The refTypes folder under the program folder is the one several tests expect RefTypesDir to
  // fall back to when nothing beside the marker overrides it.
  DatabaseFilesTest()
      : prog_(dir_.file("prog")), inst_(dir_.file("inst")), paths_(prog_, inst_) {
    fs::create_directories(prog_ + "/refTypes");
    fs::create_directories(inst_);
    // A prompt the script did not expect becomes a test failure carrying the reason and the prompt
    // text, so tests that script nothing fail on any dialog.
    dialogs_.OnUnexpected = [](const ui::TPrompt& p, const std::string& why) { ADD_FAILURE() << why << ": " << p.Text; };
  }

  // Each call builds a fresh DatabaseFiles over the shared paths, dialogs and registry; the lambda
  // counts registration requests into registrations_.
  DatabaseFiles Files() {
    return DatabaseFiles({&paths_, &dialogs_, &registry_, [this] { ++registrations_; }});
  }

  // Declared before prog_ and inst_ because their initialisers call dir_.file, and members are
  // initialised in declaration order.
  testing::TempDir dir_;
  std::string prog_;
  std::string inst_;
  sys::InstallPaths paths_;
  sys::MemoryRegistryBackend registry_;
  ui::ScriptedDialogs dialogs_;
  int registrations_ = 0;
};

// Only a third line that is wholly a number sets the version; one or two lines, "7x" and an empty
// third line all read as 30.
TEST(DatabaseMarkerTest, SchemaVersionReadAndWritten) {
  struct Row {
    const char* name;
    std::vector<std::string> lines;
    int version;
  } rows[] = {
      {"three lines", {"/a/db.lsl", "/a/backup", "73"}, 73},
      {"one line", {"/a/db.lsl"}, 30},
      {"two lines", {"/a/db.lsl", "/a/backup"}, 30},
      {"not a number", {"/a/db.lsl", "/a/backup", "7x"}, 30},
      {"empty third", {"/a/db.lsl", "/a/backup", ""}, 30},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(DatabaseMarker(r.lines).schemaVersion(), r.version) << r.name;
  }
  // On a one-line marker the setter inserts an empty backup line so the version lands on line
  // three; on a longer marker only line three changes and "extra" is kept.
  DatabaseMarker one({"/a/db.lsl"});
  one.setSchemaVersion(80);
  EXPECT_EQ(one.Lines(), (std::vector<std::string>{"/a/db.lsl", "", "80"}));
  DatabaseMarker more({"/a/db.lsl", "/b", "54", "extra"});
  more.setSchemaVersion(70);
  EXPECT_EQ(more.Lines(), (std::vector<std::string>{"/a/db.lsl", "/b", "70", "extra"}));
}

TEST(DatabaseMarkerTest, ReadsEitherDelimiterWritesSlashAndCrLf) {
  testing::TempDir dir;
  const std::string path = dir.file("m.lsl");
  // Line one ends in LF alone, later lines in CRLF; the backslashes of the two path lines become
  // slashes on load, while the fourth line keeps its backslash.
  WriteAll(path, "D:\\old\\db.lsl\nD:\\old\\backup\r\n71\r\nkeep\\me");
  DatabaseMarker m;
  m.Load(path);
  EXPECT_EQ(m.OwnPath(), "D:/old/db.lsl");
  EXPECT_EQ(m.BackupDir(), "D:/old/backup");
  EXPECT_EQ(m.schemaVersion(), 71);
  // Save ends every line, including the last, with CRLF.
  m.Save(path);
  EXPECT_EQ(ReadAll(path), "D:/old/db.lsl\r\nD:/old/backup\r\n71\r\nkeep\\me\r\n");
}

// The registry names the marker, so dbReOpen.txt's older path is ignored; the marker's first line
// is rewritten to where it really is, and its second line becomes BackupDir.
TEST_F(DatabaseFilesTest, RegistryValueWinsAndMarkerGetsItsOwnPath) {
  // The marker was copied from another folder: its line 1 names the old place.
  const std::string marker = dir_.file("E/new/db.lsl");
  WriteAll(marker, "C:\\elsewhere\\db.lsl\r\n/E/new/backup\r\n80\r\n");
  WriteAll(inst_ + "/Global/dbReOpen.txt", "D:\\old\\db.lsl\r\nD:\\old\\backup\r\n80\r\n");
  ASSERT_TRUE(SaveToReg(kProgramRegistryKey, kDbReOpenValue, marker, &registry_));
  DatabaseFiles files = Files();
  // Set beforehand so the check below proves BackupDir came from the marker.
  files.BackupDir = "unchanged";
  files.ChooseStartupDatabase();
  EXPECT_EQ(files.CurrentDatabasePath, marker);
  EXPECT_EQ(files.BackupDir, "/E/new/backup");
  EXPECT_EQ(ReadAll(marker), marker + "\r\n/E/new/backup\r\n80\r\n");
  EXPECT_EQ(files.RefTypesDir, prog_ + "/refTypes/");
  // Choosing an existing database requests no registration and shows no dialog.
  EXPECT_EQ(registrations_, 0);
  EXPECT_TRUE(dialogs_.Prompts().empty());
}

// A one-line marker has no backup line, so BackupDir keeps its earlier value; a reftypes folder
// holding GenFldName.txt beside the marker replaces the program's refTypes.
TEST_F(DatabaseFilesTest, OneLineMarkerKeepsBackupDirAndOwnReftypesFound) {
  const std::string marker = dir_.file("db/x.lsl");
  WriteAll(marker, "/somewhere/else.lsl");
  WriteAll(dir_.file("db/reftypes/GenFldName.txt"), "fields");
  WriteAll(prog_ + "/Global/dbReOpen.txt", marker + "\r\n");  // shipped copy only
  DatabaseFiles files = Files();
  files.BackupDir = "as before";
  files.ChooseStartupDatabase();
  EXPECT_EQ(files.CurrentDatabasePath, marker);
  EXPECT_EQ(files.BackupDir, "as before");
  EXPECT_EQ(files.RefTypesDir, dir_.file("db/reftypes") + "/");
  // The rewrite adds CRLF but no version line, so the marker still reads as unversioned.
  EXPECT_EQ(ReadAll(marker), marker + "\r\n");
  DatabaseMarker m;
  m.Load(marker);
  EXPECT_EQ(m.schemaVersion(), kUnversionedSchema);
}

// A remote description is chosen and left byte for byte as it was, and the reference types stay in
// the program folder.
TEST_F(DatabaseFilesTest, RemoteDescriptionAndMissingMarkerAreLeftAlone) {
  const std::string lsr = dir_.file("remote/Server.LSR");
  WriteAll(lsr, "[RemoteDB]\r\n");
  WriteAll(inst_ + "/Global/dbReOpen.txt", lsr + "\r\n");
  DatabaseFiles files = Files();
  files.ChooseStartupDatabase();
  EXPECT_EQ(files.CurrentDatabasePath, lsr);
  EXPECT_EQ(ReadAll(lsr), "[RemoteDB]\r\n");
  EXPECT_EQ(files.RefTypesDir, prog_ + "/refTypes/");

  // The same DatabaseFiles is reused; a named marker that does not exist is still chosen, and no
  // folder is created for it.
  WriteAll(inst_ + "/Global/dbReOpen.txt", dir_.file("gone/db.lsl") + "\r\n");
  files.ChooseStartupDatabase();
  EXPECT_EQ(files.CurrentDatabasePath, dir_.file("gone/db.lsl"));
  EXPECT_FALSE(fs::exists(dir_.file("gone")));

  // A marker that cannot be rewritten (here: no room for the temporary
  // file's longer name beside it) is still chosen, as it stands.
  const std::string stuck = dir_.file("ro/" + std::string(246, 'm') + ".lsl");
  WriteAll(stuck, "/copied/from/elsewhere.lsl\r\n/ro/backup\r\n");
  WriteAll(inst_ + "/Global/dbReOpen.txt", stuck + "\r\n");
  files.ChooseStartupDatabase();
  EXPECT_EQ(files.CurrentDatabasePath, stuck);
  // BackupDir still comes from the second line of the marker that could not be rewritten.
  EXPECT_EQ(files.BackupDir, "/ro/backup");
  EXPECT_EQ(ReadAll(stuck), "/copied/from/elsewhere.lsl\r\n/ro/backup\r\n");
}

// Two passes, one with a shipped dbReOpen.txt whose first three lines are replaced and one without
// it; each pass clears the instance root and the counter and scripts the one first-run message.
TEST_F(DatabaseFilesTest, FirstRunWritesSampleListRegistryAndRegisters) {
  for (const bool shipped : {true, false}) {
    SCOPED_TRACE(shipped ? "install" : "no dbReOpen.txt");
    fs::remove_all(inst_);
    fs::create_directories(inst_);
    if (shipped) WriteAll(inst_ + "/Global/dbReOpen.txt", "install\r\n\r\n\r\nfourth\r\n");
    registrations_ = 0;
    dialogs_.Expect(ui::TPromptKind::kMessage, "For the first time use", ui::TScriptAnswer::Button(ui::mrOk));
    DatabaseFiles files = Files();
    files.ChooseStartupDatabase();
    // No pending answer left means the scripted message was shown.
    ASSERT_EQ(dialogs_.Pending(), 0u);
    EXPECT_EQ(dialogs_.Prompts().back().Text, kFirstRunMessage);

    const std::string sample = inst_ + "/Sample/sample.lsl";
    const std::string backup = inst_ + "/Sample/Backup";
    EXPECT_EQ(files.CurrentDatabasePath, sample);
    EXPECT_EQ(files.BackupDir, backup);
    EXPECT_EQ(files.RefTypesDir, prog_ + "/refTypes/");
    EXPECT_TRUE(fs::is_directory(backup));
    // Stored relative to the installation, so that a copied tree opens its
    // own sample.
    const std::string expected = std::string("Sample/sample.lsl\r\nSample/Backup\r\n80\r\n") + (shipped ? "fourth\r\n" : "");
    EXPECT_EQ(ReadAll(inst_ + "/Global/dbReOpen.txt"), expected);
    EXPECT_EQ(ReadAll(sample), expected);
    std::string reg;
    ReadFromReg(kProgramRegistryKey, kDbReOpenValue, reg, &registry_);
    // The registry holds only the relative path of the marker, not its other lines.
    EXPECT_EQ(reg, "Sample/sample.lsl");
    // Exactly one registration per first run.
    EXPECT_EQ(registrations_, 1);
  }
}

// Relative lines match existing entries case-insensitively and with either delimiter, e.g.
// "sample\\BACKUP" gives prog_/Sample/Backup; a path in neither root takes the instance root's
// place; absolute, empty, drive-letter and "../" lines come back unchanged.
TEST_F(DatabaseFilesTest, RelativeMarkerLinesResolveInTheInstanceRootThenTheProgramFolder) {
  struct Row {
    const char* name;
    std::string line, resolved;
  } rows[] = {
      {"in the program folder only", "Sample/sample.lsl", prog_ + "/Sample/sample.lsl"},
      {"in both: the instance root's", "Both/db.lsl", inst_ + "/Both/db.lsl"},
      {"either delimiter, any case", "sample\\BACKUP", prog_ + "/Sample/Backup"},
      {"in neither: the instance root's place", "New/db.lsl", inst_ + "/New/db.lsl"},
      {"absolute", "/data/db.lsl", "/data/db.lsl"},
      {"empty", "", ""},
      {"leaves the installation", "../db.lsl", "../db.lsl"},
      {"a drive letter", "D:/old/db.lsl", "D:/old/db.lsl"},
  };
  // Sample exists only in the program folder and Both in both roots, which decides each row's
  // outcome.
  WriteAll(prog_ + "/Sample/sample.lsl", "Sample/sample.lsl\r\nSample/Backup\r\n80\r\n");
  fs::create_directories(prog_ + "/Sample/Backup");
  WriteAll(prog_ + "/Both/db.lsl", "");
  WriteAll(inst_ + "/Both/db.lsl", "");
  for (const Row& r : rows) EXPECT_EQ(ResolveMarkerPath(r.line, paths_), r.resolved) << r.name;
  // And back: a path inside the installation is stored relative to it.
  const std::pair<std::string, std::string> stored[] = {
      {inst_ + "/Both/db.lsl", "Both/db.lsl"},   {prog_ + "/Sample/Backup", "Sample/Backup"},
      {inst_ + "/a/../b/db.lsl", "b/db.lsl"},    {"/data/db.lsl", "/data/db.lsl"},
      {inst_ + "x/db.lsl", inst_ + "x/db.lsl"}, {inst_, inst_},
      {"Sample/sample.lsl", "Sample/sample.lsl"}, {"", ""}};
  // Dot segments are collapsed before the installation prefix is stripped; inst_ + "x/..." shares
  // the prefix text without lying inside it, so it stays absolute, as does inst_ itself; relative
  // input is returned as given.
  for (const auto& [path, form] : stored) EXPECT_EQ(StoredMarkerPath(path, paths_), form) << path;

  // A tree as make-install leaves it, past its first run: the marker in the
  // program folder, the record of the last database naming it relatively.
  // The first open chooses it there and keeps its lines relative.
  WriteAll(inst_ + "/Global/dbReOpen.txt", "Sample/sample.lsl\r\nSample/Backup\r\n80\r\n");
  DatabaseFiles files = Files();
  // The record's relative line resolves to the program folder's marker, whose lines stay relative
  // rather than being made absolute.
  files.ChooseStartupDatabase();
  const std::string marker = prog_ + "/Sample/sample.lsl";
  EXPECT_EQ(files.CurrentDatabasePath, marker);
  EXPECT_EQ(files.BackupDir, prog_ + "/Sample/Backup");
  EXPECT_EQ(ReadAll(marker), "Sample/sample.lsl\r\nSample/Backup\r\n80\r\n");
  EXPECT_TRUE(dialogs_.Prompts().empty());

  // The same marker seeded into the instance root is the one chosen there.
  WriteAll(inst_ + "/Sample/sample.lsl", "Sample/sample.lsl\r\nSample/Backup\r\n80\r\n");
  fs::create_directories(inst_ + "/Sample/Backup");
  // Once the instance root holds the same marker, the instance root wins, as in the resolution
  // rows.
  files.ChooseStartupDatabase();
  EXPECT_EQ(files.CurrentDatabasePath, inst_ + "/Sample/sample.lsl");
  EXPECT_EQ(files.BackupDir, inst_ + "/Sample/Backup");
  EXPECT_EQ(ReadAll(inst_ + "/Sample/sample.lsl"), "Sample/sample.lsl\r\nSample/Backup\r\n80\r\n");
}

// Refusing the key blocks both write and read, and a failed read leaves the caller's string
// untouched rather than clearing it.
TEST(RegistryValuesTest, RefusedKeyLeavesValueAndReportsFalse) {
  sys::MemoryRegistryBackend registry;
  registry.Refuse(sys::RegistryRoot::kCurrentUser, "SOFTWARE\\Harnwick Software");
  EXPECT_FALSE(SaveToReg(kProgramRegistryKey, kDbReOpenValue, "/x.lsl", &registry));
  std::string value = "kept";
  ReadFromReg(kProgramRegistryKey, kDbReOpenValue, value, &registry);
  EXPECT_EQ(value, "kept");
  registry.AllowAll();
  ReadFromReg(kProgramRegistryKey, kDbReOpenValue, value, &registry);
  EXPECT_EQ(value, "");  // the key opens; the value does not exist
  EXPECT_TRUE(SaveToReg(kProgramRegistryKey, kDbReOpenValue, "/x.lsl", &registry));
  ReadFromReg(kProgramRegistryKey, kDbReOpenValue, value, &registry);
  EXPECT_EQ(value, "/x.lsl");
}

}  // namespace
}  // namespace lumora::core
