#pragma once
// ListQueries: the open and close handlers of the module list queries.
// Every module only puts a statement into its list query and opens it; the
// before-open handlers rewrite it the same way for every caller
// (list_sql.h), the after-open handlers report the row count, put the list
// on the remembered record and run the module's browse routine
// (record_previews.h).
//
// | query            | before open                         | after open             |
// |------------------|-------------------------------------|------------------------|
// | Query_bib        | first line: columns and order; the  | shown statement,       |
// |                  | busy state; highlight words; Deleted| status, history, busy  |
// |                  | condition; tree keys                | state cleared, bibBrowse|
// | Query_note       | tree keys, note columns, highlight  | status, remembered     |
// |                  | words, Deleted, snapshots           | note, noteBrowse       |
// | Query_task       | highlight words, Deleted, completed | rows expanded, status, |
// |                  | tasks                               | taskBrowse             |
// | Query_chart/_cat | highlight words, Deleted            | status, browse         |
// | Query_catTab     | Deleted                             | (the lookup tables')   |
// | Query_link       | highlight words, Deleted (variant)  | status, row number     |
// | Query_deleted    | highlight words                     | status, deletedBrowse  |
// | Query_compNotes  | tree keys, snapshots                |                        |
// | Query_compCats   | tree keys                           |                        |
// | Query_compOutline|                                     | status, compBrowse     |
// | Query_circul,    |                                     | the library window's   |
// | Query_catalog    |                                     | preview and buttons    |
//
// Query_bib's after-close picks the database of the next statement: a
// statement over match_bib runs on "Database_global" (through "Default"
// when the user database is remote), any other on "Database_data"
// (through "Remote" for a remote user database).
//
// Busy state: Query_bib's before-open shows it (application-start cursor,
// animation, progress bar, folder-tree drag mode manual) once; its
// after-open clears it, and so does openQueryBib when the open fails, so
// a failing statement never leaves the cursor busy and the folder tree
// closed to drops. The running query is never aborted from its progress
// event.

#include <string>

#include "app/core/lists/list_windows.h"

namespace lumora {
class TDataSet;
class TObject;
}  // namespace lumora
namespace lumora::ui {
class IEventPump;
}
namespace molvex {
class TMolvexQuery;
}

namespace lumora::core {

class RecordPreviews;
class TDataModule1;

class ListQueries {
 public:
  ListQueries(TDataModule1& module, RecordPreviews& previews);

  // Sets the handlers on the data module's list queries.
  void Bind();

  // The remembered record of the folder being opened (the folder tree's
  // Tag): a record ID of the list, for the Links list a 1-based row
  // number; 0 for none.
  int RememberedRecord = 0;
  // Lets the message loop run during a references query; none: no pump.
  ui::IEventPump* Pump = nullptr;

  // The references window's run routine's part in the data module: keeps
  // the statement as the last one run, closes Query_bib (the after-close
  // picks its database), gives it the statement and opens it. When the open
  // fails the busy state is cleared before the error goes on.
  void openQueryBib(const std::string& sql);

  void Query_bibBeforeOpen(TDataSet* DataSet);
  void Query_bibAfterOpen(TDataSet* DataSet);
  void Query_bibAfterClose(TDataSet* DataSet);
  void Query_bibQueryProgress(TObject* Sender, int PercentDone, bool& AbortQuery);
  void Query_noteBeforeOpen(TDataSet* DataSet);
  void Query_noteAfterOpen(TDataSet* DataSet);
  void Query_taskBeforeOpen(TDataSet* DataSet);
  void Query_taskAfterOpen(TDataSet* DataSet);
  void Query_chartBeforeOpen(TDataSet* DataSet);
  void Query_chartAfterOpen(TDataSet* DataSet);
  void Query_catBeforeOpen(TDataSet* DataSet);
  void Query_catAfterOpen(TDataSet* DataSet);
  void Query_catTabBeforeOpen(TDataSet* DataSet);
  void Query_linkBeforeOpen(TDataSet* DataSet);
  void Query_linkAfterOpen(TDataSet* DataSet);
  void Query_deletedBeforeOpen(TDataSet* DataSet);
  void Query_deletedAfterOpen(TDataSet* DataSet);
  void Query_compNotesBeforeOpen(TDataSet* DataSet);
  void Query_compCatsBeforeOpen(TDataSet* DataSet);
  void Query_compOutlineAfterOpen(TDataSet* DataSet);
  void Query_circulAfterOpen(TDataSet* DataSet);
  void Query_catalogAfterOpen(TDataSet* DataSet);

  // Whether the references list shows the busy state.
  bool Busy() const { return busy_; }

 private:
  void ShowBusy();
  void ClearBusy();
  // Highlight words (kept only for a full-text statement) and the Deleted
  // condition on a query's whole statement.
  void Rewrite(molvex::TMolvexQuery* query, IListWindow* window, bool deleted);
  // The status, the remembered record and the browse routine of a module
  // list; key "" for a list positioned by row number.
  void AfterOpen(TDataSet* list, IListWindow* window, const char* statusWord, const char* keyField,
                 void (RecordPreviews::*browse)());
  bool Live(IListWindow* window) const;

  TDataModule1& module_;
  RecordPreviews& previews_;
  bool busy_ = false;
};

// The statement of a query as one text, its lines joined by CR LF without
// a line break after the last.
std::string StatementText(molvex::TMolvexQuery* query);

}  // namespace lumora::core
