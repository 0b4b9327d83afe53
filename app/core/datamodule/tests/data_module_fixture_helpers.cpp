/*
 * Builds the on-disk installation behind DataModuleTest and points the data module's configuration
 * at the fixture's fakes. SetUp makes Global/ and index/, the global database, two field-list
 * files, a template database, a user database in data/ and a reopen list naming that user
 * database. MakeDatabase either copies a database built once per binary or runs the given script.
 * Module() creates the data module on first use. TearDown destroys the module and then deactivates
 * every engine session, so sessions are closed even when a test never calls Module().
 */
#include "app/core/datamodule/tests/data_module_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/core/tests/settings_fixture.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_session_list.h"

namespace lumora::core::testing {

namespace {

// The last INSERT has no trailing ';' and runs from RunScript's final run() after the loop. The
// third bib row is filed under folder 2, the Notes root.
const std::string kScript = R"(
CREATE TABLE folder (Folder_ID AUTOINC, Folder CHAR(100), Parent INTEGER, Fld_order INTEGER,
  Parent_order CHAR(60), Fld_type CHAR(20), Fld_type_ID INTEGER, Fld_search CHAR(1), Fld_sql MEMO,
  Deleted CHAR(1), PRIMARY KEY (Folder_ID));
CREATE TABLE bib (Ref_ID AUTOINC, Folder_ID INTEGER, Title CHAR(250), Authors MEMO, Year_pub CHAR(20),
  Ref_doc MEMO, Deleted CHAR(1), PRIMARY KEY (Ref_ID));
CREATE TABLE note (Note_ID AUTOINC, Folder_ID INTEGER, Parent INTEGER, Parent_order CHAR(60), Title CHAR(250),
  Note MEMO, Keywords MEMO, Deleted CHAR(1), PRIMARY KEY (Note_ID));
CREATE TABLE link_rec (Link_ID AUTOINC, Link_from CHAR(20), Link_from_ID INTEGER, Link_to CHAR(20),
  Link_to_ID INTEGER, Link_relationship CHAR(40), Deleted CHAR(1), PRIMARY KEY (Link_ID));
CREATE TABLE au_x (Author CHAR(120), Ref_ID INTEGER, PRIMARY KEY (Author, Ref_ID));
CREATE TABLE jn_x (Journal CHAR(120), Ref_ID INTEGER, PRIMARY KEY (Journal, Ref_ID));
CREATE TABLE kw_x (Keyword CHAR(120), Ref_ID INTEGER, PRIMARY KEY (Keyword, Ref_ID));
CREATE TABLE kw_n (Keyword CHAR(120), Note_ID INTEGER, PRIMARY KEY (Keyword, Note_ID));
CREATE TABLE cat_x (Category CHAR(120), Rec_ID INTEGER, Rec_type CHAR(20), PRIMARY KEY (Category, Rec_ID, Rec_type));
INSERT INTO folder (Folder, Parent, Fld_order, Parent_order, Fld_type, Fld_type_ID, Deleted)
  VALUES ('References', -1, 0, '0000', 'References', 0, '');
INSERT INTO folder (Folder, Parent, Fld_order, Parent_order, Fld_type, Fld_type_ID, Deleted)
  VALUES ('Notes', -1, 1, '0001', 'Notes', 1, '');
INSERT INTO bib (Folder_ID, Title, Authors, Year_pub, Deleted) VALUES (1, 'Glaciers of the northern ridge', 'Hale, A.', '1999', '');
INSERT INTO bib (Folder_ID, Title, Authors, Year_pub, Deleted) VALUES (1, 'Moss and lichen', 'Orr, B.', '2004', '');
INSERT INTO bib (Folder_ID, Title, Authors, Year_pub, Deleted) VALUES (2, 'Misfiled in notes', 'Pike, C.', '2010', '');
INSERT INTO note (Folder_ID, Parent, Parent_order, Title, Deleted) VALUES (2, -1, '0', 'First note', '')
)";

}  // namespace

const std::string& FixtureDatabaseScript() { return kScript; }

void RunScript(const std::string& folder, const std::string& script) {
  std::stringstream in(script);
  std::string line, statement;
  // Runs the gathered statement on the folder database and empties it. A statement of only blanks
  // and line ends is skipped, so blank lines or a script ending in ';' run nothing extra.
  auto run = [&] {
    if (statement.find_first_not_of(" \r\n\t") == std::string::npos) return;
    molvex::TMolvexQuery query;
    query.SetDatabaseName(folder + "/");
    query.SetSQLText(statement);
    query.ExecSQL();
    statement.clear();
  };
  while (std::getline(in, line)) {
    // A ';' ends a statement only as the very last character of a line. A ';' inside a line, or
    // one followed by a blank or '\r', stays in the statement text.
    if (!line.empty() && line.back() == ';') {
      statement += line.substr(0, line.size() - 1) + "\n";
      run();
    } else {
      statement += line + "\n";
    }
  }
  run();
}

void DataModuleTest::WriteFile(const std::string& relative, const std::string& text) {
  const std::filesystem::path path = Dir.path() / relative;
  std::filesystem::create_directories(path.parent_path());
  // Binary mode writes the '\r\n' line ends exactly as given on every platform.
  std::ofstream(path, std::ios::binary) << text;
}

// The fixture database, made once per test binary and copied from then on:
// making tables is the slow part of a test.
const std::string& FixtureCopySource() {
  static lumora::testing::TempDir dir;
  // The lambda runs once per process. Sessions are deactivated after the build and before the
  // folder is first copied by MakeDatabase.
  static const bool made = [] {
    RunScript(dir.path().string(), kScript);
    molvex::Sessions().DeactivateAll();
    return true;
  }();
  (void)made;
  static const std::string path = dir.path().string();
  return path;
}

std::string DataModuleTest::MakeDatabase(const std::string& folder, const std::string& marker,
                                         const std::string& script) {
  const std::string dir = Root() + "/" + folder;
  std::filesystem::create_directories(dir);
  // Compares addresses, not text. Only the default argument, kScript itself, takes the copy path;
  // an equal script held in another string is run statement by statement.
  if (&script == &kScript)
    std::filesystem::copy(FixtureCopySource(), dir, std::filesystem::copy_options::recursive);
  else
    RunScript(dir, script);
  const std::string path = dir + "/" + marker;
  // The marker holds three CRLF lines: the database path, a backup folder below the database
  // folder, and 80.
  WriteFile(folder + "/" + marker, path + "\r\n" + dir + "/backup\r\n80\r\n");
  return path;
}

void DataModuleTest::SetUp() {
  std::filesystem::create_directories(Dir.path() / "Global");
  std::filesystem::create_directories(Dir.path() / "index");
  CreateGlobalDatabase((Dir.path() / "Global").string());
  WriteFile("Global/fldFldName.txt", "Title\r\nAuthors\r\nRef_doc\r\n");
  WriteFile("Global/n_fldFldName.txt", "Title\r\nNote\r\n");
  MakeDatabase("Template", "template.lsl");
  const std::string db = MakeDatabase("data", "my.db.lsl");
  WriteFile("Global/dbReOpen.txt", db + "\r\n" + Root() + "/data/backup\r\n80\r\n");

  Paths = std::make_unique<sys::InstallPaths>(Root(), Root());
  // Any prompt not scripted with Expect fails the test, showing the prompt's text and reason.
  Dialogs.OnUnexpected = [](const ui::TPrompt& prompt, const std::string& why) {
    ADD_FAILURE() << "unexpected prompt: " << prompt.Text << " (" << why << ")";
  };
  Config.Paths = Paths.get();
  Config.Dialogs = &Dialogs;
  Config.OpenFormNames = &Forms;
  Config.Registry = &Registry;
  Config.MainFrame = &Windows.MainFrame;
  Config.Windows = Windows.Windows();
  Config.DatabasePassword = [] { return std::string(kModuleTestPassword); };
  // Upgrade requests are only recorded, so tests can check which paths would have been upgraded.
  Config.UpgradeDatabase = [this](const std::string& path) { Upgrades.push_back(path); };
}

TDataModule1& DataModuleTest::Module() {
  if (!DataModule) {
    DataModule = std::make_unique<TDataModule1>(Config);
    // Created once per test. A failed DataModule1Create is reported, but the module is still kept
    // and returned.
    EXPECT_TRUE(DataModule->DataModule1Create());
  }
  return *DataModule;
}

void DataModuleTest::TearDown() {
  if (DataModule) {
    DataModule->DataModule1Destroy();
    DataModule.reset();
  }
  molvex::Sessions().DeactivateAll();
}

}  // namespace lumora::core::testing
