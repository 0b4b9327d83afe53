// The remote cursor's reply readers fed with mutated replies: the table
// state of an open, the cursor state, result cursors' field descriptors
// (with their serialised expressions) and the saved reply. Each input's
// first byte chooses the reader; the rest are the reply's values. Every
// damage must end in 15002 (or a refused descriptor set), never a crash.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/storage/blob_block.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_header.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/index_header.h"
#include "engine/storage/remote_reply_values.h"
#include "engine/storage/tests/data_file_helpers.h"
#include "engine/storage/tests/index_file_helpers.h"
#include "engine/storage/tests/remote_link_helpers.h"
#include "engine/storage/tests/remote_server_helpers.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/expression_parser.h"
#include "engine/support/expression_tree.h"
#include "testing/mutation_fuzz.h"

namespace molvex {
namespace {

using lumora::testing::Bytes;
using lumora::testing::ByteValue;
using lumora::testing::Int32Value;
using lumora::testing::Value;
using lumora::testing::WordValue;

// The values match the selector byte taken modulo 4 in Feed, and each seed's first byte.
enum TReader : std::uint8_t { rdTableState = 0, rdCursorState = 1, rdDescriptors = 2, rdSaved = 3 };

void Feed(const std::uint8_t* data, std::size_t size) {
  // An empty input has no selector byte, so there is nothing to feed.
  if (size == 0) return;
  TDataSession session;
  session.SetRemote(true);
  auto link = std::make_unique<TRecordingLink>();
  link->Version = 31100;
  session.SetRemoteLink(std::move(link));
  // The recording link and version 31100 are set before the directory opens, and LoadHeaderRemote
  // is given the same version.
  TDataDirectory* database = session.OpenDirectory("Main", "", true);
  TDataTable table(*database);
  TDataCursor cursor(database, true);
  // The cursor is pointed at the stack table so that readers that touch table state have one.
  cursor.Table = &table;
  // Skips the selector byte; size is at least 1 here, so size - 1 cannot wrap.
  const std::span<const std::uint8_t> values(data + 1, size - 1);
  std::size_t position = 0;
  // Each reader consumes values through this object, which advances position as it goes.
  TBufferReplyValues reply(values, position, "fuzz");
  // Only engine errors are swallowed, so any other exception or crash reaches the fuzz harness as
  // a finding.
  try {
    // Any byte selects a reader, for example 6 % 4 = 2 selects the descriptor reader.
    switch (data[0] % 4) {
      case rdTableState:
        table.LoadHeaderRemote(reply, 31100);
        break;
      case rdCursorState:
        cursor.ReadCursorState(reply);
        break;
      case rdDescriptors:
        cursor.ReadFieldDescriptors(reply);
        break;
      // The saved-reply path copies the values in as a saved reply and alternates reading a
      // parameter into a 64-byte buffer with skipping one.
      default: {
        cursor.SavedReply.assign(values.begin(), values.end());
        cursor.SavedReplyLength = values.size();
        cursor.SavedReplyPosition = 0;
        std::uint8_t target[64];
        // The 64-step cap bounds the loop even if a read or skip fails to move the position.
        for (int i = 0; cursor.SavedReplyRemaining() > 0 && i < 64; ++i) {
          if (i % 2 == 0) {
            cursor.ReadSavedReplyParam(target, sizeof target);
          } else {
            cursor.SkipSavedReplyParam();
          }
        }
        // Rewinds so the same bytes are then parsed again as a saved cursor state.
        cursor.SavedReplyPosition = 0;
        cursor.ReadSavedCursorState();
        break;
      }
    }
  } catch (const EMolvexEngineError&) {
  }
  // Detaches the stack table before the cursor's destructor runs.
  cursor.Table = nullptr;
}

}  // namespace
}  // namespace molvex

namespace lumora::fuzz {
// The first byte chooses the reader (table state, cursor state,
// descriptors, saved reply); the rest are the reply's values.
int RemoteCursorState(const std::uint8_t* data, std::size_t size) {
  // Always returns 0; damaged inputs are judged only by whether Feed crashes or throws something
  // other than an engine error.
  molvex::Feed(data, size);
  return 0;
}
}  // namespace lumora::fuzz

namespace molvex {
namespace {

// Prefixes the reader byte to the concatenated values, for example Seed(2, {A, B}) gives 2
// followed by A's bytes and then B's bytes.
Bytes Seed(std::uint8_t reader, const std::vector<Bytes>& values) {
  Bytes out{reader};
  for (const Bytes& v : values) out.insert(out.end(), v.begin(), v.end());
  return out;
}

// Wraps the double's raw 8 bytes in host byte order as one reply value.
Bytes DoubleValue(double v) {
  std::uint8_t bytes[8];
  std::memcpy(bytes, &v, 8);
  return Value(bytes, 8);
}

// Ten values forming a well-formed cursor state, shared by the cursor-state seed and the
// saved-reply seed.
std::vector<Bytes> CursorState() {
  const Bytes bookmark = {1, 0x80, 0, 0, 2};
  return {Int32Value(2), Int32Value(2), Int32Value(3), Int32Value(3), Int32Value(3), DoubleValue(738594.5),
          Int32Value(3), Value(bookmark.data(), bookmark.size()), ByteValue(0), ByteValue(0)};
}

TEST(RemoteCursorStateFuzz, ReadersOfTheCursorsReplies) {
  std::vector<TFieldDesc> fields = {lumora::testing::MakeField(1, "ID", dtInteger),
                                    lumora::testing::MakeField(2, "Title", dtString, 20)};
  // LayOutFields returns the record size, which is narrowed to 16 bits for the header below.
  const std::uint32_t recordSize = lumora::testing::LayOutFields(fields);
  TDataHeader header;
  header.SetVersion(5);
  header.SetFieldCount(2);
  header.SetRecordSize(static_cast<std::uint16_t>(recordSize));
  header.SetNextRecordNumber(4);
  TIndexHeader index;
  index.SetVersion(5);
  index.Slot(0) = lumora::testing::MakeIndexDesc(fields, "", {1}, true);
  Bytes indexImage(kIndexHeaderSize);
  index.Store(indexImage.data());
  const Bytes blob(kBlobHeaderSize, 0);
  // The table-state reply is ordered as two bytes, the data header image, one descriptor per
  // field, the index header image and a zeroed blob header.
  std::vector<Bytes> tableState = {ByteValue(0), ByteValue(0), Value(header.Data(), kDataHeaderSize)};
  for (const TFieldDesc& f : fields) tableState.push_back(Value(f.Data(), kFieldDescSize));
  tableState.push_back(Value(indexImage.data(), indexImage.size()));
  tableState.push_back(Value(blob.data(), blob.size()));

  // A computed field with its expression tree.
  TFieldDesc computed = lumora::testing::MakeField(3, "Next", dtInteger);
  computed.SetCalculated(true);
  // Parses "1 + 2" without a cursor; NextToken loads the first token before ParseOr starts. The
  // tree is serialised and then freed, and its bytes follow the length in the descriptor reply.
  TExpressionParser parser(static_cast<TDataCursor*>(nullptr));
  parser.SetText("1 + 2");
  parser.NextToken();
  TExpToken* tree = parser.ParseOr(0);
  std::vector<std::uint8_t> treeBytes;
  const std::int32_t treeLength = WriteExpressionTree(tree, treeBytes);
  FreeExpressionTree(tree);
  std::vector<Bytes> descriptors = {WordValue(2), Value(fields[0].Data(), kFieldDescSize),
                                    Value(computed.Data(), kFieldDescSize), Int32Value(treeLength),
                                    Value(treeBytes.data(), treeBytes.size())};

  // Each seed is a valid reply for its reader, so the mutations start from input the readers
  // accept.
  const std::vector<Bytes> seeds = {
      Seed(rdTableState, tableState),
      Seed(rdCursorState, CursorState()),
      Seed(rdDescriptors, descriptors),
      Seed(rdSaved, CursorState()),
  };
  // RunCorpusFuzz returns a count that must be nonzero.
  EXPECT_GT(lumora::testing::RunCorpusFuzz("remote_cursor_state", seeds, lumora::fuzz::RemoteCursorState), 0u);
}

}  // namespace
}  // namespace molvex
