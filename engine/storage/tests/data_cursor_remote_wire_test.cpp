// Remote cursors against hand-made server replies: the request bytes of
// the open and find forms for servers of several versions, and replies
// whose values do not fit their destination.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/blob_block.h"
#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_header.h"
#include "engine/storage/data_session.h"
#include "engine/storage/index_header.h"
#include "engine/storage/remote_protocol.h"
#include "engine/storage/remote_session.h"
#include "engine/storage/tests/data_file_helpers.h"
#include "engine/storage/tests/index_file_helpers.h"
#include "engine/storage/tests/remote_server_helpers.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"

namespace lumora::testing {
namespace {

using namespace molvex;

// Ids the scripted server hands out. Every expected request must echo kCursor as its first value.
constexpr std::int32_t kSession = 4;
constexpr std::int32_t kHandle = 9;
constexpr std::int32_t kCursor = 7;
// The primary key of one integer field: its null byte and 4 key bytes.
const Bytes kKey = {1, 0x80, 0, 0, 2};

Bytes Zeros(std::size_t n) { return Bytes(n, 0); }

// Sends a double as its 8 raw bytes through Int64Value.
Bytes DoubleValue(double v) {
  std::int64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  return Int64Value(bits);
}

// ID (integer), Title (string 20); three records; primary index on ID.
struct TWireTable {
  std::vector<TFieldDesc> Fields;
  std::uint32_t RecordSize = 0;
  TDataHeader Header;
  TIndexHeader Index;

  // The header and index slot 0 describe the two fields. The next record number of 4 and the
  // record count of 3 match the three records.
  TWireTable() {
    Fields = {MakeField(1, "ID", dtInteger), MakeField(2, "Title", dtString, 20)};
    RecordSize = LayOutFields(Fields);
    Header.SetVersion(5);
    Header.SetFieldCount(2);
    Header.SetRecordSize(static_cast<std::uint16_t>(RecordSize));
    Header.SetNextRecordNumber(4);
    Header.SetLastAutoIncValue(3);
    Index.SetVersion(5);
    Index.Slot(0) = MakeIndexDesc(Fields, "", {1}, true);
    Index.SetRecordCount(3);
  }

  // The values of an open reply, in the order the tables give them.
  std::vector<Bytes> OpenReply(std::int64_t version) const {
    // For 31100 the values lie at: 0 ReadOnly, 1 ReadOnlyFile, 2 data header, 3 and 4 descriptors,
    // 5 index header, 6 BLOB header, 7 to 16 state, and 17 index number. The damage test's
    // positions depend on this order.
    std::vector<Bytes> v;
    if (version >= 30800) v.push_back(ByteValue(1));  // ReadOnly
    v.push_back(ByteValue(0));                        // ReadOnlyFile
    v.push_back(Value(Header.Data(), kDataHeaderSize));
    for (const TFieldDesc& f : Fields) v.push_back(Value(f.Data(), kFieldDescSize));
    Bytes index(kIndexHeaderSize);
    Index.Store(index.data());
    v.push_back(Value(index.data(), index.size()));
    v.push_back(Value(Zeros(kBlobHeaderSize).data(), kBlobHeaderSize));
    for (const Bytes& s : State(1, 1, kKey, true, false)) v.push_back(s);
    v.push_back(ByteValue(0));  // the primary index
    return v;
  }

  static std::vector<Bytes> State(std::int32_t sequence, std::int32_t record, const Bytes& bookmark, bool bof,
                                  bool eof) {
    // Ten values: sequence, record number, three counts of 3, a double, another 3, the bookmark,
    // Bof and Eof.
    return {Int32Value(sequence), Int32Value(record), Int32Value(3),       Int32Value(3), Int32Value(3),
            DoubleValue(693594.0 + 45000.5), Int32Value(3), Value(bookmark.data(), bookmark.size()),
            ByteValue(bof ? 1 : 0), ByteValue(eof ? 1 : 0)};
  }
};

class RemoteWireTest : public ::testing::TestWithParam<std::int64_t> {
 protected:
  void Connect(std::int64_t version) {
    // 30300 is announced as version 0 in the accept; every other version is announced as itself.
    // The open request must carry kCursor, the name bib and three zero bytes.
    server.AcceptCursor(kSession, version == 30300 ? 0 : version, kHandle, kCursor)
        .Expect(Message(REQUEST_OPENCURSOR, {Int32Value(kCursor), TextValue("bib"), ByteValue(0), ByteValue(0),
                                             ByteValue(0)}));
  }

  void Start() {
    // Must run after the script is built: start the server, point the session at its port, connect
    // the link before handing it to the session, then open the directory and make the cursor.
    server.Start();
    session.SetRemote(true);
    session.SetRemotePort(server.port());
    session.SetRemoteTimeout(2);
    auto link = std::make_unique<TRemoteSession>(session);
    link->Connect();
    session.SetRemoteLink(std::move(link));
    database = session.OpenDirectory("Main", "", false);
    cursor = std::make_unique<TDataCursor>(database);
    cursor->SetTableName("bib");
  }

  TScriptedServer server;
  TDataSession session;
  TDataDirectory* database = nullptr;
  std::unique_ptr<TDataCursor> cursor;
  TWireTable table;
};

TEST_P(RemoteWireTest, OpenAndFindTravelAsTheTablesSay) {
  const std::int64_t version = GetParam();
  Bytes record(table.RecordSize, 0);
  // One nonzero byte, so the found record can be told apart from the 0xEE fill of out.
  record[1] = 2;
  Connect(version);
  std::vector<Bytes> found = {ByteValue(1)};
  for (const Bytes& s : TWireTable::State(2, 2, kKey, false, false)) found.push_back(s);
  found.push_back(Value(record.data(), record.size()));
  // After the open reply comes a FIND carrying the key twice, which is answered by a found flag,
  // new state (sequence 2, record 2, Bof off) and the record.
  server.Send(Message(0, table.OpenReply(version)))
      .Expect(Message(REQUEST_FIND, {Int32Value(kCursor), Value(kKey.data(), kKey.size()), ByteValue(1), ByteValue(0),
                                     Value(kKey.data(), kKey.size()), Int32Value(1), ByteValue(0), ByteValue(0),
                                     ByteValue(1)}))
      .Send(Message(0, found));
  Start();

  cursor->Open();
  EXPECT_TRUE(cursor->Active);
  // Servers before 30800 send no ReadOnly flag.
  EXPECT_EQ(cursor->ReadOnly, version >= 30800);
  EXPECT_EQ(cursor->FieldCount, 2);
  EXPECT_EQ(cursor->RecordSize, table.RecordSize);
  // kKey has 5 bytes, so the key size must be 5.
  EXPECT_EQ(cursor->KeySize, kKey.size());
  EXPECT_EQ(cursor->GetRecordCount(), 3);
  EXPECT_TRUE(cursor->Bof);

  Bytes out(table.RecordSize, 0xEE);
  EXPECT_TRUE(cursor->Find(true, kKey.data(), out.data(), 0, false, 1));
  EXPECT_EQ(out, record);
  EXPECT_EQ(cursor->GetSequenceNumber(), 2);
  EXPECT_EQ(cursor->GetCurrentRecordNumber(), 2);
  EXPECT_FALSE(cursor->Bof);
  // An empty result from Finish is required, so every scripted step must have been used.
  EXPECT_TRUE(server.Finish().empty());
}

INSTANTIATE_TEST_SUITE_P(ServerVersions, RemoteWireTest, ::testing::Values(30300, 30800, 31100));

// Replies whose values are longer than the place they are read into.
struct TOversize {
  const char* What;
  std::function<void(std::vector<Bytes>&, const TWireTable&)> Damage;
};

TEST(RemoteWire, ValuesLongerThanTheirDestinationRaise15002) {
  // Positions in the 31100 open reply.
  constexpr std::size_t kHeader = 2, kFirstDesc = 3, kIndex = 5, kBlob = 6, kBookmark = 14;
  // Each case damages one value. Open must then fail with MOLVEX_UNCOMPRESS and leave the cursor
  // inactive.
  const std::vector<TOversize> cases = {
      {"data header", [](auto& v, auto&) { v[kHeader] = Value(Zeros(128).data(), 128); }},
      {"descriptor", [](auto& v, auto&) { v[kFirstDesc] = Value(Zeros(769).data(), 769); }},
      {"index header", [](auto& v, auto&) { v[kIndex] = Value(Zeros(4097).data(), 4097); }},
      {"BLOB header", [](auto& v, auto&) { v[kBlob] = Value(Zeros(513).data(), 513); }},
      {"bookmark", [](auto& v, auto&) { v[kBookmark] = Value(Zeros(kKeyBufferSize + 1).data(), kKeyBufferSize + 1); }},
      {"field count", [](auto& v, const TWireTable& t) {
         TDataHeader h = t.Header;
         h.SetFieldCount(1025);
         v[kHeader] = Value(h.Data(), kDataHeaderSize);
       }},
      {"a descriptor outside the record", [](auto& v, const TWireTable& t) {
         TFieldDesc f = t.Fields[1];
         // The second field starts at RecordSize, so it lies entirely past the end of the record.
         f.SetFieldOffset(static_cast<std::uint16_t>(t.RecordSize));
         v[kFirstDesc + 1] = Value(f.Data(), kFieldDescSize);
       }},
      {"missing index number", [](auto& v, auto&) { v.pop_back(); }},
  };
  for (const TOversize& c : cases) {
    SCOPED_TRACE(c.What);
    TScriptedServer server;
    TDataSession session;
    TWireTable table;
    std::vector<Bytes> reply = table.OpenReply(31100);
    c.Damage(reply, table);
    // ExpectAny accepts whatever open request arrives, because only the reply is under test.
    server.AcceptCursor(kSession, 31100, kHandle, kCursor)
        .ExpectAny()
        .Send(Message(0, reply));
    server.Start();
    session.SetRemote(true);
    session.SetRemotePort(server.port());
    session.SetRemoteTimeout(2);
    auto link = std::make_unique<TRemoteSession>(session);
    link->Connect();
    session.SetRemoteLink(std::move(link));
    TDataCursor cursor(session.OpenDirectory("Main", "", false));
    cursor.SetTableName("bib");
    std::uint16_t code = 0;
    try {
      cursor.Open();
    } catch (const EMolvexEngineError& e) {
      code = e.ErrorCode();
    }
    EXPECT_EQ(code, MOLVEX_UNCOMPRESS);
    EXPECT_FALSE(cursor.Active);
    server.Finish();
  }
}

TEST(RemoteWire, FoundRecordLongerThanTheRecordRaises15002) {
  TScriptedServer server;
  TDataSession session;
  TWireTable table;
  std::vector<Bytes> found = {ByteValue(1)};
  for (const Bytes& s : TWireTable::State(2, 2, kKey, false, false)) found.push_back(s);
  // A record one byte longer than RecordSize.
  found.push_back(Value(Zeros(table.RecordSize + 1).data(), table.RecordSize + 1));
  // The whole script is written out: connect parameters and reply, then handle, cursor and open
  // replies, each after any request, and finally the oversized find reply.
  server.Accept()
      .Expect(ConnectParamsRequest())
      .Send(ConnectReply(kSession, 31100))
      .ExpectAny()
      .Send(Message(0, {Int32Value(kHandle)}))
      .ExpectAny()
      .Send(Message(0, {Int32Value(kCursor)}))
      .ExpectAny()
      .Send(Message(0, table.OpenReply(31100)))
      .ExpectAny()
      .Send(Message(0, found));
  server.Start();
  session.SetRemote(true);
  session.SetRemotePort(server.port());
  session.SetRemoteTimeout(2);
  auto link = std::make_unique<TRemoteSession>(session);
  link->Connect();
  session.SetRemoteLink(std::move(link));
  TDataCursor cursor(session.OpenDirectory("Main", "", false));
  cursor.SetTableName("bib");
  cursor.Open();
  Bytes out(table.RecordSize, 0xEE);
  std::uint16_t code = 0;
  try {
    cursor.Find(true, kKey.data(), out.data(), 0, false, 1);
  } catch (const EMolvexEngineError& e) {
    code = e.ErrorCode();
  }
  EXPECT_EQ(code, MOLVEX_UNCOMPRESS);
  // out must keep its 0xEE fill, so the failing reply copies nothing into the caller's buffer.
  EXPECT_EQ(out, Bytes(table.RecordSize, 0xEE));
  server.Finish();
}

}  // namespace
}  // namespace lumora::testing
