/*
 * Runs lumora-admin in-process on a temporary installation and checks exit codes, printed text and
 * the databases left behind. Each LumoraAdminTest first builds the Global database from the
 * shipped schema with molvex-sql, so the settings table exists. MaintenanceCommandsTest adds a
 * user database made by new-db under a password set in the environment, and reads tables back
 * through molvex-sql with the same password in a file. ScopedEnv sets and restores environment
 * variables for the tests that depend on LUMORA_HOME and the password variables.
 */
#include "tools/lumora-admin/lumora_admin.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <iterator>
#include <sstream>

#include "testing/install_tree.h"
#include "testing/temp_dir.h"
#include "tools/molvex-sql/molvex_sql.h"

namespace lumora::tools {
namespace {

struct AdminRun {
  int code;
  std::string out;
  std::string err;
};

// Runs the tool with fresh streams and returns the code together with everything it printed.
AdminRun Admin(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = RunLumoraAdmin(args, out, err);
  return {code, out.str(), err.str()};
}

struct LumoraAdminTest : ::testing::Test {
  void SetUp() override {
    // Global must exist before molvex-sql fills it from schema.sql; a failure there stops the test
    // and shows molvex-sql's message.
    std::filesystem::create_directories(Global());
    std::ostringstream out, err;
    ASSERT_EQ(molvex::tools::RunMolvexSql({"--db", Global(), "-f", LUMORA_GLOBAL_DB_DIR "/schema.sql"}, out, err),
              0)
        << err.str();
  }
  std::string Global() const { return Dir.file("Global"); }
  AdminRun Settings(const std::vector<std::string>& rest) {
    // Settings commands always name the temporary installation, so the global database is the one
    // SetUp built.
    std::vector<std::string> args = {"--install-dir", Dir.path().string(), "settings"};
    args.insert(args.end(), rest.begin(), rest.end());
    return Admin(args);
  }

  lumora::testing::TempDir Dir;
};

TEST_F(LumoraAdminTest, SettingsCommandsOnAnEmptyTable) {
  // On an empty table read-or-insert inserts and prints its value. update-if-present on a missing
  // key inserts nothing, so the get after it prints nothing.
  AdminRun r = Settings({"read-or-insert", "form_center left", "202"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "202\n");
  EXPECT_EQ(Settings({"get", "form_center left"}).out, "202\n");
  EXPECT_EQ(Settings({"update-if-present", "form_center width", "900"}).code, 0);
  r = Settings({"get", "form_center width"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Settings({"update-or-insert", "real time indexing full text", "maybe"}).code, 0);
  EXPECT_EQ(Settings({"get", "real time indexing full text"}).out, "maybe\n");
  // Once the key exists, update-if-present does change it.
  EXPECT_EQ(Settings({"update-if-present", "real time indexing full text", "no"}).code, 0);
  EXPECT_EQ(Settings({"get", "real time indexing full text"}).out, "no\n");
}

TEST_F(LumoraAdminTest, UsageAndEngineErrors) {
  // Wrong settings shapes and an empty command line both give exit 2.
  EXPECT_EQ(Settings({"get"}).code, 2);
  EXPECT_EQ(Settings({"frob", "k"}).code, 2);
  EXPECT_EQ(Settings({"get", "k", "extra"}).code, 2);
  EXPECT_EQ(Admin({}).code, 2);
  // --bogus is refused by name before the command is looked at, and the usage follows the message.
  AdminRun bogus = Admin({"new-db", "--bogus", "x.lsl"});
  EXPECT_EQ(bogus.code, 2);
  EXPECT_EQ(bogus.err.rfind("lumora-admin: unknown option --bogus\nusage: lumora-admin", 0), 0u) << bogus.err;
  // A missing installation is named before any command looks in it.
  bogus = Admin({"--install-dir", Dir.file("nowhere"), "new-db", Dir.file("nowhere/x.lsl")});
  EXPECT_EQ(bogus.code, 1);
  EXPECT_EQ(bogus.err, "lumora-admin: the installation folder " + Dir.file("nowhere") + " does not exist\n");
  // The check only reads: the missing folder is not created.
  EXPECT_FALSE(std::filesystem::exists(Dir.file("nowhere")));
  // An empty Global folder has no ini table, so the settings command ends in an engine error with
  // exit 1.
  std::filesystem::remove_all(Global());
  std::filesystem::create_directories(Global());
  const AdminRun r = Settings({"get", "k"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Molvex Engine Error # 11010"), std::string::npos) << r.err;
}

TEST_F(LumoraAdminTest, SeedLoadsTheShippedRows) {
  // The shipped ini.tsv goes in through seed, and the gets below read its rows back through the
  // settings command.
  const AdminRun r = Admin({"seed", "--db", Global(), LUMORA_GLOBAL_DB_DIR "/seed/ini.tsv"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Settings({"get", "startSymbol"}).out, "[\n");
  EXPECT_EQ(Settings({"get", "endSymbol"}).out, "]\n");
  EXPECT_EQ(Settings({"get", "real time indexing full text"}).out, "yes\n");
  // A key seeded with an empty value prints an empty line, unlike a missing key, which prints
  // nothing.
  EXPECT_EQ(Settings({"get", "user name"}).out, "\n");

  const std::string bad = Dir.file("ini.tsv");
  // Two header fields against one in the row: the file is refused with exit 1.
  std::ofstream(bad) << "ini_key\tini_value\nonly one field\n";
  EXPECT_EQ(Admin({"seed", "--db", Global(), bad}).code, 1);
}

// new-db, upgrade and verify on a database of the shipped script, with the
// installation's password in the environment.
TEST_F(LumoraAdminTest, NewDatabaseUpgradeAndVerify) {
  // new-db builds the database from Global/database_create.sql, so the temporary installation
  // needs a copy.
  std::filesystem::copy_file(LUMORA_DATA_DIR "/Global/database_create.sql", Dir.file("Global/database_create.sql"));
  const std::string passwordFile = Dir.file("pw");
  // The same password goes to the environment for lumora-admin and to a file for molvex-sql.
  std::ofstream(passwordFile) << "admin-test-pw\n";
  ::setenv("LUMORA_DB_PASSWORD", "admin-test-pw", 1);
  const std::string marker = Dir.file("X/Thesis.lsl");
  AdminRun r = Admin({"--install-dir", Dir.path().string(), "new-db", marker});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "lumora-admin: made the database " + marker + " (its tables in " + Dir.file("X") + ")\n");
  std::ifstream in(marker);
  std::string line1, line2, line3;
  std::getline(in, line1), std::getline(in, line2), std::getline(in, line3);
  // The third marker line is the schema version. getline keeps the trailing \r, which shows the
  // marker's lines end in CR LF.
  EXPECT_EQ(line3, "80\r");

  std::ostringstream out, err;
  ASSERT_EQ(molvex::tools::RunMolvexSql(
                {"--db", Dir.file("X"), "--password-file", passwordFile, "--describe", "link_rec"}, out, err),
            0)
      << err.str();
  // link_rec must be encrypted with the configured password and have its six-column unique primary
  // key.
  EXPECT_NE(out.str().find("encrypted: yes\n"), std::string::npos);
  EXPECT_NE(out.str().find(
                "primary key: Link_from, Link_from_ID, Link_to, Link_to_ID, Link_from_tag, Link_to_tag (unique)\n"),
            std::string::npos)
      << out.str();

  // A fresh database is already at version 80, so the upgrade has no steps and prints nothing.
  r = Admin({"--install-dir", Dir.path().string(), "upgrade", marker});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "") << "a version-80 database runs nothing";
  r = Admin({"--install-dir", Dir.path().string(), "verify", marker});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "No corruption was found in your database.\n");

  // A question without an answer stops before any step.
  std::ofstream(marker, std::ios::trunc) << line1 << "\n" << line2 << "\n73\r\n";
  // With version 73 in the marker, the ladder reaches a step that asks. Without --yes or --no the
  // run stops with exit 2 and names that step.
  r = Admin({"--install-dir", Dir.path().string(), "upgrade", marker});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("version 8.0"), std::string::npos) << r.err;
  ::unsetenv("LUMORA_DB_PASSWORD");
  // With the variable unset and no .db-password in this installation, new-db fails with exit 1.
  r = Admin({"--install-dir", Dir.path().string(), "new-db", Dir.file("Y/Other.lsl")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("No database password is configured"), std::string::npos) << r.err;
}

// backup, rebuild-lookup and pack on a database of the shipped script.
struct MaintenanceCommandsTest : LumoraAdminTest {
  void SetUp() override {
    LumoraAdminTest::SetUp();
    // Returns early if the base SetUp failed, since an ASSERT there only returns from that
    // function.
    if (HasFatalFailure()) return;
    std::filesystem::copy_file(LUMORA_DATA_DIR "/Global/database_create.sql",
                               Dir.file("Global/database_create.sql"));
    std::ofstream(PasswordFile()) << "admin-test-pw\n";
    ::setenv("LUMORA_DB_PASSWORD", "admin-test-pw", 1);
    const AdminRun r = Admin({"--install-dir", Dir.path().string(), "new-db", Marker()});
    ASSERT_EQ(r.code, 0) << r.err;
  }
  // Unsets the password so it does not leak into tests that run after this fixture.
  void TearDown() override { ::unsetenv("LUMORA_DB_PASSWORD"); }
  std::string PasswordFile() const { return Dir.file("pw"); }
  std::string Marker() const { return Dir.file("X/db.lsl"); }
  AdminRun Command(const std::vector<std::string>& rest) {
    std::vector<std::string> args = {"--install-dir", Dir.path().string()};
    args.insert(args.end(), rest.begin(), rest.end());
    return Admin(args);
  }
  // What molvex-sql prints for a script on a database folder.
  std::string Sql(const std::string& folder, const std::vector<std::string>& what) {
    // molvex-sql gets the user database's password through --password-file.
    std::vector<std::string> args = {"--db", folder, "--password-file", PasswordFile()};
    args.insert(args.end(), what.begin(), what.end());
    std::ostringstream out, err;
    EXPECT_EQ(molvex::tools::RunMolvexSql(args, out, err), 0) << err.str();
    return out.str();
  }
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file in binary, so CR LF marker lines compare byte for byte.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(MaintenanceCommandsTest, RebuildLookupFillsTheLookupTablesFromTheLiveRecords) {
  // Live rows and deleted ('T') rows in bib, note and category, plus a stale kw_x row that the
  // rebuild must drop.
  Sql(Dir.file("X"), {"-e",
                      "INSERT INTO bib (Authors, Keywords, Sec_title, Deleted) VALUES "
                      "('Smith, J.; Jones, K. <ed.>', 'a; b; c', 'J. Biol; B', '');"
                      "INSERT INTO bib (Authors, Keywords, Deleted) VALUES ('Hale, A.', 'a;b', '');"
                      "INSERT INTO bib (Authors, Keywords, Sec_title, Deleted) VALUES ('Gone, G.', 'gone', 'G', 'T');"
                      "INSERT INTO note (Keywords, Deleted) VALUES ('ice; snow', '');"
                      "INSERT INTO note (Keywords, Deleted) VALUES ('gone', 'T');"
                      "INSERT INTO category (Category, Other_names, Deleted) VALUES ('Zeta', 'Locus : bio', '');"
                      "INSERT INTO category (Category, Deleted) VALUES ('Zgone', 'T');"
                      "INSERT INTO kw_x (Keyword, Ref_ID) VALUES ('stale', 999)"});
  const AdminRun r = Command({"rebuild-lookup", Marker()});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string db = Dir.file("X");
  // "a; b; c" gives three rows, "a;b" two; the deleted reference none.
  EXPECT_EQ(Sql(db, {"-e", "select Keyword from kw_x order by Keyword"}), "Keyword\na\na\nb\nb\nc\nrows: 5\n");
  // "Jones, K. <ed.>" is listed as "Jones, K.", and the deleted reference's author is absent.
  EXPECT_EQ(Sql(db, {"-e", "select Author from au_x order by Author"}),
            "Author\nHale, A.\nJones, K.\nSmith, J.\nrows: 3\n");
  // The secondary title becomes one journal row; it is not split at its semicolon.
  EXPECT_EQ(Sql(db, {"-e", "select Journal from jn_x"}), "Journal\nJ. Biol; B\nrows: 1\n");
  EXPECT_EQ(Sql(db, {"-e", "select Keyword from kw_n order by Keyword"}), "Keyword\nice\nsnow\nrows: 2\n");
  // "Locus : bio" gives the name Locus with scope bio, and Zeta, with no other names, has a null
  // scope. Names below L are left out of the check.
  EXPECT_EQ(Sql(db, {"-e", "select Cat_name, Name_scope from cat_x where Cat_name >= 'L' order by Cat_name"}),
            "Cat_name\tName_scope\nLocus\tbio\nZeta\t\\N\nrows: 2\n");
}

TEST_F(MaintenanceCommandsTest, BackupCopiesMarkersAndTablesAndRefusesTheDatabaseFolder) {
  const std::string db = Dir.file("X");
  Sql(db, {"-e", "INSERT INTO bib (Title, Authors, Deleted) VALUES ('Ice', 'Hale, A.', '')"});
  std::ofstream(Dir.file("X/x.lsl.old")) << "an older marker";
  // Into the database folder itself: refused, no file changed.
  const std::string marker = ReadAll(Marker());
  const std::string bib = ReadAll(Dir.file("X/bib.DAT"));
  // With a trailing slash the path still names the database folder, and it is refused.
  AdminRun r = Command({"backup", Marker(), "--to", db + "/"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("The backup folder is the database folder."), std::string::npos) << r.err;
  EXPECT_EQ(ReadAll(Marker()), marker);
  EXPECT_EQ(ReadAll(Dir.file("X/bib.DAT")), bib);

  const std::string backup = Dir.file("B");
  // Into a new folder B: the marker, the extra file beside it and every table are copied.
  r = Command({"backup", Marker(), "--to", backup});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "Database files are successfully backed up.\n");
  EXPECT_EQ(ReadAll(backup + "/x.lsl.old"), "an older marker");
  EXPECT_EQ(ReadAll(backup + "/db.lsl"), marker);
  std::istringstream tables(Sql(db, {"--tables"}));
  int count = 0;
  // Every table the database lists must read back the same from the backup.
  for (std::string table; std::getline(tables, table);) {
    SCOPED_TRACE(table);
    ++count;
    EXPECT_EQ(Sql(backup, {"-e", "select * from \"" + table + "\""}), Sql(db, {"-e", "select * from \"" + table + "\""}));
  }
  // More than ten tables, so an empty table list cannot let the loop pass without checking
  // anything.
  EXPECT_GT(count, 10);

  // A marker that does not exist stops before any database opens, with "cannot read".
  r = Command({"backup", Dir.file("none/db.lsl"), "--to", backup});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("cannot read"), std::string::npos) << r.err;
}

TEST_F(MaintenanceCommandsTest, PackLeavesEveryTableVerifyingClean) {
  // Two rows, one of them deleted. After pack only the live one remains, and verify finds nothing
  // to repair.
  Sql(Dir.file("X"), {"-e", "INSERT INTO bib (Title, Deleted) VALUES ('One', '');"
                            "INSERT INTO bib (Title, Deleted) VALUES ('Two', '');"
                            "DELETE FROM bib WHERE Title = 'One'"});
  AdminRun r = Command({"pack", Marker()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Sql(Dir.file("X"), {"-e", "select Title from bib"}), "Title\nTwo\nrows: 1\n");
  r = Command({"verify", Marker()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "No corruption was found in your database.\n");
}

// Sets an environment variable for one scope (nullptr: unset), then puts
// the old value back.
class ScopedEnv {
 public:
  // name is kept as a pointer, so it must outlive the object; the string literals used here do.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  // Restores the value from before, or unsets the variable if it had none.
  ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// With --install-dir a relative marker names a file of the installation:
// a new database goes to the instance root, and a marker is looked up
// there first, then in the program folder.
TEST_F(LumoraAdminTest, ARelativeMarkerIsAFileOfTheInstallation) {
  // The install folder acts as the program folder, and LUMORA_HOME points the instance root at a
  // second temporary folder.
  std::filesystem::copy_file(LUMORA_DATA_DIR "/Global/database_create.sql", Dir.file("Global/database_create.sql"));
  lumora::testing::TempDir root;
  ScopedEnv home("LUMORA_HOME", root.path().c_str());
  ScopedEnv password("LUMORA_DB_PASSWORD", "admin-test-pw");
  const std::string program = Dir.path().string();
  // A relative marker for a new database lands under the instance root, not in the program folder.
  AdminRun r = Admin({"--install-dir", program, "new-db", "Notes/notes.lsl"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(root.file("Notes/notes.lsl")));
  EXPECT_FALSE(std::filesystem::exists(Dir.file("Notes")));
  r = Admin({"--install-dir", program, "verify", "Notes/notes.lsl"});
  EXPECT_EQ(r.out, "No corruption was found in your database.\n") << r.err;

  // Only the program folder has it now.
  std::filesystem::rename(root.file("Notes"), Dir.file("Notes"));
  // After the move to the program folder, the same relative marker is still found.
  r = Admin({"--install-dir", program, "verify", "Notes/notes.lsl"});
  EXPECT_EQ(r.out, "No corruption was found in your database.\n") << r.err;
}

// A copy of the build's installation tree opens with nothing configured:
// its markers are relative and its password is its own file.
TEST(InstallTree, TheBuildsTreeVerifiesInACopy) {
  lumora::testing::TempDir dir;
  // A copy of the build tree, with every lumora variable unset, must open through its relative
  // marker and its own password file.
  const std::string tree = lumora::testing::CopyInstallTree(dir.path() / "tree");
  ScopedEnv home("LUMORA_HOME", nullptr);
  ScopedEnv password("LUMORA_DB_PASSWORD", nullptr);
  ScopedEnv passwordFile("LUMORA_DB_PASSWORD_FILE", nullptr);
  struct stat status {};
  ASSERT_EQ(::stat((tree + "/.db-password").c_str(), &status), 0);
  // The password file must be readable and writable by its owner only: mode 0600.
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  EXPECT_FALSE(std::filesystem::exists(tree + "/lumora")) << "the programs stay behind";
  const AdminRun r = Admin({"--install-dir", tree, "verify", "Template/template.lsl"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "No corruption was found in your database.\n") << r.err;
}

}  // namespace
}  // namespace lumora::tools
