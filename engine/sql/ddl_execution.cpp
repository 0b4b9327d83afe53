// Execution of the data definition and transaction statements: CREATE
// TABLE, CREATE INDEX, ALTER TABLE, DROP TABLE, DROP INDEX on the target
// cursor Prepare made (OpenTargetTable), and START TRANSACTION, ROLLBACK
// and COMMIT on the statement's database. Every table opened here is
// opened exclusively and closed again, also on failure.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/storage/index_header.h"
#include "engine/storage/table_definition_check.h"
#include "engine/storage/table_restructure.h"
#include "engine/support/engine_error.h"
#include "engine/support/field_desc.h"
#include "engine/support/language_string_list.h"
#include "engine/support/utf8_text.h"

namespace molvex::sql {

namespace {

// Never returns. It raises MOLVEX_SQLPARSE with the query's TargetName. The database name reported
// is databaseName when one is passed, otherwise the name of the owner statement's database,
// otherwise empty.
[[noreturn]] void RaiseDdl(const TDataQuery& query, std::string_view message, std::string_view databaseName = {}) {
  const TDataDirectory* database = query.OwnerStatement()->Database();
  RaiseEngineError(MOLVEX_SQLPARSE, {}, {},
                   !databaseName.empty() ? databaseName
                   : database != nullptr ? std::string_view(database->GetDatabaseName())
                                         : std::string_view{},
                   query.TargetName, {}, {}, message);
}

// Closes a cursor this statement opened, also when an error passes.
class TOpenTable {
 public:
  // Exclusive mode is set before Open so the table is opened exclusively. If Open throws, the
  // guard was never constructed and its destructor does not run.
  explicit TOpenTable(TDataCursor& cursor) : cursor_(cursor) {
    cursor_.SetExclusive(true);
    cursor_.Open();
  }
  // Closes only an active cursor and swallows any exception, because a throw from a destructor
  // during unwinding would terminate the program.
  ~TOpenTable() {
    try {
      if (cursor_.Active) cursor_.Close(false);
    } catch (...) {
      // The table is closed with its cursor at the latest.
    }
  }
  TOpenTable(const TOpenTable&) = delete;
  TOpenTable& operator=(const TOpenTable&) = delete;

 private:
  // A reference, so the cursor must outlive the guard.
  TDataCursor& cursor_;
};

// The number of the field named name among fields (any case); 0 for none.
std::uint16_t FindFieldNumber(const std::vector<TFieldDesc>& fields, std::string_view name) {
  // Linear scan in vector order. With duplicate names the earliest entry wins. Because 0 means
  // "not found", real field numbers must start at 1.
  for (const TFieldDesc& field : fields) {
    if (SameNameText(field.FieldName(), name)) return field.FieldNumber();
  }
  return 0;
}

// The descriptor of an index definition over fields: name, compression,
// direction (every column alike), NOCASE, uniqueness and the columns.
TIndexDesc IndexDescriptor(const TDataQuery& query, const TCreateIndex& index,
                           const std::vector<TFieldDesc>& fields, bool primary) {
  // For the primary key the name is left empty and uniqueness is forced. Example: an index over
  // "A,B" with fields A=1 and B=2 gets a field count of 2 and field numbers 1 and 2.
  TIndexDesc desc;
  desc.SetName(primary ? std::string() : index.IndexName);
  desc.SetCompression(index.Compression);
  desc.SetDescending(index.Descending);
  desc.SetCaseInsensitive(index.NoCase);
  desc.SetUnique(primary || index.Unique);
  const std::vector<std::string> names = index.ColumnNames();
  // The bound is checked before the count is narrowed to uint8_t, so an oversized list raises
  // instead of wrapping.
  if (names.size() > static_cast<std::size_t>(kMaxKeyFields)) {
    RaiseDdl(query, "Too many columns specified for index '" + index.IndexName + "'");
  }
  desc.SetFieldCount(static_cast<std::uint8_t>(names.size()));
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::uint16_t number = FindFieldNumber(fields, names[i]);
    if (number == 0) {
      RaiseDdl(query, "Invalid field name '" + names[i] + "' specified for index '" + index.IndexName + "'");
    }
    desc.SetFieldNumber(static_cast<int>(i), number);
    // Each key column gets the one direction given for the whole index.
    desc.SetFieldDescending(static_cast<int>(i), index.Descending);
  }
  return desc;
}

// Builds the text index with a fixed system name, compression and key length. It sets no
// direction, case or uniqueness, and resolves columns the same way IndexDescriptor does.
TIndexDesc TextIndexDescriptor(const TDataQuery& query, const TCreateIndex& index,
                               const std::vector<TFieldDesc>& fields) {
  TIndexDesc desc;
  desc.SetName(kSysTextName);
  desc.SetCompression(kSysTextCompression);
  desc.SetKeyLength(kSysTextKeyLength);
  const std::vector<std::string> names = index.ColumnNames();
  if (names.size() > static_cast<std::size_t>(kMaxKeyFields)) RaiseDdl(query, "Too many columns specified for text index");
  desc.SetFieldCount(static_cast<std::uint8_t>(names.size()));
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::uint16_t number = FindFieldNumber(fields, names[i]);
    if (number == 0) RaiseDdl(query, "Invalid field name '" + names[i] + "' specified for text index");
    desc.SetFieldNumber(static_cast<int>(i), number);
  }
  return desc;
}

// The attributes of a column definition that the statement gives.
void ApplyColumnOptions(const TCreateField& column, TFieldDesc& desc, bool onlyGiven) {
  // With onlyGiven true (used by REDEFINE), only attributes flagged as Given overwrite the
  // existing descriptor and the rest are kept. With false (new columns), every attribute is
  // copied.
  if (!onlyGiven || column.DescriptionGiven) desc.SetDescription(column.Description);
  if (!onlyGiven || column.RequiredGiven) desc.SetRequired(column.Required);
  if (!onlyGiven || column.CharacterCaseGiven) desc.SetCharCase(column.CharacterCase);
  if (!onlyGiven || column.DefaultGiven) desc.SetDefaultValue(column.Default);
  if (!onlyGiven || column.MinimumGiven) desc.SetMinValue(column.Minimum);
  if (!onlyGiven || column.MaximumGiven) desc.SetMaxValue(column.Maximum);
}

}  // namespace

void TDataQuery::PrepareDefinition() {
  // DROP INDEX i names no table: there is nothing to open.
  if (Kind == skDropIndex && TargetName.empty()) {
    RaiseDdl(*this, "Table name expected before index name '" + IndexName + "' in DROP INDEX statement");
  }
  // The target's cursor; every kind but the transactions has one.
  if (Kind >= skCreateTable && Kind <= skDropIndex) {
    OpenTargetTable();
    // Reads ResultDataCursor, which OpenTargetTable has just set up.
    ResultDataCursor->Directory->Session().CallHostNotifyHook(this, HostNotificationCode(Kind));
  }
}

void TDataQuery::ExecuteDefinition() {
  AffectedRows = 0;
  switch (Kind) {
    case skCreateTable:
      CreateTable();
      break;
    case skCreateIndex:
      CreateIndex();
      break;
    case skAlterTable:
      AlterTable();
      break;
    case skDropTable:
      DropTable();
      break;
    case skDropIndex:
      DropIndex();
      break;
    // Any kind not matched above goes here. ExecuteTransaction ignores kinds it does not handle.
    default:
      ExecuteTransaction();
      break;
  }
}

void TDataQuery::CreateTable() {
  TRestructureDefinition definition;
  for (std::size_t i = 0; i < ColumnDefinitions.size(); ++i) {
    TCreateField& column = *ColumnDefinitions[i];
    TFieldDesc desc;
    // Field numbers are 1-based and follow declaration order, so the third column gets number 3.
    column.CopyToDescriptor(desc, static_cast<std::uint16_t>(i + 1));
    ApplyColumnOptions(column, desc, false);
    definition.Fields.push_back(desc);
  }
  for (std::size_t i = 0; i < IndexDefinitions.size(); ++i) {
    // The first index definition becomes the primary key and the rest become secondary indexes.
    // All descriptors are built before the IfNotExists check, so a bad column name raises even
    // when the table already exists.
    const TIndexDesc desc = IndexDescriptor(*this, *IndexDefinitions[i], definition.Fields, i == 0);
    if (i == 0) {
      definition.PrimaryIndex = desc;
    } else {
      definition.SecondaryIndexes.push_back(desc);
    }
  }
  if (TextIndexDefinition) definition.TextIndex = TextIndexDescriptor(*this, *TextIndexDefinition, definition.Fields);

  TDataCursor& cursor = *ResultDataCursor;
  // IF NOT EXISTS on an existing table ends silently without creating anything.
  if (IfNotExists && cursor.Directory->TableExists(cursor.TableName, cursor.InMemory)) return;
  // definition.StopWords points at this local list, so it must stay alive until CreateTable
  // returns.
  TLanguageStringList stopWords;
  stopWords.LanguageId = LanguageId;
  stopWords.SortId = SortId;
  for (const std::string& word : StopWords) stopWords.Add(word);
  definition.Overwrite = false;
  definition.LanguageId = LanguageId;
  definition.SortId = SortId;
  definition.IncludeChars = IncludeChars;
  definition.SpaceChars = SpaceChars;
  // Stop words are passed only when a text index is defined and the statement gave stop words.
  if (TextIndexDefinition && StopWordsGiven) definition.StopWords = &stopWords;
  definition.BlobBlockSize = BlobBlockSize;
  definition.Description = Description;
  definition.Password = Password;
  definition.Encrypted = Encrypted;
  definition.UserMajorVersion = UserMajorVersion;
  definition.UserMinorVersion = UserMinorVersion;
  cursor.SetExclusive(true);
  cursor.CreateTable(definition);
}

void TDataQuery::CreateIndex() {
  TDataCursor& cursor = *ResultDataCursor;
  // The guard opens the table exclusively and closes it on every exit, including the early returns
  // and errors below.
  TOpenTable open(cursor);
  std::vector<TFieldDesc> fields;
  // Collects physical descriptors for field numbers 1 to GetFieldCount so index columns can be
  // resolved by name.
  for (std::uint16_t n = 1; n <= cursor.GetFieldCount(); ++n) {
    TFieldDesc desc;
    cursor.GetPhysicalFieldDescriptor(n, desc);
    fields.push_back(desc);
  }
  // With no index definition the table is only opened and closed.
  if (IndexDefinitions.empty()) return;
  // Only the first definition is used. The descriptor is built before the IfNotExists check, so an
  // unknown column raises even if the index already exists.
  const TIndexDesc desc = IndexDescriptor(*this, *IndexDefinitions.front(), fields, false);
  if (IfNotExists && cursor.IndexExists(IndexDefinitions.front()->IndexName)) return;
  cursor.AddSecondaryIndex(desc, false);
}

void TDataQuery::AlterTable() {
  TDataCursor& cursor = *ResultDataCursor;
  // The inner block scopes the guard: the cursor is closed before RestructureTable runs at the
  // end.
  TRestructureDefinition definition;
  {
    TOpenTable open(cursor);
    // Each table option takes the statement's value when its option flag is set, and otherwise
    // keeps the table's current value.
    definition.Encrypted = OptionGiven[ogEncrypted] ? Encrypted : cursor.IsEncrypted();
    definition.Password = OptionGiven[ogEncrypted] ? Password : cursor.GetPassword();
    definition.LanguageId = OptionGiven[ogLanguage] ? LanguageId : cursor.GetLanguageId();
    // Giving either SORT or LANGUAGE takes the statement's SortId. For example, a LANGUAGE change
    // alone still replaces the sort id as well.
    definition.SortId = OptionGiven[ogSort] || OptionGiven[ogLanguage] ? SortId : cursor.GetSortId();
    definition.BlobBlockSize = OptionGiven[ogBlobBlockSize] ? BlobBlockSize : cursor.GetBlobBlockSize();
    definition.Description = OptionGiven[ogDescription] ? Description : cursor.GetDescription();
    definition.UserMajorVersion = OptionGiven[ogUserMajorVersion] ? UserMajorVersion : cursor.GetUserMajorVersion();
    definition.UserMinorVersion = OptionGiven[ogUserMinorVersion] ? UserMinorVersion : cursor.GetUserMinorVersion();

    // 2. The current fields in field order.
    std::vector<TFieldDesc>& fields = definition.Fields;
    // highest tracks the largest existing field number so each added column gets a fresh one. With
    // fields numbered 1, 2 and 5, the next added column gets 6.
    std::uint16_t highest = 0;
    for (std::uint16_t n = 1; n <= cursor.GetFieldCount(); ++n) {
      TFieldDesc desc;
      cursor.GetPhysicalFieldDescriptor(n, desc);
      desc.SetCalculated(false);
      desc.SetQualifiedName({});
      desc.SetDatabaseName({});
      desc.SetSourceFieldNumber(0);
      desc.SetPosition(0);
      fields.push_back(desc);
      highest = std::max(highest, desc.FieldNumber());
    }
    // Raises when no column matches by name, case-insensitively. The iterator it returns is
    // invalidated by the next insert or erase, so each caller uses it at once.
    auto find = [&](std::string_view name) {
      auto it = std::find_if(fields.begin(), fields.end(),
                             [&](const TFieldDesc& f) { return SameNameText(f.FieldName(), name); });
      if (it == fields.end()) RaiseDdl(*this, "Column " + std::string(name) + " not found");
      return it;
    };
    // at is 1-based; 0 or anything past the end appends. With 3 fields, at=2 inserts before the
    // second field, and at=4 appends.
    auto place = [&](TFieldDesc desc, std::uint16_t at) {
      if (at == 0 || at > fields.size()) {
        fields.push_back(desc);
      } else {
        fields.insert(fields.begin() + (at - 1), desc);
      }
    };
    // 3. The column changes in statement order.
    for (const auto& owned : ColumnDefinitions) {
      TCreateField& column = *owned;
      // Changes are applied in statement order, so each one sees the list as left by the earlier
      // ones, including their drops and renames.
      if (column.Drop) {
        fields.erase(find(column.Name));
      } else if (column.Redefine) {
        // A redefined column is removed, changed, then reinserted at its old index when no
        // position is given. A given position counts within the list after the removal.
        auto it = find(column.Name);
        const std::size_t index = static_cast<std::size_t>(it - fields.begin());
        TFieldDesc desc = *it;
        fields.erase(it);
        // A Type of 0 keeps the column's type, subtype, size and decimals.
        if (column.Type != 0) {
          desc.SetDataType(column.Type);
          desc.SetSubType(column.SubType);
          desc.SetFieldSize(column.Length);
          desc.SetDecimals(column.Scale);
        }
        if (!column.NewName.empty()) desc.SetFieldName(column.NewName);
        ApplyColumnOptions(column, desc, true);
        if (column.Position == 0) {
          fields.insert(fields.begin() + static_cast<std::ptrdiff_t>(index), desc);
        } else {
          place(desc, column.Position);
        }
      } else {
        TFieldDesc desc;
        // A new column takes highest plus one, and highest is raised so the next added column gets
        // another fresh number.
        ++highest;
        column.CopyToDescriptor(desc, highest);
        ApplyColumnOptions(column, desc, false);
        place(desc, column.Position);
      }
    }

    // 4. Indexes: the table's own, the primary key replaced as written.
    cursor.GetIndexDescriptor(0, definition.PrimaryIndex);
    if (cursor.HasInternalPrimaryIndex()) definition.PrimaryIndex = TIndexDesc{};
    bool hasPrimary = !cursor.HasInternalPrimaryIndex();
    // Existing secondary indexes, slots 1 to GetIndexCount, are carried over unchanged.
    for (std::uint8_t n = 1; n <= cursor.GetIndexCount(); ++n) {
      TIndexDesc desc;
      cursor.GetIndexDescriptor(n, desc);
      definition.SecondaryIndexes.push_back(desc);
    }
    bool dropped = false;
    // Each entry either drops the primary key or defines a new one that replaces the previous
    // definition. ADD raises only while a user key exists that this statement has not already
    // dropped.
    for (const auto& index : IndexDefinitions) {
      if (index->DropPrimaryKey) {
        definition.PrimaryIndex = TIndexDesc{};
        hasPrimary = false;
        dropped = true;
        continue;
      }
      if (index->Add && hasPrimary && !dropped) RaiseDdl(*this, "Cannot REDEFINE the primary key using the ADD keyword");
      definition.PrimaryIndex = IndexDescriptor(*this, *index, fields, true);
      hasPrimary = true;
    }
    // 5. The text index.
    cursor.GetIndexDescriptor(kSysTextSlot, definition.TextIndex);
    if (TextIndexDefinition) definition.TextIndex = TextIndexDescriptor(*this, *TextIndexDefinition, fields);
  }
  // 6. Restructure on the closed cursor.
  TLanguageStringList stopWords;
  stopWords.LanguageId = definition.LanguageId;
  stopWords.SortId = definition.SortId;
  for (const std::string& word : StopWords) stopWords.Add(word);
  // Text settings and stop words are passed only when the statement defines a text index.
  // stopWords must outlive RestructureTable.
  if (TextIndexDefinition) {
    definition.IncludeChars = IncludeChars;
    definition.SpaceChars = SpaceChars;
    if (StopWordsGiven) definition.StopWords = &stopWords;
  }
  definition.NoBackup = NoBackup;
  definition.LastAutoIncValue = LastAutoInc;
  // Runs after the guard above has closed the cursor.
  cursor.SetExclusive(true);
  cursor.RestructureTable(definition);
}

void TDataQuery::DropTable() {
  TDataCursor& cursor = *ResultDataCursor;
  // DROP TABLE IF EXISTS on a missing table returns without deleting.
  if (IfExists && !cursor.Directory->TableExists(cursor.TableName, cursor.InMemory)) return;
  cursor.DeleteTable();
}

void TDataQuery::DropIndex() {
  TDataCursor& cursor = *ResultDataCursor;
  TOpenTable open(cursor);
  // "PRIMARY" in any case deletes the primary index, addressed by an empty name. With IF EXISTS, a
  // table that has only an internal primary index is left as it is.
  if (SameNameText(IndexName, "PRIMARY")) {
    if (IfExists && cursor.HasInternalPrimaryIndex()) return;
    cursor.DeleteIndex("", true);
    return;
  }
  // IF EXISTS on a missing index returns silently; without it, DeleteIndex is called regardless.
  if (IfExists && !cursor.IndexExists(IndexName)) return;
  cursor.DeleteIndex(IndexName, true);
}

void TDataQuery::ExecuteTransaction() {
  TDataDirectory* database = OwnerStatement()->Database();
  // Without a database, transaction statements do nothing.
  if (database == nullptr) return;
  const std::string name = database->GetDatabaseName();
  switch (Kind) {
    case skStartTransaction:
      // The database name is passed explicitly so the error reports the same name as the message.
      if (database->InTransaction()) RaiseDdl(*this, "Transaction already in progress for database '" + name + "'", name);
      database->StartTransaction(false);
      break;
    case skRollback:
      // ROLLBACK and COMMIT both require an active transaction and raise otherwise.
      if (!database->InTransaction()) RaiseDdl(*this, "Transaction not in progress for database '" + name + "'", name);
      database->Rollback(false);
      break;
    case skCommit:
      if (!database->InTransaction()) RaiseDdl(*this, "Transaction not in progress for database '" + name + "'", name);
      database->Commit(true, CommitFlush, false);
      break;
    default:
      break;
  }
}

}  // namespace molvex::sql
