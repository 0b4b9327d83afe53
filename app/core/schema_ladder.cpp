/*
 * Builds the SQL text and the user prompts for upgrading a database format one step at a time.
 * Each LadderStep maps to a version number from 51 to 80, and StepsFrom lists, in ascending order,
 * every step above a database's current version. Each step has one or more builders returning
 * statements in the order they must run, for example adding columns before indexing them. Shared
 * helpers produce the full-text index options, secondary index statements and quoted literals.
 * Values the caller supplies, such as last autoincrement numbers, parent ids and dates, are
 * spliced in as given; only text literals and the password are escaped.
 */
#include "app/core/schema_ladder.h"

namespace lumora::core {

namespace {

// Every occurrence of from in one left-to-right pass.
std::string ReplaceAll(const std::string& text, std::string_view from, std::string_view to) {
  // Matches do not overlap and inserted text is not searched again. Replacing "__" with "_" turns
  // "___" into "__", which is why CleanCategories73 repeats it in a loop.
  std::string out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t hit = text.find(from, at);
    if (hit == std::string::npos) break;
    out.append(text, at, hit - at).append(to);
    at = hit + from.size();
  }
  out.append(text, at, std::string::npos);
  return out;
}

// Doubles each double quote so the password can sit between double quotes in ENCRYPTED WITH. For
// example, a"b becomes a""b. No surrounding quotes are added here.
std::string Quoted(std::string_view password) {
  std::string out;
  for (char c : password) {
    out += c;
    if (c == '"') out += '"';
  }
  return out;
}

// Built once, on first use, as a function-local static and shared by every TextIndexOptions call.
const std::string& Stop() {
  static const std::string text =
      "STOP WORDS \"A AN AND BE FOR HOW IN IS IT OF ON OR THAT THE THIS TO WAS WHAT WHEN WHICH WHY WILL\"";
  return text;
}

}  // namespace

// The number is the format version times ten: k73 is 7.3. A value outside the listed enumerators
// falls out of the switch and gives 0.
int StepVersion(LadderStep step) {
  switch (step) {
    case LadderStep::k51: return 51;
    case LadderStep::k54: return 54;
    case LadderStep::k70: return 70;
    case LadderStep::k71: return 71;
    case LadderStep::k73: return 73;
    case LadderStep::k80: return 80;
  }
  return 0;
}

std::string StepFormatName(LadderStep step) {
  const int v = StepVersion(step);
  // 73 gives "7" + "." + "3" = "7.3", and 80 gives "8.0".
  return std::to_string(v / 10) + "." + std::to_string(v % 10);
}

// Steps 5.1 and 5.4 only inform the user, 7.1 runs without a prompt, and 7.0, 7.3 and 8.0 ask for
// consent.
StepPrompt StepPromptKind(LadderStep step) {
  switch (step) {
    case LadderStep::k51:
    case LadderStep::k54: return StepPrompt::kInform;
    case LadderStep::k71: return StepPrompt::kSilent;
    default: return StepPrompt::kAsk;
  }
}

// Version 70 gives k71, k73 and k80. A version of 80 or more gives an empty list. The order always
// follows the fixed list.
std::vector<LadderStep> StepsFrom(int version) {
  std::vector<LadderStep> steps;
  for (LadderStep s : {LadderStep::k51, LadderStep::k54, LadderStep::k70, LadderStep::k71, LadderStep::k73,
                       LadderStep::k80}) {
    if (version < StepVersion(s)) steps.push_back(s);
  }
  return steps;
}

std::string TextIndexOptions(bool withLanguage) {
  std::string space = "SPACE CHARS ";
  for (int c = 1; c <= 32; ++c) space += "#" + std::to_string(c) + "+";
  // The C++ literal yields "*+"+",-./:;<=>\`", two quoted strings joined with "+". It also closes
  // the chain left open by the "+" after #32.
  space += "\"*+\"+\",-./:;<=>\\`\"";
  std::string include =
      "INCLUDE CHARS \"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz\"";
  // Each of the codes 128 to 254 is appended as "+#n", so 255 is not among the word characters.
  for (int c = 128; c <= 254; ++c) include += "+#" + std::to_string(c);
  std::string options = Stop() + " " + space + " " + include;
  if (withLanguage) options += " LANGUAGE \"ANSI Standard\" SORT \"Default Order\"";
  return options;
}

// IF NOT EXISTS lets the same index statement run again without failing. For example,
// ("sec_Deleted", "category", "Deleted") gives CREATE INDEX IF NOT EXISTS "sec_Deleted" ON
// "category" ("Deleted") COMPRESS FULL. descending switches the head to CREATE DESC INDEX.
std::string CreateIndexStatement(std::string_view name, std::string_view table, std::string_view field,
                                 bool descending) {
  return std::string(descending ? "CREATE DESC INDEX" : "CREATE INDEX") + " IF NOT EXISTS \"" + std::string(name) +
         "\" ON \"" + std::string(table) + "\" (\"" + std::string(field) + "\") COMPRESS FULL";
}

// Only doubles single quotes, as in O'Brien becoming O''Brien. The caller adds the enclosing
// quotes.
std::string SqlQuoted(std::string_view text) { return ReplaceAll(std::string(text), "'", "''"); }

std::string AskMessage(LadderStep step, const std::string& databaseFolder) {
  // The folder path is inserted verbatim, and the version comes from StepFormatName, for example
  // 7.0.
  return "Your database structure will be upgraded to version " + StepFormatName(step) +
         " format. Before clicking the Yes button, please backup ALL the files under your database directory NOW! "
         "The path of your database directory is: " +
         databaseFolder +
         "\n\nThis format change operation may take a LONG TIME if you have a large database. Please do not kill "
         "the application during format change operation. Do you want to start the conversion now?";
}

std::string InformMessage(LadderStep step) {
  return "Your database structure will be upgraded to version " + StepFormatName(step) +
         " format. Before clicking the OK button, please backup files in your database directory first! This format "
         "change operation may take a LONG TIME if you have a large database. Please do not kill the application "
         "during format change operation.";
}

// markerPath appears in the text between double quotes, unescaped.
std::string DeclineMessage(const std::string& markerPath) {
  return "Database \"" + markerPath + "\" will not be converted now, the template database will be opened instead.";
}

// ---- steps ----

std::vector<std::string> Step51Statements() {
  // Step 5.1 indexes use the options without the language and sort clause. The same version suffix
  // below is appended to each of the four statements.
  const std::string options = TextIndexOptions(false);
  const std::string version = " USER MAJOR VERSION 5USER MINOR VERSION 1";
  return {
      "Alter table bib TEXT INDEX (\"Authors\",\"Title\",\"Keywords\",\"Sec_authors\",\"Sec_title\",\"Notes\","
      "\"Publisher\",\"Tert_authors\",\"Tert_title\",\"Abstract\",\"Language\",\"Ref_doc\",\"File_as\","
      "\"Accession_number\") " +
          options + version,
      "Alter table note DROP Obj_width, DROP Obj_height, DROP Obj_type, DROP Obj_color, DROP Img_align, DROP "
      "Obj_order, DROP Obj_align, ADD Format_type CHAR(1), REDEFINE Title CHAR(100) AT 3, TEXT INDEX "
      "(\"Title\",\"Note\",\"Keywords\") " +
          options + version,
      "Alter table fld_bib ADD Last_post CHAR(22)" + version,
      "Alter table link_rec ADD Last_post CHAR(22)" + version,
  };
}

// The same column set is added to both bib and bib_del. The LUPalmId index is created only after
// that column exists, and Accession_number is renamed in both tables last.
std::vector<std::string> Step54Statements() {
  const std::string add =
      " ADD LUPalmId INT, Add LUPrivate Boolean, Add LUModified Boolean, Add LUDeleted Boolean, Add LUArchived "
      "Boolean,  Add LUCategory INT, Add LUSyncAction INT USER MAJOR VERSION 5USER MINOR VERSION 4";
  return {
      "Alter table bib" + add,
      "CREATE INDEX IF NOT EXISTS \"LUPalmIdIndex\" ON \"bib\" (\"LUPalmId\")",
      "Alter table bib_del" + add,
      "Alter table bib redefine Accession_number Accession_num",
      "Alter table bib_del redefine Accession_number Accession_num",
  };
}

// Text values go through SqlQuoted. parent and typeId are written bare, so parent must already be
// SQL, such as -1. isoDate is placed between quotes without escaping.
std::string RootFolderInsert(std::string_view folder, std::string_view userName, std::string_view parent, int typeId,
                             std::string_view type, std::string_view isoDate) {
  return "INSERT INTO folder (Folder, Created_by, Parent, Fld_type_ID, Fld_type, Date_created) VALUES ('" +
         SqlQuoted(folder) + "', '" + SqlQuoted(userName) + "', " + std::string(parent) + ", " +
         std::to_string(typeId) + ", '" + SqlQuoted(type) + "', '" + std::string(isoDate) + "')";
}

// lastFld follows LAST AUTOINC verbatim, so it sets where the new Folder_ID autoincrement
// continues.
std::string Step70FolderAlter(std::string_view lastFld) {
  return "Alter table folder REDEFINE Folder_ID AUTOINC, ADD Fld_order INT, ADD Fld_type CHAR(10), ADD Fld_search "
         "CHAR(1), ADD Web_post_hide CHAR(1), ADD Modified_by CHAR(20), REDEFINE Fld_user Created_by CHAR(20), ADD "
         "Date_created DATE, ADD Description CHAR(250), ADD Fld_sql MEMO, ADD Fld_mark CHAR(1), DROP Exclusive, ADD "
         "Date_modified DATE, ADD Parent_order INT, ADD Deleted CHAR(1) USER MAJOR VERSION 7 USER MINOR VERSION 0 "
         "LAST AUTOINC " +
         std::string(lastFld);
}

std::vector<std::string> Step70LibraryStatements(std::string_view lastCat, std::string_view lastCir,
                                                 std::string_view lastInlib, std::string_view lastSer) {
  // Each library table's key becomes AUTOINC with its own last value. The catalog Year_pub column
  // is added before its key is redefined.
  auto redefine = [](const char* table, const char* field, std::string_view last) {
    return std::string("ALTER TABLE ") + table + " REDEFINE " + field +
           " AUTOINC, USER MAJOR VERSION 7 USER MINOR VERSION 0 LAST AUTOINC " + std::string(last);
  };
  return {
      "Alter table catalog ADD Year_pub INTEGER",
      redefine("catalog", "Catalog_ID", lastCat),
      redefine("circul", "Circul_ID", lastCir),
      redefine("interlib", "Request_ID", lastInlib),
      redefine("serial", "Serial_ID", lastSer),
  };
}

// Like the note and chart builders, this redefines the id as AUTOINC, rebuilds the full-text index
// with language options and sets the last autoincrement value in one ALTER.
std::string Step70TaskAlter(std::string_view lastTask) {
  return "Alter table task ADD Task_order INT, REDEFINE Task_ID AUTOINC, ADD Parent INTEGER, ADD Folder_ID INTEGER, "
         "ADD Folder CHAR(50), Redefine Project Categories MEMO, ADD Task_type CHAR(30), ADD Task_mark CHAR(1), ADD "
         "Parent_order INT, REDEFINE Created_by CHAR(20), REDEFINE Modified_by CHAR(20), ADD Deleted CHAR(1) TEXT "
         "INDEX (\"Task\",\"Priority\",\"Status\",\"Task_misc\",\"Created_by\",\"Modified_by\",\"Description\","
         "\"Categories\",\"Folder\") " +
         TextIndexOptions(true) + " USER MAJOR VERSION 7 USER MINOR VERSION 0 LAST AUTOINC " + std::string(lastTask);
}

std::string Step70NoteAlter(std::string_view lastNote) {
  return "Alter table note ADD Deleted CHAR(1), ADD Folder_ID INTEGER, ADD Folder CHAR(50), ADD Note_type CHAR(30), "
         "ADD Note_order INT, REDEFINE Note_ID AUTOINC, ADD Categories MEMO, ADD Label CHAR(10), ADD Shape CHAR(1), "
         "ADD Color INTEGER, ADD Note_mark CHAR(1), ADD Priority CHAR(10), ADD Date_target DATE, ADD Web_url "
         "CHAR(200), REDEFINE Web_capture CHAR(200), REDEFINE Created_by CHAR(20), REDEFINE Modified_by CHAR(20), "
         "REDEFINE Title CHAR(250), ADD Parent_order INT, ADD Note_misc MEMO TEXT INDEX (\"Title\",\"Note\","
         "\"Keywords\",\"Created_by\",\"Modified_by\",\"Categories\",\"Label\",\"Folder\",\"Priority\","
         "\"Note_misc\") " +
         TextIndexOptions(true) + " USER MAJOR VERSION 7 USER MINOR VERSION 0 LAST AUTOINC " + std::string(lastNote);
}

std::string Step70ChartAlter(std::string_view lastChart) {
  return "Alter table chart REDEFINE Chart_ID AUTOINC, ADD Chart_order INT, ADD Folder_ID INTEGER, ADD Folder "
         "CHAR(50), ADD Chart_mark CHAR(1), ADD Categories MEMO, ADD Web_post_hide CHAR(1), ADD Chart_type CHAR(30), "
         "ADD Created_by CHAR(20), ADD Date_created DATE, ADD Modified_by CHAR(20), ADD Date_modified DATE, ADD "
         "Chart_text MEMO, ADD Parent_order INT, ADD Deleted CHAR(1), ADD Priority CHAR(10), ADD Chart_type_ID "
         "SMALLINT TEXT INDEX (\"Chart_name\",\"Folder\",\"Categories\",\"Chart_text\") " +
         TextIndexOptions(true) + " USER MAJOR VERSION 7 USER MINOR VERSION 0 LAST AUTOINC " + std::string(lastChart);
}

// The category table is created with an INTEGER key. It gets four secondary indexes before
// Category_ID is redefined as AUTOINC, and cat_x follows last.
std::vector<std::string> Step70CategoryStatements() {
  std::vector<std::string> statements = {
      "CREATE TABLE IF NOT EXISTS \"category\" (\"Category_ID\" INTEGER, \"Parent\" INTEGER, \"Category\" "
      "CHARACTER(40), \"Definition\" MEMO, \"Other_names\" CHARACTER(120), \"Created_by\" CHARACTER(20), "
      "\"Date_created\" DATE, \"Modified_by\" CHARACTER(20), \"Date_modified\" DATE, \"Cat_mark\" CHARACTER(1), "
      "\"Folder_ID\" INTEGER, \"Folder\" CHARACTER(50), \"Cat_order\" INTEGER, \"Cat_type\" CHARACTER(40), "
      "\"Last_post\" CHARACTER(22), \"Web_post_hide\" CHARACTER(1), \"Priority\" CHARACTER(10), \"Cat_uri\" "
      "CHARACTER(200), \"Parent_order\" INTEGER, \"Deleted\" CHARACTER(1), \"Cat_type_ID\" SMALLINT, PRIMARY KEY "
      "(\"Category_ID\") COMPRESS FULL TEXT INDEX (\"Category\",\"Definition\",\"Other_names\",\"Created_by\","
      "\"Modified_by\",\"Folder\",\"Cat_type\") " +
          TextIndexOptions(true) + " USER MAJOR VERSION 7)",
  };
  for (const char* index : {"Parent_order", "Deleted", "Folder_ID", "Folder"}) {
    // The index names follow the field, for example sec_Parent_order on category.Parent_order.
    statements.push_back(CreateIndexStatement(std::string("sec_") + index, "category", index));
  }
  statements.push_back("Alter table category REDEFINE Category_ID AUTOINC");
  statements.push_back(
      "CREATE TABLE IF NOT EXISTS \"cat_x\" (\"Cat_name\" CHARACTER(40), \"Category_ID\" INTEGER, \"Name_scope\" "
      "CHARACTER(40), PRIMARY KEY (\"Cat_name\",\"Category_ID\") COMPRESS FULL LANGUAGE \"ANSI Standard\" SORT "
      "\"Default Order\" USER MAJOR VERSION 7 USER MINOR VERSION 0)");
  return statements;
}

// Unlike the other tables here, Deleted_ID is created as AUTOINC directly, so no last value is
// passed.
std::string Step70DeletedCreate() {
  return "CREATE TABLE IF NOT EXISTS \"deleted\" (\"Deleted_ID\" AUTOINC, \"Rec_ID\" INTEGER, \"Rec_type\" "
         "CHARACTER(10), \"Rec_subject\" CHARACTER(150), \"Rec_data\" MEMO, \"Rec_folder\" CHARACTER(50),  "
         "\"Rec_folder_ID\" INTEGER,  \"Created_by\" CHARACTER(20), \"Deleted_by\" CHARACTER(20), \"Date_created\" "
         "DATE, \"Date_deleted\" DATE, \"Time_deleted\" TIMESTAMP, PRIMARY KEY (\"Deleted_ID\") COMPRESS FULL TEXT "
         "INDEX (\"Rec_type\",\"Rec_subject\",\"Rec_data\",\"Rec_folder\",\"Created_by\",\"Deleted_by\") " +
         TextIndexOptions(true) + " USER MAJOR VERSION 7)";
}

// Renames Date_input and Ref_user in the same statement that rebuilds the bib full-text index,
// which now includes Accession_num and Categories.
std::string Step70BibAlter(std::string_view lastBib) {
  return "Alter table bib ADD Folder_ID INTEGER, ADD Folder CHAR(50), REDEFINE Ref_ID AUTOINC, REDEFINE File_as "
         "CHAR(40), Redefine Ref_user Created_by CHAR(20), Redefine Date_input Date_created, REDEFINE Modified_by "
         "CHAR(20), REDEFINE Categories MEMO, ADD Deleted CHAR(1) TEXT INDEX (\"Authors\",\"Title\",\"Keywords\","
         "\"Sec_authors\",\"Sec_title\",\"Notes\",\"Publisher\",\"Tert_authors\",\"Tert_title\",\"Abstract\","
         "\"Language\",\"File_as\",\"Accession_num\",\"Categories\",\"Ref_doc\") " +
         TextIndexOptions(true) + " USER MAJOR VERSION 7 USER MINOR VERSION 0 LAST AUTOINC " + std::string(lastBib);
}

// The password is the only value escaped for double quotes; it encrypts link_rec as part of this
// ALTER.
std::string Step70LinkAlter(std::string_view password) {
  return "Alter table link_rec ADD Link_ID AUTOINC, ADD Link_parent INTEGER, ADD Link_order INT, ADD Created_by "
         "CHAR(20), ADD Modified_by CHAR(20), ADD Date_created DATE, ADD Date_modified DATE, ADD Link_from_rec "
         "CHAR(150), Redefine 'Comment' 'Description' CHAR(150), Redefine 'Properties' Link_to_rec CHAR(250), ADD "
         "Link_from_role CHAR(40), ADD Link_to_role CHAR(40), Add Link_to_text MEMO, ADD Link_theme CHAR(40), "
         "Redefine Link_relationship CHAR(40), ADD Deleted CHAR(1), ADD Link_from_tag INTEGER, ADD Link_to_tag "
         "INTEGER, ADD Link_mark CHAR(1), Redefine PRIMARY KEY (\"Link_from\",\"Link_from_ID\",\"Link_to\","
         "\"Link_to_ID\",\"Link_from_tag\",\"Link_to_tag\") COMPRESS FULL TEXT INDEX (\"Link_relationship\","
         "\"Link_from_rec\",\"Link_to_rec\",\"Description\",\"Created_by\",\"Modified_by\",\"Link_from_role\","
         "\"Link_to_role\",\"Link_to_text\") " +
         TextIndexOptions(true) + " ENCRYPTED WITH \"" + Quoted(password) + "\" USER MAJOR VERSION 7USER MINOR VERSION 0";
}

std::vector<std::string> Step70DropStatements() {
  // Only bib_link is dropped with IF EXISTS; the other eleven tables are dropped unconditionally.
  return {"drop table bib_del",  "drop table bib_ID",   "drop table if exists bib_link", "drop table cat_ID",
          "drop table chart_ID", "drop table cir_ID",   "drop table fld_bib",            "drop table fld_ID",
          "drop table inlib_ID", "drop table note_ID",  "drop table ser_ID",             "drop table task_ID"};
}

std::string ReferenceLinkText(std::string_view authors, std::string_view year, std::string_view type,
                              std::string_view title) {
  // Keeps the authors up to the first ';', or all of them when there is none. ("Smith; Jones",
  // "1999", "Book", "T") gives "Smith 1999  (Book) T".
  const std::string_view first = authors.substr(0, authors.find(';'));
  return std::string(first) + " " + std::string(year) + "  (" + std::string(type) + ") " + std::string(title);
}

std::vector<std::string> MembershipLinkInserts(std::string_view folderId, std::string_view folderText,
                                               std::string_view refId, std::string_view refText) {
  const std::string head = "INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, "
                           "Link_to_rec) VALUES (";
  const std::string folder = std::string(folderId) + ", '" + SqlQuoted(folderText) + "'";
  const std::string reference = std::string(refId) + ", '" + SqlQuoted(refText) + "'";
  // Returns two statements: folder to reference, then reference to folder. The ids are bare and
  // the texts are quoted.
  return {head + "'Folder', " + folder + ", 'Reference', " + reference + ")",
          head + "'Reference', " + reference + ", 'Folder', " + folder + ")"};
}

std::vector<std::string> Step71Statements() {
  std::vector<std::string> statements;
  const std::pair<const char*, const char*> roots[] = {
      {"folder", "Folder_ID"}, {"note", "Note_ID"}, {"task", "Task_ID"}, {"chart", "Chart_ID"},
      {"category", "Category_ID"}};
  // Roots are normalised to Parent = -1 first, because the order updates below select on that
  // value.
  for (const auto& [table, id] : roots) {
    statements.push_back(std::string("update ") + table + " set Parent = -1 where Parent = " + id +
                         " or Parent = 0 or Parent = null");
  }
  const std::pair<const char*, const char*> orders[] = {
      {"folder", "Fld_order"}, {"note", "Note_order"}, {"task", "Task_order"}, {"chart", "Chart_order"},
      {"category", "Cat_order"}};
  for (const auto& [table, order] : orders) {
    // Joins the text of abs(Parent) and the order, then casts the result back to an integer. A
    // root with order 3 gets "1" + "3", which is 13, as ParentOrder(-1, 3) does.
    statements.push_back(std::string("update ") + table +
                         " set Parent_order = cast(cast(abs(Parent) as CHAR(10)) + cast(" + order +
                         " as CHAR(10)) as INTEGER) where Parent = -1");
  }
  // The column is added, then indexed, before the updates below write to it.
  statements.push_back("Alter table link_rec ADD Link_parent_order INT");
  statements.push_back(CreateIndexStatement("sec_Link_parent_order", "link_rec", "Link_parent_order"));
  statements.push_back(
      "update link_rec set Link_parent = -1 where Link_parent = Link_ID or Link_parent = 0 or Link_parent = null");
  statements.push_back(
      "update link_rec set Link_parent_order = cast(cast(abs(Link_parent) as CHAR(10)) + cast(Link_order as "
      "CHAR(10)) as INTEGER) where Link_parent = -1");
  return statements;
}

std::vector<std::string> Step73IndexStatements() {
  std::vector<std::string> statements;
  // Each of the five tables gets its own sec_Date_created and sec_Date_modified, so the index
  // names repeat across tables.
  for (const char* table : {"bib", "note", "task", "chart", "category"}) {
    statements.push_back(CreateIndexStatement("sec_Date_created", table, "Date_created"));
    statements.push_back(CreateIndexStatement("sec_Date_modified", table, "Date_modified"));
  }
  statements.push_back(CreateIndexStatement("sec_Date_target", "note", "Date_target"));
  statements.push_back(CreateIndexStatement("sec_Date_start", "task", "Date_start"));
  statements.push_back(CreateIndexStatement("sec_Date_due", "task", "Date_due"));
  for (const char* field : {"Link_to", "Link_to_ID", "Link_relationship"}) {
    // The link_rec indexes carry the bare field name, without the sec_ prefix.
    statements.push_back(CreateIndexStatement(field, "link_rec", field));
  }
  statements.push_back("Alter table folder REDEFINE Fld_type CHAR(12)");
  // Rewrites the marker X to T in bib.Web_post_hide.
  statements.push_back("UPDATE bib SET Web_post_hide = 'T' where Web_post_hide = 'X'");
  return statements;
}

std::vector<std::string> Step73NoteAndLinkStatements() {
  // The note full-text index is rebuilt with Abstract added. The Date_content index comes after
  // the ALTER that creates the column.
  return {
      "Alter table note REDEFINE Shape INT, REDEFINE Label CHAR(20), ADD Height INT, ADD Width INT, ADD Abstract "
      "CHAR(250), ADD Date_content DATE, ADD Status CHAR(20), ADD Wordcount INT, ADD Target_wc INT, ADD Progress_wc "
      "INT TEXT INDEX (\"Title\",\"Note\",\"Keywords\",\"Created_by\",\"Modified_by\",\"Categories\",\"Label\","
      "\"Folder\",\"Priority\",\"Note_misc\",\"Abstract\") " +
          TextIndexOptions(true) + " USER MAJOR VERSION 7 USER MINOR VERSION 3",
      CreateIndexStatement("sec_Date_content", "note", "Date_content"),
      "Alter table link_rec ADD Exclude_exp CHAR(1), ADD Page_break CHAR(1), ADD Preserve_fmt CHAR(1), REDEFINE "
      "Link_theme Link_scope",
  };
}

std::vector<std::string> Step80Statements() {
  // The bib and note columns are added before the indexes on Parent_order and Snapshot are
  // created. Folder type Folder becomes Container, and note.Web_capture is renamed Attachment.
  return {
      "Alter table bib ADD DOI CHAR(50), ADD Original_pub CHAR(100), ADD DB_name CHAR(20), ADD DB_provider "
      "CHAR(20), ADD Custom_7 CHAR(20), ADD Custom_8 CHAR(20), ADD Custom_date DATE, ADD Custom_number FLOAT, ADD "
      "Ref_order INT, ADD Parent INTEGER, ADD Parent_order INT, ADD gRelatedID CHAR(12), ADD gCitedID CHAR(20), ADD "
      "gCitedCnt INT USER MAJOR VERSION 8 USER MINOR VERSION 0",
      CreateIndexStatement("sec_Parent_order", "bib", "Parent_order"),
      "Alter table note ADD Snapshot CHAR(1), ADD Snapshot_ID INT, ADD Snapshot_num INT USER MAJOR VERSION 8 USER "
      "MINOR VERSION 0",
      CreateIndexStatement("sec_Snapshot", "note", "Snapshot"),
      "Alter table link_rec ADD Link_to_number FLOAT USER MAJOR VERSION 8 USER MINOR VERSION 0",
      "Alter table folder ADD Rec_count INTEGER USER MAJOR VERSION 8 USER MINOR VERSION 0",
      "update folder set Fld_type = 'Container' where Fld_type = 'Folder'",
      "Alter table note REDEFINE Web_capture Attachment",
      "Alter table category ADD Rec_count INTEGER, ADD Refs_count INTEGER, ADD Notes_count INTEGER, ADD Tasks_count "
      "INTEGER, ADD Charts_count INTEGER USER MAJOR VERSION 8 USER MINOR VERSION 0",
  };
}

// Traced on "a b; ; c": steps 1 and 2 change nothing; step 3 collapses "; ; " to give "a b; c";
// step 5 gives "a b;;c", then "a_b;;c", then "a_b; c".
std::string CleanCategories73(std::string value) {
  // 1.
  while (value.find("__") != std::string::npos) value = ReplaceAll(value, "__", "_");
  // 2.
  if (value == "_") {
    // Any run of underscores has shrunk to one by this point, so a value made only of underscores
    // ends up empty.
    value.clear();
  } else {
    // After step 1 at most one underscore can lead or trail, so one erase at each end is enough.
    if (!value.empty() && value.front() == '_') value.erase(0, 1);
    if (!value.empty() && value.back() == '_') value.pop_back();
  }
  // 3.
  value = ReplaceAll(value, "_; ", "; ");
  // Removes an underscore that begins an entry. The next line then collapses one empty entry.
  value = ReplaceAll(value, "; _", "; ");
  value = ReplaceAll(value, "; ; ", "; ");
  // 4.
  if (value.rfind("; ", 0) == 0) value.erase(0, 2);
  // 5.
  value = ReplaceAll(value, "; ", ";;");
  value = ReplaceAll(value, " ", "_");
  value = ReplaceAll(value, ";;", "; ");
  return value;
}

}  // namespace lumora::core
