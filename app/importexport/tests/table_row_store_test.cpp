// The row store over the engine's tables of a global database made from
// the shipped schema: field order, key order, exact names, values that do
// not fit, and the exchange-file codec and copy command on real tables.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/importexport/exchange_file.h"
#include "app/importexport/filter_def.h"
#include "app/importexport/table_fields.h"
#include "app/importexport/table_row_store.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_session_list.h"
#include "engine/components/molvex_table.h"
#include "engine/support/engine_error.h"
#include "testing/temp_dir.h"

namespace lumora::importexport {
namespace {

// Runs an SQL text through a query component bound to the database path. The field-order test
// passes two CREATE statements in one text this way.
void RunSql(const std::string& db, const std::string& sql) {
  molvex::TMolvexQuery query;
  query.SetDatabaseName(db);
  query.SetSQLText(sql);
  query.ExecSQL();
}

// Reads the whole schema file into one string. LUMORA_GLOBAL_DB_DIR is pasted before a string
// literal, so it must expand to one.
std::string ShippedSchema() {
  std::ifstream in(LUMORA_GLOBAL_DB_DIR "/schema.sql");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Binds a head table and its sub table to a fresh directory database, created from the shipped
// schema unless schema is false. The destructor body closes both tables and deactivates every
// engine session; it runs before the TempDir member is destroyed.
struct GlobalTables {
  lumora::testing::TempDir dir;
  // Initialised from dir, so dir must stay declared before db.
  std::string db = dir.path().string() + "/";
  molvex::TMolvexTable head, sub;
  GlobalTables(const char* headName, const char* subName, bool schema = true) {
    if (schema) RunSql(db, ShippedSchema());
    for (auto [table, name] : {std::pair{&head, headName}, std::pair{&sub, subName}}) {
      table->SetDatabaseName(db);
      table->SetTableName(name);
    }
  }
  ~GlobalTables() {
    head.Close();
    sub.Close();
    molvex::Sessions().DeactivateAll();
  }
};

// A head row the width of ImpTypeFields, with the name at 0 and new filter codes at 1. Index 5
// holds the note: the long-note test reads it back there. The other fields stay empty.
Row Filter(const std::string& name, const std::string& note = "") {
  Row row(ImpTypeFields().size());
  row[0] = name;
  row[1] = WriteTypeDetail(NewFilterCodes());
  row[2] = "Journal Article";
  row[5] = note;
  return row;
}

// A sub row: filter name, reference type, detail and an empty fourth field.
Row SubFilter(const std::string& name, const std::string& type, const std::string& detail = "mf(Title/\\TI)mf") {
  return {name, type, detail, ""};
}

// Names come back sorted, and Exists matches the whole name exactly, so a prefix or a trailing
// blank is not found.
TEST(TableRowStore, ReadsAndWritesFiltersInKeyOrderWithExactNames) {
  GlobalTables t("imp_type", "imp_filter");
  auto store = MakeTableFilterStore(t.head, t.sub);
  EXPECT_EQ(store->HeadFields(), ImpTypeFields());
  for (const char* name : {"PubMed", "Medline", "PubMed 2"}) {
    store->InsertHead(Filter(name, std::string("about ") + name));
    // Sub rows come in out of key order; they are read in key order.
    for (const char* type : {"Thesis", "Book", "Journal Article"}) store->InsertSub(SubFilter(name, type));
  }
  EXPECT_EQ(store->Names(), (std::vector<std::string>{"Medline", "PubMed", "PubMed 2"}));
  EXPECT_TRUE(store->Exists("PubMed"));
  EXPECT_FALSE(store->Exists("PubMe"));
  EXPECT_FALSE(store->Exists("PubMed "));

  // Sub rows were inserted as Thesis, Book, Journal Article but read as Book, Journal Article,
  // Thesis.
  const RowGroup pubmed = *store->Read("PubMed");
  EXPECT_EQ(pubmed.head, Filter("PubMed", "about PubMed"));
  ASSERT_EQ(pubmed.subs.size(), 3u);
  EXPECT_EQ(pubmed.subs[0], SubFilter("PubMed", "Book"));
  EXPECT_EQ(pubmed.subs[2], SubFilter("PubMed", "Thesis"));
  EXPECT_FALSE(store->Read("Nothing"));

  // One sub row written and one deleted; the others stay as they were.
  EXPECT_TRUE(store->UpdateSub(SubFilter("PubMed", "Book", "mf(Title/\\T1)mf")));
  // UpdateSub and DeleteSub report false when no row has that sub key, including a second delete.
  EXPECT_FALSE(store->UpdateSub(SubFilter("PubMed", "Map")));
  EXPECT_TRUE(store->DeleteSub("PubMed", "Thesis"));
  EXPECT_FALSE(store->DeleteSub("PubMed", "Thesis"));
  EXPECT_EQ(store->Read("PubMed")->subs,
            (std::vector<Row>{SubFilter("PubMed", "Book", "mf(Title/\\T1)mf"), SubFilter("PubMed", "Journal Article")}));

  // Deleting a filter takes its sub rows, and only its own.
  store->Delete("PubMed");
  EXPECT_FALSE(store->Exists("PubMed"));
  EXPECT_EQ(store->Names(), (std::vector<std::string>{"Medline", "PubMed 2"}));
  EXPECT_EQ(store->Read("Medline")->subs.size(), 3u);
  EXPECT_EQ(store->Read("PubMed 2")->subs.size(), 3u);
  // A sub row without its head row does not make Read find the filter.
  store->InsertSub(SubFilter("PubMed", "Book"));
  EXPECT_FALSE(store->Read("PubMed"));

  // A taken key is the engine's key violation, and the table stays usable.
  EXPECT_THROW(store->InsertHead(Filter("Medline")), molvex::EMolvexEngineError);
  store->InsertHead(Filter("Ovid"));
  EXPECT_TRUE(store->Exists("Ovid"));
}

// A 60-letter name is stored, so 60 is within the key's size. The 61-letter name is absent to
// Exists and Read, and Delete leaves the 60-letter one alone.
TEST(TableRowStore, ValuesThatDoNotFitAreRefusedNotCut) {
  GlobalTables t("imp_type", "imp_filter");
  auto store = MakeTableFilterStore(t.head, t.sub);
  const std::string name60(60, 'N');
  store->InsertHead(Filter(name60));
  // The engine would cut a longer name to the key's size and so find,
  // replace or collide with another filter.
  const std::string name61 = name60 + "X";
  EXPECT_FALSE(store->Exists(name61));
  EXPECT_FALSE(store->Read(name61));
  store->Delete(name61);
  EXPECT_TRUE(store->Exists(name60));
  // Index 7 is the Category field, named in the error. A NUL inside a value is refused too. Names
  // shows that none of the refused rows was stored.
  EXPECT_THROW(store->InsertHead(Filter(name61)), std::runtime_error);
  Row category = Filter("Short");
  category[7] = std::string(61, 'c');
  try {
    store->InsertHead(category);
    FAIL() << "a value over its field's size was stored";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("Category"), std::string::npos) << e.what();
  }
  Row nul = Filter("Nul");
  nul[2] = std::string("Book\0Map", 8);
  EXPECT_THROW(store->InsertHead(nul), std::runtime_error);
  EXPECT_EQ(store->Names(), std::vector<std::string>{name60});
  // Memo fields take any length.
  store->InsertHead(Filter("Long note", std::string(100000, 'n')));
  EXPECT_EQ(store->Read("Long note")->head[5].size(), 100000u);
}

// Same fields as the shipped tables but in another order; building the store throws an error
// naming imp_type.
TEST(TableRowStore, RefusesTablesWhoseFieldsStandInAnotherOrder) {
  GlobalTables t("imp_type", "imp_filter", false);
  RunSql(t.db,
         "CREATE TABLE imp_type (Imp_type CHAR(60), defRefType CHAR(40), typeDetail MEMO, Favorite CHAR(1), "
         "Last_update CHAR(30), Note MEMO, Example MEMO, Category CHAR(60), Database_name CHAR(100), "
         "Provider CHAR(100), Based_on CHAR(60), PRIMARY KEY (Imp_type));\n"
         "CREATE TABLE imp_filter (Imp_type CHAR(60), Ref_type CHAR(40), filterDetail MEMO, refType_tag MEMO, "
         "PRIMARY KEY (Imp_type, Ref_type))");
  try {
    MakeTableFilterStore(t.head, t.sub);
    FAIL() << "a table in another field order was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("imp_type"), std::string::npos) << e.what();
  }
}

// A style round trip through an exchange file, then a copy with BaseOn.
TEST(TableRowStore, ExchangeFilesAndCopiesOfStylesOnTheTables) {
  GlobalTables t("journal", "format");
  auto store = MakeTableStyleRowStore(t.head, t.sub);
  Row apa(JournalFields().size());
  // Comma expressions: three fields set in one statement.
  apa[0] = "APA", apa[4] = "American", apa[10] = "F";
  store->InsertHead(apa);
  store->InsertSub({"APA", "Book", "yes", "ba(1)ba", "", "", "ca", "Authors, ", "Authors{ au(1)au }Authors; "});
  store->InsertSub({"APA", "Generic", "no", "", "", "", "", "", ""});
  const std::string file =
      EncodeExchangeFile(StyleExchangeFormat(), ExchangePlainLines(StyleExchangeFormat(), *store, {"APA"}));

  // "No" keeps the stored style; "Yes" replaces it with the file's rows.
  store->UpdateSub({"APA", "Generic", "yes", "", "", "", "", "", ""});
  const RowGroup changed = *store->Read("APA");
  // The callback decides whether a stored style is replaced. With false the style is listed as
  // skipped and the changed Generic row stays "yes". With true it is stored, and Generic is back
  // to the file's "no".
  ImportOutcome outcome = ImportExchangeFile(StyleExchangeFormat(), *store, file, "apa.lsf", [](const std::string&) { return false; });
  EXPECT_EQ(outcome.skipped, std::vector<std::string>{"APA"});
  EXPECT_EQ(store->Read("APA"), changed);
  outcome = ImportExchangeFile(StyleExchangeFormat(), *store, file, "apa.lsf", [](const std::string&) { return true; });
  EXPECT_EQ(outcome.stored, std::vector<std::string>{"APA"});
  EXPECT_EQ(store->Read("APA")->subs[1][2], "no");
  EXPECT_EQ(store->Read("APA")->subs[0][8], "Authors{ au(1)au }Authors; ");

  // A note style's copy: Based_on and Cite_note set, the sub rows copied.
  ASSERT_TRUE(BaseOn(StyleExchangeFormat(), *store, "APA", "*APA Notes"));
  const RowGroup copy = *store->Read("*APA Notes");
  EXPECT_EQ(copy.head[1], "APA");
  EXPECT_EQ(copy.head[10], "T");
  ASSERT_EQ(copy.subs.size(), 2u);
  EXPECT_EQ(copy.subs[0][0], "*APA Notes");
  EXPECT_EQ(copy.subs[0][8], "Authors{ au(1)au }Authors; ");
  // Copying onto a name already stored throws ExchangeFileError.
  EXPECT_THROW(BaseOn(StyleExchangeFormat(), *store, "APA", "*APA Notes"), ExchangeFileError);
}

}  // namespace
}  // namespace lumora::importexport
