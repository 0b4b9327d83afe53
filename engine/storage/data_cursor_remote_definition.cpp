// TDataCursor, remote forms of table creation and restructure. The client
// checks the definition first (the same checks and written-back values as
// a local creation); the server then makes or changes the files. A
// restructure's data-loss questions and progress come back as server
// callbacks 8 and 7 (TRemoteCursorLink), answered by the cursor's own
// callbacks.
//
// | operation        | request                       | values after the cursor id              | reply |
// |------------------|-------------------------------|-----------------------------------------|-------|
// | CreateTable      | REQUEST_CREATETABLE (48)      | table name, InMemory (1), Temporary     | -     |
// |                  |                               | (1), the definition, internal primary   |       |
// |                  |                               | allowed (1), Overwrite (1)              |       |
// | RestructureTable | REQUEST_RESTRUCTURETABLE (49) | table name, InMemory (1), the           | -     |
// |                  |                               | definition, internal primary allowed    |       |
// |                  |                               | (1), last auto-increment value (4; -1   |       |
// |                  |                               | as it is), no backup (1), two flag      |       |
// |                  |                               | bytes 0 (1 each)                        |       |
//
// The definition, shared by both:
//
// | value                                  | size                  |
// |----------------------------------------|-----------------------|
// | language id, sort id                   | 2, 2                  |
// | user major version, user minor version | 2, 2                  |
// | encrypted                              | 1                     |
// | password, description                  | their characters      |
// | BLOB block size                        | 2                     |
// | field count                            | 2                     |
// | each field descriptor                  | 768                   |
// | secondary index count                  | 1                     |
// | index descriptors of slots 0 to count  | 120 each              |
// | from 30400: the "Sys Text" descriptor  | 120                   |
// | from 30400: the text-index parameters  | SendTextIndexParams   |
//
// Servers before 30400 keep no text-index parameters: they get neither the
// text index's descriptor nor its parameters.

#include "engine/storage/data_cursor.h"
#include "engine/storage/remote_connection.h"
#include "engine/storage/table_definition_check.h"
#include "engine/storage/table_restructure.h"

namespace molvex {

namespace {

// The first server version that takes the text index with a definition.
constexpr std::int64_t kServerVersionTextIndexDefinition = kServerVersionLockProtocol;

// Every caller of these engine operations allows the internal primary
// index.
constexpr bool kInternalPrimaryAllowed = true;

// The restructure's two flag bytes that the local path does not use.
constexpr std::uint8_t kUnusedRestructureFlag = 0;

void AddIndexDescriptor(TRemoteConnection& connection, const TIndexDesc& index) {
  connection.AddRequestParam(index.Data(), kIndexDescSize);
}

}  // namespace

void TDataCursor::AddTableDefinitionRemote(const TTableDefinition& definition) {
  TRemoteConnection& connection = RemoteConnection();
  connection.AddRequestWord(definition.LanguageId);
  connection.AddRequestWord(definition.SortId);
  connection.AddRequestWord(definition.UserMajorVersion);
  connection.AddRequestWord(definition.UserMinorVersion);
  connection.AddRequestBool(definition.Encrypted);
  connection.AddRequestText(definition.Password);
  connection.AddRequestText(definition.Description);
  // The checks held the block size, the field count and the index count
  // to what their values hold.
  connection.AddRequestWord(static_cast<std::uint16_t>(definition.BlobBlockSize));
  connection.AddRequestWord(static_cast<std::uint16_t>(definition.Fields.size()));
  for (const TFieldDesc& field : definition.Fields) connection.AddRequestParam(field.Data(), kFieldDescSize);
  connection.AddRequestByte(static_cast<std::uint8_t>(definition.SecondaryIndexes.size()));
  AddIndexDescriptor(connection, definition.PrimaryIndex);
  for (const TIndexDesc& index : definition.SecondaryIndexes) AddIndexDescriptor(connection, index);
  if (GetServerVersion() >= kServerVersionTextIndexDefinition) {
    AddIndexDescriptor(connection, definition.TextIndex);
    SendTextIndexParams(definition.StopWords, definition.SpaceChars, definition.IncludeChars);
  }
}

void TDataCursor::CreateTableRemote(const TTableDefinition& definition) {
  BeginRemoteRequest(REQUEST_CREATETABLE);
  TRemoteConnection& connection = RemoteConnection();
  connection.AddRequestText(TableName);
  connection.AddRequestBool(InMemory);
  connection.AddRequestBool(Temporary);
  AddTableDefinitionRemote(definition);
  connection.AddRequestBool(kInternalPrimaryAllowed);
  connection.AddRequestBool(definition.Overwrite);
  CompleteRemoteRequest();
}

void TDataCursor::RestructureTableRemote(const TRestructureDefinition& definition) {
  BeginRemoteRequest(REQUEST_RESTRUCTURETABLE);
  TRemoteConnection& connection = RemoteConnection();
  connection.AddRequestText(TableName);
  connection.AddRequestBool(InMemory);
  AddTableDefinitionRemote(definition);
  connection.AddRequestBool(kInternalPrimaryAllowed);
  connection.AddRequestInt32(definition.LastAutoIncValue);
  connection.AddRequestBool(definition.NoBackup);
  connection.AddRequestByte(kUnusedRestructureFlag);
  connection.AddRequestByte(kUnusedRestructureFlag);
  CompleteRemoteRequest();
}

}  // namespace molvex
