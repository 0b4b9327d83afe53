/*
 * Runs SQL text through a prepared sql::TQueryStatement on the database that the base class holds
 * open, and shows a SELECT's result cursor as the dataset. Edits to the SQL lines go through
 * SQLChanged, which disconnects and reparses the parameters. Opening or ExecSQL prepares the
 * statement, copies unbound parameters from a master dataset, packs every parameter into
 * descriptors and a value buffer, and runs the statement. The statement owns result cursors, so
 * DestroyCursor only forgets the pointer, and dropping the last database-use bit frees the
 * statement first. A data link reopens the query when its master changes.
 */
#include "engine/components/molvex_query.h"

#include <cstring>
#include <exception>

#include "engine/components/component_texts.h"
#include "engine/components/field_type_map.h"
#include "engine/components/molvex_database.h"
#include "engine/components/molvex_session.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/statement_guard.h"
#include "engine/storage/data_cursor.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/little_endian.h"
#include "platform/data/db_consts.h"
#include "platform/data/fields/field.h"

namespace molvex {

using lumora::DatabaseError;
using lumora::DatabaseErrorFmt;
using lumora::TField;
using lumora::TFieldType;

namespace {

// Strings longer than this go to the engine as BLOB values.
constexpr std::size_t kMaxStringParameter = 250;
// A value size must fit the descriptor's size byte.
constexpr std::size_t kMaxValueSize = 255;
// Decimal places declared in the descriptor of every BCD parameter.
constexpr std::uint8_t kBcdParameterDecimals = 4;

}  // namespace

// --- TMolvexQueryDataLink ----------------------------------------------------------

lumora::TDataSet* TMolvexQueryDataLink::DetailDataSet() const { return query_; }

void TMolvexQueryDataLink::ActiveChanged() {
  if (query_->Active()) query_->RefreshParams();
}

void TMolvexQueryDataLink::RecordChanged(TField* field) {
  // Only a record-wide change, with no field given, reopens the query; an edit of a single master
  // field does not.
  if (field == nullptr && query_->Active()) query_->RefreshParams();
}

void TMolvexQueryDataLink::CheckBrowseMode() {
  if (query_->Active()) query_->CheckBrowseMode();
}

// --- TMolvexQuery -------------------------------------------------------------------

TMolvexQuery::TMolvexQuery(lumora::TComponent* AOwner) : TMolvexDBDataSet(AOwner) {
  // Every edit of the line list, Assign included, reaches SQLChanged.
  sql_.OnChange = [this](lumora::TObject*) { SQLChanged(); };
}

TMolvexQuery::~TMolvexQuery() {
  BeginDestroy();
  try {
    Disconnect();
  } catch (...) {
  }
  // The base classes must find no cursor of the statement's to free.
  DestroyCursor();
  // Freeing the statement frees its cursors; after this no result cursor exists.
  FreeStatement();
  // Detached so the list's own destruction cannot call back into the query, and the link stops
  // calling it.
  sql_.OnChange = nullptr;
  dataLink_.SetDataSource(nullptr);
}

std::string TMolvexQuery::EngineVersion() const { return kComponentEngineVersion; }

// --- Properties ------------------------------------------------------------------

void TMolvexQuery::SetDataSource(lumora::TDataSource* source) {
  // A null source is always accepted.
  if (source != nullptr && IsLinkedTo(source)) DatabaseError(lumora::SCircularDataLink);
  dataLink_.SetDataSource(source);
}

void TMolvexQuery::SetMaxRowCount(std::int32_t value) {
  maxRowCount_ = value;
  // Without a statement, the value is taken at the next prepare.
  if (statement_) statement_->SetMaximumRows(value);
}

void TMolvexQuery::SetSQL(const lumora::TStrings& lines) {
  // Disconnects even when the text is the same.
  Disconnect();
  if (sql_.Text() != lines.Text()) sql_.Assign(lines);
}

void TMolvexQuery::SetSQLText(const std::string& text) {
  lumora::TStringList lines;
  lines.SetText(text);
  const bool sameLines = sql_.Text() == lines.Text();
  const bool otherText = SQLText() != text;
  // Stored before SetSQL, so the SQLChanged that Assign fires already reads the new written text.
  writtenText_ = text;
  // Example: the lines are "a" and "b", and the text "a\rb" is written. It splits into the same
  // lines, but its text differs from the current SQLText, so the list is left alone and the
  // statement is rebuilt directly.
  if (sameLines && otherText) {
    // The lines stay, the line breaks between or inside them changed: the
    // statement text is made again all the same.
    Disconnect();
    SQLChanged();
    return;
  }
  SetSQL(lines);
}

std::string TMolvexQuery::SQLText() const {
  std::string joined = sql_.Text();
  if (writtenText_.empty()) return joined;
  lumora::TStringList written;
  written.SetText(writtenText_);
  // The written text counts only while it still splits into the current lines; once the lines are
  // edited, their joined text takes over.
  return written.Text() == joined ? writtenText_ : joined;
}

void TMolvexQuery::SetParams(const lumora::TParams& params) { params_.AssignValues(params); }

void TMolvexQuery::SetReadOnly(bool value) {
  if (value == readOnly_) return;
  CheckInactive();
  readOnly_ = value;
}

bool TMolvexQuery::GetCanModify() { return TMolvexDBDataSet::GetCanModify() && !readOnly_; }

void TMolvexQuery::SQLChanged() {
  if (Loading()) {
    // Only the statement text; the parameters come with the rest of what
    // is being read.
    lumora::TParams scratch;
    text_ = scratch.ParseSQL(SQLText(), false);
    return;
  }
  Disconnect();
  // Example: old parameters a=1 and b=2, and new SQL using :b and :c, give b=2 and an empty c; a
  // is dropped.
  if (ParamCheck) {
    lumora::TParams parsed;
    text_ = parsed.ParseSQL(SQLText(), true);
    parsed.AssignValues(params_);
    params_.Assign(parsed);
  } else {
    // Without ParamCheck the parameter collection is left as it was.
    text_ = SQLText();
  }
  DataEvent(lumora::TDataEvent::dePropertyChange, 0);
}

bool TMolvexQuery::IsSingleSelect() const { return sql::IsSingleSelect(text_); }

// --- Prepare and UnPrepare --------------------------------------------------------------

void TMolvexQuery::Prepare() {
  if (cursor_ != nullptr) DatabaseError(lumora::SDataSetOpen);
  // The bit is taken first so the database is open before the statement is made; a failed prepare
  // gives it back.
  SetDBFlag(dbfPrepared, true);
  try {
    SetPrepared(true);
  } catch (...) {
    SetDBFlag(dbfPrepared, false);
    throw;
  }
}

void TMolvexQuery::UnPrepare() {
  // The statement goes before the bit, since giving back the last bit would also unprepare.
  SetPrepared(false);
  SetDBFlag(dbfPrepared, false);
}

void TMolvexQuery::SetPrepared(bool value) {
  // "Open" is having the result cursor: while Open runs, the state is not
  // yet active but the statement is needed.
  if (cursor_ != nullptr) DatabaseError(lumora::SDataSetOpen);
  if (value == Prepared()) return;
  if (!value) {
    FreeStatement();
    return;
  }
  // An empty or one-character text counts as no statement.
  if (text_.size() < 2) DatabaseError(SNoSQLStatement);
  TMolvexDatabase* database = Database();
  // Database() is set only while some bit is held, so preparing needs the open bit or the prepare
  // bit.
  if (database == nullptr || database->EngineDatabase() == nullptr) DatabaseError(SDatabaseClosed);
  auto statement = std::make_unique<sql::TQueryStatement>(database->EngineDatabase());
  statement->RequestLive = RequestLive;
  statement->SetMaximumRows(maxRowCount_);
  TMolvexSession* session = &GetDBSession();
  // The hook asks the session that was the dataset's session at prepare time.
  statement->PasswordHook = [session](TDataCursor*) { return session->GetPassword(); };
  statement->Prepare(text_);
  // The statement is kept only once Prepare succeeds; on failure the unique_ptr frees it and the
  // query stays unprepared.
  statement_ = std::move(statement);
}

void TMolvexQuery::FreeStatement() { statement_.reset(); }

void TMolvexQuery::SetDBFlag(int flag, bool on) {
  // Example: an open query that was never prepared explicitly holds only bit 0, so closing it
  // frees the statement. After Prepare, bit 1 is also held, and the statement survives a close.
  if (!on && DBFlag(flag)) {
    bool others = false;
    for (int other = 0; other < 16 && !others; ++other) others = other != flag && DBFlag(other);
    if (!others) SetPrepared(false);
  }
  TMolvexDBDataSet::SetDBFlag(flag, on);
}

void TMolvexQuery::Disconnect() {
  Close();
  UnPrepare();
}

// A new database name drops the statement and the prepare bit.
void TMolvexQuery::DatabaseNameChanging() { UnPrepare(); }

// --- Parameters ---------------------------------------------------------------------

TQueryParameterBlock TMolvexQuery::PackParameters() const {
  TQueryParameterBlock block;
  for (int i = 0; i < params_.Count(); ++i) {
    const lumora::TParam& param = params_[i];
    const TEngineFieldType engineType = EngineTypeOfFieldType(param.DataType);
    // Engine type 0 means the data type has no engine equivalent.
    if (engineType.Type == 0) DatabaseErrorFmt(SNoParameterValue, {param.Name});
    const bool isString = lumora::IsStringType(param.DataType);
    const bool isBytes = param.DataType == TFieldType::ftBytes || param.DataType == TFieldType::ftVarBytes;
    std::string bytes;
    // A null parameter packs with empty bytes; a non-string, non-byte value is written later by
    // GetData.
    if (!param.IsNull()) {
      if (isString) {
        bytes = param.AsString();
      } else if (isBytes || lumora::IsBlobType(param.DataType)) {
        bytes = param.Value().AsBytes();
      }
    }
    // Bytes beyond what the size byte holds go as a BLOB value too, rather
    // than with a cut size.
    const bool blob = lumora::IsBlobType(param.DataType) || (isString && bytes.size() > kMaxStringParameter) ||
                      (isBytes && bytes.size() > kMaxValueSize);
    const std::size_t offset = block.Buffer.size();
    // The check is on where the slot starts, since the descriptor's offset field is 16 bits.
    if (offset > UINT16_MAX) DatabaseErrorFmt(SParameterValuesTooLong, {param.Name});

    TFieldDesc desc;
    desc.SetFieldNumber(static_cast<std::uint16_t>(i + 1));
    desc.SetFieldName(param.Name);
    desc.SetFieldOffset(static_cast<std::uint16_t>(offset));
    if (blob) {
      desc.SetDataType(dtBlob);
      desc.SetSubType(engineType.Type == dtBlob ? engineType.SubType : 0);
      desc.SetPhysicalSize(8);
      // Slot layout: a null byte, then the 32-bit length and the 32-bit index into BlobValues; the
      // declared size of 8 excludes the null byte.
      std::uint8_t slot[9] = {};
      slot[0] = param.IsNull() ? 0 : 1;
      if (!param.IsNull()) {
        PutLE32(slot + 1, static_cast<std::uint32_t>(bytes.size()));
        PutLE32(slot + 5, static_cast<std::uint32_t>(block.BlobValues.size()));
        block.BlobValues.push_back(std::move(bytes));
      }
      block.Buffer.insert(block.Buffer.end(), slot, slot + sizeof slot);
    } else if (isString) {
      // Trailing blanks go; a space byte is never part of a longer UTF-8
      // sequence, so no character is cut.
      std::size_t end = bytes.size();
      while (end > 0 && bytes[end - 1] == ' ') --end;
      bytes.resize(end);
      desc.SetDataType(engineType.Type);
      desc.SetSubType(engineType.SubType);
      // The size counts the terminating zero, so a string of up to 250 bytes fits the size byte.
      desc.SetPhysicalSize(static_cast<std::uint8_t>(bytes.size() + 1));
      // Example: "ab  " packs as 01 'a' 'b' 00 with size 3, while "   " packs as 00 00 with size 1
      // and reads as null even though the parameter had a value.
      block.Buffer.push_back(bytes.empty() ? 0 : 1);
      block.Buffer.insert(block.Buffer.end(), bytes.begin(), bytes.end());
      block.Buffer.push_back(0);
    } else {
      desc.SetDataType(engineType.Type);
      desc.SetSubType(engineType.SubType);
      const std::size_t size =
          isBytes ? bytes.size() : static_cast<std::size_t>(lumora::NativeDataSize(param.DataType, param.Size));
      desc.SetPhysicalSize(static_cast<std::uint8_t>(size));
      if (engineType.Type == dtBCD) desc.SetPhysicalDecimals(kBcdParameterDecimals);
      block.Buffer.push_back(param.IsNull() ? 0 : 1);
      const std::size_t at = block.Buffer.size();
      // Zero-filled, so a null value leaves zeros after its null byte.
      block.Buffer.resize(at + size, 0);
      if (isBytes) {
        if (!bytes.empty()) std::memcpy(block.Buffer.data() + at, bytes.data(), bytes.size());
      } else if (!param.IsNull() && size > 0) {
        param.GetData(block.Buffer.data() + at);
      }
    }
    block.Descriptors.push_back(desc);
  }
  return block;
}

void TMolvexQuery::SetParamsFromCursor() {
  lumora::TDataSet* master = dataLink_.DataSet();
  if (master == nullptr) return;
  // The master's field definitions are refreshed so that FieldByName finds its fields.
  master->FieldDefs().Update();
  for (int i = 0; i < params_.Count(); ++i) {
    lumora::TParam& param = params_[i];
    // Bound parameters keep the values that code gave them.
    if (param.Bound) continue;
    param.AssignField(master->FieldByName(param.Name));
    // Unbound still: the next execution takes the master's value again.
    param.Bound = false;
  }
}

// --- Running -------------------------------------------------------------------------

TDataCursor* TMolvexQuery::GetQueryCursor() {
  // An empty line list fails before anything is prepared.
  if (sql_.Count() == 0) DatabaseError(SNoSQLStatement);
  // Returns at once when already prepared; it fails while a result cursor is held.
  SetPrepared(true);
  if (DataSource() != nullptr) SetParamsFromCursor();
  const TQueryParameterBlock block = PackParameters();
  sql::TQueryStatement& statement = *statement_;
  // The hook is set for every run, and it checks the event again when it is called.
  if (OnQueryProgress) {
    statement.ProgressHook = [this](int percent, bool& abort) {
      if (OnQueryProgress) OnQueryProgress(this, percent, abort);
    };
  } else {
    statement.ProgressHook = nullptr;
  }
  TDataCursor* result = nullptr;
  try {
    result = statement.Run(block.Descriptors, block.Buffer, block.BlobValues);
  } catch (const EMolvexEngineError& e) {
    // A text that does not parse is not kept prepared.
    if (e.ErrorCode() == MOLVEX_SQLPARSE) FreeStatement();
    throw;
  }
  // A read-only result sets ReadOnly for good; it stays set after closing until
  // SetReadOnly(false).
  if (result != nullptr && result->ReadOnly) readOnly_ = true;
  // Both values change only after a successful run.
  rowsAffected_ = statement.AffectedRows;
  executionTime_ = statement.Elapsed;
  return result;
}

void TMolvexQuery::ExecSQL() {
  // The open bit is held for the run itself, before any dataset open.
  CheckInactive();
  SetDBFlag(dbfOpened, true);
  try {
    TDataCursor* result = GetQueryCursor();
    if (result != nullptr && statement_ && statement_->Kind == sql::skSelect) {
      struct TExecFlag {
        TMolvexQuery& query;
        ~TExecFlag() {
          query.execSQL_ = false;
          query.execCursor_ = nullptr;
        }
      } clear{*this};
      execSQL_ = true;
      execCursor_ = result;
      Open();
    } else {
      // For a non-SELECT the open bit is given back; when no prepare bit is held, that also frees
      // the statement.
      SetDBFlag(dbfOpened, false);
    }
  } catch (...) {
    // A failure after the dataset became active keeps its bit. Otherwise the bit is given back,
    // and an error from that is dropped so the first error is the one rethrown.
    if (!Active()) {
      try {
        SetDBFlag(dbfOpened, false);
      } catch (...) {
      }
    }
    throw;
  }
}

TDataCursor* TMolvexQuery::CreateCursor() {
  // During ExecSQL's Open, the cursor already produced is handed over instead of running the
  // statement a second time.
  if (execSQL_) return execCursor_;
  return GetQueryCursor();
}

// Only forgets the pointer; the statement frees the cursor.
void TMolvexQuery::DestroyCursor() { cursor_ = nullptr; }

void TMolvexQuery::InternalClose() {
  // The cursor outlives the dataset's view of it: take the dataset's own
  // filters off before the base forgets them.
  if (cursor_ != nullptr) {
    try {
      if (exprFilter_ != nullptr) cursor_->DropFilter(exprFilter_);
      if (funcFilter_ != nullptr) cursor_->DropFilter(funcFilter_);
    } catch (...) {
      // The statement's next run drops every filter of its cursors anyway.
    }
  }
  TMolvexDBDataSet::InternalClose();
}

// --- Master-detail -----------------------------------------------------------------

void TMolvexQuery::RefreshParams() {
  DisableControls();
  try {
    lumora::TDataSet* master = dataLink_.DataSet();
    // A master that is closed or taking key input causes no reopen.
    if (master != nullptr && master->Active() && master->State() != lumora::TDataSetState::dsSetKey) {
      Close();
      Open();
    }
  } catch (...) {
    // Controls are enabled again on both paths, balancing the DisableControls call.
    EnableControls();
    throw;
  }
  EnableControls();
}

void TMolvexQuery::GetDetailLinkFields(std::vector<TField*>& masterFields, std::vector<TField*>& detailFields) {
  masterFields.clear();
  detailFields.clear();
  lumora::TDataSet* master = dataLink_.DataSet();
  if (master == nullptr) return;
  for (int i = 0; i < params_.Count(); ++i) {
    TField* masterField = master->FindField(params_[i].Name);
    if (masterField == nullptr) continue;
    masterFields.push_back(masterField);
    // A detail field is added only when the query has one of that name, so the two lists can
    // differ in length.
    if (TField* own = FindField(params_[i].Name)) detailFields.push_back(own);
  }
}

}  // namespace molvex
