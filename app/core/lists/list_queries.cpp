/*
 * Gives the module's list queries their event handlers. The before-open handlers rewrite a query's
 * SQL (Deleted and link conditions, snapshot and completed-task rules, the references column
 * line), set the tree keys of the window and clear stale highlight words. The after-open handlers
 * report status, record statement history for references, select the remembered record or the
 * first row, and call the matching preview browse. Bind must run before any query opens. The busy
 * display is shown in the references before-open and cleared in its after-open, or in openQueryBib
 * when the open fails.
 */
#include "app/core/lists/list_queries.h"

#include <string>
#include <vector>

#include "app/core/datamodule/data_module.h"
#include "app/core/lists/list_sql.h"
#include "app/core/lists/record_previews.h"
#include "engine/components/molvex_database.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_table.h"
#include "fulltext/update/kx_molvex_table.h"
#include "platform/data/dataset/data_link.h"
#include "platform/data/fields/field.h"
#include "platform/ui/model/busy.h"
#include "platform/ui/model/event_pump.h"
#include "platform/ui/model/form_registry.h"

namespace lumora::core {

namespace {

// A closed list counts as having no rows, so callers never read an inactive dataset.
bool HasRows(TDataSet* list) { return list->Active() && !list->IsEmpty(); }

// The statement with its first line replaced.
std::string WithFirstLine(molvex::TMolvexQuery* query, const std::string& line) {
  // Lines after the first are joined back with CRLF; a query with no lines gives just the new
  // first line.
  std::string text = line;
  for (int i = 1; i < query->SQL().Count(); ++i) text += "\r\n" + query->SQL()[i];
  return text;
}

}  // namespace

// Joins the lines with CRLF and adds no trailing break; an empty statement gives an empty string.
std::string StatementText(molvex::TMolvexQuery* query) {
  std::string text;
  for (int i = 0; i < query->SQL().Count(); ++i) {
    if (i > 0) text += "\r\n";
    text += query->SQL()[i];
  }
  return text;
}

ListQueries::ListQueries(TDataModule1& module, RecordPreviews& previews) : module_(module), previews_(previews) {}

void ListQueries::Bind() {
  TDataModule1& m = module_;
  // Each handler captures this, so the object must stay alive for as long as the queries can fire
  // events.
  m.Query_bib->BeforeOpen = [this](TDataSet* d) { Query_bibBeforeOpen(d); };
  m.Query_bib->AfterOpen = [this](TDataSet* d) { Query_bibAfterOpen(d); };
  m.Query_bib->AfterClose = [this](TDataSet* d) { Query_bibAfterClose(d); };
  m.Query_bib->OnQueryProgress = [this](TObject* s, int done, bool& abort) { Query_bibQueryProgress(s, done, abort); };
  m.Query_note->BeforeOpen = [this](TDataSet* d) { Query_noteBeforeOpen(d); };
  m.Query_note->AfterOpen = [this](TDataSet* d) { Query_noteAfterOpen(d); };
  m.Query_task->BeforeOpen = [this](TDataSet* d) { Query_taskBeforeOpen(d); };
  m.Query_task->AfterOpen = [this](TDataSet* d) { Query_taskAfterOpen(d); };
  m.Query_chart->BeforeOpen = [this](TDataSet* d) { Query_chartBeforeOpen(d); };
  m.Query_chart->AfterOpen = [this](TDataSet* d) { Query_chartAfterOpen(d); };
  m.Query_cat->BeforeOpen = [this](TDataSet* d) { Query_catBeforeOpen(d); };
  m.Query_cat->AfterOpen = [this](TDataSet* d) { Query_catAfterOpen(d); };
  m.Query_catTab->BeforeOpen = [this](TDataSet* d) { Query_catTabBeforeOpen(d); };
  m.Query_link->BeforeOpen = [this](TDataSet* d) { Query_linkBeforeOpen(d); };
  m.Query_link->AfterOpen = [this](TDataSet* d) { Query_linkAfterOpen(d); };
  m.Query_deleted->BeforeOpen = [this](TDataSet* d) { Query_deletedBeforeOpen(d); };
  m.Query_deleted->AfterOpen = [this](TDataSet* d) { Query_deletedAfterOpen(d); };
  m.Query_compNotes->BeforeOpen = [this](TDataSet* d) { Query_compNotesBeforeOpen(d); };
  m.Query_compCats->BeforeOpen = [this](TDataSet* d) { Query_compCatsBeforeOpen(d); };
  m.Query_compOutline->AfterOpen = [this](TDataSet* d) { Query_compOutlineAfterOpen(d); };
  m.Query_circul->AfterOpen = [this](TDataSet* d) { Query_circulAfterOpen(d); };
  m.Query_catalog->AfterOpen = [this](TDataSet* d) { Query_catalogAfterOpen(d); };
}

// A missing window counts as not live, so the handlers can be called before any window is made.
bool ListQueries::Live(IListWindow* window) const { return window != nullptr && window->ListValues().WindowLive; }

void ListQueries::ShowBusy() {
  // busy_ makes repeated calls do nothing, so the cursor is pushed once and popped once by
  // ClearBusy.
  if (busy_) return;
  busy_ = true;
  if (ui::IBusyUi* busy = module_.Config().Busy) {
    busy->PushCursor(ui::TCursorKind::crAppStart);
    busy->SetAnimation(true);
    busy->SetProgressMax(100);
    busy->SetProgressVisible(true);
  }
  // Folder dragging is switched off while a list loads and switched back on in ClearBusy.
  if (IListFrame* frame = previews_.Windows().Frame) frame->SetFolderDragAutomatic(false);
}

void ListQueries::ClearBusy() {
  if (!busy_) return;
  busy_ = false;
  if (ui::IBusyUi* busy = module_.Config().Busy) {
    busy->PopCursor();
    busy->SetAnimation(false);
    busy->SetProgressVisible(false);
    busy->SetProgressMax(100);
  }
  if (IListFrame* frame = previews_.Windows().Frame) frame->SetFolderDragAutomatic(true);
}

// Highlight words are cleared when the statement is not a text search. This happens for any
// non-null window, live or not; the Deleted condition is added only when asked for.
void ListQueries::Rewrite(molvex::TMolvexQuery* query, IListWindow* window, bool deleted) {
  std::string sql = StatementText(query);
  if (window != nullptr && !IsTextSearchStatement(sql)) window->ListValues().HighlightWords.clear();
  if (deleted) query->SetSQLText(AddDeletedCondition(sql));
}

// --- References ------------------------------------------------------------------

void ListQueries::openQueryBib(const std::string& sql) {
  molvex::TMolvexQuery* query = module_.Query_bib;
  // The statement is stored before the close, because Query_bibAfterClose reads it to choose the
  // database.
  if (IReferencesWindow* refs = module_.Config().Windows.Main) refs->Values().LastStatement = sql;
  // A query that is already closed (its last open failed) gets no
  // after-close of its own; its database is chosen here all the same.
  if (query->Active())
    query->Close();
  else
    Query_bibAfterClose(query);
  query->SetSQLText(sql);
  try {
    // If the open throws, the after-open that would clear the busy state never runs, so it is
    // cleared here before the exception is passed on.
    query->Open();
  } catch (...) {
    ClearBusy();
    throw;
  }
}

void ListQueries::Query_bibBeforeOpen(TDataSet*) {
  TDataModule1& m = module_;
  IReferencesWindow* refs = m.Config().Windows.Main;
  // Without a live references window, the SQL is left unchanged and no busy state is shown.
  if (refs == nullptr || !refs->Values().WindowLive) return;
  TReferencesWindowValues& values = refs->Values();
  molvex::TMolvexQuery* query = m.Query_bib;

  const std::string first = query->SQL().Count() > 0 ? query->SQL()[0] : std::string();
  // The first line is rebuilt from the grid's columns and the current sort; it is written back
  // only when the rewrite asks for it.
  const TBibListLine line = RewriteBibListLine(first, values.GridColumns, values.CurrentSort);
  if (line.WriteBack) query->SetSQLText(WithFirstLine(query, line.Line));
  // The list's data source moves from the table to the query, so the grid shows the query's rows.
  if (m.Table_bib->Active()) {
    m.Table_bib->Close();
    m.DataSource_bib->SetDataSet(query);
  }
  ShowBusy();
  // The text-search check uses the rewritten first line, not the whole statement.
  if (!IsTextSearchStatement(line.Line)) values.HighlightWords.clear();
  // The Deleted condition is added after the first line is written back, so it applies to the
  // final statement.
  const std::string sql = AddDeletedCondition(StatementText(query));
  query->SetSQLText(sql);
  if (IReferencesList* list = previews_.Windows().Main) {
    // Statements that join collection links build the tree on the link rows; the others use the
    // reference's own parent field.
    if (JoinsCollectionLinks(sql))
      list->SetTreeKeys("Link_ID", "Link_parent", "");
    else
      list->SetTreeKeys("Ref_ID", "Parent", "");
  }
}

void ListQueries::Query_bibAfterOpen(TDataSet*) {
  TDataModule1& m = module_;
  IReferencesWindow* refs = m.Config().Windows.Main;
  if (refs == nullptr || !refs->Values().WindowLive) return;
  TReferencesWindowValues& values = refs->Values();
  molvex::TMolvexQuery* query = m.Query_bib;
  IReferencesList* list = previews_.Windows().Main;
  IListFrame* frame = previews_.Windows().Frame;

  values.ShownStatement = StatementText(query);
  if (frame) frame->showModListStatus("reference");
  // Back/forward navigation reopens the list without adding to the history; only new statements
  // are pushed.
  if (!values.Navigating) {
    std::string folderID;
    // The folder ID is the current folder row's first field, or empty when no folder is open.
    if (HasRows(m.Query_folder)) folderID = m.Query_folder->FieldByNumber(1)->AsString();
    const std::string first = query->SQL().Count() > 0 ? query->SQL()[0] : std::string();
    // A statement opened on the global database is recorded as a full-text search.
    const bool fullText = query->DatabaseName() == "Database_global";
    PushListHistory(values.StatementHistory,
                    ListHistoryEntry(first, folderID, fullText, list ? list->SearchBoxText() : std::string()));
    // Back is enabled once there are at least two entries; forward is always off after a new push,
    // since the position resets to 0.
    if (list) list->SetHistoryActions(values.StatementHistory.size() > 1, false);
    values.HistoryPosition = 0;
  }
  // Busy ends before the selection step, so it is cleared even when the list is empty.
  ClearBusy();

  if (list && HasRows(query)) {
    // When a record is remembered, it is found by Ref_ID and the main table is moved to it as
    // well; otherwise the first row is selected.
    if (RememberedRecord != 0) {
      list->DeselectFocused();
      query->Locate("Ref_ID", Variant(RememberedRecord), 0);
      if (m.Table_bib_main->Active()) m.Table_bib_main->FindKey({Variant(RememberedRecord)});
      list->SelectFocused();
    } else {
      list->SelectFirstRowOnly();
    }
  }
  // The preview browse runs after every open on a live window, including one with no rows.
  previews_.bibBrowse();
}

void ListQueries::Query_bibAfterClose(TDataSet*) {
  TDataModule1& m = module_;
  IReferencesWindow* refs = m.Config().Windows.Main;
  const std::string last = refs ? refs->Values().LastStatement : std::string();
  // The session is switched only when the data database uses the "Remote" session.
  const bool remote = m.Database_data->SessionName() == "Remote";
  molvex::TMolvexQuery* query = m.Query_bib;
  // The match tables live in the global database, which is always local.
  if (last.find("match_bib") != std::string::npos) {
    query->SetDatabaseName("Database_global");
    if (remote) query->SetSessionName("Default");
  } else {
    query->SetDatabaseName("Database_data");
    if (remote) query->SetSessionName("Remote");
  }
}

void ListQueries::Query_bibQueryProgress(TObject*, int PercentDone, bool&) {
  IReferencesWindow* refs = module_.Config().Windows.Main;
  if (refs == nullptr || !refs->Values().WindowLive) return;
  // Events are pumped on each progress step, so the window keeps redrawing during a long query.
  if (Pump) Pump->pump();
  if (ui::IBusyUi* busy = module_.Config().Busy) busy->SetProgressPosition(PercentDone);
}

// --- The other modules ------------------------------------------------------------

void ListQueries::Query_noteBeforeOpen(TDataSet*) {
  TDataModule1& m = module_;
  IListWindow* window = previews_.Windows().Note;
  std::string sql = StatementText(m.Query_note);
  if (Live(window)) {
    if (JoinsCollectionLinks(sql))
      window->SetTreeKeys("Link_ID", "Link_parent", "Link_order");
    else
      window->SetTreeKeys("Note_ID", "Parent", "Note_order");
  }
  sql = NoteListColumns(sql);
  if (window != nullptr && !IsTextSearchStatement(sql)) window->ListValues().HighlightWords.clear();
  sql = ApplySnapshotRule(AddDeletedCondition(sql), m.ShowSnapshots);
  m.Query_note->SetSQLText(sql);
}

void ListQueries::Query_taskBeforeOpen(TDataSet*) {
  TDataModule1& m = module_;
  // The task rewrite always runs; the completed-task rule is added only while form_task is open.
  Rewrite(m.Query_task, previews_.Windows().Task, true);
  if (!m.Config().OpenFormNames->Contains("form_task")) return;
  IListFrame* frame = previews_.Windows().Frame;
  m.Query_task->SetSQLText(
      ApplyCompletedTaskRule(StatementText(m.Query_task), frame != nullptr && frame->CompletedTasksDown()));
}

void ListQueries::Query_chartBeforeOpen(TDataSet*) { Rewrite(module_.Query_chart, previews_.Windows().Chart, true); }
void ListQueries::Query_catBeforeOpen(TDataSet*) { Rewrite(module_.Query_cat, previews_.Windows().Cat, true); }
// The category pane's query: its highlight words are the categories
// window's own list's, so only the Deleted condition.
void ListQueries::Query_catTabBeforeOpen(TDataSet*) { Rewrite(module_.Query_catTab, nullptr, true); }

void ListQueries::Query_linkBeforeOpen(TDataSet*) {
  molvex::TMolvexQuery* query = module_.Query_link;
  // No Deleted condition comes from Rewrite; the link list gets its own link condition instead.
  Rewrite(query, previews_.Windows().Link, false);
  query->SetSQLText(AddLinkDeletedCondition(StatementText(query)));
}

void ListQueries::Query_deletedBeforeOpen(TDataSet*) {
  // The list of deleted records gets no Deleted condition, only the highlight clearing.
  Rewrite(module_.Query_deleted, previews_.Windows().Deleted, false);
}

void ListQueries::Query_compNotesBeforeOpen(TDataSet*) {
  TDataModule1& m = module_;
  IListWindow* window = previews_.Windows().Comp;
  const std::string sql = StatementText(m.Query_compNotes);
  if (Live(window)) {
    if (JoinsCollectionLinks(sql))
      window->SetTreeKeys("Link_ID", "Link_parent", "Link_order");
    else
      window->SetTreeKeys("Note_ID", "Parent", "Note_order");
  }
  // Composition notes get the snapshot rule, but no Deleted condition and no highlight change.
  m.Query_compNotes->SetSQLText(ApplySnapshotRule(sql, m.ShowSnapshots));
}

void ListQueries::Query_compCatsBeforeOpen(TDataSet*) {
  IListWindow* window = previews_.Windows().Comp;
  // Category tree keys are set only on a live window; the statement itself is never changed.
  if (!Live(window)) return;
  if (JoinsCollectionLinks(StatementText(module_.Query_compCats)))
    window->SetCategoryTreeKeys("Link_ID", "Link_parent");
  else
    window->SetCategoryTreeKeys("Category_ID", "Parent");
}

// Shared after-open step for every list except references. keyField names the field used to find
// the remembered record; an empty keyField means the remembered value is a row number.
void ListQueries::AfterOpen(TDataSet* list, IListWindow* window, const char* statusWord, const char* keyField,
                            void (RecordPreviews::*browse)()) {
  if (!Live(window)) return;
  TDataModule1& m = module_;
  if (IListFrame* frame = previews_.Windows().Frame) frame->showModListStatus(statusWord);
  // Only the task list expands all its rows.
  if (list == m.Query_task) window->ExpandAllRows();
  if (HasRows(list)) {
    int remembered = RememberedRecord;
    // The Links list remembers a 1-based row number; one outside its rows
    // counts as none.
    if (*keyField == '\0' && (remembered < 0 || remembered > list->RecordCount())) remembered = 0;
    // For example, a Links list with 5 rows and remembered row 7 falls back to 0, so its first row
    // is selected.
    if (remembered != 0) {
      window->DeselectFocused();
      if (*keyField == '\0') {
        list->SetRecNo(remembered);
      } else {
        list->Locate(keyField, Variant(remembered), 0);
      }
      // The note table follows the list, so the edited note matches the selected row.
      if (list == m.Query_note && m.Table_note_main->Active()) m.Table_note_main->FindKey({Variant(remembered)});
      if (list == m.Query_compOutline) {
        // The composition outline moves the note table of the active pane (pane 1 uses the second
        // table) to the note its row links to, when that note ID is not null.
        TDataSet* notes = window->ActivePane() == 1 ? m.Table_compNote2 : m.Table_compNote1;
        TField* target = list->FindField("Link_to_ID");
        if (notes->Active() && target != nullptr && !target->IsNull())
          notes->Locate("Note_ID", Variant(target->AsInteger()), 0);
      }
      window->SelectFocused();
    } else {
      window->SelectFirstRowOnly();
    }
  }
  (previews_.*browse)();
}

void ListQueries::Query_noteAfterOpen(TDataSet*) {
  AfterOpen(module_.Query_note, previews_.Windows().Note, "note", "Note_ID", &RecordPreviews::noteBrowse);
}
void ListQueries::Query_taskAfterOpen(TDataSet*) {
  AfterOpen(module_.Query_task, previews_.Windows().Task, "task", "Task_ID", &RecordPreviews::taskBrowse);
}
void ListQueries::Query_chartAfterOpen(TDataSet*) {
  AfterOpen(module_.Query_chart, previews_.Windows().Chart, "chart", "Chart_ID", &RecordPreviews::chartBrowse);
}
void ListQueries::Query_catAfterOpen(TDataSet*) {
  AfterOpen(module_.Query_cat, previews_.Windows().Cat, "category", "Category_ID", &RecordPreviews::catBrowse);
}
void ListQueries::Query_linkAfterOpen(TDataSet*) {
  // The empty key field makes AfterOpen treat RememberedRecord as a 1-based row number.
  AfterOpen(module_.Query_link, previews_.Windows().Link, "link", "", &RecordPreviews::linkBrowse);
}
void ListQueries::Query_deletedAfterOpen(TDataSet*) {
  AfterOpen(module_.Query_deleted, previews_.Windows().Deleted, "deleted", "Deleted_ID",
            &RecordPreviews::deletedBrowse);
}
void ListQueries::Query_compOutlineAfterOpen(TDataSet*) {
  AfterOpen(module_.Query_compOutline, previews_.Windows().Comp, "composition", "Link_ID",
            &RecordPreviews::compBrowse);
}

void ListQueries::Query_circulAfterOpen(TDataSet*) {
  // The library window is only told to browse; no status, selection or preview step runs for it.
  IListWindow* lib = previews_.Windows().Lib;
  if (Live(lib)) lib->circulBrowse();
}
void ListQueries::Query_catalogAfterOpen(TDataSet*) {
  IListWindow* lib = previews_.Windows().Lib;
  if (Live(lib)) lib->showCatToCirculButtons();
}

}  // namespace lumora::core
