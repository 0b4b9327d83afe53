/*
 * Checks the message layer of the remote protocol against bytes built separately by the server
 * helpers. It covers request names by code, request framing and buffer reuse, compressed requests,
 * reading reply values, and the refusal of replies that are malformed or over the size cap. Sent
 * and Received convert between a TRemoteMessage and raw bytes.
 */
#include "engine/storage/remote_protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/storage/tests/remote_server_helpers.h"
#include "engine/support/engine_error.h"
#include "testing/raised_code.h"

using lumora::testing::RaisedCode;

namespace molvex {
namespace {

using lumora::testing::Bytes;
using lumora::testing::CompressedMessage;
using lumora::testing::InflatePayload;
using lumora::testing::Int32Value;
using lumora::testing::Message;
using lumora::testing::TextValue;
using lumora::testing::Value;

Bytes Sent(const TRemoteMessage& m) { return Bytes(m.Data(), m.Data() + m.Size()); }

// Loads the bytes before unpacking them. A test that expects Unpack itself to fail makes these two
// calls on its own.
TRemoteMessage Received(const Bytes& bytes, bool compressed = false, std::uint32_t cap = kDefaultMaxMessageSize) {
  TRemoteMessage m;
  m.LoadRaw(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  m.Unpack(compressed, cap);
  return m;
}

TEST(RemoteProtocol, RequestNames) {
  const struct {
    std::uint16_t code;
    const char* name;
  } rows[] = {
      {0, "REQUEST_RECONNECT"},        {4, "REQUEST_GETTABLENAMES"},      {75, "REQUEST_CALLBACKRESPONSE"},
      {82, "REQUEST_CONNECTPARAMS"},   {116, "REQUEST_EXPORTTABLE"},      {117, ""},
      {118, ""},                       {119, ""},                         {120, "REQUEST_TEXTINDEXPARAMS"},
      {138, "REQUEST_DELETERECORDBLOCK"}, {139, ""},                      {0xFFFF, ""},
  };
  // Codes with no name map to an empty string. This includes the gaps between named codes and
  // 0xFFFF.
  for (const auto& row : rows) EXPECT_EQ(RequestName(row.code), row.name) << row.code;
}

TEST(RemoteProtocol, RequestFraming) {
  TRemoteMessage m;
  m.SetCode(REQUEST_DELALLPASSWORDS);
  m.Init();
  ASSERT_TRUE(m.Finish(false));
  // Ten header bytes: total length 10, code 9, payload length 0, each low byte first.
  EXPECT_EQ(Sent(m), Bytes({10, 0, 0, 0, 9, 0, 0, 0, 0, 0}));

  // A value of no bytes is its length alone.
  m.Init();
  m.AddParam("", 0);
  m.Finish(false);
  // An empty value still adds its 4-byte length, giving a payload of 4 and a total of 14.
  EXPECT_EQ(Sent(m), Bytes({14, 0, 0, 0, 9, 0, 4, 0, 0, 0, 0, 0, 0, 0}));

  const std::uint8_t handle[4] = {0x78, 0x56, 0x34, 0x12};
  m.SetCode(REQUEST_GETTABLENAMES);
  m.Init();
  m.AddParam(handle, 4);
  m.Finish(false);
  // 10 header bytes, plus 4 length bytes, plus 4 value bytes.
  EXPECT_EQ(m.Size(), 18u);
  EXPECT_EQ(Sent(m), Message(REQUEST_GETTABLENAMES, {Int32Value(0x12345678)}));

  // The buffer is reused: a shorter message after a longer one carries
  // nothing of it.
  const std::string big(70000, 'x');
  m.Init();
  m.AddParam(big.data(), static_cast<std::uint32_t>(big.size()));
  m.Finish(false);
  // The buffer grows in whole steps of kMessageBufferStep.
  EXPECT_EQ(m.Capacity() % kMessageBufferStep, 0u);
  m.Init();
  m.AddParam("ab", 2);
  m.Finish(false);
  // The result must equal a fresh two-byte message, so no byte of the 70000-byte message may
  // remain.
  EXPECT_EQ(Sent(m), Message(REQUEST_GETTABLENAMES, {TextValue("ab")}));
}

TEST(RemoteProtocol, CompressedRequestInflatesToItsValues) {
  TRemoteMessage m;
  m.SetCode(REQUEST_TABLEEXISTS);
  m.Init();
  const std::string name(5000, 'n');
  m.AddParam(name.data(), static_cast<std::uint32_t>(name.size()));
  ASSERT_TRUE(m.Finish(true));
  const Bytes sent = Sent(m);
  // 5000 repeated bytes compress to far less than 200 bytes.
  EXPECT_LT(sent.size(), 200u);
  // TotalLength counts the 10-byte header plus the compressed payload.
  EXPECT_EQ(m.Header.TotalLength, m.Header.PayloadLength + 10);
  // Byte 4 is the low byte of the code, which stays uncompressed; only the payload is packed.
  EXPECT_EQ(sent[4], REQUEST_TABLEEXISTS);
  EXPECT_EQ(InflatePayload(sent), TextValue(name));
}

TEST(RemoteProtocol, ReadingReplyValues) {
  TRemoteMessage m = Received(Message(0, {Int32Value(7), TextValue("refs"), Value("", 0)}));
  std::int32_t id = 0;
  // ReadParam returns the length of the value it read.
  EXPECT_EQ(m.ReadParam(&id, sizeof id), 4u);
  EXPECT_EQ(id, 7);
  char name[4];
  EXPECT_EQ(m.ReadParam(name, sizeof name), 4u);
  EXPECT_EQ(std::string(name, 4), "refs");
  EXPECT_TRUE(m.HasParam());
  // A zero-length value is read with no destination at all.
  EXPECT_EQ(m.ReadParam(nullptr, 0), 0u);
  EXPECT_FALSE(m.HasParam());
  // Reading past the last value raises MOLVEX_UNCOMPRESS rather than returning 0.
  EXPECT_EQ(RaisedCode([&] { m.ReadParam(name, sizeof name); }), MOLVEX_UNCOMPRESS);
}

TEST(RemoteProtocol, ValuesThatDoNotFitAreRefusedUncopied) {
  // A value longer than its reader's room.
  TRemoteMessage m = Received(Message(0, {TextValue("longer than four")}));
  char small[4] = {'k', 'e', 'e', 'p'};
  EXPECT_EQ(RaisedCode([&] { m.ReadParam(small, sizeof small); }), MOLVEX_UNCOMPRESS);
  // The destination keeps its old bytes, and Position stays at 10 (the end of the header), so a
  // refused value is not consumed.
  EXPECT_EQ(std::string(small, 4), "keep");
  EXPECT_EQ(m.Position, 10u);

  // A value whose length runs past the end of the reply.
  Bytes lying = Message(0, {TextValue("abc")});
  // Byte 10 is the low byte of the first value's length. It now claims 200 bytes while only 3
  // follow.
  lying[10] = 200;
  TRemoteMessage past = Received(lying);
  char room[256];
  EXPECT_EQ(RaisedCode([&] { past.ReadParam(room, sizeof room); }), MOLVEX_UNCOMPRESS);
  EXPECT_EQ(RaisedCode([&] { past.ReadParamBytes(); }), MOLVEX_UNCOMPRESS);
  std::span<const std::uint8_t> bytes;
  // The reader that does not throw reports the same bad length as false.
  EXPECT_FALSE(past.TryReadParamBytes(bytes));

  // Three bytes cannot hold a length.
  Bytes stub = Message(0);
  stub.insert(stub.end(), {1, 0, 0});
  // Sets a total of 13 and a payload length of 3, so the header agrees with the three trailing
  // bytes, which are too few to hold a 4-byte length.
  stub[0] = 13;
  stub[6] = 3;
  TRemoteMessage shortLength = Received(stub);
  EXPECT_FALSE(shortLength.HasParam());
  EXPECT_EQ(RaisedCode([&] { shortLength.ReadParamBytes(); }), MOLVEX_UNCOMPRESS);
}

TEST(RemoteProtocol, UnpackChecksTheHeaderAndTheCap) {
  const Bytes good = Message(0, {TextValue(std::string(3000, 'v'))});
  struct Case {
    const char* name;
    Bytes bytes;
    bool compressed;
    std::uint32_t cap;
    std::uint16_t error;
  };
  Bytes payloadTooLong = good;
  // Byte 6 is the low byte of the payload length.
  payloadTooLong[6] += 1;
  Bytes totalDisagrees = good;
  // Byte 0 is the low byte of the total length.
  totalDisagrees[0] += 1;
  Bytes damaged = CompressedMessage(0, {TextValue(std::string(3000, 'v'))});
  // Byte 12 lies past the 10-byte header, inside the zlib stream.
  damaged[12] ^= 0xFF;
  // A cap of 3014 equals the inflated total of 10 + 4 + 3000 bytes. The cap is therefore
  // inclusive: 3014 passes and 3013 is refused.
  const Case cases[] = {
      {"sound", good, false, kDefaultMaxMessageSize, 0},
      {"payload length disagrees", payloadTooLong, false, kDefaultMaxMessageSize, MOLVEX_UNCOMPRESS},
      {"total length disagrees", totalDisagrees, false, kDefaultMaxMessageSize, MOLVEX_UNCOMPRESS},
      {"header only", Bytes(good.begin(), good.begin() + 9), false, kDefaultMaxMessageSize, MOLVEX_UNCOMPRESS},
      {"compressed", CompressedMessage(0, {TextValue(std::string(3000, 'v'))}), true, kDefaultMaxMessageSize, 0},
      {"compressed at the cap", CompressedMessage(0, {TextValue(std::string(3000, 'v'))}), true, 3014, 0},
      {"compressed one past the cap", CompressedMessage(0, {TextValue(std::string(3000, 'v'))}), true, 3013,
       MOLVEX_UNCOMPRESS},
      {"damaged stream", damaged, true, kDefaultMaxMessageSize, MOLVEX_UNCOMPRESS},
      {"not a stream", good, true, kDefaultMaxMessageSize, MOLVEX_UNCOMPRESS},
      {"empty payload, compressed", Message(0), true, kDefaultMaxMessageSize, 0},
  };
  for (const Case& c : cases) {
    TRemoteMessage m;
    m.LoadRaw(c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size()));
    // RaisedCode gives 0 when nothing is raised, which matches the cases with error 0.
    EXPECT_EQ(RaisedCode([&] { m.Unpack(c.compressed, c.cap); }), c.error) << c.name;
    // HasParam leaves out the empty compressed case. After a compressed unpack the header
    // describes the inflated payload, so both paths give the same lengths.
    if (c.error == 0 && m.HasParam()) {
      EXPECT_EQ(m.Header.TotalLength, 3014u) << c.name;
      EXPECT_EQ(m.Header.PayloadLength, 3004u) << c.name;
      EXPECT_EQ(m.ReadParamBytes().size(), 3000u) << c.name;
    }
  }
}

}  // namespace
}  // namespace molvex
