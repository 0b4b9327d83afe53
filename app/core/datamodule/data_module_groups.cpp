// The dataset groups: each module's datasets are open while its window
// exists (OpenFormNames), and all of them are closed and opened again
// around every database switch and maintenance run; and the shared handler
// of edit and delete errors.

#include <string>

#include "app/core/datamodule/data_module.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_table.h"
#include "engine/support/engine_error.h"
#include "fulltext/update/kx_molvex_table.h"
#include "platform/data/database_error.h"
#include "platform/data/fields/field.h"
#include "platform/ui/model/dialogs.h"
#include "platform/ui/model/form_registry.h"

namespace lumora::core {

namespace {

// Keeps each window's datasets open only while that window exists, as FormOpen reports.
// OpenAllTables opens the shared datasets first and then each open window's group. CloseAllTables
// closes the same groups and then the shared ones. The groups that depend on a folder read the
// current Folder_ID from Query_folder, so it must be open before they are. Every group that writes
// through a full-text updater flushes that set's cache before its words table closes.
// MolvexDelEditError is the shared edit and delete error handler; it turns some engine errors into
// a retry.
constexpr const char* kBibStatement = "select bib.* from bib where Folder_ID = :Folder_ID";

// Answering Yes to this question, or to kTableLocked, makes MolvexDelEditError return daRetry;
// answering No leaves daAbort.
constexpr const char* kRecordLocked =
    "The record you are trying to edit is currently locked, do you want to try to edit this record again?";
constexpr const char* kTableLocked =
    "The table you are trying to edit is currently locked, do you want to try to edit this record again?";
// This message is shown with OK only; the dataset is then refreshed and the action is always set
// to retry.
constexpr const char* kRecordChanged =
    "The record you are trying to edit has been modified since it was last retrieved, the record will now be "
    "refreshed";

// The design-time statements of the library queries, in the order they are
// opened.
struct LibraryQuery {
  // A pointer to a member, resolved with this->* on the calling TDataModule1, so one static table
  // can serve every instance.
  molvex::TMolvexQuery* TDataModule1::*Query;
  const char* Sql;
};
// OpenLibTables and CloseLibTables both walk this table, so a query added here is reset, opened
// and closed by both.
const LibraryQuery kLibraryQueries[] = {
    {&TDataModule1::Query_catalog, "select * from catalog"},
    {&TDataModule1::Query_serial_m, "select * from catalog where Cat_type = 'Serial'"},
    {&TDataModule1::Query_serial_d, "select * from serial where catalog_ID=:Catalog_ID"},
    {&TDataModule1::Query_interlib, "select * from interlib"},
    {&TDataModule1::Query_circul,
     "select circul.*, catalog.Catalog_ID, catalog.Cat_type, catalog.Cat_type_ID, catalog.Title, catalog.Authors, "
     "catalog.Date_freeform, catalog.Call_number, catalog.Publisher, catalog.Status, catalog.Hold, catalog.Reserve "
     "from circul, catalog where catalog.Catalog_ID=circul.Catalog_ID"},
    {&TDataModule1::Query_borrower, "select * from borrower"},
    {&TDataModule1::Query_supplier, "select * from supplier"},
    {&TDataModule1::Query_lender, "select * from lender"},
};

// Prepare runs only when the query is not already prepared; Open runs every time.
void PrepareOpen(molvex::TMolvexQuery* query) {
  if (!query->Prepared()) query->Prepare();
  query->Open();
}

}  // namespace

// The Folder_ID of the current folder, or none when no folder is current.
static bool CurrentFolderID(molvex::TMolvexQuery* folders, int& id) {
  // Returns false for an inactive or empty folder query, a missing Folder_ID field or a null
  // value; id is then left untouched.
  if (!folders->Active() || folders->IsEmpty()) return false;
  TField* field = folders->FindField("Folder_ID");
  if (field == nullptr || field->IsNull()) return false;
  id = field->AsInteger();
  return true;
}

void TDataModule1::openBibTables() {
  Table_bib_main->Open();
  Table_bib_main_scan->Open();
  // Query_bib is closed so that its statement and database can be set again and then re-prepared
  // before the Folder_ID parameter is bound.
  Query_bib->Close();
  Query_bib->SetDatabaseName("Database_data");
  Query_bib->SetSQLText(kBibStatement);
  Query_bib->Prepare();
  int folder = 0;
  // With no current folder the parameter is cleared; under SQL rules "Folder_ID = NULL" is never
  // true, so the query opens with no rows.
  if (CurrentFolderID(Query_folder, folder))
    Query_bib->ParamByName("Folder_ID").SetAsInteger(folder);
  else
    Query_bib->ParamByName("Folder_ID").Clear();
  Query_bib->Open();
  // The caption shows the path of the database these tables were opened from.
  SetMainCaption(CurrentDatabasePath + " - Lumora");
  Table_author_x->Open();
  Table_journal_x->Open();
  Table_keyword_x->Open();
  // Query_bib_link is re-prepared only if CloseUnprepare left it unprepared.
  PrepareOpen(Query_bib_link);
}

void TDataModule1::closeBibTables() {
  CloseUnprepare(Query_bib);
  CloseUnprepare(Query_bib_link);
  Query_lookup_bib->Close();
  Table_bib_main->Close();
  Table_bib_main_scan->Close();
  Table_author_x->Close();
  Table_journal_x->Close();
  Table_keyword_x->Close();
  // Runs after the bib tables close and before the words table closes. Delayed index writes still
  // held in kxCache_bib reach this database's words table and do not carry over to the next
  // database.
  FlushFullText(true);
  Table_words_bib->Close();
  Table_bib->Close();
  // The main window, when one is registered, keeps its dynamic search filter across the close.
  if (config_.Windows.Main) config_.Windows.Main->StoreDynamicSearchFilter();
}

void TDataModule1::OpenNoteTables() {
  Table_kw_n->Open();
  Table_note_main->Open();
  int folder = 0;
  // The id is spliced into the statement text. It is only ever an integer from AsInteger or the
  // literal NULL, and the NULL form matches no rows.
  const std::string id = CurrentFolderID(Query_folder, folder) ? std::to_string(folder) : std::string("NULL");
  Reopen(Query_note, "select note.* from note where Folder_ID=" + id + " order by Parent_order");
  PrepareOpen(Query_note_link);
}

void TDataModule1::CloseNoteTables() {
  CloseUnprepare(Query_note);
  CloseUnprepare(Query_note_link);
  Query_note_lookup->Close();
  Table_kw_n->Close();
  Table_note_main->Close();
  // Same order as for references: the note cache is flushed while Table_words_note still belongs
  // to this database, then the words table closes.
  FlushFullText(false);
  Table_words_note->Close();
}

void TDataModule1::OpenLibTables() {
  for (molvex::TMolvexTable* t :
       {Table_catalog_lookup, Table_borrower_lookup, Table_circul, Table_supplier_lookup, Table_lender_lookup})
    t->Open();
  // Each library query is closed before its statement is replaced, then prepared if needed and
  // opened, in table order.
  for (const LibraryQuery& q : kLibraryQueries) {
    molvex::TMolvexQuery* query = this->*q.Query;
    query->Close();
    query->SetSQLText(q.Sql);
    PrepareOpen(query);
  }
}

void TDataModule1::CloseLibTables() {
  // Queries are unprepared first, then the lookup tables are closed, the reverse of the opening
  // order.
  for (const LibraryQuery& q : kLibraryQueries) CloseUnprepare(this->*q.Query);
  for (molvex::TMolvexTable* t :
       {Table_catalog_lookup, Table_borrower_lookup, Table_circul, Table_supplier_lookup, Table_lender_lookup})
    t->Close();
}

void TDataModule1::OpenCatTables() {
  Reopen(Query_cat, "select category.* from category order by Parent_order");
  Table_cat_x->Open();
  PrepareOpen(Query_cat_link);
}

void TDataModule1::CloseCatTables() {
  CloseUnprepare(Query_cat);
  CloseUnprepare(Query_cat_link);
  for (molvex::TMolvexQuery* q : {Query_cat_ref, Query_cat_note, Query_cat_task, Query_cat_chart, Query_catLookup})
    q->Close();
}

void TDataModule1::OpenLinkTables() { Query_link->Open(); }
void TDataModule1::CloseLinkTables() { Query_link->Close(); }
void TDataModule1::OpenDeletedTables() { Query_deleted->Open(); }
void TDataModule1::CloseDeletedTables() { Query_deleted->Close(); }

void TDataModule1::OpenCompTables() {
  // The composition is the current folder; every query is closed before it
  // gets its statement for this folder.
  int folder = 0;
  // One folder id feeds all the composition statements below; with no current folder each
  // statement compares with NULL and returns nothing.
  const std::string id = CurrentFolderID(Query_folder, folder) ? std::to_string(folder) : std::string("NULL");
  Reopen(Query_compLinks, "select * from link_rec where link_from_ID=" + id +
                              " and link_from='Folder' and deleted <> 'T' and Link_relationship not in ('Outline', "
                              "'Citation', 'Suggested Reading', 'Index', 'Glossary')");
  Reopen(Query_compOutline,
         "select link_rec.Link_ID, link_rec.Link_parent, link_rec.Link_order, link_rec.Link_parent_order, "
         "link_rec.Link_to_ID, link_rec.Link_mark, link_rec.Exclude_exp, link_rec.Page_break, link_rec.Preserve_fmt, "
         "note.Note_ID, note.Title, note.Note_type, note.Note_type_ID, note.Note_mark, note.Priority, note.Label, "
         "note.Status, note.Priority, note.Date_target, note.Wordcount, note.Target_wc from link_rec, note where "
         "note.Deleted <> 'T' and Link_from='Folder' and Link_from_ID=" +
             id +
             " and Link_relationship='Outline' and link_rec.Link_to_ID=note.Note_ID order by link_rec.Link_parent, "
             "link_rec.Link_order");
  Reopen(Query_compChart,
         "select Link_ID, Link_parent, Link_order, Link_parent_order, Link_to_rec, Link_to_ID, Link_mark from "
         "link_rec where Link_from='Folder' and Link_from_ID=" +
             id + " and Link_relationship='Outline' order by Link_order");
  // Citations are found in two steps: notes linked to the folder as Outline, then their TempCit
  // links to references.
  Reopen(Query_compCitation,
         "select link_rec.Link_ID, link_rec.Link_from_ID, link_rec.Link_to_ID, link_rec.Link_from_rec, "
         "link_rec.Description, link_rec.Link_mark, bib.Ref_ID, bib.Priority, bib.Ref_type, bib.Ref_type_ID, "
         "bib.Authors, bib.Title, bib.Year_pub, bib.Ref_mark from link_rec, bib where bib.Deleted <> 'T' and "
         "Link_from='Note' and Link_to='Reference' and Link_relationship='TempCit' and link_rec.Link_to_ID=bib.Ref_ID "
         "and Link_from_ID in (select Link_to_ID from link_rec where Link_from='Folder' and Link_from_ID=" +
             id + " and Link_to='Note' and Link_relationship='Outline')");
  Reopen(Query_compSugRead,
         "select link_rec.Link_ID, link_rec.Link_from_ID, link_rec.Link_to_ID, link_rec.Description, "
         "link_rec.Link_mark, bib.Ref_ID, bib.Priority, bib.Ref_type, bib.Ref_type_ID, bib.Authors, bib.Title, "
         "bib.Year_pub, bib.Ref_mark from link_rec, bib where bib.Deleted <> 'T' and Link_from='Folder' and "
         "Link_from_ID=" +
             id + " and Link_relationship='Suggested Reading' and link_rec.Link_to_ID=bib.Ref_ID");
  // The folder id appears twice: in the join on link_rec and in the subquery that limits kw_n to
  // the folder's outline notes.
  Reopen(Query_compIndex,
         "select kw_n.Note_ID, kw_n.Keyword, link_rec.Link_to_rec, link_rec.Link_mark from kw_n, link_rec where "
         "kw_n.Note_ID=link_rec.Link_to_ID and Link_from='Folder' and Link_from_ID=" +
             id +
             " and Link_to='Note' and Link_relationship='Outline' and kw_n.Note_ID in (select Link_to_ID from "
             "link_rec where Link_from='Folder' and Link_from_ID=" +
             id + " and Link_to='Note' and Link_relationship='Outline')");
  Reopen(Query_compGlossary,
         "select link_rec.Link_ID, link_rec.Link_from_ID, link_rec.Link_to_ID, link_rec.Description, "
         "link_rec.Link_mark, category.Category_ID, category.Cat_type, category.Cat_type_ID, category.Category, "
         "category.Definition, category.Cat_mark from link_rec, category where category.Deleted <> 'T' and "
         "Link_from='Folder' and Link_from_ID=" +
             id + " and Link_relationship='Glossary' and link_rec.Link_to_ID=category.Category_ID");
  // Table_compNote1 and Table_compNote2 post through kxUpdate_note, so their edits reach the note
  // index as delayed writes.
  Table_compNote1->Open();
  Table_compNote2->Open();
  Table_compLink->Open();
}

void TDataModule1::CloseCompTables() {
  for (molvex::TMolvexQuery* q : {Query_compOutline, Query_compChart, Query_compCitation, Query_compSugRead,
                                  Query_compIndex, Query_compGlossary, Query_compRefs, Query_compNotes,
                                  Query_compCats, Query_compLinks})
    q->Close();
  Table_compNote1->Close();
  Table_compNote2->Close();
  Table_compLink->Close();
  // The composition note tables share kxUpdate_note and its cache, so the note cache is flushed
  // here before Table_words_note closes, as in CloseNoteTables.
  FlushFullText(false);
  Table_words_note->Close();
  // The composition window, when registered, detaches its note inspector because its datasets are
  // now closed.
  if (config_.Windows.Comp) config_.Windows.Comp->DetachNoteInspector();
}

void TDataModule1::OpenAllTables() {
  // Without a user database nothing is opened and the user sees an error instead.
  if (!UserDatabaseOpen()) {
    ShowError("No user database is open.");
    return;
  }
  // The shared datasets open first, because the note, bib and composition groups read the current
  // folder from Query_folder.
  Query_folder->Open();
  Table_link_rec->Open();
  Table_cat_x->Open();
  if (FormOpen("form_main")) {
    openBibTables();
    // Each window reloads its category tab only after its own datasets are open.
    if (config_.Windows.Main) config_.Windows.Main->loadTabCat();
  }
  if (FormOpen("form_note")) {
    OpenNoteTables();
    if (config_.Windows.Note) config_.Windows.Note->loadTabCat();
  }
  if (FormOpen("form_task")) {
    Query_task->Open();
    PrepareOpen(Query_task_link);
    if (config_.Windows.Task) config_.Windows.Task->loadTabCat();
  }
  if (FormOpen("form_chart")) {
    Query_chart->Open();
    PrepareOpen(Query_chart_link);
    if (config_.Windows.Chart) config_.Windows.Chart->loadTabCat();
  }
  if (FormOpen("form_lib")) OpenLibTables();
  if (FormOpen("form_categories")) OpenCatTables();
  if (FormOpen("form_link")) OpenLinkTables();
  if (FormOpen("form_deleted")) OpenDeletedTables();
  if (FormOpen("form_comp")) OpenCompTables();
}

// A group is closed only when its window exists, matching the condition OpenAllTables used to open
// it.
void TDataModule1::CloseAllTables() {
  if (FormOpen("form_main")) closeBibTables();
  if (FormOpen("form_note")) CloseNoteTables();
  if (FormOpen("form_task")) {
    CloseUnprepare(Query_task);
    CloseUnprepare(Query_task_link);
    Query_task_lookup->Close();
  }
  if (FormOpen("form_chart")) {
    CloseUnprepare(Query_chart);
    CloseUnprepare(Query_chart_link);
    Query_chart_lookup->Close();
  }
  if (FormOpen("form_lib")) CloseLibTables();
  if (FormOpen("form_categories")) CloseCatTables();
  if (FormOpen("form_link")) CloseLinkTables();
  if (FormOpen("form_deleted")) CloseDeletedTables();
  if (FormOpen("form_comp")) CloseCompTables();
  // The shared datasets close last, after every group that read the current folder from
  // Query_folder.
  Query_folder->Close();
  Table_link_rec->Close();
  Table_cat_x->Close();
  // A pending edit or insert on Query_catTab is posted before the close, so it is not thrown away.
  if (Query_catTab->State() == TDataSetState::dsEdit || Query_catTab->State() == TDataSetState::dsInsert)
    Query_catTab->Post();
  Query_catTab->Close();
  Query_misc->Close();
  Query_deleted->Close();
}

void TDataModule1::MolvexDelEditError(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action) {
  // Abort is the default; only the three engine codes below can change it to retry.
  Action = TDataAction::daAbort;
  // Errors that are not engine errors skip the switch and end at ShowError with the abort already
  // set.
  if (auto* engine = dynamic_cast<molvex::EMolvexEngineError*>(&E)) {
    switch (engine->ErrorCode()) {
      // The record-locked question; the user's answer decides between retry and abort.
      case 10258:
        if (config_.Dialogs->MessageDlg(kRecordLocked, ui::TMsgDlgType::mtWarning, ui::mbYesNo) == ui::mrYes)
          Action = TDataAction::daRetry;
        return;
      case 10241:
        if (config_.Dialogs->MessageDlg(kTableLocked, ui::TMsgDlgType::mtWarning, ui::mbYesNo) == ui::mrYes)
          Action = TDataAction::daRetry;
        return;
      case 8708:
        config_.Dialogs->MessageDlg(kRecordChanged, ui::TMsgDlgType::mtWarning, ui::mbOK);
        // The refresh loads the record as it is now, so the retried edit starts from current
        // values.
        if (DataSet != nullptr) DataSet->Refresh();
        Action = TDataAction::daRetry;
        return;
      default:
        break;
    }
  }
  // Reached for engine codes not listed above and for other database errors; the action stays
  // abort.
  ShowError(E.what());
}

}  // namespace lumora::core
