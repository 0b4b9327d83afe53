/*
 * Implements the SQL-side source table. Its names are worked out from the written table text, and
 * Open turns them into a database reference from the session and a data cursor on the table. The
 * record buffer, field look-ups and join list all rest on that cursor. SetTableName and
 * SetCorrelationName do nothing once the cursor is active, so names must be settled before Open.
 * The destructor undoes Open in reverse: joins first, then the buffer, the cursor and last the
 * session's directory reference.
 */
#include "engine/sql/source_table.h"

#include <algorithm>

#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/storage/filter.h"
#include "engine/storage/table_file_names.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_tree.h"
#include "engine/support/field_desc.h"
#include "engine/support/path_utils.h"
#include "engine/support/utf8_text.h"

namespace molvex::sql {

namespace {

// The directory part of a path: everything up to and including its last
// delimiter or drive colon; empty when there is none.
std::string_view DirectoryPart(std::string_view path) {
  // Looks for the last "/", "\" or drive colon: "data/orders.dat" gives "data/", "C:orders" gives
  // "C:", and "orders" gives an empty view.
  const std::size_t end = path.find_last_of("/\\:");
  return end == std::string_view::npos ? std::string_view{} : path.substr(0, end + 1);
}

// A directory without its trailing delimiters; the root stays "/".
std::string DatabaseDirectory(std::string_view directory) {
  std::string result = NormalizePathDelimiters(ExcludeTrailingBackslashes(directory));
  // The root "/" loses its only delimiter when trailing ones are stripped; without this it would
  // come back as an empty name instead of the root.
  if (result.empty() && !directory.empty() && IsPathDelimiter(directory.front())) result = "/";
  return result;
}

}  // namespace

TJoin::~TJoin() {
  FreeExpressionTree(Condition);
  FreeExpressionTree(FilterSource);
  FreeExpressionTree(SeekCondition);
  // The filter is dropped only while the target still has a cursor; once that cursor is reset,
  // DataCursor() is null and the call is skipped.
  if (Filter != nullptr && TargetTable != nullptr && TargetTable->DataCursor() != nullptr) {
    try {
      TargetTable->DataCursor()->DropFilter(Filter);
    } catch (...) {
      // The cursor frees its filters when it closes; nothing is lost.
    }
  }
}

TSourceTable::TSourceTable(TDataQuery* query) : molvex::TSourceTable(query) {}

TSourceTable::~TSourceTable() {
  FreeExpressionTree(RowCondition);
  while (!joins_.empty()) joins_.pop_back();
  FreeRecordBuffer();
  if (cursor_) {
    try {
      // Only an active cursor is closed; the reset below frees it either way.
      if (cursor_->Active) cursor_->Close(false);
    } catch (...) {
      // A destructor cannot raise; the cursor's own destructor discards.
    }
    cursor_.reset();
  }
  if (database_ != nullptr) {
    // Gives the session back the reference Open took; clearing the pointer keeps it from being
    // released twice.
    database_->Session().CloseDirectory(database_, false);
    database_ = nullptr;
  }
}

TDataQuery* TSourceTable::OwnerQuery() const { return static_cast<TDataQuery*>(Query()); }

void TSourceTable::SetTableName(std::string_view text) {
  if (IsOpen() || text == TableName) return;
  const TQueryStatement* statement = OwnerQuery()->OwnerStatement();
  const TDataDirectory* own = statement->Database();
  // Hosted is false whenever the statement has no database, so such statements take the
  // plain-directory branches.
  const bool hosted = own != nullptr && own->Session().HostSession();
  if (Memory) {
    TableName = ShortString(TableNameFromFileName(text, kDataFileExt));
    DatabaseName = std::string(kMemoryDatabaseName);
  } else if (IsPathName(text)) {
    // Example, not hosted: "data/orders.dat" gives table "orders" and, from directory "data/",
    // database "data".
    TableName = ShortString(TableNameFromFileName(text, kDataFileExt));
    const std::string_view directory = DirectoryPart(text);
    if (hosted) {
      DatabaseName = ShortString(NormalizeDirectoryName(directory));
      // A path with no directory name, such as "/orders.dat" on a hosted session, falls back to
      // the statement's own database name.
      if (DatabaseName.empty()) DatabaseName = own->DatabaseName();
    } else {
      DatabaseName = ShortString(DatabaseDirectory(directory));
    }
  } else {
    TableName = ShortString(RemoveFileExt(text, kDataFileExt));
    if (own == nullptr) {
      // With no statement database the database name stays empty; Open then raises because there
      // is no database to open it in.
      DatabaseName.clear();
    } else if (hosted) {
      DatabaseName = own->DatabaseName();
    } else {
      DatabaseName = ShortString(DatabaseDirectory(own->DirectoryName()));
    }
  }
  // Set only when empty, so an alias given earlier survives a later table name.
  if (CorrelationName.empty()) CorrelationName = TableName;
}

TExpressionCursor* TSourceTable::Cursor() { return cursor_ ? cursor_->ExpressionServices() : nullptr; }

void TSourceTable::SetCorrelationName(std::string_view name) {
  if (IsOpen() || name == CorrelationName) return;
  CorrelationName = ShortString(name);
}

bool TSourceTable::IsOpen() const { return cursor_ != nullptr && cursor_->Active; }

void TSourceTable::Open(bool openForUpdate) {
  TQueryStatement* statement = OwnerQuery()->OwnerStatement();
  TDataDirectory* own = statement->Database();
  // The database reference is kept across reopens; only the cursor is rebuilt on each call.
  if (database_ == nullptr) {
    if (own == nullptr) {
      RaiseEngineError(MOLVEX_SQLPARSE, {}, {}, DatabaseName, TableName, {}, {},
                       "No database to open table '" + TableName + "' in");
    }
    TDataSession& session = own->Session();
    if (Memory) {
      database_ = session.OpenDirectory(kMemoryDatabaseName, "", false);
    } else if (DatabaseName.empty()) {
      // A plain table name in a database without a directory ("Memory").
      database_ = session.OpenDirectory(own->DatabaseName(), own->DirectoryName(), false);
    } else {
      std::string directory = DatabaseName;
      // On a hosted session the hook may rewrite the directory, while the name passed to
      // OpenDirectory stays DatabaseName.
      if (session.HostSession()) session.CallHostResolveHook(DatabaseName, directory);
      database_ = session.OpenDirectory(DatabaseName, directory, false);
    }
  }
  cursor_.reset();
  auto cursor = std::make_unique<TDataCursor>(database_);
  cursor->SetTableName(TableName);
  cursor->SetReadOnly(!openForUpdate);
  cursor->SetExclusive(false);
  // A table counts as in memory when marked MEMORY, or when its database is the memory database
  // and has no directory.
  cursor->SetInMemory(Memory || (SameNameText(database_->DatabaseName(), kMemoryDatabaseName) &&
                                  database_->DirectoryName().empty()));
  cursor->SetQuerySource(true);
  cursor->SetPasswordCallback(statement->PasswordHook);
  // The statement's password hook is attached only while the cursor opens and is cleared on both
  // the failure and success paths.
  try {
    cursor->Open();
  } catch (...) {
    cursor->SetPasswordCallback(nullptr);
    throw;
  }
  cursor->SetPasswordCallback(nullptr);
  // cursor_ was reset above and is set only after a successful Open, so a failed open leaves the
  // table closed.
  cursor_ = std::move(cursor);
  // The old buffer may not match the new cursor's record size; AllocateRecordBuffer must be called
  // before rows are read.
  recordBuffer_.clear();
}

void TSourceTable::AllocateRecordBuffer() {
  // A field view (a live result) may place computed fields after the
  // table's record: the buffer takes the larger size.
  recordBuffer_.assign(cursor_ ? std::max<std::size_t>(cursor_->GetRecordSize(), cursor_->RecordSize) : 0, 0);
}

void TSourceTable::FreeRecordBuffer() {
  recordBuffer_.clear();
  recordBuffer_.shrink_to_fit();
}

std::uint16_t TSourceTable::FieldNumber(std::string_view name) const {
  // The stored fields: a live result's field view does not rename them.
  if (!IsOpen()) return 0;
  // Uses the physical field numbers, so names that a field view renames or adds are not found
  // here.
  return cursor_->PhysicalFieldNumber(name);
}

std::uint16_t TSourceTable::FirstFieldNumber() const {
  if (!IsOpen()) return 0;
  TFieldDesc desc;
  desc.SetFieldNumber(0);
  try {
    // Asking for descriptor 1 tests whether any field exists; an engine error means there is none,
    // so the result is 0.
    cursor_->GetPhysicalFieldDescriptor(1, desc);
  } catch (const EMolvexEngineError&) {
    return 0;
  }
  return 1;
}

std::string TSourceTable::FirstFieldName() const {
  if (FirstFieldNumber() == 0) return {};
  TFieldDesc desc;
  // Reads the same descriptor again; FirstFieldNumber has already shown that it exists.
  cursor_->GetPhysicalFieldDescriptor(1, desc);
  return std::string(desc.FieldName());
}

// The returned pointer stays valid when the vector grows, since each join is its own heap object
// owned by its unique_ptr.
TJoin* TSourceTable::AddJoin(std::unique_ptr<TJoin> join) {
  joins_.push_back(std::move(join));
  return joins_.back().get();
}

}  // namespace molvex::sql
