#pragma once
// TMolvexQuery: SQL text run against a database component; a SELECT's
// result shown as a dataset (a live result over the source table's own
// cursor, or a canned result table).
//
// States:
//  1. unprepared: no statement;
//  2. prepared (Prepare, or Open and ExecSQL on the way): the statement
//     (sql::TQueryStatement) holds the parsed and prepared text;
//  3. open: the dataset shows the statement's result cursor (implies 2).
// Prepare and UnPrepare move between 1 and 2 and hold database-use flag 1.
// Closing, when flag 1 is not held, also unprepares: whenever the last
// database-use flag goes, the statement goes first. Changing SQL or
// DatabaseName and Disconnect close and unprepare.
//
// SQL change: the query is disconnected; with ParamCheck the named
// parameters (":name") are parsed into a new Params collection that takes
// the values of the old parameters of the same names, and the statement
// text is the SQL with "?" in their places; without ParamCheck the
// statement text is the SQL unchanged and Params stay.
//
// Parameter values go to the engine as one 768-byte field descriptor per
// parameter and one value buffer, a slot per parameter in collection
// order:
// | descriptor byte | content                                            |
// |-----------------|----------------------------------------------------|
// | 0 (16-bit)      | parameter number, 1 for the first                  |
// | 2               | name, length-prefixed, at most 30 bytes            |
// | 84              | engine type (field_type_map.h); 3 for the BLOB     |
// |                 | kinds and for strings longer than 250 bytes        |
// | 85              | for type 3: the BLOB subtype of the data type      |
// | 88              | value size: 8 for type 3, else the data size       |
// | 89              | 4 for BCD                                          |
// | 90 (16-bit)     | offset of the slot in the value buffer             |
// A slot is a null byte (1 = a value) and the value in its native form. A
// type 3 slot holds the value's length (32-bit) and its index (32-bit) in
// the list of BLOB values handed over with the buffer: a pointer would not
// fit the slot's four bytes. A string loses its trailing blanks in its
// slot and is null when nothing remains.
//
// Master-detail: with DataSource set, every parameter that is not bound
// takes the value of the master's field of the same name at each
// execution and stays unbound, so the next execution takes the master's
// value again; TMolvexQueryDataLink reopens an open query whenever the
// master opens, closes or moves to another record.
//
// Result cursors belong to the statement: closing the query lets go of the
// cursor, and the statement frees it.
//
// IsSingleSelect is the guard for SQL from outside the application: only a
// text it accepts may be opened.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/molvex_db_dataset.h"
#include "engine/support/field_desc.h"
#include "platform/data/dataset/data_link.h"
#include "platform/data/dataset/params.h"
#include "platform/data/strings.h"

namespace molvex {

namespace sql {
class TQueryStatement;
}

class TMolvexQuery;

// Sender, the percentage done and the abort flag: setting AbortQuery stops
// filling the result, which keeps the rows made so far.
using TQueryProgressEvent = std::function<void(lumora::TObject* Sender, int PercentDone, bool& AbortQuery)>;

// The link of a detail query to its master's data source.
class TMolvexQueryDataLink : public lumora::TDetailDataLink {
 public:
  explicit TMolvexQueryDataLink(TMolvexQuery* query) : query_(query) {}
  lumora::TDataSet* DetailDataSet() const override;

 protected:
  void ActiveChanged() override;
  void RecordChanged(lumora::TField* field) override;
  void CheckBrowseMode() override;

 private:
  TMolvexQuery* query_;
};

// What one execution hands the engine for the parameters.
struct TQueryParameterBlock {
  std::vector<TFieldDesc> Descriptors;
  std::vector<std::uint8_t> Buffer;
  std::vector<std::string> BlobValues;
};

class TMolvexQuery : public TMolvexDBDataSet {
 public:
  explicit TMolvexQuery(lumora::TComponent* AOwner = nullptr);
  ~TMolvexQuery() override;

  // --- Published properties, in their order -------------------------------------
  std::string EngineVersion() const;
  void SetEngineVersion(const std::string&) {}
  lumora::TDataSource* DataSource() const { return dataLink_.DataSource(); }
  // "Circular data links are not allowed." for a source linked to this
  // query.
  void SetDataSource(lumora::TDataSource* source);
  bool ParamCheck = true;
  // Asks for an editable live result; taken at the next prepare.
  bool RequestLive = false;
  std::int32_t MaxRowCount() const { return maxRowCount_; }
  // Stored and handed to a prepared statement at once; -1: no limit.
  void SetMaxRowCount(std::int32_t value);
  lumora::TStrings& SQL() { return sql_; }
  // Disconnects, then takes the lines when their text differs.
  void SetSQL(const lumora::TStrings& lines);
  // Takes the text as written: its line breaks (a CR or CR LF inside a
  // literal too) reach the statement unchanged, though the lines split
  // the text at each of them.
  void SetSQLText(const std::string& text);
  // The SQL text as the statement gets it before parameters are marked:
  // the text SetSQLText was given, or the lines joined when they were
  // changed since.
  std::string SQLText() const;
  lumora::TParams& Params() { return params_; }
  // Takes the values of the parameters of the same names.
  void SetParams(const lumora::TParams& params);
  bool ReadOnly() const { return readOnly_; }
  // A changed value needs an inactive query.
  void SetReadOnly(bool value);
  TQueryProgressEvent OnQueryProgress;

  // --- Operations --------------------------------------------------------------------
  void Prepare();
  void UnPrepare();
  bool Prepared() const { return statement_ != nullptr; }
  // Runs the statement; a SELECT's result opens as the dataset, any other
  // statement leaves the query closed.
  void ExecSQL();
  lumora::TParam& ParamByName(std::string_view name) { return params_.ParamByName(name); }
  int ParamCount() const { return params_.Count(); }
  // The SQL with the parameters replaced by "?", as the engine gets it.
  const std::string& Text() const { return text_; }
  std::int32_t RowsAffected() const { return rowsAffected_; }
  double ExecutionTime() const { return executionTime_; }
  // Whether the statement text is one SELECT without INTO and nothing
  // after it but blanks, comments and one ";": answered from a parse
  // alone, nothing prepared or run, no file touched.
  bool IsSingleSelect() const;
  // The prepared statement, or none.
  sql::TQueryStatement* StmtHandle() const { return statement_.get(); }
  // The descriptors and value buffer of the current parameter values;
  // "No value for parameter '%s'" for a parameter of unknown type.
  TQueryParameterBlock PackParameters() const;

  // --- TMolvexDBDataSet ---------------------------------------------------------
  void Disconnect() override;
  // Clearing the last flag unprepares first.
  void SetDBFlag(int flag, bool on) override;

  // --- Master-detail --------------------------------------------------------------
  lumora::TDataSource* GetDataSource() override { return dataLink_.DataSource(); }
  void GetDetailLinkFields(std::vector<lumora::TField*>& masterFields,
                           std::vector<lumora::TField*>& detailFields) override;

 protected:
  TDataCursor* CreateCursor() override;
  // The cursor belongs to the statement: only let go of.
  void DestroyCursor() override;
  void InternalClose() override;
  bool GetCanModify() override;
  void DatabaseNameChanging() override;

 private:
  friend class TMolvexQueryDataLink;

  void SQLChanged();
  void SetPrepared(bool value);
  void FreeStatement();
  // Prepares, fills unbound parameters from the master, runs: the result
  // cursor, or none when the last statement is not a SELECT.
  TDataCursor* GetQueryCursor();
  void SetParamsFromCursor();
  // Closed and opened again so that the parameters take the master's
  // current values.
  void RefreshParams();

  lumora::TStringList sql_;
  // The text SetSQLText was given; it stands for the lines while they are
  // what it splits into.
  std::string writtenText_;
  std::string text_;
  lumora::TParams params_;
  std::unique_ptr<sql::TQueryStatement> statement_;
  TMolvexQueryDataLink dataLink_{this};
  std::int32_t maxRowCount_ = -1;
  bool readOnly_ = false;
  std::int32_t rowsAffected_ = 0;
  double executionTime_ = 0;
  // Set while ExecSQL opens the result it already holds.
  bool execSQL_ = false;
  TDataCursor* execCursor_ = nullptr;
};

}  // namespace molvex
