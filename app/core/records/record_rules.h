#pragma once
// RecordRules: the stamps, tree order and derived fields every record gets
// on its way through the data module's dataset events, and the data
// module's small shared routines (the scratch query, positioning, the date
// reader, removing a record's links).
//
// Every handler takes the dataset it acts on: the data module binds them
// to its own datasets (Bind), and a record window forwards its events with
// its own dataset, so every editor of a table gets the same rules.
//
// Before post, per table (in this order):
// | table      | rules                                                        |
// |------------|--------------------------------------------------------------|
// | references | edited stamps; Priority "Normal"; Authors and Year_pub of a  |
// |            | new "Note"/"Document"; Date_created; Ref_type_ID; File_as;   |
// |            | Last_post; LUModified; Url trimmed; attachment path, import  |
// |            | target, web flag, categories                                 |
// | notes      | edited stamps; attachment path; Last_post; import target;    |
// |            | Parent_order; web flag; scanNoteTempCit; categories          |
// | tasks      | edited stamps; Last_post; Parent_order; import target;       |
// |            | Date_completed; web flag; categories; Task_type_ID           |
// | charts     | edited stamps; Last_post; Parent_order; import target; web   |
// |            | flag; categories                                             |
// | folders    | Last_post of an edited folder; Parent_order                  |
// | link_rec   | Link_parent_order                                            |
// | library    | catalogue: Cat_type_ID, Last_post; the others: Last_post     |
//
// SQL built here carries only whole numbers read from integer fields and
// literals with their quotes doubled; names of fields and tables come
// from the program. A post that fails in the engine reaches the caller,
// with the stamps already written left in the row buffer.

#include <functional>
#include <string>

#include "platform/data/date_time.h"
#include "platform/sys/format_settings.h"

namespace lumora {
class TDataSet;
class TField;
class TObject;
}  // namespace lumora
namespace lumora::sys {
class Clock;
}

namespace lumora::core {

class LookupTables;
class TDataModule1;

// The Parent that each module chose for its next new record.
struct TNewRecordParents {
  int Note = -1;
  int Task = -1;
  int Chart = -1;
  int Category = -1;
  int Folder = -1;
};

class RecordRules {
 public:
  RecordRules(TDataModule1& module, LookupTables& lookups);

  // Sets the handlers of this and of the lookup tables on the data
  // module's datasets.
  void Bind();

  // --- What the rules read besides the data module ---------------------------
  // The program's date and time forms (Last_post, myStrToDate).
  sys::FormatSettings Format;
  // The clock of today and now; the process's clock when null.
  sys::Clock* Clock = nullptr;
  // The setting "add category if not exist".
  bool AddCategoryIfMissing = false;
  TNewRecordParents NewRecordParents;
  // The category-names module's addCatIfNeeded (the normalised Categories
  // text); empty until that module installs it.
  std::function<void(const std::string& categories)> addCatIfNeeded;

  // --- References --------------------------------------------------------------
  void Table_bib_mainAfterInsert(TDataSet* DataSet);
  void Table_bib_mainBeforePost(TDataSet* DataSet);

  // --- Notes (Table_note_main, Table_compNote1/2, Query_note) ------------------
  void Table_note_mainNewRecord(TDataSet* DataSet);
  void Table_note_mainAfterInsert(TDataSet* DataSet);
  void Table_note_mainBeforePost(TDataSet* DataSet);
  void Query_noteBeforePost(TDataSet* DataSet);

  // --- Tasks -------------------------------------------------------------------------
  void Query_taskNewRecord(TDataSet* DataSet);
  void Query_taskAfterInsert(TDataSet* DataSet);
  void Query_taskBeforePost(TDataSet* DataSet);
  void Query_taskBeforeDelete(TDataSet* DataSet);

  // --- Charts ------------------------------------------------------------------------
  void Query_chartNewRecord(TDataSet* DataSet);
  void Query_chartAfterInsert(TDataSet*) {}
  void Query_chartBeforePost(TDataSet* DataSet);
  void Query_chartBeforeDelete(TDataSet* DataSet);

  // --- Folders -----------------------------------------------------------------------
  void Query_folderNewRecord(TDataSet* DataSet);
  void Query_folderBeforePost(TDataSet* DataSet);
  void Query_folderBeforeDelete(TDataSet* DataSet);

  // --- Links ----------------------------------------------------------------------------
  void Table_link_recBeforePost(TDataSet* DataSet);
  void Table_link_recAfterPost(TDataSet*) {}

  // --- Library ---------------------------------------------------------------------------
  void Query_catalogBeforePost(TDataSet* DataSet);
  void Query_catalogBeforeDelete(TDataSet* DataSet);
  void Query_borrowerBeforePost(TDataSet* DataSet);
  void Table_circulBeforePost(TDataSet* DataSet);
  void Query_interlibBeforePost(TDataSet* DataSet);
  void Query_lenderBeforePost(TDataSet* DataSet);
  void Query_serial_dBeforePost(TDataSet* DataSet);
  void Query_supplierBeforePost(TDataSet* DataSet);

  // --- Data-change handlers that do nothing ---------------------------------------------
  void DataSource_bibDataChange(TObject*, TField*) {}
  void DataSource_folderDataChange(TObject*, TField*) {}
  void DataSource_noteDataChange(TObject*, TField*) {}
  void DataSource_catalogDataChange(TObject*, TField*) {}

  // --- Shared routines ----------------------------------------------------------------------
  // Posts the dataset when it is being edited or inserted.
  void PostBeforeCloseForm(TDataSet* DataSet);
  // Closes Query_misc, gives it the statement and opens it.
  void runQueryMisc(const std::string& sql);
  // Positions the dataset on its first record whose field equals value
  // (a text field compares with the value as a literal, a numeric field
  // with it as a number; a value that is no number finds nothing and the
  // position stays). The filter text is the dataset's own again afterwards;
  // its filtering switch is not touched.
  void goToTabRec(TDataSet* DataSet, const std::string& fieldName, const std::string& value);
  // A date in the program's short date format (record_text.h).
  TDateTime myStrToDate(const std::string& text);
  // Deletes every link from and to a record (kind "Task", "Chart",
  // "Folder", "Catalog" ...; its ID a whole number, else EConvertError).
  void UpdLinkTable(const std::string& kind, const std::string& recordID);
  // Closes Query_misc, gives it the statement and executes it.
  void ExecMisc(const std::string& sql);
  // The clock of today and now.
  sys::Clock& Now() const;

  // --- The common rules, for the handlers of other tables -----------------------------
  // Date_modified and Modified_by of an edited row.
  void EditedStamps(TDataSet* d);
  void LastPost(TDataSet* d);
  void TreeOrder(TDataSet* d, const char* parentField, const char* orderField, const char* keyField);
  // The import target's folder (and, with categories, its categories).
  void ImportTarget(TDataSet* d, bool categories);
  // Web_post_hide "T" when the record's folder hides it.
  void WebFlag(TDataSet* d);

 private:
  void Categories(TDataSet* d);
  void AttachmentPath(TDataSet* d);
  // The ID of a type name in bib_type, -1 when it is not there; the table
  // is closed again when it was closed.
  int BibTypeID(const std::string& typeName);

  TDataModule1& module_;
  LookupTables& lookups_;
};

}  // namespace lumora::core
