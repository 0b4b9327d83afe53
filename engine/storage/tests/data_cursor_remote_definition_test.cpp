// Remote table creation and restructure against the loopback server: the
// tables come out as a local cursor makes them, a restructure's data-loss
// questions travel as server callbacks and their answers steer the server,
// the request bytes follow the request tables, and values that do not fit
// raise 15002.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/storage/remote_connection.h"
#include "engine/storage/remote_protocol.h"
#include "engine/storage/remote_session.h"
#include "engine/storage/table_definition_check.h"
#include "engine/storage/table_restructure.h"
#include "engine/storage/tests/data_cursor_helpers.h"
#include "engine/storage/tests/data_file_helpers.h"
#include "engine/storage/tests/remote_cursor_bench.h"
#include "engine/storage/tests/remote_server_helpers.h"
#include "engine/support/char_set.h"
#include "engine/support/data_types.h"
#include "engine/support/engine_error.h"
#include "engine/support/language_string_list.h"
#include "engine/support/value_conversion.h"
#include "testing/raised_code.h"
#include "testing/temp_dir.h"

namespace lumora::testing {
namespace {

using namespace molvex;

// The server sessions build restructured tables in a work directory on the
// same file system as the database, so that the new files can be moved into
// place.
void ServerWorksInTempDirectory(TDataSession& session) {
  // The directory is static, so it is made on the first call and every server session set up
  // through this function shares it until the process ends.
  static TempDir work;
  session.SetPrivateDirectory(work.path().string());
}

// Each byte becomes two lowercase digits, high half first: 0x3c gives 3 from the shift and 12 from
// the mask, so "3c".
std::string Hex(const std::uint8_t* bytes, std::size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

// What a table is, as stored: header values, every stored field and index
// descriptor, and the text-index parameters.
std::vector<std::string> StoredTable(TDataCursor& c) {
  // The lines are compared whole between two tables, so one differing byte in any field or index
  // descriptor, or one differing stop word or set member, makes the lists unequal.
  std::vector<std::string> out;
  out.push_back("description " + c.GetDescription() + " versions " + std::to_string(c.GetUserMajorVersion()) + "." +
                std::to_string(c.GetUserMinorVersion()) + " block " + std::to_string(c.GetBlobBlockSize()) +
                " language " + std::to_string(c.GetLanguageId()));
  // Field numbers start at 1 and run through the field count.
  for (std::uint16_t n = 1; n <= c.GetFieldCount(); ++n) {
    TFieldDesc field;
    c.GetPhysicalFieldDescriptor(n, field);
    out.push_back("field " + Hex(field.Data(), kFieldDescSize));
  }
  out.push_back("indexes " + std::to_string(c.GetIndexCount()) + " internal " +
                std::to_string(c.HasInternalPrimaryIndex()));
  // The loop reads slot 0 as well as 1 through the count, so a count of 2 gives three index lines.
  for (std::uint8_t s = 0; s <= c.GetIndexCount(); ++s) {
    TIndexDesc index;
    c.GetIndexDescriptor(s, index);
    out.push_back("index " + Hex(index.Data(), kIndexDescSize));
  }
  TIndexDesc text;
  // The text index is read from its own fixed slot, apart from the numbered slots above.
  c.GetIndexDescriptor(kSysTextSlot, text);
  out.push_back("text index " + Hex(text.Data(), kIndexDescSize));
  std::string words = "stop words";
  const TLanguageStringList& stopWords = c.GetStopWords();
  // The words are joined after the label with single spaces.
  for (std::size_t i = 0; i < stopWords.Count(); ++i) words += " " + stopWords.Strings(i);
  out.push_back(words);
  TCharSet set;
  c.GetSpaceChars(set);
  out.push_back("space " + CharSetToString(set));
  c.GetIncludeChars(set);
  out.push_back("include " + CharSetToString(set));
  return out;
}

// Books with a memo, a text index over Title and Notes, two stop words and
// space characters of their own.
struct TBooksDefinition {
  // Definition.StopWords points at Words, so the whole struct must stay alive while Definition is
  // used.
  TLanguageStringList Words;
  TTableDefinition Definition;

  explicit TBooksDefinition(bool withTextIndex = true) {
    // Only the TTableCreateParams part is assigned, so the text index, stop words and sets keep
    // their defaults until set below.
    static_cast<TTableCreateParams&>(Definition) = CursorTableParams(true);
    Definition.Description = "Reading list";
    Definition.UserMajorVersion = 2;
    Definition.UserMinorVersion = 7;
    Definition.BlobBlockSize = 1024;
    if (!withTextIndex) {
      // The early return leaves StopWords and SpaceChars at their defaults as well, so the table
      // matches one made with no text parameters.
      Definition.TextIndex = TIndexDesc{};
      return;
    }
    Words.Add("und");
    Words.Add("oder");
    Definition.StopWords = &Words;
    Definition.SpaceChars.Include(' ');
    Definition.SpaceChars.Include(';');
  }
};

class RemoteCreateTable : public ::testing::TestWithParam<std::int64_t> {};

TEST_P(RemoteCreateTable, TheServerMakesTheTableALocalCursorWould) {
  const std::int64_t version = GetParam();
  TRemoteCursorBench bench(version);
  {
    TBooksDefinition books;
    auto remote = bench.NewCursor("far");
    remote->SetExclusive(true);
    remote->CreateTable(books.Definition);
    // A successful CreateTable leaves the cursor closed.
    EXPECT_FALSE(remote->Active);
  }
  // Servers before 30400 get no text index and no parameters: their table
  // is made as one without them.
  {
    TBooksDefinition expected(version >= kServerVersionLockProtocol);
    auto local = bench.Local.NewCursor("near");
    local->SetExclusive(true);
    local->CreateTable(expected.Definition);
  }
  auto far = bench.Local.OpenCursor("far");
  auto near = bench.Local.OpenCursor("near");
  EXPECT_EQ(StoredTable(*far), StoredTable(*near));
  // The near table is made without its own stop words in that case, and StoredTable equality
  // already showed the far one matches it; this checks the count directly.
  EXPECT_EQ(far->GetStopWords().Count(), version >= kServerVersionLockProtocol ? 2u : 22u);
}

TEST_P(RemoteCreateTable, ExistingTablesAndServerFailuresLeaveTheCursorClosed) {
  TRemoteCursorBench bench(GetParam());
  // Three records, so the record count read through the holder later shows whether the refused
  // overwrite touched the data.
  bench.Local.CreateTable("far", CursorTableParams(), 3);
  auto remote = bench.NewCursor("far");
  remote->SetExclusive(true);
  // The existence check runs before the request: no REQUEST_CREATETABLE.
  TBooksDefinition again;
  // Overwrite is false in this definition, so the client stops at the existing table.
  EXPECT_EQ(RaisedCode([&] { remote->CreateTable(again.Definition); }), MOLVEX_TABLEEXISTS);
  EXPECT_TRUE(bench.Server.RequestMessages(REQUEST_CREATETABLE).empty());
  // Another session holds the table: the server refuses the overwrite and
  // the client's proxy is let go.
  {
    auto holder = bench.Local.OpenCursor("far");
    TBooksDefinition over;
    over.Definition.Overwrite = true;
    // The refusal comes back from the server because the local holder has the table open.
    EXPECT_EQ(RaisedCode([&] { remote->CreateTable(over.Definition); }), MOLVEX_OSEACCES);
    EXPECT_FALSE(remote->Active);
    EXPECT_EQ(holder->GetRecordCount(), 3);
  }
  TBooksDefinition over;
  over.Definition.Overwrite = true;
  // The holder was released at the end of the block above, so the same overwrite now goes through.
  remote->CreateTable(over.Definition);
  auto made = bench.OpenCursor("far");
  // Opened through the server: the new table has the books fields and none of the three old
  // records.
  EXPECT_EQ(made->FieldCount, 5);
  EXPECT_EQ(made->GetRecordCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(ServerVersions, RemoteCreateTable, ::testing::Values(30300, 31100));

// --- Restructure ------------------------------------------------------------------------

// The books table changed: Title retyped to an integer (no value converts:
// cause 4) and Year dropped (cause 3), asked in that order per record.
TRestructureDefinition RetypedBooks() {
  // Only the create-parameter part is taken, so the restructure options keep their defaults.
  TRestructureDefinition d;
  static_cast<TTableCreateParams&>(d) = CursorTableParams();
  // Fields 1 and 2 are kept and every later field is dropped.
  d.Fields.resize(2);
  d.Fields[1] = MakeField(2, "Title", dtInteger);
  // LayOutFields runs after the field change so the descriptors are set up again for the new list.
  LayOutFields(d.Fields);
  // The new definition carries no secondary indexes.
  d.SecondaryIndexes.clear();
  return d;
}

// Each list is filled by one Restructure call and compared entry for entry between local and
// remote runs.
struct TRestructureRun {
  std::vector<std::string> Questions;
  std::vector<int> Progress;
  std::vector<std::string> Records;
  std::vector<std::string> Fields;
};

// A null value gives "-", a string is read as text up to its terminator, a small integer is
// widened from two bytes and every other type is read as a four-byte integer, so 1991 in an
// integer field gives "1991".
std::string FieldText(TDataCursor& c, std::uint16_t n, const std::uint8_t* record) {
  const TFieldDesc& field = c.FieldDesc(n);
  std::uint8_t value[kValueBufferSize] = {};
  bool isNull = false;
  c.GetFieldValue(n, record, value, isNull);
  if (isNull) return "-";
  if (field.DataType() == dtString) return reinterpret_cast<const char*>(value);
  std::int32_t number = 0;
  if (field.DataType() == dtSmallInt) {
    std::int16_t small = 0;
    std::memcpy(&small, value, 2);
    number = small;
  } else {
    std::memcpy(&number, value, 4);
  }
  return std::to_string(number);
}

// answer(n) gives (stop asking, continue) for the n-th question.
TRestructureRun Restructure(TDataCursor& c, const std::function<std::pair<bool, bool>(int)>& answer) {
  TRestructureRun run;
  c.SetExclusive(true);
  // The answer index is the count of questions already logged, so the first question asks
  // answer(0).
  c.SetDataLossCallback([&](TDataCursor*, int cause, bool& stopAsking, bool& goOn, std::string_view context) {
    std::tie(stopAsking, goOn) = answer(static_cast<int>(run.Questions.size()));
    run.Questions.push_back(std::to_string(cause) + " " + std::string(context));
  });
  // Returning true lets the restructure go on after each report.
  c.SetRestructureProgressCallback([&](TDataCursor*, int percent) {
    run.Progress.push_back(percent);
    return true;
  });
  TRestructureDefinition d = RetypedBooks();
  // The cursor is closed by the restructure and reopened below to read the result.
  c.RestructureTable(d);
  EXPECT_FALSE(c.Active);
  // Both callbacks capture run and answer by reference, so they are cleared before those go out of
  // scope and before the reads below could reach them.
  c.SetDataLossCallback(nullptr);
  c.SetRestructureProgressCallback(nullptr);
  c.SetExclusive(false);
  c.Open();
  for (std::uint16_t n = 1; n <= c.FieldCount; ++n) {
    // Each entry is the name and the numeric type, which the test reads as "Title 6" once field 2
    // is an integer.
    run.Fields.push_back(std::string(c.FieldDesc(n).FieldName()) + " " + std::to_string(c.FieldDesc(n).DataType()));
  }
  std::vector<std::uint8_t> record(c.RecordSize, 0);
  c.SetToBegin();
  // Reading stops at the first non-zero status.
  while (c.GetNextRecord(record.data()) == 0) {
    std::string line;
    for (std::uint16_t n = 1; n <= c.FieldCount; ++n) line += FieldText(c, n, record.data()) + " ";
    run.Records.push_back(line);
  }
  c.Close(false);
  return run;
}

struct TAnswerCase {
  const char* Name;
  bool StopAsking;
  bool Continue;
  std::size_t Questions;  // asked in all
  // True when the second field's type changed and the table has two fields; false when it keeps
  // three.
  bool Changed;           // the table took the new definition
};

class RemoteRestructureParity : public ::testing::TestWithParam<std::int64_t> {};

TEST_P(RemoteRestructureParity, DataLossAnswersSteerTheServerAsTheyDoLocally) {
  // Every case answers each question the same way; only the number of questions asked and whether
  // the new definition took differ.
  const TAnswerCase cases[] = {
      {"go on", false, true, 8, true},       // 4 records x (Title, Year)
      {"stop asking", true, true, 1, true},  // the rest passed over silently
      {"abort", false, false, 1, false},     // the table stays as it was
  };
  for (const TAnswerCase& k : cases) {
    SCOPED_TRACE(k.Name);
    TRemoteCursorBench bench(GetParam(), &ServerWorksInTempDirectory);
    // The local session also builds its restructured table next to its own database.
    bench.Local.Session.SetPrivateDirectory(bench.Local.Dir.path().string());
    bench.Local.CreateTable("near", CursorTableParams(), 4);
    bench.Local.CreateTable("far", CursorTableParams(), 4);
    const auto answer = [&](int) { return std::make_pair(k.StopAsking, k.Continue); };
    TRestructureRun local;
    {
      auto cursor = bench.Local.NewCursor("near");
      // The local cursor is destroyed before the remote run starts.
      local = Restructure(*cursor, answer);
    }
    auto remote = bench.NewCursor("far");
    const TRestructureRun through = Restructure(*remote, answer);
    // Parity is checked first; the asserts below pin the outcome so both sides cannot agree on a
    // wrong one.
    EXPECT_EQ(through.Questions, local.Questions);
    EXPECT_EQ(through.Progress, local.Progress);
    EXPECT_EQ(through.Fields, local.Fields);
    EXPECT_EQ(through.Records, local.Records);
    ASSERT_EQ(through.Questions.size(), k.Questions);
    // In every case the first question is about Title, the retyped field.
    EXPECT_EQ(through.Questions[0], "4 Title");
    ASSERT_EQ(through.Fields.size(), k.Changed ? 2u : 3u);
    EXPECT_EQ(through.Fields[1], k.Changed ? "Title 6" : "Title 1");
    // Four records remain in every case: the answers decide the shape, not which records are kept.
    ASSERT_EQ(through.Records.size(), 4u);
    if (!k.Changed) {
      EXPECT_EQ(through.Records[0], "1 Title 1 1991 ");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ServerVersions, RemoteRestructureParity, ::testing::Values(30300, 31100));

// --- Request bytes, laid out from the request tables --------------------------------------

std::vector<Bytes> DefinitionValues(const TTableDefinition& d, std::int64_t version) {
  // Values follow the request order: header, field count, each field descriptor, secondary count
  // as one byte, primary then secondary descriptors.
  std::vector<Bytes> v = {WordValue(d.LanguageId),
                          WordValue(d.SortId),
                          WordValue(d.UserMajorVersion),
                          WordValue(d.UserMinorVersion),
                          ByteValue(d.Encrypted ? 1 : 0),
                          TextValue(d.Password),
                          TextValue(d.Description),
                          WordValue(static_cast<std::uint16_t>(d.BlobBlockSize)),
                          WordValue(static_cast<std::uint16_t>(d.Fields.size()))};
  for (const TFieldDesc& f : d.Fields) v.push_back(Value(f.Data(), kFieldDescSize));
  v.push_back(ByteValue(static_cast<std::uint8_t>(d.SecondaryIndexes.size())));
  v.push_back(Value(d.PrimaryIndex.Data(), kIndexDescSize));
  for (const TIndexDesc& i : d.SecondaryIndexes) v.push_back(Value(i.Data(), kIndexDescSize));
  if (version >= 30400) {
    // The text-index values below are fixed to the books definition's two words and its space set,
    // so this helper matches only definitions built by TBooksDefinition.
    v.push_back(Value(d.TextIndex.Data(), kIndexDescSize));
    // Two words, then the sets as the texts of their members: " ;" and the
    // empty include set (the default stays).
    v.push_back(Int32Value(2));
    v.push_back(TextValue("und"));
    v.push_back(TextValue("oder"));
    v.push_back(TextValue(" ;"));
    v.push_back(TextValue(""));
  }
  return v;
}

TEST(RemoteDefinitionBytes, CreateAndRestructureFollowTheRequestTables) {
  for (std::int64_t version : {30300, 31100}) {
    SCOPED_TRACE(version);
    TRemoteCursorBench bench(version, &ServerWorksInTempDirectory);
    TBooksDefinition books;
    auto c = bench.NewCursor("books");
    c->SetExclusive(true);
    // The cursor is temporary for the create and made non-temporary again before the restructure.
    c->SetTemporary(true);
    c->CreateTable(books.Definition);
    // The checks wrote their values back into the descriptors sent.
    std::vector<Bytes> create = {Int32Value(c->RemoteCursorId), TextValue("books"), ByteValue(0), ByteValue(1)};
    // books.Definition is read after CreateTable, so it holds the checked descriptors that were
    // actually sent.
    for (Bytes& v : DefinitionValues(books.Definition, version)) create.push_back(std::move(v));
    create.push_back(ByteValue(1));  // internal primary index allowed
    create.push_back(ByteValue(0));  // overwrite
    const auto created = bench.Server.RequestMessages(REQUEST_CREATETABLE);
    ASSERT_EQ(created.size(), 1u);
    // The whole message is compared byte for byte, header included.
    EXPECT_EQ(created[0], Message(REQUEST_CREATETABLE, create));

    // A restructure that renames a field only.
    TRestructureDefinition d;
    // The restructure starts from the checked books definition, so only the renamed field differs
    // from the create values.
    static_cast<TTableDefinition&>(d) = books.Definition;
    d.Fields[1].SetFieldName("Heading");
    c->SetTemporary(false);
    c->RestructureTable(d);
    std::vector<Bytes> restructure = {Int32Value(c->RemoteCursorId), TextValue("books"), ByteValue(0)};
    for (Bytes& v : DefinitionValues(d, version)) restructure.push_back(std::move(v));
    restructure.push_back(ByteValue(1));    // internal primary index allowed
    restructure.push_back(Int32Value(-1));  // the last auto-increment value kept
    restructure.push_back(ByteValue(0));    // no backup
    restructure.push_back(ByteValue(0));
    restructure.push_back(ByteValue(0));
    const auto sent = bench.Server.RequestMessages(REQUEST_RESTRUCTURETABLE);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], Message(REQUEST_RESTRUCTURETABLE, restructure));
    auto renamed = bench.OpenCursor("books");
    // The rename reached the server's table, as read back through a new remote cursor.
    EXPECT_EQ(renamed->FieldDesc(2).FieldName(), "Heading");
  }
}

// --- Values that do not fit ---------------------------------------------------------------

TEST(RemoteDefinitionValues, ADamagedCreateRequestIsRefusedWith15002) {
  struct TDamage {
    const char* What;
    std::function<void(std::vector<Bytes>&)> Apply;
  };
  // Positions in the values of a 31100 creation request.
  constexpr std::size_t kFieldCount = 12, kFirstField = 13;
  const TDamage cases[] = {
      {"descriptor too long", [](auto& v) { v[kFirstField] = Value(Bytes(kFieldDescSize + 1).data(), kFieldDescSize + 1); }},
      {"descriptor too short", [](auto& v) { v[kFirstField] = Value(Bytes(kFieldDescSize - 1).data(), kFieldDescSize - 1); }},
      {"index descriptor too long",
       [](auto& v) { v[kFirstField + 6] = Value(Bytes(kIndexDescSize + 1).data(), kIndexDescSize + 1); }},
      {"1,025 fields", [](auto& v) { v[kFieldCount] = WordValue(1025); }},
      {"values missing", [](auto& v) { v.resize(kFirstField + 2); }},
      {"a stop word past the end", [](auto& v) { v[kFirstField + 9] = Int32Value(1000000); }},
  };
  TRemoteCursorBench bench;
  auto probe = bench.NewCursor("probe");
  TBooksDefinition books;
  TTableDefinition checked = books.Definition;
  // The check fills in the descriptors as the client would before sending, so each request differs
  // from a valid one only by its damage.
  CheckTableDefinition({"probe", "Main"}, checked);
  for (const TDamage& k : cases) {
    SCOPED_TRACE(k.What);
    std::vector<Bytes> values = {Int32Value(probe->RemoteCursorId), TextValue("damaged"), ByteValue(0), ByteValue(0)};
    for (Bytes& v : DefinitionValues(checked, 31100)) values.push_back(std::move(v));
    values.push_back(ByteValue(1));
    values.push_back(ByteValue(0));
    k.Apply(values);
    // The request is built by hand on the cursor's connection, so none of CreateTable's client
    // checks run.
    TRemoteConnection& connection = *bench.Link->CursorConnection();
    connection.SetRequestCode(REQUEST_CREATETABLE);
    connection.InitRequest();
    // Each value is passed without its first four bytes.
    for (const Bytes& v : values) connection.AddRequestParam(v.data() + 4, static_cast<std::uint32_t>(v.size() - 4));
    connection.FinishRequest();
    connection.Exchange();
    EXPECT_EQ(RaisedCode([&] { connection.CheckReplyStatus(); }), MOLVEX_UNCOMPRESS);
    // A refused request leaves no table behind.
    EXPECT_FALSE(bench.Local.Database->TableExists("damaged", false));
  }
}

// A data-loss question whose flag is longer than its byte ends the request
// with 15002 and the connection (the server waits in the middle of it).
TEST(RemoteDefinitionValues, AnOverlongDataLossFlagRaises15002) {
  constexpr std::int32_t kSession = 4, kHandle = 9, kCursor = 7;
  TScriptedServer server;
  // The script accepts the cursor, takes the next request whatever it is, answers with a data-loss
  // callback and then expects the client to close the connection.
  server.AcceptCursor(kSession, 31100, kHandle, kCursor)
      .ExpectAny()
      .Send(Message(MOLVEX_REMOTECALLBACK,
                    {Int32Value(8), Int32Value(4), TextValue("Title"), ByteValue(0), WordValue(1)}))
      .ExpectClosed();
  server.Start();
  TDataSession session;
  session.SetRemote(true);
  session.SetRemotePort(server.port());
  // The short timeout keeps the test from waiting long if the client stalls.
  session.SetRemoteTimeout(2);
  auto link = std::make_unique<TRemoteSession>(session);
  link->Connect();
  session.SetRemoteLink(std::move(link));
  TDataCursor cursor(session.OpenDirectory("Main", "", false));
  cursor.SetTableName("bib");
  cursor.SetExclusive(true);
  bool asked = false;
  // The callback must stay unused: a malformed question never reaches the application.
  cursor.SetDataLossCallback([&](TDataCursor*, int, bool&, bool&, std::string_view) { asked = true; });
  TRestructureDefinition d;
  static_cast<TTableCreateParams&>(d) = CursorTableParams();
  EXPECT_EQ(RaisedCode([&] { cursor.RestructureTable(d); }), MOLVEX_UNCOMPRESS);
  EXPECT_FALSE(asked);
  // An empty result from Finish is taken as the script having run to its end, including the closed
  // connection.
  EXPECT_TRUE(server.Finish().empty());
  const std::vector<Bytes> received = server.Received();
  ASSERT_FALSE(received.empty());
  // The restructure request was the last thing the client sent; nothing followed the callback.
  EXPECT_EQ(ReadMessageHeader(received.back().data()).Code, REQUEST_RESTRUCTURETABLE);
}

}  // namespace
}  // namespace lumora::testing
