/*
 * Adapts the engine's query, table and database components to the small interfaces that the
 * citation texts and the note scan use. TQueryScratch runs each statement either on a borrowed
 * query component or on a local one bound to the named database, and closes it before and after,
 * so no result stays open between calls. Select copies the column names and every row's values
 * into QueryRows as text. TLinkRecTableWriter fills one link_rec row field by field and posts it,
 * turning the engine's key-violation error into a false return. TDatabaseTransaction starts a
 * transaction only when none is active, and later ends only the one it started.
 */
#include "app/references/citetext/scratch_query.h"

#include "engine/components/molvex_database.h"
#include "engine/components/molvex_query.h"
#include "engine/components/molvex_table.h"
#include "engine/support/engine_error.h"
#include "platform/data/fields/field.h"
#include "platform/data/fields/field_type.h"
#include "platform/data/utf8_text.h"

namespace lumora::references {

namespace {

// The engine error code that Append reads as "a row of this key is already present"; any other
// engine error is raised again after the cancel.
constexpr std::uint16_t kKeyViolation = 9729;

// A missing column is skipped. An absent tag clears the field to null; a present one is written as
// an integer.
void SetTag(lumora::TField* field, const std::optional<long long>& tag) {
  if (!field) return;
  if (tag) {
    field->SetAsInteger(static_cast<std::int32_t>(*tag));
  } else {
    field->Clear();
  }
}

// Optional column: a table without the named field keeps its default for it.
void SetText(molvex::TMolvexTable& table, std::string_view name, const std::string& value) {
  if (lumora::TField* field = table.FindField(name)) field->SetAsString(value);
}

}  // namespace

IScratchQuery::~IScratchQuery() = default;
ILinkRowWriter::~ILinkRowWriter() = default;
IUserTransaction::~IUserTransaction() = default;

// Linear scan. The first match wins, so when two columns share a name, the earlier one is used.
int QueryRows::Column(std::string_view name) const {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (SameNameText(names[i], name)) return static_cast<int>(i);
  }
  return -1;
}

// An unknown column and a row past the end both give an empty string, the same text as a null
// value.
std::string QueryRows::Value(std::size_t row, std::string_view name) const {
  int c = Column(name);
  if (c < 0 || row >= rows.size()) return {};
  return rows[row][static_cast<std::size_t>(c)];
}

// The six key fields are joined with the 0x1F separator. From "Note" id 5 to "Ref" id 9 with no
// tags gives Note␟5␟Ref␟9␟null␟null. A null tag spells "null", so it stays distinct from tag 0.
std::string LinkRowKey(const LinkRow& row) {
  auto tag = [](const std::optional<long long>& t) { return t ? std::to_string(*t) : std::string("null"); };
  return row.linkFrom + "\x1f" + std::to_string(row.linkFromId) + "\x1f" + row.linkTo + "\x1f" +
         std::to_string(row.linkToId) + "\x1f" + tag(row.linkFromTag) + "\x1f" + tag(row.linkToTag);
}

TQueryScratch::TQueryScratch(std::string databaseName) : databaseName_(std::move(databaseName)) {}

TQueryScratch::TQueryScratch(molvex::TMolvexQuery& query) : query_(&query) {}

// Closing first drops whatever the borrowed component still holds from an earlier statement. The
// local component lives only for this call, so the database name is set only on it.
void TQueryScratch::Exec(const std::string& statement) {
  molvex::TMolvexQuery own;
  molvex::TMolvexQuery& query = query_ ? *query_ : own;
  query.Close();
  if (!query_) query.SetDatabaseName(databaseName_);
  query.SetSQLText(statement);
  query.ExecSQL();
  query.Close();
}

QueryRows TQueryScratch::Select(const std::string& statement) {
  molvex::TMolvexQuery own;
  molvex::TMolvexQuery& query = query_ ? *query_ : own;
  query.Close();
  if (!query_) query.SetDatabaseName(databaseName_);
  query.SetSQLText(statement);
  query.Open();
  QueryRows rows;
  // Names and values are both read by field index, so each row's values line up with names.
  for (int i = 0; i < query.FieldCount(); ++i) rows.names.push_back(query.Fields()[i]->FieldName());
  for (query.First(); !query.Eof(); query.Next()) {
    std::vector<std::string> values;
    for (int i = 0; i < query.FieldCount(); ++i) values.push_back(query.Fields()[i]->AsString());
    rows.rows.push_back(std::move(values));
  }
  query.Close();
  return rows;
}

TLinkRecTableWriter::TLinkRecTableWriter(molvex::TMolvexTable& table) : table_(table) {}

bool TLinkRecTableWriter::Append(const LinkRow& row) {
  // The table is opened lazily, on the first append. From Append on, every failure inside the try
  // cancels the pending row before leaving.
  if (!table_.Active()) table_.Open();
  table_.Append();
  try {
    SetText(table_, "Link_from", row.linkFrom);
    // The two ID columns go through FieldByName. Every other column goes through FindField and is
    // skipped when the table lacks it.
    table_.FieldByName("Link_from_ID")->SetAsInteger(static_cast<std::int32_t>(row.linkFromId));
    SetText(table_, "Link_to", row.linkTo);
    table_.FieldByName("Link_to_ID")->SetAsInteger(static_cast<std::int32_t>(row.linkToId));
    SetTag(table_.FindField("Link_from_tag"), row.linkFromTag);
    SetTag(table_.FindField("Link_to_tag"), row.linkToTag);
    SetText(table_, "Link_relationship", row.relationship);
    SetText(table_, "Link_to_rec", row.linkToRec);
    SetText(table_, "Link_from_rec", row.linkFromRec);
    SetText(table_, "Description", row.description);
    SetText(table_, "Created_by", row.createdBy);
    if (lumora::TField* created = table_.FindField("Date_created")) {
      lumora::TFieldType type = created->DataType();
      // The column's own type decides what is written: a date or datetime column takes the numeric
      // date, any other type takes the text form.
      if (type == lumora::TFieldType::ftDate || type == lumora::TFieldType::ftDateTime) {
        created->SetAsDateTime(row.dateCreated);
      } else {
        created->SetAsString(row.dateCreatedText);
      }
    }
    if (lumora::TField* parent = table_.FindField("Link_parent")) {
      parent->SetAsInteger(static_cast<std::int32_t>(row.linkParent));
    }
    table_.Post();
  } catch (const molvex::EMolvexEngineError& e) {
    table_.Cancel();
    // Duplicate key: the row is cancelled and false is returned, so the caller can go on to the
    // next row.
    if (e.ErrorCode() == kKeyViolation) return false;
    throw;
  } catch (...) {
    table_.Cancel();
    throw;
  }
  return true;
}

TDatabaseTransaction::TDatabaseTransaction(molvex::TMolvexDatabase& database) : database_(database) {}

void TDatabaseTransaction::Start() {
  // When the caller's transaction is already active, Start joins it and owned_ stays false, so
  // Commit and Rollback leave it alone.
  owned_ = !database_.InTransaction();
  if (owned_) database_.StartTransaction();
}

void TDatabaseTransaction::Commit() {
  if (owned_) database_.Commit(true);
  // Clearing owned_ makes a later Rollback or Commit without a new Start do nothing.
  owned_ = false;
}

void TDatabaseTransaction::Rollback() {
  if (owned_) database_.Rollback();
  owned_ = false;
}

}  // namespace lumora::references
