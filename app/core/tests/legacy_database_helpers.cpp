/*
 * Builds version-30 legacy databases for the upgrade tests and can carry them up the schema ladder
 * to a chosen version. CreateVersion30Tables runs one statement at a time through Run: first the
 * library tables, then the counter tables, then bib (whose field list comes from the vocabulary
 * file), the other record tables, indexes and rows, and last two reference-type folders on disk.
 * BuildLegacyDatabase calls it and writes the marker. For any version other than 30 it then runs
 * SchemaManager::upBibVer with every question answered Yes, and a BeforeStatement hook throws once
 * the marker reaches that version. The query, table and database objects share the caller's
 * session by its name.
 */
#include "app/core/tests/legacy_database.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/core/database_marker.h"
#include "app/core/schema_manager.h"
#include "engine/components/molvex_database.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_session.h"
#include "engine/components/molvex_table.h"
#include "platform/ui/model/scripted_dialogs.h"

namespace lumora::core::testing {

namespace {

namespace fs = std::filesystem;

// Each call makes a fresh query on the caller's session against the folder, where the trailing
// slash marks a folder path, and executes exactly one statement.
void Run(const std::string& folder, molvex::TMolvexSession& session, const std::string& statement) {
  molvex::TMolvexQuery query;
  query.SetSessionName(session.SessionName());
  query.SetDatabaseName(folder + "/");
  query.SetSQLText(statement);
  query.ExecSQL();
}

// The fields of bib at version 30: the vocabulary's fields before the
// handheld ones, under their old names and types.
std::string Version30BibFields() {
  // LUMORA_DATA_DIR is a string literal joined to the path by literal concatenation; the file is
  // read as tab-separated rows whose first two columns are name and type.
  std::ifstream in(LUMORA_DATA_DIR "/vocab/bib_fields.tsv");
  std::string line;
  std::string fields;
  while (std::getline(in, line)) {
    // Skips blank lines, comment lines and the header row that starts with "name" and a tab.
    if (line.empty() || line[0] == '#' || line.rfind("name\t", 0) == 0) continue;
    const std::size_t tab = line.find('\t');
    std::string name = line.substr(0, tab);
    // The type is the text between the first and second tab, or up to the end when there is no
    // second tab, because substr clips an oversized length. For example, "Title\tCHAR(250)\tx"
    // gives name Title and type CHAR(250).
    std::string type = line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1);
    // LUPalmId and every row after it are left out of the version-30 list.
    if (name == "LUPalmId") break;
    // These rewrites run after the split and replace the file's values. For example, a Created_by
    // row becomes "Ref_user" CHAR(15) whatever type the file gives it.
    if (name == "Ref_ID") type = "INTEGER";
    if (name == "Created_by") name = "Ref_user", type = "CHAR(15)";
    if (name == "Date_created") name = "Date_input";
    if (name == "Accession_num") name = "Accession_number";
    if (name == "File_as") type = "CHAR(30)";
    if (name == "Modified_by") type = "CHAR(15)";
    if (name == "Categories") type = "CHAR(250)";
    // Each entry is the quoted name, a space and the type, joined by comma-space, ready to go
    // between the parentheses of CREATE TABLE.
    if (!fields.empty()) fields += ", ";
    fields += "\"" + name + "\" " + type;
  }
  // A missing or unreadable file would leave the list empty and the CREATE TABLE malformed, so it
  // fails here with a clear message.
  if (fields.empty()) throw std::runtime_error("cannot read bib_fields.tsv");
  return fields;
}

// The library and lookup tables, which the ladder hardly changes.
const std::vector<std::string>& LibraryTables() {
  // A function-local static built on the first call. Each string is one complete CREATE TABLE
  // split across literals, and every table gets a primary key with COMPRESS FULL.
  static const std::vector<std::string> statements = {
      "CREATE TABLE \"catalog\" (\"Catalog_ID\" INTEGER, \"Cat_type\" CHAR(40), \"Cat_type_ID\" SMALLINT, \"Call"
      "_number\" CHAR(50), \"Class\" CHAR(50), \"Label\" CHAR(50), \"Copy\" CHAR(20), \"Code\" CHAR(30), \"Locati"
      "on\" CHAR(100), \"Status\" CHAR(20), \"Hold\" CHAR(60), \"Reserve\" CHAR(60), \"Title\" CHAR(250), \"Subti"
      "tle\" CHAR(250), \"Authors\" CHAR(250), \"Author_corp\" CHAR(250), \"Responsibility\" CHAR(250), \"Editi"
      "on\" CHAR(30), \"Source\" CHAR(250), \"Series\" CHAR(250), \"Place_pub\" CHAR(100), \"Publisher\" CHAR(10"
      "0), \"Date_pub\" DATE, \"Date_freeform\" CHAR(50), \"Isbn_issn\" CHAR(50), \"Description\" MEMO, \"Subjec"
      "t\" CHAR(100), \"Notes\" MEMO, \"Abstract\" MEMO, \"Policy\" CHAR(100), \"Date_cat\" DATE, \"Date_created\""
      " DATE, \"Requester\" CHAR(60), \"Date_request\" DATE, \"Date_expected\" DATE, \"Date_due\" DATE, \"Date_s"
      "ent\" DATE, \"Supplier\" CHAR(60), \"Order_num\" CHAR(30), \"Acct_num\" CHAR(30), \"Purchase_order\" CHAR"
      "(30), \"Copies_order\" INTEGER, \"Date_order\" DATE, \"Date_received\" DATE, \"Invoice_num\" CHAR(30), \""
      "Cost_actual\" MONEY, \"Order_notes\" MEMO, \"Price_list\" MONEY, \"Order_type\" CHAR(30), \"Serial_type\""
      " CHAR(30), \"Date_start\" DATE, \"Date_expire\" DATE, \"Date_renew\" DATE, \"Holdings\" MEMO, \"Frequency"
      "\" CHAR(30), \"Special_issue\" CHAR(100), \"Serial_policy\" CHAR(100), \"Last_post\" CHAR(22), PRIMARY "
      "KEY (\"Catalog_ID\") COMPRESS FULL)",
      "CREATE TABLE \"serial\" (\"Serial_ID\" INTEGER, \"Catalog_ID\" INTEGER, \"Volume\" CHAR(30), \"Issue\" CHA"
      "R(30), \"Date_published\" DATE, \"Date_expected\" DATE, \"Date_received\" DATE, \"Status\" CHAR(20), \"Co"
      "py_management\" CHAR(100), \"Notes\" MEMO, \"Table_of_contents\" MEMO, \"Routing_list\" MEMO, \"Date_rou"
      "nting\" DATE, \"Date_created\" DATE, \"Last_post\" CHAR(22), PRIMARY KEY (\"Serial_ID\") COMPRESS FULL)",
      "CREATE TABLE \"circul\" (\"Circul_ID\" INTEGER, \"Catalog_ID\" INTEGER, \"Borrower\" CHAR(60), \"Date_loa"
      "n\" DATE, \"Date_due\" DATE, \"Date_returned\" DATE, \"Permanent_loan\" CHAR(3), \"Class_history\" CHAR(5"
      "0), \"Waiting_list\" MEMO, \"Notes\" MEMO, \"Fine\" MONEY, \"Last_post\" CHAR(22), PRIMARY KEY (\"Circul_"
      "ID\") COMPRESS FULL)",
      "CREATE TABLE \"interlib\" (\"Request_ID\" INTEGER, \"Borrower\" CHAR(60), \"Lender\" CHAR(60), \"Status\" "
      "CHAR(30), \"Call_number\" CHAR(50), \"Authors\" CHAR(250), \"Title_article\" CHAR(250), \"Title\" CHAR(2"
      "50), \"Date_pub\" CHAR(50), \"Imprint\" CHAR(100), \"Edition\" CHAR(30), \"Volume\" CHAR(30), \"Number\" C"
      "HAR(30), \"Copyright\" CHAR(100), \"Date_request\" DATE, \"Date_need\" DATE, \"Cost\" MONEY, \"Date_due\" "
      "DATE, \"Date_renew\" DATE, \"Date_due_renew\" DATE, \"Bill_to\" CHAR(100), \"Notes\" MEMO, \"Charges\" MON"
      "EY, \"Date_received\" DATE, \"Restrictions\" CHAR(100), \"Notes_lender\" MEMO, \"Date_returned\" DATE, \""
      "Returned_via\" CHAR(50), \"Date_shipped\" DATE, \"Ship_via\" CHAR(50), \"Date_created\" DATE, \"Last_pos"
      "t\" CHAR(22), PRIMARY KEY (\"Request_ID\") COMPRESS FULL)",
      "CREATE TABLE \"borrower\" (\"Borrower\" CHAR(60), \"Department\" CHAR(100), \"Phone\" CHAR(30), \"Fax\" CH"
      "AR(30), \"Email\" CHAR(100), \"Address\" CHAR(200), \"City\" CHAR(50), \"State\" CHAR(50), \"Zip\" CHAR(20"
      "), \"Bor_privilege\" CHAR(30), \"Notes\" MEMO, \"Date_created\" DATE, \"Last_post\" CHAR(22), PRIMARY KE"
      "Y (\"Borrower\") COMPRESS FULL)",
      "CREATE TABLE \"supplier\" (\"Supplier\" CHAR(60), \"Contact\" CHAR(60), \"Phone\" CHAR(30), \"Fax\" CHAR(3"
      "0), \"Email\" CHAR(100), \"Address\" CHAR(200), \"City\" CHAR(50), \"State\" CHAR(50), \"Zip\" CHAR(20), \""
      "Notes\" MEMO, \"Date_created\" DATE, \"Last_post\" CHAR(22), PRIMARY KEY (\"Supplier\") COMPRESS FULL)",
      "CREATE TABLE \"lender\" (\"Lender\" CHAR(60), \"Lender_code\" CHAR(30), \"Contact\" CHAR(60), \"Phone\" CH"
      "AR(30), \"Fax\" CHAR(30), \"Email\" CHAR(100), \"Address\" CHAR(200), \"City\" CHAR(50), \"State\" CHAR(50"
      "), \"Zip\" CHAR(20), \"Notes\" MEMO, \"Date_created\" DATE, \"Last_post\" CHAR(22), PRIMARY KEY (\"Lender"
      "\") COMPRESS FULL)",
      "CREATE TABLE \"au_x\" (\"Author\" CHAR(250), \"Ref_ID\" INTEGER, PRIMARY KEY (\"Author\",\"Ref_ID\") COMPR"
      "ESS FULL)",
      "CREATE TABLE \"jn_x\" (\"Journal\" CHAR(250), \"Ref_ID\" INTEGER, PRIMARY KEY (\"Journal\",\"Ref_ID\") COM"
      "PRESS FULL)",
      "CREATE TABLE \"kw_x\" (\"Keyword\" CHAR(250), \"Ref_ID\" INTEGER, PRIMARY KEY (\"Keyword\",\"Ref_ID\") COM"
      "PRESS FULL)",
      "CREATE TABLE \"kw_n\" (\"Keyword\" CHAR(250), \"Note_ID\" INTEGER, PRIMARY KEY (\"Keyword\",\"Note_ID\") C"
      "OMPRESS FULL)"};
  // A reference to the static, valid for the rest of the run.
  return statements;
}

}  // namespace

void CreateVersion30Tables(const std::string& folder, molvex::TMolvexSession& session) {
  // Built once and used for both bib and bib_del, so deleted records keep the same fields as bib.
  const std::string bib = Version30BibFields();
  // Runs in list order: tables, the secx_Categories index on bib, indexes on two library tables,
  // then rows. The rows hold doubled single quotes and embedded double quotes; one fld_bib row has
  // no Ref_ID and one link_rec row no Link_to_ID.
  const std::vector<std::string> statements = {
      "CREATE TABLE \"bib\" (" + bib + ", PRIMARY KEY (\"Ref_ID\"))",
      "CREATE INDEX \"secx_Categories\" ON \"bib\" (\"Categories\")",
      "CREATE TABLE \"bib_del\" (" + bib + ", PRIMARY KEY (\"Ref_ID\"))",
      // Title second: step 5.1 moves it to the third place.
      "CREATE TABLE \"note\" (\"Note_ID\" INTEGER, \"Title\" CHAR(100), \"Note\" MEMO, \"Keywords\" MEMO, "
      "\"Obj_width\" INTEGER, \"Obj_height\" INTEGER, \"Note_type_ID\" SMALLINT, \"Parent\" INTEGER, "
      "\"Created_by\" CHAR(15), \"Date_created\" DATE, \"Modified_by\" CHAR(15), \"Date_modified\" DATE, "
      "\"Obj_type\" CHAR(10), \"Obj_color\" INTEGER, \"Web_capture\" CHAR(100), \"Img_align\" CHAR(10), "
      "\"Obj_order\" INTEGER, \"Web_post_hide\" CHAR(1), \"Last_post\" CHAR(22), \"Obj_align\" CHAR(10), "
      "PRIMARY KEY (\"Note_ID\"))",
      "CREATE TABLE \"task\" (\"Task_ID\" INTEGER, \"Task\" MEMO, \"Priority\" CHAR(10), \"Status\" CHAR(20), "
      "\"Complete\" CHAR(1), \"Percent_complete\" CHAR(10), \"Date_start\" DATE, \"Date_due\" DATE, "
      "\"Date_completed\" DATE, \"Reminder\" CHAR(1), \"Rem_date\" DATE, \"Rem_time\" CHAR(10), \"Description\" "
      "CHAR(250), \"Task_misc\" MEMO, \"Internal\" CHAR(100), \"Project\" CHAR(100), \"Task_type_ID\" SMALLINT, "
      "\"Created_by\" CHAR(15), \"Date_created\" DATE, \"Modified_by\" CHAR(15), \"Date_modified\" DATE, "
      "\"Web_post_hide\" CHAR(1), \"Last_post\" CHAR(22), PRIMARY KEY (\"Task_ID\"))",
      "CREATE TABLE \"chart\" (\"Chart_ID\" INTEGER, \"Chart_name\" CHAR(100), \"Chart\" BLOB, \"Bk_color\" "
      "INTEGER, \"Parent\" INTEGER, \"Last_post\" CHAR(22), PRIMARY KEY (\"Chart_ID\"))",
      "CREATE TABLE \"folder\" (\"Folder_ID\" INTEGER, \"Folder\" CHAR(50), \"Parent\" INTEGER, \"Fld_type_ID\" "
      "SMALLINT, \"Fld_user\" CHAR(20), \"Last_post\" CHAR(22), \"Exclusive\" CHAR(1), PRIMARY KEY "
      "(\"Folder_ID\"))",
      "CREATE TABLE \"link_rec\" (\"Link_from\" CHAR(20), \"Link_from_ID\" INTEGER, \"Link_to\" CHAR(20), "
      "\"Link_to_ID\" INTEGER, \"Link_relationship\" CHAR(30), \"Comment\" CHAR(100), \"Properties\" CHAR(100), "
      "PRIMARY KEY (\"Link_from\",\"Link_from_ID\",\"Link_to\",\"Link_to_ID\"))",
      "CREATE TABLE \"fld_bib\" (\"Folder_ID\" INTEGER, \"Ref_ID\" INTEGER)",
      "CREATE TABLE \"bib_link\" (\"Ref_ID\" INTEGER, \"Linked_ID\" INTEGER)",
      "CREATE INDEX \"secx_Title\" ON \"catalog\" (\"Title\")",
      "CREATE INDEX \"sec_Catalog_ID\" ON \"serial\" (\"Catalog_ID\")",
      // The rows.
      "INSERT INTO bib (Ref_ID, Authors, Title, Year_pub, Ref_type, Categories, Priority, Web_post_hide, Ref_misc, "
      "Ref_user) VALUES (1, 'O''Brien, P.; Smith, J.', 'It''s a \"title\"', 1999, 'Book', 'a b; _c__d_; ; x', "
      "'Normal', 'X', 'misc', 'O''Brien')",
      "INSERT INTO bib (Ref_ID, Authors, Title, Year_pub, Ref_type, Categories, Priority) VALUES (2, 'Doe, A.', "
      "'Second', 2001, 'Journal Article', 'Biology; Cell biology; ', 'Low')",
      "INSERT INTO bib (Ref_ID, Authors, Title, Year_pub, Ref_type, Priority, Web_post_hide) VALUES (3, 'Roe, B.', "
      "'Third', 2003, 'Book', 'High', 'T')",
      "INSERT INTO bib_del (Ref_ID, Authors, Title) VALUES (9, 'Gone, G.', 'Deleted once')",
      "INSERT INTO note (Note_ID, Title, Note, Keywords, Obj_width, Web_capture) VALUES (1, 'Note''s title', "
      "'Text of a note', 'one; two', 40, 'http://example.org/')",
      "INSERT INTO note (Note_ID, Title, Note) VALUES (2, 'Second note', 'More text')",
      "INSERT INTO task (Task_ID, Task, Priority, Status, Complete, Project) VALUES (1, 'Write it', 'Normal', "
      "'Not Started', 'N', 'Thesis')",
      "INSERT INTO chart (Chart_ID, Chart_name, Parent) VALUES (1, 'Map of ''it''', 0)",
      "INSERT INTO folder (Folder_ID, Folder, Parent, Fld_type_ID, Fld_user, Exclusive) VALUES (1, 'Jo''s folder', "
      "0, 0, 'O''Brien', 'F')",
      "INSERT INTO folder (Folder_ID, Folder, Parent, Fld_type_ID, Fld_user) VALUES (2, 'Other', 1, 0, 'Jo')",
      "INSERT INTO fld_bib (Folder_ID, Ref_ID) VALUES (1, 1)",
      "INSERT INTO fld_bib (Folder_ID, Ref_ID) VALUES (1, 2)",
      "INSERT INTO fld_bib (Folder_ID, Ref_ID) VALUES (2, 3)",
      "INSERT INTO fld_bib (Folder_ID) VALUES (2)",
      "INSERT INTO link_rec (Link_from, Link_from_ID, Link_to, Link_to_ID, Link_relationship, \"Comment\", "
      "\"Properties\") VALUES ('Reference', 1, 'Reference', 2, 'Related', 'a ''comment''', 'props')",
      "INSERT INTO link_rec (Link_from, Link_from_ID, Link_to, Link_relationship) VALUES ('Reference', 2, 'Note', "
      "'Dangling')",
      "INSERT INTO catalog (Catalog_ID, Title) VALUES (1, 'Catalogued')",
      "INSERT INTO au_x (Author, Ref_ID) VALUES ('O''Brien, P.', 1)",
  };
  // The library tables go first because the list below indexes catalog and serial and inserts into
  // catalog and au_x.
  for (const std::string& statement : LibraryTables()) Run(folder, session, statement);
  // The counter tables: the last ID given, or empty.
  const std::pair<const char*, const char*> counters[] = {
      {"bib_ID", "3"}, {"cat_ID", "1"},  {"chart_ID", "1"}, {"cir_ID", ""},  {"fld_ID", "2"},
      {"inlib_ID", ""}, {"note_ID", "2"}, {"ser_ID", ""},    {"task_ID", "1"}};
  for (const auto& [table, last] : counters) {
    Run(folder, session, std::string("CREATE TABLE \"") + table + "\" (\"Last_ID\" INTEGER)");
    // Only the first character is tested, so an empty string skips the INSERT and leaves the table
    // empty.
    if (*last != '\0') Run(folder, session, std::string("INSERT INTO \"") + table + "\" VALUES (" + last + ")");
  }
  for (const std::string& statement : statements) Run(folder, session, statement);
  // The database's own reference-type folders of old versions.
  fs::create_directories(fs::path(folder) / "Reftypes");
  std::ofstream(fs::path(folder) / "Reftypes" / "genFldName.txt") << "Ref_ID\r\n";
  fs::create_directories(fs::path(folder) / "reftypes");
  std::ofstream(fs::path(folder) / "reftypes" / "Book.txt") << "ID\r\n";
}

std::string BuildLegacyDatabase(const std::string& folder, const std::string& name, int version,
                                molvex::TMolvexSession& session, const std::string& password) {
  CreateVersion30Tables(folder, session);
  const std::string marker = folder + "/" + name + ".lsl";
  // The marker holds the database path and its backup folder; at version 30 no version is written,
  // and the marker is returned as is.
  DatabaseMarker({marker, folder + "/backup"}).Save(marker);
  if (version == 30) return marker;
  // Up the ladder until the marker holds the version.
  const std::string database = name + "_legacy";
  molvex::TMolvexDatabase Database_data;
  Database_data.SetSessionName(session.SessionName());
  Database_data.SetDatabaseName(database);
  Database_data.SetDirectory(folder);
  molvex::TMolvexQuery Query_misc;
  Query_misc.SetSessionName(session.SessionName());
  Query_misc.SetDatabaseName(database);
  molvex::TMolvexTable Table_bib_main_scan;
  Table_bib_main_scan.SetSessionName(session.SessionName());
  Table_bib_main_scan.SetDatabaseName(database);
  Table_bib_main_scan.SetTableName("bib");
  // Answers Yes to every question the ladder asks, without showing anything.
  ui::AutoAnswerDialogs dialogs(ui::TAutoAnswer::kYes, nullptr);
  SchemaServices services;
  services.Dialogs = &dialogs;
  // The instance root and program folder both point at a scratch "instance" folder inside the
  // database folder, with Global created first; it is removed once the ladder is done.
  const fs::path instance = fs::path(folder) / "instance";
  fs::create_directories(instance / "Global");
  services.InstanceRoot = instance.string();
  services.ProgramFolder = instance.string();
  // Fixed answers for password, user name, date and random number make every run produce the same
  // database.
  services.Password = [password] { return password; };
  services.UserName = [] { return std::string("Legacy"); };
  services.Today = [] { return std::string("2020-01-02"); };
  services.Random1000 = [] { return 7; };
  SchemaManager manager(Database_data, Query_misc, Table_bib_main_scan, services);
  // Before every statement the ladder runs, the marker is reloaded; once its version is at or past
  // the target, the throw stops the ladder before that statement.
  manager.BeforeStatement = [&](const std::string&) {
    DatabaseMarker lines;
    lines.Load(marker);
    if (lines.schemaVersion() >= version) throw std::runtime_error("stop");
  };
  manager.upBibVer(marker);
  // The components are closed before the scratch folder is removed and the marker is read back.
  Table_bib_main_scan.Close();
  Query_misc.Close();
  Database_data.Close();
  fs::remove_all(instance);
  DatabaseMarker lines;
  lines.Load(marker);
  // Throws if the ladder stopped short of the version or went past it.
  if (lines.schemaVersion() != version) throw std::runtime_error("the ladder did not stop at the version");
  return marker;
}

}  // namespace lumora::core::testing
