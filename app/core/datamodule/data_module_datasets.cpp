// The datasets of the data module, as tables of their settings: the global
// database's, and the 63 of the user database in the one order that
// UserDataSets() gives and SessionToRemote / SessionToLocal walk.
//
// Every query is live (an editable result) except the seven marked
// read-only; the link queries and the serial details follow a master data
// source.

#include <string>

#include "app/core/datamodule/data_module.h"
#include "engine/components/molvex_database.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_table.h"
#include "fulltext/update/kx_molvex_table.h"
#include "platform/data/dataset/data_link.h"

namespace lumora::core {

namespace {

// Every user dataset is attached to the user database under this name when it is created.
// SetDatabaseName takes a name here, not a pointer, so the rows and the database component must
// agree on this text.
constexpr const char* kDataDatabase = "Database_data";
constexpr const char* kGlobalDatabase = "Database_global";
// Every dataset, user or global, starts in the default session. According to the header,
// SessionToRemote and SessionToLocal later move the user datasets between sessions by walking
// UserDataSets().
constexpr const char* kDefaultSession = "Default";

// KxTable and Table rows both go down the table branch of the create loops, so TableName and
// IndexFieldNames apply to both. KxTable only chooses a fulltext::TkxMolvexTable instead of a
// plain molvex::TMolvexTable.
enum class Kind { Table, KxTable, Query };

// One user-database dataset. Master: the data source member of the query's
// master, by the master's name.
struct UserDataSetDef {
  // This text is both the component name and the key that Member() later searches for. Each row's
  // name must therefore be unique in the module and must match the lookup lines that bind the
  // typed members.
  const char* Name;
  Kind Type;
  // An empty text leaves the table name unset. Table_fastSrch is the only user table created this
  // way.
  const char* TableName;  // tables
  // A semicolon-separated list, such as "Author;Ref_ID". An empty text sets no index order; only
  // six user tables set one.
  const char* IndexFieldNames;
  // Only the first character is tested, so "" means no statement is set here. The runtime queries
  // leave this empty.
  const char* Sql;        // queries: the design-time statement, "" none
  // When this is not empty, it must name a query that is also the dataset of one of the data
  // sources built at the end of CreateUserDataSets. Otherwise the detail query is left without a
  // data source.
  const char* Master;     // the master dataset's name, "" none
  // This becomes RequestLive on queries. It also decides whether a query gets the edit and delete
  // error handlers. Tables ignore it for both purposes.
  bool Live;              // queries
  // When true, foCaseInsensitive is set. Query_lookup_bib is the only user row that sets it.
  bool CaseInsensitiveFilter;
};

// L and R are short forms that keep each row on one line. In the user rows, R appears only on
// queries.
constexpr bool L = true;   // live
constexpr bool R = false;  // read-only

// clang-format off
const UserDataSetDef kUserDataSets[] = {
    // Tables.
    {"Table_bib_main", Kind::KxTable, "bib", "Ref_ID", "", "", L, false},
    {"Table_bib_main_scan", Kind::Table, "bib", "Ref_ID", "", "", L, false},
    {"Table_bib", Kind::Table, "bib", "", "", "", L, false},
    {"Table_note_main", Kind::KxTable, "note", "Note_ID", "", "", L, false},
    {"Table_compNote1", Kind::KxTable, "note", "", "", "", L, false},
    {"Table_compNote2", Kind::KxTable, "note", "", "", "", L, false},
    {"Table_author_x", Kind::Table, "au_x", "Author;Ref_ID", "", "", L, false},
    {"Table_journal_x", Kind::Table, "jn_x", "Journal;Ref_ID", "", "", L, false},
    {"Table_keyword_x", Kind::Table, "kw_x", "Keyword;Ref_ID", "", "", L, false},
    {"Table_kw_n", Kind::Table, "kw_n", "", "", "", L, false},
    {"Table_cat_x", Kind::Table, "cat_x", "", "", "", L, false},
    {"Table_link_rec", Kind::Table, "link_rec", "", "", "", L, false},
    {"Table_compLink", Kind::Table, "link_rec", "", "", "", L, false},
    {"Table_catalog_lookup", Kind::Table, "catalog", "", "", "", L, false},
    {"Table_borrower_lookup", Kind::Table, "borrower", "", "", "", L, false},
    {"Table_circul", Kind::Table, "circul", "", "", "", L, false},
    {"Table_supplier_lookup", Kind::Table, "supplier", "", "", "", L, false},
    {"Table_lender_lookup", Kind::Table, "lender", "", "", "", L, false},
    {"Table_fastSrch", Kind::Table, "", "", "", "", L, false},
    // Queries whose design-time statement matters.
    {"Query_folder", Kind::Query, "", "", "select * from folder where Deleted <> 'T' order by Parent_order", "", L, false},
    {"Query_deleted", Kind::Query, "", "", "select * from deleted", "", L, false},
    {"Query_link", Kind::Query, "", "", "select * from link_rec", "", L, false},
    {"Query_catalog", Kind::Query, "", "", "select * from catalog", "", L, false},
    {"Query_serial_m", Kind::Query, "", "", "select * from catalog where Cat_type = 'Serial'", "", R, false},
    {"Query_serial_d", Kind::Query, "", "", "select * from serial where catalog_ID=:Catalog_ID", "Query_serial_m", L, false},
    {"Query_interlib", Kind::Query, "", "", "select * from interlib", "", L, false},
    {"Query_circul", Kind::Query, "", "",
     "select circul.*, catalog.Catalog_ID, catalog.Cat_type, catalog.Cat_type_ID, catalog.Title, catalog.Authors, "
     "catalog.Date_freeform, catalog.Call_number, catalog.Publisher, catalog.Status, catalog.Hold, catalog.Reserve "
     "from circul, catalog where catalog.Catalog_ID=circul.Catalog_ID", "", R, false},
    {"Query_borrower", Kind::Query, "", "", "select * from borrower", "", L, false},
    {"Query_supplier", Kind::Query, "", "", "select * from supplier", "", L, false},
    {"Query_lender", Kind::Query, "", "", "select * from lender", "", L, false},
    {"Query_bib_link", Kind::Query, "", "",
     "select * from link_rec where link_from_ID=:Ref_ID and link_from='Reference' and deleted <> 'T' "
     "AND link_rec.Link_relationship<>'TempCit'", "Query_bib", L, false},
    {"Query_note_link", Kind::Query, "", "",
     "select * from link_rec where link_from_ID=:Note_ID and link_from='Note' and deleted <> 'T' "
     "AND link_rec.Link_relationship<>'TempCit'", "Query_note", L, false},
    {"Query_task_link", Kind::Query, "", "",
     "select * from link_rec where link_from_ID=:Task_ID and link_from='Task' and deleted <> 'T'", "Query_task", L, false},
    {"Query_chart_link", Kind::Query, "", "",
     "select * from link_rec where link_from_ID=:Chart_ID and link_from='Chart' and deleted <> 'T'", "Query_chart", L, false},
    {"Query_cat_link", Kind::Query, "", "",
     "select * from link_rec where link_from_ID=:Category_ID and link_from='Category' and deleted <> 'T'", "Query_cat", L, false},
    // Queries that receive their statement at run time.
    {"Query_bib", Kind::Query, "", "", "", "", L, false},
    {"Query_lookup_bib", Kind::Query, "", "", "", "", L, true},
    {"Query_biball", Kind::Query, "", "", "", "", L, false},
    {"Query_misc", Kind::Query, "", "", "", "", L, false},
    {"Query_term_lookup", Kind::Query, "", "", "", "", R, false},
    {"Query_note", Kind::Query, "", "", "", "", L, false},
    {"Query_note_lookup", Kind::Query, "", "", "", "", R, false},
    {"Query_task", Kind::Query, "", "", "", "", L, false},
    {"Query_task_lookup", Kind::Query, "", "", "", "", R, false},
    {"Query_chart", Kind::Query, "", "", "", "", L, false},
    {"Query_chart_lookup", Kind::Query, "", "", "", "", R, false},
    {"Query_cat", Kind::Query, "", "", "", "", L, false},
    {"Query_catTab", Kind::Query, "", "", "", "", L, false},
    {"Query_catLookup", Kind::Query, "", "", "", "", L, false},
    {"Query_cat_ref", Kind::Query, "", "", "", "", L, false},
    {"Query_cat_note", Kind::Query, "", "", "", "", L, false},
    {"Query_cat_task", Kind::Query, "", "", "", "", L, false},
    {"Query_cat_chart", Kind::Query, "", "", "", "", L, false},
    {"Query_compOutline", Kind::Query, "", "", "", "", L, false},
    {"Query_compIndex", Kind::Query, "", "", "", "", L, false},
    {"Query_compCitation", Kind::Query, "", "", "", "", L, false},
    {"Query_compSugRead", Kind::Query, "", "", "", "", L, false},
    {"Query_compGlossary", Kind::Query, "", "", "", "", L, false},
    {"Query_compNotes", Kind::Query, "", "", "", "", L, false},
    {"Query_compRefs", Kind::Query, "", "", "", "", L, false},
    {"Query_compCats", Kind::Query, "", "", "", "", L, false},
    {"Query_compLinks", Kind::Query, "", "", "", "", L, false},
    {"Query_compChart", Kind::Query, "", "", "", "", L, false},
};
// clang-format on
static_assert(sizeof(kUserDataSets) / sizeof(kUserDataSets[0]) == 63, "the user database has 63 datasets");

// The datasets of the global database.
struct GlobalDataSetDef {
  // Global rows have no index fields and no master, and their tables never get the shared error
  // handlers.
  const char* Name;
  Kind Type;
  const char* TableName;
  const char* Sql;
  bool Live;
  bool CaseInsensitiveFilter;
};

// clang-format off
const GlobalDataSetDef kGlobalDataSets[] = {
    {"Table_bib_type", Kind::Table, "bib_type", "", L, false},
    {"Table_journal", Kind::Table, "Journal", "", L, false},
    {"Table_ini", Kind::Table, "ini", "", L, false},
    {"Table_format", Kind::Table, "format", "", L, false},
    {"Table_imp_type", Kind::Table, "imp_type", "", L, false},
    {"Table_imp_filter", Kind::Table, "imp_filter", "", L, false},
    {"Table_match_bib", Kind::Table, "match_bib", "", L, false},
    {"Table_match_note", Kind::Table, "match_note", "", L, false},
    {"Table_term", Kind::Table, "term", "", L, true},
    {"Table_journal_name", Kind::Table, "journal_name", "", L, false},
    {"Table_web_scan", Kind::Table, "web", "", L, false},
    {"Query_bibSource", Kind::Query, "", "", L, false},
    {"Query_webList", Kind::Query, "", "", L, false},
    {"Query_global", Kind::Query, "", "", R, false},
    {"Query_fldFilters", Kind::Query, "", "select * from fldFilters order by Filter_name", L, false},
    {"Query_zConnection", Kind::Query, "", "select * from zConnection where Favorite='T'", L, false},
    {"Query_wSearch", Kind::Query, "", "select * from wSearch", L, false},
};
// clang-format on

template <typename T>
T* Member(const TDataModule1& module, const char* name) {
  // This returns nullptr when no component has the name, or when the component has another type. A
  // typed member can therefore be null if a row is renamed without changing the matching lookup
  // line. TkxMolvexTable rows still cast to molvex::TMolvexTable, because the create loop stores
  // them through that type.
  return dynamic_cast<T*>(module.FindComponent(name));
}

}  // namespace

// The datasets are built in row order: each is named, attached to Database_global in the default
// session, and appended to globalDataSets_. The typed members are bound only after the loop, when
// every name exists. CreateUserDataSets reads Table_match_note, so it needs this function to have
// run first.
void TDataModule1::CreateGlobalDataSets() {
  for (const GlobalDataSetDef& d : kGlobalDataSets) {
    molvex::TMolvexDBDataSet* dataset = nullptr;
    if (d.Type == Kind::Query) {
      // The dataset is created with the module as its owner, so the module keeps it and can later
      // find it by name through FindComponent.
      auto* query = new molvex::TMolvexQuery(this);
      query->RequestLive = d.Live;
      // Queries without a design-time statement stay without SQL until other code gives them one.
      if (*d.Sql != '\0') query->SetSQLText(d.Sql);
      dataset = query;
    } else {
      auto* table = new molvex::TMolvexTable(this);
      // Every global table row names its table, so no empty check is needed here, unlike the user
      // loop.
      table->SetTableName(d.TableName);
      dataset = table;
    }
    // The name must be set before the binding lines, because Member() looks up components by this
    // name.
    dataset->SetName(d.Name);
    dataset->SetDatabaseName(kGlobalDatabase);
    dataset->SetSessionName(kDefaultSession);
    // Only Table_term sets this in the global rows.
    if (d.CaseInsensitiveFilter) dataset->SetFilterOptionsValue(foCaseInsensitive);
    globalDataSets_.push_back(dataset);
  }
  // Binding is done by name after every component exists. A row left out of the table above would
  // leave its member at nullptr.
  Table_bib_type = Member<molvex::TMolvexTable>(*this, "Table_bib_type");
  Table_journal = Member<molvex::TMolvexTable>(*this, "Table_journal");
  Table_ini = Member<molvex::TMolvexTable>(*this, "Table_ini");
  Table_format = Member<molvex::TMolvexTable>(*this, "Table_format");
  Table_imp_type = Member<molvex::TMolvexTable>(*this, "Table_imp_type");
  Table_imp_filter = Member<molvex::TMolvexTable>(*this, "Table_imp_filter");
  Table_match_bib = Member<molvex::TMolvexTable>(*this, "Table_match_bib");
  Table_match_note = Member<molvex::TMolvexTable>(*this, "Table_match_note");
  Table_term = Member<molvex::TMolvexTable>(*this, "Table_term");
  Table_journal_name = Member<molvex::TMolvexTable>(*this, "Table_journal_name");
  Table_web_scan = Member<molvex::TMolvexTable>(*this, "Table_web_scan");
  Query_bibSource = Member<molvex::TMolvexQuery>(*this, "Query_bibSource");
  Query_webList = Member<molvex::TMolvexQuery>(*this, "Query_webList");
  Query_global = Member<molvex::TMolvexQuery>(*this, "Query_global");
  Query_fldFilters = Member<molvex::TMolvexQuery>(*this, "Query_fldFilters");
  Query_zConnection = Member<molvex::TMolvexQuery>(*this, "Query_zConnection");
  Query_wSearch = Member<molvex::TMolvexQuery>(*this, "Query_wSearch");
}

// First the 63 datasets are built in row order and attached to Database_data in the default
// session, with the shared error handlers where editing is possible. Then the typed members are
// bound by name, the 13 data sources are built over those members, and finally each detail query
// is tied to its master's source. Table_match_note must already be bound by CreateGlobalDataSets;
// otherwise DataSource_match_note gets a null dataset.
void TDataModule1::CreateUserDataSets() {
  for (const UserDataSetDef& d : kUserDataSets) {
    molvex::TMolvexDBDataSet* dataset = nullptr;
    if (d.Type == Kind::Query) {
      auto* query = new molvex::TMolvexQuery(this);
      query->RequestLive = d.Live;
      if (*d.Sql != '\0') query->SetSQLText(d.Sql);
      dataset = query;
    } else {
      // Four rows take the full-text-aware type: Table_bib_main, Table_note_main, Table_compNote1
      // and Table_compNote2.
      molvex::TMolvexTable* table =
          d.Type == Kind::KxTable ? new fulltext::TkxMolvexTable(this) : new molvex::TMolvexTable(this);
      // Table_fastSrch is created with no table name at this point.
      if (*d.TableName != '\0') table->SetTableName(d.TableName);
      // This gives the six tables that set it a fixed key order. For example, Table_author_x is
      // ordered by Author and then Ref_ID.
      if (*d.IndexFieldNames != '\0') table->SetIndexFieldNames(d.IndexFieldNames);
      dataset = table;
    }
    dataset->SetName(d.Name);
    dataset->SetDatabaseName(kDataDatabase);
    // The session is always "Default" at create time, including for a later remote database.
    // Moving the datasets to the remote session is the job of SessionToRemote.
    dataset->SetSessionName(kDefaultSession);
    if (d.CaseInsensitiveFilter) dataset->SetFilterOptionsValue(foCaseInsensitive);
    // Lock conflicts and changed records of the editable datasets reach the
    // user through the shared handler.
    if (d.Type != Kind::Query || d.Live) {
      // The lambda captures the module and passes the dataset, exception and action straight to
      // MolvexDelEditError, which can then set the action.
      dataset->OnEditError = [this](TDataSet* ds, EDatabaseError& e, TDataAction& a) { MolvexDelEditError(ds, e, a); };
      // Delete errors use a copy of the same callable, so both events reach the one handler.
      dataset->OnDeleteError = dataset->OnEditError;
    }
    // Appending in row order gives userDataSets_ the order of kUserDataSets. The static_assert
    // fixes that order at 63 entries.
    userDataSets_.push_back(dataset);
  }

  // Each lookup must match a row name exactly. A typo here leaves the member null without any
  // error.
  Table_bib_main = Member<fulltext::TkxMolvexTable>(*this, "Table_bib_main");
  Table_bib_main_scan = Member<molvex::TMolvexTable>(*this, "Table_bib_main_scan");
  Table_bib = Member<molvex::TMolvexTable>(*this, "Table_bib");
  Table_note_main = Member<fulltext::TkxMolvexTable>(*this, "Table_note_main");
  Table_compNote1 = Member<fulltext::TkxMolvexTable>(*this, "Table_compNote1");
  Table_compNote2 = Member<fulltext::TkxMolvexTable>(*this, "Table_compNote2");
  Table_author_x = Member<molvex::TMolvexTable>(*this, "Table_author_x");
  Table_journal_x = Member<molvex::TMolvexTable>(*this, "Table_journal_x");
  Table_keyword_x = Member<molvex::TMolvexTable>(*this, "Table_keyword_x");
  Table_kw_n = Member<molvex::TMolvexTable>(*this, "Table_kw_n");
  Table_cat_x = Member<molvex::TMolvexTable>(*this, "Table_cat_x");
  Table_link_rec = Member<molvex::TMolvexTable>(*this, "Table_link_rec");
  Table_compLink = Member<molvex::TMolvexTable>(*this, "Table_compLink");
  Table_catalog_lookup = Member<molvex::TMolvexTable>(*this, "Table_catalog_lookup");
  Table_borrower_lookup = Member<molvex::TMolvexTable>(*this, "Table_borrower_lookup");
  Table_circul = Member<molvex::TMolvexTable>(*this, "Table_circul");
  Table_supplier_lookup = Member<molvex::TMolvexTable>(*this, "Table_supplier_lookup");
  Table_lender_lookup = Member<molvex::TMolvexTable>(*this, "Table_lender_lookup");
  Table_fastSrch = Member<molvex::TMolvexTable>(*this, "Table_fastSrch");

  Query_folder = Member<molvex::TMolvexQuery>(*this, "Query_folder");
  Query_deleted = Member<molvex::TMolvexQuery>(*this, "Query_deleted");
  Query_link = Member<molvex::TMolvexQuery>(*this, "Query_link");
  Query_catalog = Member<molvex::TMolvexQuery>(*this, "Query_catalog");
  Query_serial_m = Member<molvex::TMolvexQuery>(*this, "Query_serial_m");
  Query_serial_d = Member<molvex::TMolvexQuery>(*this, "Query_serial_d");
  Query_interlib = Member<molvex::TMolvexQuery>(*this, "Query_interlib");
  Query_circul = Member<molvex::TMolvexQuery>(*this, "Query_circul");
  Query_borrower = Member<molvex::TMolvexQuery>(*this, "Query_borrower");
  Query_supplier = Member<molvex::TMolvexQuery>(*this, "Query_supplier");
  Query_lender = Member<molvex::TMolvexQuery>(*this, "Query_lender");
  Query_bib_link = Member<molvex::TMolvexQuery>(*this, "Query_bib_link");
  Query_note_link = Member<molvex::TMolvexQuery>(*this, "Query_note_link");
  Query_task_link = Member<molvex::TMolvexQuery>(*this, "Query_task_link");
  Query_chart_link = Member<molvex::TMolvexQuery>(*this, "Query_chart_link");
  Query_cat_link = Member<molvex::TMolvexQuery>(*this, "Query_cat_link");

  Query_bib = Member<molvex::TMolvexQuery>(*this, "Query_bib");
  Query_lookup_bib = Member<molvex::TMolvexQuery>(*this, "Query_lookup_bib");
  Query_biball = Member<molvex::TMolvexQuery>(*this, "Query_biball");
  Query_misc = Member<molvex::TMolvexQuery>(*this, "Query_misc");
  Query_term_lookup = Member<molvex::TMolvexQuery>(*this, "Query_term_lookup");
  Query_note = Member<molvex::TMolvexQuery>(*this, "Query_note");
  Query_note_lookup = Member<molvex::TMolvexQuery>(*this, "Query_note_lookup");
  Query_task = Member<molvex::TMolvexQuery>(*this, "Query_task");
  Query_task_lookup = Member<molvex::TMolvexQuery>(*this, "Query_task_lookup");
  Query_chart = Member<molvex::TMolvexQuery>(*this, "Query_chart");
  Query_chart_lookup = Member<molvex::TMolvexQuery>(*this, "Query_chart_lookup");
  Query_cat = Member<molvex::TMolvexQuery>(*this, "Query_cat");
  Query_catTab = Member<molvex::TMolvexQuery>(*this, "Query_catTab");
  Query_catLookup = Member<molvex::TMolvexQuery>(*this, "Query_catLookup");
  Query_cat_ref = Member<molvex::TMolvexQuery>(*this, "Query_cat_ref");
  Query_cat_note = Member<molvex::TMolvexQuery>(*this, "Query_cat_note");
  Query_cat_task = Member<molvex::TMolvexQuery>(*this, "Query_cat_task");
  Query_cat_chart = Member<molvex::TMolvexQuery>(*this, "Query_cat_chart");
  Query_compOutline = Member<molvex::TMolvexQuery>(*this, "Query_compOutline");
  Query_compIndex = Member<molvex::TMolvexQuery>(*this, "Query_compIndex");
  Query_compCitation = Member<molvex::TMolvexQuery>(*this, "Query_compCitation");
  Query_compSugRead = Member<molvex::TMolvexQuery>(*this, "Query_compSugRead");
  Query_compGlossary = Member<molvex::TMolvexQuery>(*this, "Query_compGlossary");
  Query_compNotes = Member<molvex::TMolvexQuery>(*this, "Query_compNotes");
  Query_compRefs = Member<molvex::TMolvexQuery>(*this, "Query_compRefs");
  Query_compCats = Member<molvex::TMolvexQuery>(*this, "Query_compCats");
  Query_compLinks = Member<molvex::TMolvexQuery>(*this, "Query_compLinks");
  Query_compChart = Member<molvex::TMolvexQuery>(*this, "Query_compChart");

  // The master data sources, then the details that follow them, then the
  // sources of the previews and the editable tables.
  struct SourceDef {
    // A pointer to a member lets one loop create each source and store it in its own DataSource_
    // field.
    TDataSource* TDataModule1::*Member;
    const char* Name;
    // This is read from members that were bound above, so the array is only valid after the
    // lookups. It is also the value that the master-detail pass compares against.
    TDataSet* Master;
  };
  // The order is: the master sources first, then the preview and editable-table sources, with
  // DataSource_serial_d last.
  const SourceDef sources[] = {
      {&TDataModule1::DataSource_bib, "DataSource_bib", Query_bib},
      {&TDataModule1::DataSource_note, "DataSource_note", Query_note},
      {&TDataModule1::DataSource_task, "DataSource_task", Query_task},
      {&TDataModule1::DataSource_chart, "DataSource_chart", Query_chart},
      {&TDataModule1::DataSource_cat, "DataSource_cat", Query_cat},
      {&TDataModule1::DataSource_serial_m, "DataSource_serial_m", Query_serial_m},
      {&TDataModule1::DataSource_bib_main, "DataSource_bib_main", Table_bib_main},
      {&TDataModule1::DataSource_note_main, "DataSource_note_main", Table_note_main},
      {&TDataModule1::DataSource_compNote1, "DataSource_compNote1", Table_compNote1},
      {&TDataModule1::DataSource_compNote2, "DataSource_compNote2", Table_compNote2},
      {&TDataModule1::DataSource_compLink, "DataSource_compLink", Table_compLink},
      {&TDataModule1::DataSource_match_note, "DataSource_match_note", Table_match_note},
      {&TDataModule1::DataSource_serial_d, "DataSource_serial_d", Query_serial_d},
  };
  // Each source is owned by the module, gets its name, and points at its dataset before it is
  // stored.
  for (const SourceDef& s : sources) {
    auto* source = new TDataSource(this);
    source->SetName(s.Name);
    source->SetDataSet(s.Master);
    this->*s.Member = source;
  }
  // Example of this pass: the Query_serial_d row has Master "Query_serial_m". Member() returns
  // Query_serial_m, which equals the Master of the DataSource_serial_m entry. As a result,
  // Query_serial_d->SetDataSource(DataSource_serial_m) is called.
  for (const UserDataSetDef& d : kUserDataSets) {
    // Six rows name a master: Query_serial_d and the five link queries. All other rows are
    // skipped.
    if (*d.Master == '\0') continue;
    // Only query rows carry a master, so the detail is looked up as a query.
    auto* detail = Member<molvex::TMolvexQuery>(*this, d.Name);
    // All 13 sources are scanned. If no source's dataset is the named master, the detail keeps no
    // data source. Each master here appears in exactly one entry, so at most one SetDataSource
    // call happens for each detail.
    for (const SourceDef& s : sources)
      if (s.Master == Member<molvex::TMolvexQuery>(*this, d.Master)) detail->SetDataSource(this->*s.Member);
  }
}

}  // namespace lumora::core
