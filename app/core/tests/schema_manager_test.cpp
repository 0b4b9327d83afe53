// Schema creation and the upgrade ladder on real databases: a new database
// from the shipped script, and a version-30 database taken up to 8.0 and
// compared table by table with the new one.

#include "app/core/schema_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/creation_script.h"
#include "app/core/database_marker.h"
#include "app/core/schema_ladder.h"
#include "app/core/tests/legacy_database.h"
#include "app/core/tests/user_database_fixture.h"
#include "engine/components/molvex_database.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_session.h"
#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
#include "engine/storage/data_cursor.h"
#include "platform/data/fields/field.h"
#include "platform/data/fields/field_defs.h"
#include "platform/data/strings.h"
#include "platform/ui/model/busy.h"
#include "platform/ui/model/scripted_dialogs.h"
#include "testing/temp_dir.h"

namespace lumora::core {
namespace {

namespace fs = std::filesystem;
using testing::kCreationTestPassword;

// One database of the data module: its components on a session of its own.
struct ModuleDatabase {
  // Each database gets a session of its own, named after it and given the test password; the
  // database, query and bib table are bound to that session, so two databases in one test never
  // share one.
  explicit ModuleDatabase(const std::string& folder, const std::string& name) : Folder(folder) {
    Session.SetSessionName(name + "_session");
    Session.AddPassword(kCreationTestPassword);
    Database_data.SetSessionName(Session.SessionName());
    Database_data.SetDatabaseName(name);
    Database_data.SetDirectory(folder);
    Query_misc.SetSessionName(Session.SessionName());
    Query_misc.SetDatabaseName(name);
    Table_bib_main_scan.SetSessionName(Session.SessionName());
    Table_bib_main_scan.SetDatabaseName(name);
    Table_bib_main_scan.SetTableName("bib");
  }
  // The table and the query close before the database they use.
  ~ModuleDatabase() {
    Table_bib_main_scan.Close();
    Query_misc.Close();
    Database_data.Close();
  }

  std::string Folder;
  molvex::TMolvexSession Session;
  molvex::TMolvexDatabase Database_data;
  molvex::TMolvexQuery Query_misc;
  molvex::TMolvexTable Table_bib_main_scan;
};

// What a table is made of, for comparing two databases.
std::string DescribeTable(ModuleDatabase& db, const std::string& name) {
  molvex::TMolvexTable table;
  table.SetSessionName(db.Session.SessionName());
  table.SetDatabaseName(db.Database_data.DatabaseName());
  table.SetTableName(name);
  table.Open();
  std::ostringstream out;
  // The header line holds the user version from the table's cursor and whether it is encrypted,
  // e.g. "version 8.0 encrypted".
  molvex::TDataCursor& cursor = *table.Cursor();
  out << "version " << cursor.GetUserMajorVersion() << "." << cursor.GetUserMinorVersion()
      << (cursor.IsEncrypted() ? " encrypted" : "") << "\n";
  for (int i = 0; i < table.FieldDefs().Count(); ++i) {
    const TFieldDef& f = table.FieldDefs()[i];
    out << f.Name << " " << FieldTypeName(f.DataType) << " " << f.Size << "\n";
  }
  // Index definitions are refreshed before they are read.
  table.UpdateIndexDefs();
  std::set<std::string> indexes;
  for (int i = 0; i < table.IndexDefs().Count(); ++i) {
    const TIndexDef& index = table.IndexDefs()[i];
    // The primary index is listed as "primary" whatever its name, and the set sorts entries, so
    // two databases compare equal whatever order their indexes were built in.
    indexes.insert(((index.Options & ixPrimary) ? std::string("primary") : index.Name) + ": " + index.Fields);
  }
  for (const std::string& index : indexes) out << index << "\n";
  out << "text: " << table.TextIndexFields() << "\n";
  return out.str();
}

// Table names as a sorted set, so two databases compare regardless of listing order.
std::set<std::string> TableNames(ModuleDatabase& db) {
  lumora::TStringList names;
  db.Session.GetTableNames(db.Database_data.DatabaseName(), names);
  std::set<std::string> set;
  for (int i = 0; i < names.Count(); ++i) set.insert(names[i]);
  return set;
}

std::vector<std::string> Rows(ModuleDatabase& db, const std::string& select) {
  molvex::TMolvexQuery query;
  query.SetSessionName(db.Session.SessionName());
  query.SetDatabaseName(db.Database_data.DatabaseName());
  query.SetSQLText(select);
  query.Open();
  std::vector<std::string> rows;
  for (query.First(); !query.Eof(); query.Next()) {
    std::string row;
    // Fields of a row are joined by "|", e.g. "2|Other|1|0|References|Jo"; a null field appears as
    // an empty part.
    for (int i = 0; i < query.FieldCount(); ++i) row += (i ? "|" : "") + query.Fields()[i]->AsString();
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> ReadLines(const std::string& path) {
  DatabaseMarker marker;
  marker.Load(path);
  return marker.Lines();
}

// Fixture with a program folder holding a copy of the creation script and an empty instance
// folder, each with its own Global folder.
class SchemaManagerTest : public ::testing::Test {
 protected:
  SchemaManagerTest() {
    program = (root.path() / "program").string();
    instance = (root.path() / "instance").string();
    fs::create_directories(fs::path(program) / "Global");
    fs::create_directories(fs::path(instance) / "Global");
    fs::copy_file(fs::path(LUMORA_DATA_DIR) / "Global" / std::string(kCreationScriptName),
                  fs::path(program) / "Global" / std::string(kCreationScriptName));
    // Any prompt not scripted with Expect fails the test and shows the prompt's text.
    dialogs.OnUnexpected = [](const ui::TPrompt& prompt, const std::string& why) {
      ADD_FAILURE() << "unexpected prompt: " << prompt.Text << " (" << why << ")";
    };
  }
  // Deactivates every session after each test, so no session keeps a test database open past the
  // fixture.
  ~SchemaManagerTest() override { molvex::Sessions().DeactivateAll(); }

  // Fixed answers make results comparable: a set password, a user name containing an apostrophe, a
  // set date and a random value of 417; the callbacks record the reopen path and count template
  // opens.
  SchemaServices Services() {
    SchemaServices s;
    s.Dialogs = &dialogs;
    s.Busy = &busy;
    s.ProgramFolder = program;
    s.InstanceRoot = instance;
    s.CurrentDatabasePath = &currentPath;
    s.RefTypesDir = &refTypesDir;
    s.Password = [] { return std::string(kCreationTestPassword); };
    s.UserName = [] { return std::string("O'Brien"); };
    s.Today = [] { return std::string("2026-12-14"); };
    s.Random1000 = [] { return 417; };
    s.SetDbReOpen = [this](const std::string& path) { dbReOpen = path; };
    s.OpenLastDB = [this] { ++templateOpens; };
    return s;
  }

  // A new database made by newDatabase in folder.
  std::unique_ptr<ModuleDatabase> NewDatabase(const std::string& folder, const std::string& name) {
    fs::create_directories(folder);
    auto db = std::make_unique<ModuleDatabase>(folder, name);
    SchemaManager manager(db->Database_data, db->Query_misc, db->Table_bib_main_scan, Services());
    // newDatabase returns whether creation succeeded.
    EXPECT_TRUE(manager.newDatabase(folder + "/" + name + ".lsl"));
    return db;
  }

  lumora::testing::TempDir root;
  std::string program;
  std::string instance;
  ui::ScriptedDialogs dialogs;
  ui::RecordingBusyUi busy;
  std::string currentPath;
  std::string refTypesDir;
  std::string dbReOpen;
  int templateOpens = 0;
};

TEST_F(SchemaManagerTest, NewDatabaseCreatesTheTablesAndAVersion80DatabaseRunsNothing) {
  const std::string folder = (root.path() / "X").string();
  auto db = NewDatabase(folder, "Thesis");
  EXPECT_EQ(db->Table_bib_main_scan.TableName(), "bib");
  EXPECT_TRUE(TableNames(*db).count("link_rec"));
  EXPECT_NE(DescribeTable(*db, "link_rec").find("version 8.0 encrypted\n"), std::string::npos);
  // The finished query must not keep the assembled script, which contains the password.
  EXPECT_EQ(db->Query_misc.SQL().Text().find(kCreationTestPassword), std::string::npos)
      << "the assembled script does not stay in the query";

  const std::string marker = folder + "/Thesis.lsl";
  // A three-line marker at version 80, so upBibVer finds no step to run.
  DatabaseMarker({marker, folder + "/backup", "80"}).Save(marker);
  SchemaManager manager(db->Database_data, db->Query_misc, db->Table_bib_main_scan, Services());
  int statements = 0;
  // BeforeStatement is called once per statement; a count of zero and no prompts mean the ladder
  // ran nothing.
  manager.BeforeStatement = [&](const std::string&) { ++statements; };
  manager.upBibVer(marker);
  EXPECT_EQ(statements, 0);
  EXPECT_TRUE(dialogs.Prompts().empty());
}

TEST_F(SchemaManagerTest, AFailingScriptReportsAndGivesFalse) {
  // Replacing the shipped script with an unfinished statement makes creation fail.
  std::ofstream(fs::path(program) / "Global" / std::string(kCreationScriptName), std::ios::trunc)
      << "CREATE TABLE broken (";
  const std::string folder = (root.path() / "Y").string();
  fs::create_directories(folder);
  ModuleDatabase db(folder, "Broken");
  SchemaManager manager(db.Database_data, db.Query_misc, db.Table_bib_main_scan, Services());
  dialogs.Expect(ui::TPromptKind::kMessage, "Lumora failed creating a new database.", ui::TScriptAnswer::Button(ui::mrOk));
  EXPECT_FALSE(manager.newDatabase(folder + "/Broken.lsl"));
  EXPECT_EQ(dialogs.Pending(), 0u);
}

TEST_F(SchemaManagerTest, Version30DatabaseClimbsTo80AndDescribesLikeANewOne) {
  const std::string folder = (root.path() / "old").string();
  fs::create_directories(folder);
  auto db = std::make_unique<ModuleDatabase>(folder, "Old");
  // BuildLegacyDatabase returns the marker path; currentPath points at it as the database in use.
  const std::string marker = testing::BuildLegacyDatabase(folder, "Old", 30, db->Session, kCreationTestPassword);
  currentPath = marker;

  // Prompts come in this order: the repair's report, then one per step; 5.1 and 5.4 only inform
  // and get OK, the others ask and get Yes.
  dialogs.Expect(ui::TPromptKind::kMessage, "No corruption was found", ui::TScriptAnswer::Button(ui::mrOk));
  dialogs.Expect(ui::TPromptKind::kMessage, "version 5.1 format", ui::TScriptAnswer::Button(ui::mrOk));
  dialogs.Expect(ui::TPromptKind::kMessage, "version 5.4 format", ui::TScriptAnswer::Button(ui::mrOk));
  dialogs.Expect(ui::TPromptKind::kMessage, "version 7.0 format", ui::TScriptAnswer::Button(ui::mrYes));
  dialogs.Expect(ui::TPromptKind::kMessage, "version 7.3 format", ui::TScriptAnswer::Button(ui::mrYes));
  dialogs.Expect(ui::TPromptKind::kMessage, "version 8.0 format", ui::TScriptAnswer::Button(ui::mrYes));
  {
    // The inner block ends the manager's life before the results are read.
    SchemaManager manager(db->Database_data, db->Query_misc, db->Table_bib_main_scan, Services());
    manager.upBibVer(marker);
  }
  EXPECT_EQ(dialogs.Pending(), 0u);
  const std::vector<std::string> lines = ReadLines(marker);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "80");
  // dbReOpen.txt gets the same three lines as the marker, and the reopen callback gets the marker
  // path.
  EXPECT_EQ(ReadLines(instance + "/Global/dbReOpen.txt"), lines);
  EXPECT_EQ(dbReOpen, marker);
  EXPECT_EQ(db->Table_bib_main_scan.TableName(), "bib");

  // The old tables are gone, the reference-type folders put aside.
  const std::set<std::string> tables = TableNames(*db);
  // These tables no longer exist after the climb to 8.0.
  for (const char* gone : {"bib_ID", "fld_bib", "bib_del", "bib_link", "task_ID"}) EXPECT_FALSE(tables.count(gone)) << gone;
  // The reference-type folder is renamed to "_reftypes" with its files kept, and refTypesDir is
  // set to the program's own refTypes folder.
  EXPECT_FALSE(fs::exists(folder + "/Reftypes"));
  EXPECT_TRUE(fs::exists(folder + "/_reftypes/Book.txt"));
  EXPECT_EQ(refTypesDir, program + "/refTypes/");

  // Every table describes as in a new database.
  auto fresh = NewDatabase((root.path() / "new").string(), "New");
  EXPECT_EQ(tables, TableNames(*fresh));
  for (const std::string& table : tables) {
    SCOPED_TRACE(table);
    EXPECT_EQ(DescribeTable(*db, table), DescribeTable(*fresh, table));
  }

  // The rows the steps rewrote (a CHAR field kept no trailing blank, so the
  // second reference's list ends in ";").
  EXPECT_EQ(
      Rows(*db, "select Folder_ID, Folder, Parent, Fld_type_ID, Fld_type, Created_by from folder order by Folder_ID"),
      (std::vector<std::string>{"1|Jo's folder|-1|0|References|O'Brien", "2|Other|1|0|References|Jo",
                                "3|References|-1|0|References|O'Brien", "4|Notes|-1|1|Notes|O'Brien",
                                "5|Tasks|-1|2|Tasks|O'Brien", "6|Charts|-1|3|Charts|O'Brien",
                                "7|Categories|-1|7|Categories|O'Brien", "8|Deleted|-1|11|Deleted|O'Brien",
                                "9|Places|-1|5|Container|O'Brien", "10|Links|9|9|Links|O'Brien",
                                "11|Library|9|6|Library|O'Brien", "12|Internet|9|4|Internet|O'Brien"}));
  // Categories follow the 7.3 rule while Ref_misc keeps the text as it was before the rule.
  EXPECT_EQ(Rows(*db, "select Ref_ID, Categories, Priority, Web_post_hide, Folder, Ref_misc from bib order by Ref_ID"),
            (std::vector<std::string>{"1|a_b; c_d; x||T|References|misc a b; _c__d_; ; x",
                                      "2|Biology; Cell_biology;|Level 0||References| Biology; Cell biology;",
                                      "3||Level 5|T|References|"}));
  // Each folder membership is stored as two links, one per direction, with the link text built
  // from the reference.
  EXPECT_EQ(Rows(*db,
                 "select Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec from link_rec "
                 "where Link_from = 'Folder' or Link_to = 'Folder' order by Link_from, Link_from_ID, Link_to_ID"),
            (std::vector<std::string>{
                "Folder|1|Jo's folder|Reference|1|O'Brien, P. 1999  (Book) It's a \"title\"",
                "Folder|1|Jo's folder|Reference|2|Doe, A. 2001  (Journal Article) Second",
                "Folder|2|Other|Reference|3|Roe, B. 2003  (Book) Third",
                "Reference|1|O'Brien, P. 1999  (Book) It's a \"title\"|Folder|1|Jo's folder",
                "Reference|2|Doe, A. 2001  (Journal Article) Second|Folder|1|Jo's folder",
                "Reference|3|Roe, B. 2003  (Book) Third|Folder|2|Other"}));
  // The link with relationship 'Dangling' points to 417, the value Random1000 returns.
  EXPECT_EQ(Rows(*db, "select Link_to_ID, Description from link_rec where Link_relationship = 'Dangling'"),
            (std::vector<std::string>{"417|"}));
}

}  // namespace
}  // namespace lumora::core

namespace lumora::core {
namespace {

// Builds a legacy database per version in its own folder and runs the ladder on it; Questions
// reads back which step formats the prompts named.
class LegacyUpgrade : public SchemaManagerTest {
 protected:
  // A legacy database at version and its components.
  std::unique_ptr<ModuleDatabase> Legacy(int version, std::string& marker) {
    const std::string folder = (root.path() / ("v" + std::to_string(version))).string();
    fs::create_directories(folder);
    auto db = std::make_unique<ModuleDatabase>(folder, "V" + std::to_string(version));
    marker = testing::BuildLegacyDatabase(folder, "Thesis", version, db->Session, kCreationTestPassword);
    currentPath = marker;
    return db;
  }
  void Upgrade(ModuleDatabase& db, const std::string& marker) {
    SchemaManager manager(db.Database_data, db.Query_misc, db.Table_bib_main_scan, Services());
    manager.upBibVer(marker);
  }
  // Takes the three characters after "upgraded to version " (20 characters long), e.g. "7.0" from
  // "...upgraded to version 7.0 format...".
  std::vector<std::string> Questions() const {
    std::vector<std::string> asked;
    for (const ui::TPrompt& p : dialogs.Prompts()) {
      const std::size_t at = p.Text.find("upgraded to version ");
      if (at != std::string::npos) asked.push_back(p.Text.substr(at + 20, 3));
    }
    return asked;
  }
};

// Each legacy version climbs to 8.0 with the questions and notices of its
// remaining steps and ends like a new database.
TEST_F(LegacyUpgrade, EveryLegacyVersionEndsAt80LikeANewDatabase) {
  // One fresh database serves as the model for every case below.
  auto fresh = NewDatabase((root.path() / "new").string(), "Fresh");
  const struct {
    int version;
    std::vector<std::string> asked;
  } cases[] = {
      {51, {"5.4", "7.0", "7.3", "8.0"}},
      {54, {"7.0", "7.3", "8.0"}},
      {70, {"7.3", "8.0"}},
      {71, {"7.3", "8.0"}},
      {73, {"8.0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    std::string marker;
    auto db = Legacy(c.version, marker);
    // The dialogs are reset per case so earlier prompts and expectations do not carry over into
    // Questions.
    dialogs = ui::ScriptedDialogs();
    dialogs.Expect(ui::TPromptKind::kMessage, "No corruption was found", ui::TScriptAnswer::Button(ui::mrOk));
    for (const std::string& step : c.asked) {
      // 5.4 only informs and gets OK; every other listed step asks and gets Yes.
      const bool inform = step == "5.4";
      dialogs.Expect(ui::TPromptKind::kMessage, "version " + step + " format",
                     ui::TScriptAnswer::Button(inform ? ui::mrOk : ui::mrYes));
    }
    Upgrade(*db, marker);
    EXPECT_EQ(Questions(), c.asked);
    EXPECT_EQ(ReadLines(marker).at(2), "80");
    const std::set<std::string> tables = TableNames(*db);
    EXPECT_EQ(tables, TableNames(*fresh));
    for (const std::string& table : tables) {
      SCOPED_TRACE(table);
      EXPECT_EQ(DescribeTable(*db, table), DescribeTable(*fresh, table));
    }
  }
}

// Answering No at 7.0 shows the decline message, keeps version 54 in the marker, points
// currentPath at the template, opens it once and runs nothing of 7.0.
TEST_F(LegacyUpgrade, DecliningTheConversionOpensTheTemplateAndKeepsTheVersion) {
  std::string marker;
  auto db = Legacy(54, marker);
  dialogs.Expect(ui::TPromptKind::kMessage, "No corruption was found", ui::TScriptAnswer::Button(ui::mrOk));
  dialogs.Expect(ui::TPromptKind::kMessage, "version 7.0 format", ui::TScriptAnswer::Button(ui::mrNo));
  dialogs.Expect(ui::TPromptKind::kMessage, "will not be converted now", ui::TScriptAnswer::Button(ui::mrOk));
  Upgrade(*db, marker);
  EXPECT_EQ(dialogs.Pending(), 0u);
  EXPECT_EQ(dialogs.Prompts().back().Text, DeclineMessage(marker));
  EXPECT_EQ(ReadLines(marker).at(2), "54");
  EXPECT_EQ(currentPath, program + "/Template/template.lsl");
  EXPECT_EQ(templateOpens, 1);
  EXPECT_TRUE(TableNames(*db).count("fld_bib")) << "nothing of 7.0 ran";
}

// A two-line marker gets the version inserted as its third line; a step
// that fails leaves the marker at the last completed step, and the next
// open resumes there.
TEST_F(LegacyUpgrade, AFailedStepKeepsTheLastVersionAndTheNextRunResumes) {
  std::string marker;
  auto db = Legacy(30, marker);
  // The version-30 legacy marker has two lines, so the version has to be added as a third.
  ASSERT_EQ(ReadLines(marker).size(), 2u);
  dialogs = ui::ScriptedDialogs();
  dialogs.Expect(ui::TPromptKind::kMessage, "No corruption", ui::TScriptAnswer::Button(ui::mrOk));
  dialogs.Expect(ui::TPromptKind::kMessage, "version 5.1 format", ui::TScriptAnswer::Button(ui::mrOk));
  dialogs.Expect(ui::TPromptKind::kMessage, "version 5.4 format", ui::TScriptAnswer::Button(ui::mrOk));
  dialogs.Expect(ui::TPromptKind::kMessage, "version 7.0 format", ui::TScriptAnswer::Button(ui::mrYes));
  dialogs.Expect(ui::TPromptKind::kMessage, "version 7.3 format", ui::TScriptAnswer::Button(ui::mrYes));
  dialogs.Expect(ui::TPromptKind::kMessage, "Molvex Engine Error", ui::TScriptAnswer::Button(ui::mrOk));
  std::vector<std::string> statements;
  {
    SchemaManager manager(db->Database_data, db->Query_misc, db->Table_bib_main_scan, Services());
    // The hook fails the statement that creates the sec_Date_created index on bib, during step
    // 7.3; the engine error is shown and the marker stays at 71.
    manager.BeforeStatement = [&](const std::string& statement) {
      statements.push_back(statement);
      if (statement.find("\"sec_Date_created\" ON \"bib\"") != std::string::npos) {
        throw std::runtime_error("Molvex Engine Error # 11949 injected");
      }
    };
    manager.upBibVer(marker);
  }
  EXPECT_EQ(dialogs.Pending(), 0u);
  const std::vector<std::string> lines = ReadLines(marker);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "71");
  // The cursor is back to default and the bib table name restored after the failed step.
  EXPECT_EQ(busy.Cursor(), ui::TCursorKind::crDefault);
  EXPECT_EQ(db->Table_bib_main_scan.TableName(), "bib");
  // An empty counter table gives the first value, a filled one its own.
  auto ends = [&](const std::string& head, const std::string& tail) {
    for (const std::string& s : statements) {
      if (s.rfind(head, 0) == 0) return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    }
    return false;
  };
  // circul is an empty counter table, so its counter restarts at 1.
  EXPECT_TRUE(ends("ALTER TABLE circul REDEFINE Circul_ID AUTOINC", "LAST AUTOINC 1"));
  EXPECT_TRUE(ends("Alter table bib ADD Folder_ID", "LAST AUTOINC 3"));

  // The second run asks only for 7.3 and 8.0, resuming where the failed run stopped.
  dialogs = ui::ScriptedDialogs();
  dialogs.Expect(ui::TPromptKind::kMessage, "No corruption", ui::TScriptAnswer::Button(ui::mrOk));
  dialogs.Expect(ui::TPromptKind::kMessage, "version 7.3 format", ui::TScriptAnswer::Button(ui::mrYes));
  dialogs.Expect(ui::TPromptKind::kMessage, "version 8.0 format", ui::TScriptAnswer::Button(ui::mrYes));
  Upgrade(*db, marker);
  EXPECT_EQ(dialogs.Pending(), 0u);
  EXPECT_EQ(ReadLines(marker).at(2), "80");
}

TEST_F(LegacyUpgrade, TheRepairRunMendsADamagedTableAndSaysSo) {
  const std::string folder = (root.path() / "damaged").string();
  auto db = NewDatabase(folder, "Damaged");
  Rows(*db, "select * from task");
  {
    molvex::TMolvexQuery insert;
    insert.SetSessionName(db->Session.SessionName());
    insert.SetDatabaseName(db->Database_data.DatabaseName());
    insert.SetSQLText("INSERT INTO task (Task, Priority) VALUES ('one', 'Normal')");
    insert.ExecSQL();
  }
  // All sessions are deactivated so the index file can be cut with nothing open; the password goes
  // back on the session before the repair opens tables again.
  molvex::Sessions().DeactivateAll();
  db->Session.AddPassword(kCreationTestPassword);
  // Cutting task.IDX to half its size damages the table's index.
  fs::resize_file(folder + "/task.IDX", fs::file_size(folder + "/task.IDX") / 2);
  SchemaManager manager(db->Database_data, db->Query_misc, db->Table_bib_main_scan, Services());
  dialogs.Expect(ui::TPromptKind::kMessage, "Database corruptions have been found. Lumora has fixed those corruptions.",
                 ui::TScriptAnswer::Button(ui::mrOk));
  manager.MolvexDBRebuild();
  EXPECT_EQ(dialogs.Pending(), 0u);
  EXPECT_EQ(busy.StatusText(), "For Help, press F1");
  EXPECT_EQ(db->Table_bib_main_scan.TableName(), "bib");
  // The inserted task row is still there after the repair.
  EXPECT_EQ(Rows(*db, "select Task from task"), (std::vector<std::string>{"one"}));
  dialogs.Expect(ui::TPromptKind::kMessage, "No corruption was found in your database.",
                 ui::TScriptAnswer::Button(ui::mrOk));
  // A second run on the mended database reports no corruption.
  manager.MolvexDBRebuild();
  EXPECT_EQ(dialogs.Pending(), 0u);
}

}  // namespace
}  // namespace lumora::core
