// Where a result goes: the target table of a SELECT (a temporary table in
// the session's private directory unless INTO names one), its creation
// from the result columns, and the field view of a live result.

#include <string>
#include <vector>

#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/storage/table_definition_check.h"
#include "engine/storage/table_file_names.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_token.h"
#include "engine/support/field_desc.h"
#include "engine/support/path_utils.h"
#include "engine/support/utf8_text.h"

namespace molvex::sql {

namespace {

// The source names of a copied column: "table.field" and the database.
void SetSourceNames(TFieldDesc& desc, const TResultField& field) {
  // Only columns bound to a source table get source names.
  if (field.SourceTable == nullptr) return;
  const TSourceTable& table = *field.SourceTable;
  // The table name is used, not the correlation name. Table Orders, column Total gives
  // "Orders.Total", cut on a UTF-8 boundary to kQualifiedNameMax bytes.
  std::string qualified = table.TableName + "." + field.ColumnName();
  Utf8Truncate(qualified, kQualifiedNameMax);
  desc.SetQualifiedName(qualified);
  const TDataDirectory* database = table.Database();
  if (database != nullptr) {
    // A remote database is named by its database name, a local one by its directory.
    std::string name = database->IsRemote() ? database->DatabaseName() : database->DirectoryName();
    Utf8Truncate(name, kQualifiedNameMax);
    desc.SetDatabaseName(name);
  }
}

// Copied means a plain column reference with no aggregate.
bool IsCopiedColumn(const TResultField& field) { return !field.IsExpression && field.Aggregate == agNone; }

// The descriptor of a result column, as a result table or a live view
// holds it.
TFieldDesc ResultDescriptor(const TResultField& field, bool live) {
  TFieldDesc desc;
  const bool copied = IsCopiedColumn(field) && field.SourceTable != nullptr && !field.CountAll;
  // A copied column starts from the source field's own descriptor; a computed column is built from
  // the result type, size and scale.
  if (copied) {
    field.SourceTable->DataCursor()->GetPhysicalFieldDescriptor(field.SourceFieldNumber, desc);
    // A stored result field keeps none of the source's required flag, case rule, range, default,
    // calculation or auto-increment subtype. A live view instead keeps the source field number so
    // that it can read through to the source.
    if (!live) {
      if (desc.IsAutoInc()) desc.SetSubType(0);
      desc.SetRequired(false);
      desc.SetCharCase(0);
      desc.SetMinValue({});
      desc.SetMaxValue({});
      desc.SetDefaultValue({});
      desc.SetCalculated(false);
      desc.SetExpressionSlot(0);
      desc.SetSourceFieldNumber(0);
    } else {
      desc.SetSourceFieldNumber(static_cast<std::int16_t>(field.SourceFieldNumber));
    }
    // Hidden, descending and position flags are reset for both forms.
    desc.SetHidden(false);
    desc.SetDescending(false);
    desc.SetPosition(0);
    SetSourceNames(desc, field);
  } else {
    desc.SetDataType(field.ResultType);
    desc.SetSubType(field.ResultSubType == stAutoInc ? 0 : field.ResultSubType);
    if (field.ResultType == dtString) {
      // A string result size counts the NUL, so a size of 251 becomes a field size of 250.
      desc.SetFieldSize(static_cast<std::uint8_t>(field.ResultSize - 1));
    } else if (field.ResultType == dtBytes || field.ResultType == dtVarBytes) {
      desc.SetFieldSize(static_cast<std::uint8_t>(field.ResultSize));
    }
    if (field.ResultType == dtBCD) desc.SetDecimals(field.ResultScale);
    // A live computed column is a calculated field whose physical size is derived from its type
    // and field size.
    if (live) {
      desc.SetCalculated(true);
      desc.SetPhysicalSize(static_cast<std::uint8_t>(PhysicalSizeOfType(desc.DataType(), desc.FieldSize())));
      desc.SetPhysicalDecimals(desc.Decimals());
    }
  }
  desc.SetFieldNumber(field.ResultFieldNumber);
  std::string name = field.ResultName;
  Utf8Truncate(name, kFieldNameMax);
  desc.SetFieldName(name);
  return desc;
}

}  // namespace

// Chooses the directory and table name for the result and creates its cursor; the table itself is
// made later by CreateResultTable.
void TDataQuery::OpenTargetTable() {
  TQueryStatement& statement = *OwnerStatement();
  TDataDirectory* own = statement.Database();
  if (own == nullptr) {
    RaiseEngineError(MOLVEX_SQLPARSE, {}, {}, {}, TargetName, {}, {}, "No database for table '" + TargetName + "'");
  }
  TDataSession& session = own->Session();
  const std::string target = NormalizePathDelimiters(TargetName);
  std::string tableName;
  TDataDirectory* database = nullptr;
  bool inMemory = false;
  // A memory target with a name uses the memory database, with the data file extension removed
  // from the name.
  if (!target.empty() && MemoryTarget) {
    database = session.OpenDirectory(kMemoryDatabaseName, "", false);
    tableName = RemoveFileExt(target, kDataFileExt);
    inMemory = true;
  } else if (!target.empty() && target.find_last_of("/:") != std::string::npos) {
    const std::size_t cut = target.find_last_of("/:");
    std::string directory = target.substr(0, cut + 1);
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    database = session.OpenDirectory(directory, directory, false);
    tableName = RemoveFileExt(target.substr(cut + 1), kDataFileExt);
  } else if (!target.empty()) {
    // A bare name lives in the statement's own database, and is in memory when that is the memory
    // database with no directory.
    database = session.OpenDirectory(own->DatabaseName(), own->DirectoryName(), false);
    tableName = RemoveFileExt(target, kDataFileExt);
    inMemory = SameNameText(own->DatabaseName(), kMemoryDatabaseName) && own->DirectoryName().empty();
  } else if (MemoryTarget) {
    database = session.OpenDirectory(kMemoryDatabaseName, "", false);
    inMemory = true;
  } else {
    // With no name and no memory target, the result goes to the session's private directory.
    database = session.OpenDirectory("", session.GetPrivateDirectory(), false);
  }
  try {
    if (tableName.empty() && Kind == skSelect) {
      // A SELECT without a target name gets a generated temporary table name.
      tableName = RemoveFileExt(database->MakeTempTableName(inMemory), kDataFileExt);
    }
    // The previous result table and its directory are released before the new directory is kept.
    CloseResultTable();
    if (ResultDatabase != nullptr) session.CloseDirectory(ResultDatabase, false);
    ResultDatabase = database;
    // Once ResultDatabase owns the directory, the local pointer is cleared so the catch below does
    // not close it.
    database = nullptr;
    ResultDataCursor = new TDataCursor(ResultDatabase);
    ResultDataCursor->SetTableName(tableName + std::string(kDataFileExt));
    ResultDataCursor->SetInMemory(inMemory);
  } catch (...) {
    // A failure before ownership passes closes the newly opened directory and rethrows.
    if (database != nullptr) session.CloseDirectory(database, false);
    throw;
  }
}

void TDataQuery::CreateResultTable() {
  TTableDefinition definition;
  // One field per result column comes first; hidden fields are numbered after all of them.
  for (const auto& field : ResultFields) definition.Fields.push_back(ResultDescriptor(*field, false));
  std::uint16_t next = static_cast<std::uint16_t>(ResultFields.size());
  for (const auto& field : ResultFields) {
    // Each AVG column gets a hidden integer count field, and date or time AVG columns also get a
    // hidden LargeInt sum. With three columns and a date AVG second, the count field is 4 and the
    // sum field is 5.
    if (field->Aggregate != agAvg) continue;
    TFieldDesc count;
    ++next;
    count.SetFieldNumber(next);
    count.SetFieldName(std::string(kAvgCountPrefix) + std::to_string(next));
    count.SetDataType(dtInteger);
    count.SetHidden(true);
    definition.Fields.push_back(count);
    field->HiddenCountField = next;
    field->HiddenSumField = 0;
    if (field->ResultType != dtDate && field->ResultType != dtTime) continue;
    TFieldDesc sum;
    ++next;
    sum.SetFieldNumber(next);
    sum.SetFieldName(std::string(kAvgSumPrefix) + std::to_string(next));
    sum.SetDataType(dtLargeInt);
    sum.SetHidden(true);
    definition.Fields.push_back(sum);
    field->HiddenSumField = next;
  }
  definition.LanguageId = LanguageId;
  definition.SortId = SortId;
  definition.BlobBlockSize = BlobBlockSize;
  definition.Description = Description;
  definition.Encrypted = Encrypted;
  definition.Password = Password;
  definition.UserMajorVersion = UserMajorVersion;
  definition.UserMinorVersion = UserMinorVersion;
  definition.Overwrite = true;

  TDataCursor& cursor = *ResultDataCursor;
  // A result without a target name is temporary, and CloseResultTable deletes it.
  TemporaryResult = TargetName.empty();
  cursor.SetExclusive(true);
  cursor.SetTemporary(TemporaryResult);
  TDataSession& session = ResultDatabase->Session();
  // A password the session does not hold is lent to it while the table is
  // made and opened.
  if (Encrypted && !Password.empty() && !session.HasPassword(Password)) {
    session.AddPassword(Password);
    temporaryPassword_ = Password;
  }
  // The destructor runs on every exit, including when table creation or opening throws. It removes
  // a lent password from the session and zeroes the stored copy. The copy is empty when the
  // session already held the password, so nothing is removed then.
  struct TPasswordLoan {
    TDataSession& session;
    std::string& password;
    ~TPasswordLoan() {
      if (password.empty()) return;
      session.RemovePassword(password);
      std::fill(password.begin(), password.end(), '\0');
      password.clear();
    }
  } loan{session, temporaryPassword_};
  cursor.CreateTable(definition);
  // A query result keeps the qualified names of its columns' sources.
  cursor.SetQueryResult(true);
  cursor.Open();
}

// Live view descriptors come from ResultDescriptor in live form. Copied columns pass no
// expression; computed columns pass their tree.
void TDataQuery::SetLiveFieldView() {
  std::vector<TFieldDesc> descs;
  std::vector<const TExpToken*> trees;
  for (const auto& field : ResultFields) {
    descs.push_back(ResultDescriptor(*field, true));
    trees.push_back(IsCopiedColumn(*field) ? nullptr : field->Expression);
  }
  ResultDataCursor->SetFieldDescriptors(descs, trees);
}

void TDataQuery::CloseResultTable() noexcept {
  // The filter is dropped even when there is no cursor.
  resultFilter_ = nullptr;
  if (ResultDataCursor == nullptr) return;
  // For a live result, the cursor is neither closed nor deleted here; only the pointer is dropped.
  if (LiveResultA || LiveResultB) {
    ResultDataCursor = nullptr;
    return;
  }
  try {
    if (ResultDataCursor->Active) ResultDataCursor->Close(true);
    // A temporary result table is deleted after closing.
    if (TemporaryResult) ResultDataCursor->DeleteTable();
  } catch (...) {
    // A temporary table that cannot be deleted stays in the private
    // directory; nothing else depends on it.
  }
  delete ResultDataCursor;
  ResultDataCursor = nullptr;
}

}  // namespace molvex::sql
