// The loopback server's definition handlers: table creation and restructure.
// Both read the same definition values (the client's one encoder has one
// decoder here), check every count and size before use, and run the
// operation on the server session's local cursor. A restructure's data-loss
// questions and progress travel to the client through the callbacks
// RequestCursor installed (kinds 8 and 7).

#include <algorithm>
#include <string>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_header.h"
#include "engine/storage/index_header.h"
#include "engine/storage/table_definition_check.h"
#include "engine/storage/table_restructure.h"
#include "engine/storage/tests/loopback_engine_server.h"
#include "engine/support/char_set.h"
#include "engine/support/engine_error.h"
#include "engine/support/field_desc.h"
#include "engine/support/language_string_list.h"
#include "engine/support/utf8_text.h"

namespace lumora::testing {

using namespace molvex;

namespace {

// A character set as a text holds each of its 256 members at most once.
constexpr std::size_t kCharSetTextMax = 256;

[[noreturn]] void RaiseDamaged() { RaiseEngineError(MOLVEX_UNCOMPRESS, "loopback"); }

// A value that must be exactly size bytes long (a descriptor).
std::span<const std::uint8_t> Exactly(TLoopbackCall& call, std::size_t size) {
  const std::span<const std::uint8_t> bytes = call.Next();
  if (bytes.size() != size) RaiseDamaged();
  return bytes;
}

std::string TextOfAtMost(TLoopbackCall& call, std::size_t size) {
  std::string text = call.Text();
  if (text.size() > size) RaiseDamaged();
  return text;
}

void ReadIndexDescriptor(TLoopbackCall& call, TIndexDesc& index) {
  const std::span<const std::uint8_t> bytes = Exactly(call, kIndexDescSize);
  std::copy(bytes.begin(), bytes.end(), index.Data());
}

// The definition values both requests share, from the language ids to the
// text-index parameters. stopWords receives the words; definition points
// at it unless the client sent none (-1).
void ReadTableDefinition(TLoopbackCall& call, TTableDefinition& definition, TLanguageStringList& stopWords) {
  definition.LanguageId = call.Word();
  definition.SortId = call.Word();
  definition.UserMajorVersion = call.Word();
  definition.UserMinorVersion = call.Word();
  definition.Encrypted = call.Bool();
  definition.Password = TextOfAtMost(call, kShortStringMax);
  definition.Description = TextOfAtMost(call, kShortStringMax);
  definition.BlobBlockSize = call.Word();
  const std::uint16_t fieldCount = call.Word();
  if (fieldCount > kMaxFields) RaiseDamaged();
  definition.Fields.assign(fieldCount, TFieldDesc{});
  for (TFieldDesc& field : definition.Fields) field.Load(Exactly(call, kFieldDescSize).data());
  // The engine's own checks refuse more than 30 secondary indexes (9487).
  const std::uint8_t indexCount = call.Byte();
  ReadIndexDescriptor(call, definition.PrimaryIndex);
  definition.SecondaryIndexes.assign(indexCount, TIndexDesc{});
  for (TIndexDesc& index : definition.SecondaryIndexes) ReadIndexDescriptor(call, index);
  if (call.ServerVersion() < kServerVersionLockProtocol) return;

  ReadIndexDescriptor(call, definition.TextIndex);
  const std::int32_t wordCount = call.Int32();
  if (wordCount < -1) RaiseDamaged();
  stopWords.LanguageId = definition.LanguageId;
  stopWords.SortId = definition.SortId;
  // Each word is a value of its own: a count past the request's end runs
  // out of values (15002) before it could grow the list unduly.
  for (std::int32_t i = 0; i < wordCount; ++i) stopWords.Add(TextOfAtMost(call, kShortStringMax));
  definition.StopWords = wordCount == -1 ? nullptr : &stopWords;
  definition.SpaceChars = StringToCharSet(TextOfAtMost(call, kCharSetTextMax));
  definition.IncludeChars = StringToCharSet(TextOfAtMost(call, kCharSetTextMax));
}

// The client checked that its cursor may change the table exclusively; the
// server's cursor takes the table the same way.
TDataCursor& NamedExclusiveCursor(TLoopbackCall& call) {
  TDataCursor& cursor = call.RequestCursor();
  cursor.SetTableName(call.Text());
  cursor.SetInMemory(call.Bool());
  cursor.SetExclusive(true);
  return cursor;
}

void ServeCreateTable(TLoopbackCall& call) {
  TDataCursor& cursor = NamedExclusiveCursor(call);
  cursor.SetTemporary(call.Bool());
  TTableDefinition definition;
  TLanguageStringList stopWords;
  ReadTableDefinition(call, definition, stopWords);
  call.Bool();  // internal primary index allowed: always
  definition.Overwrite = call.Bool();
  cursor.CreateTable(definition);
}

void ServeRestructureTable(TLoopbackCall& call) {
  TDataCursor& cursor = NamedExclusiveCursor(call);
  TRestructureDefinition definition;
  TLanguageStringList stopWords;
  ReadTableDefinition(call, definition, stopWords);
  call.Bool();  // internal primary index allowed: always
  definition.LastAutoIncValue = call.Int32();
  definition.NoBackup = call.Bool();
  call.Byte();  // two flags the engine does not use
  call.Byte();
  cursor.RestructureTable(definition);
}

const TLoopbackHandlers kDefinitionHandlers({
    {REQUEST_CREATETABLE, &ServeCreateTable},
    {REQUEST_RESTRUCTURETABLE, &ServeRestructureTable},
});

}  // namespace

}  // namespace lumora::testing
