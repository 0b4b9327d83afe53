#pragma once
// The message format of the remote database protocol: the request codes and
// their trace names, and TRemoteMessage, one request or reply buffer with
// the building and reading of its values.
//
// A message (all integers little-endian):
//
// | offset | size           | request                     | reply                              |
// |--------|----------------|-----------------------------|------------------------------------|
// |   0    |  4             | total length, header included | total length                     |
// |   4    |  2             | request code (TRequestCode) | status: 0 success, 11284 a server  |
// |        |                |                             | callback follows, else the engine  |
// |        |                |                             | error code of the failure          |
// |   6    |  4             | payload length              | payload length                     |
// |  10    | payload length | the values                  | the values                         |
//
// A value is a 4-byte length followed by that many bytes. Numbers travel
// as their raw little-endian bytes (1, 2, 4 or 8 as the request says),
// Booleans as one byte 0 or 1, texts as their bytes without a terminator,
// record buffers and descriptors as their raw bytes.
//
// With compression, the payload is one zlib stream (level 9) and the header
// gives the compressed sizes; the uncompressed length is not sent. A reply
// is decompressed and its header rewritten with the decompressed sizes
// before any value is read.
//
// Everything a reply says about sizes comes from the peer and is checked
// before use: the total length against a cap before anything is allocated,
// the payload length against the total, the decompressed size against the
// same cap, and each value's length against what is left and against the
// room its reader has. A failed check raises 15002 ("Error uncompressing
// data") and leaves the read position where it was.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/support/buffer_utils.h"

namespace molvex {

// Request codes: the 16-bit code in a request's header. 117 to 119 are
// unused and have no name.
enum TRequestCode : std::uint16_t {
  REQUEST_RECONNECT = 0,
  REQUEST_LOGIN = 1,
  REQUEST_LOGOUT = 2,
  REQUEST_SESSIONPARAMS = 3,
  REQUEST_GETTABLENAMES = 4,
  REQUEST_OPENDATADIR = 5,
  REQUEST_CLOSEDATADIR = 6,
  REQUEST_ADDPASSWORD = 7,
  REQUEST_DELPASSWORD = 8,
  REQUEST_DELALLPASSWORDS = 9,
  REQUEST_GETDBNAMES = 10,
  REQUEST_STARTTXN = 11,
  REQUEST_COMMITTXN = 12,
  REQUEST_ROLLBACKTXN = 13,
  REQUEST_CREATECURSOR = 14,
  REQUEST_OPENCURSOR = 15,
  REQUEST_CLOSECURSOR = 16,
  REQUEST_CLONECURSOR = 17,
  REQUEST_FREECURSOR = 18,
  REQUEST_SETINDEXNAME = 19,
  REQUEST_SETTOBEGIN = 20,
  REQUEST_SETTOEND = 21,
  REQUEST_SETTORECNO = 22,
  REQUEST_SETTOCURSOR = 23,
  REQUEST_GETCURRECORD = 24,
  REQUEST_CLONECURRECORD = 25,
  REQUEST_GETNEXTRECORD = 26,
  REQUEST_GETPRIORRECORD = 27,
  REQUEST_APPENDRECORD = 28,
  REQUEST_MODIFYRECORD = 29,
  REQUEST_DELETERECORD = 30,
  REQUEST_FLUSHBUFFERS = 31,
  REQUEST_FLUSHOSBUFFERS = 32,
  REQUEST_REFRESH = 33,
  REQUEST_SETTOBOOKMARK = 34,
  REQUEST_FIND = 35,
  REQUEST_SETRANGE = 36,
  REQUEST_RESETRANGE = 37,
  REQUEST_TABLEISLOCKED = 38,
  REQUEST_RECORDISLOCKED = 39,
  REQUEST_WRITELOCKTABLE = 40,
  REQUEST_WRITEUNLOCKTABLE = 41,
  REQUEST_WRITEUNLOCKRECORD = 42,
  REQUEST_LOCKSEMAPHORE = 43,
  REQUEST_UNLOCKSEMAPHORE = 44,
  REQUEST_GETDATAHEADER = 45,
  REQUEST_TABLEEXISTS = 46,
  REQUEST_PROGRESSCALLBACK = 47,
  REQUEST_CREATETABLE = 48,
  REQUEST_RESTRUCTURETABLE = 49,
  REQUEST_REPAIRTABLE = 50,
  REQUEST_UPGRADETABLE = 51,
  REQUEST_EMPTYTABLE = 52,
  REQUEST_DELETETABLE = 53,
  REQUEST_RENAMETABLE = 54,
  REQUEST_OPTIMIZETABLE = 55,
  REQUEST_COPYTABLE = 56,
  REQUEST_ADDPRIMARYINDEX = 57,
  REQUEST_ADDSECONDARYINDEX = 58,
  REQUEST_DELETEINDEX = 59,
  REQUEST_DELETEALLINDEXES = 60,
  REQUEST_SUPPRESSAUTOINC = 61,
  REQUEST_OPENBLOB = 62,
  REQUEST_FREEBLOB = 63,
  REQUEST_FREEALLBLOBS = 64,
  REQUEST_GETBLOB = 65,
  REQUEST_PUTBLOB = 66,
  REQUEST_TRUNCATEBLOB = 67,
  REQUEST_GETBLOBSIZE = 68,
  REQUEST_ADDEXPRFILTER = 69,
  REQUEST_ADDCALLBACKFILTER = 70,
  REQUEST_DROPFILTER = 71,
  REQUEST_ACTIVATEFILTER = 72,
  REQUEST_DEACTIVATEFILTER = 73,
  REQUEST_GETFILTEROPTIMIZELEVEL = 74,
  REQUEST_CALLBACKRESPONSE = 75,
  REQUEST_CREATESTMT = 76,
  REQUEST_PREPARESTMT = 77,
  REQUEST_SETSTMTPARAMS = 78,
  REQUEST_EXECUTESTMT = 79,
  REQUEST_FREESTMT = 80,
  REQUEST_SAVERESULT = 81,
  REQUEST_CONNECTPARAMS = 82,
  REQUEST_BEGINBUFFERLOAD = 83,
  REQUEST_ENDBUFFERLOAD = 84,
  REQUEST_BEGINBUFFERSAVE = 85,
  REQUEST_ENDBUFFERSAVE = 86,
  REQUEST_GETUSERNAMES = 87,
  REQUEST_ADDUSER = 88,
  REQUEST_MODIFYUSER = 89,
  REQUEST_DELETEUSER = 90,
  REQUEST_GETUSER = 91,
  REQUEST_ADDDB = 92,
  REQUEST_MODIFYDB = 93,
  REQUEST_DELETEDB = 94,
  REQUEST_GETDB = 95,
  REQUEST_GETDBUSERNAMES = 96,
  REQUEST_ADDDBUSER = 97,
  REQUEST_MODIFYDBUSER = 98,
  REQUEST_DELETEDBUSER = 99,
  REQUEST_GETDBUSER = 100,
  REQUEST_MODIFYCONFIG = 101,
  REQUEST_GETCONFIG = 102,
  REQUEST_GETLOG = 103,
  REQUEST_STARTSERVER = 104,
  REQUEST_STOPSERVER = 105,
  REQUEST_GETUPTIME = 106,
  REQUEST_GETMEMORYUSAGE = 107,
  REQUEST_GETMAINPORT = 108,
  REQUEST_GETADMINPORT = 109,
  REQUEST_GETSESSIONS = 110,
  REQUEST_GETCONNECTEDSESSIONS = 111,
  REQUEST_GETSESSIONINFO = 112,
  REQUEST_DISCONNECTSESSION = 113,
  REQUEST_REMOVESESSION = 114,
  REQUEST_IMPORTTABLE = 115,
  REQUEST_EXPORTTABLE = 116,
  REQUEST_TEXTINDEXPARAMS = 120,
  REQUEST_BACKUPTABLE = 121,
  REQUEST_RESTORETABLE = 122,
  REQUEST_READRECORDBLOCK = 123,
  REQUEST_CANCELRECORD = 124,
  REQUEST_GETMAINADDRESS = 125,
  REQUEST_GETADMINADDRESS = 126,
  REQUEST_GETSERVERNAME = 127,
  REQUEST_SETTORECBUF = 128,
  REQUEST_READNEXTRECORDBLOCK = 129,
  REQUEST_READPRIORRECORDBLOCK = 130,
  REQUEST_READFIRSTRECORDBLOCK = 131,
  REQUEST_READLASTRECORDBLOCK = 132,
  REQUEST_READABSOLUTERECORDBLOCK = 133,
  REQUEST_READBOOKMARKRECORDBLOCK = 134,
  REQUEST_REFRESHRECORDBLOCK = 135,
  REQUEST_ADDRECORDBLOCK = 136,
  REQUEST_UPDATERECORDBLOCK = 137,
  REQUEST_DELETERECORDBLOCK = 138,
};

// The highest request code.
inline constexpr std::uint16_t kLastRequestCode = REQUEST_DELETERECORDBLOCK;

// The name of a request code for trace texts ("REQUEST_LOGIN"); empty for
// 117 to 119 and for codes above the table.
std::string_view RequestName(std::uint16_t code);

inline constexpr std::uint32_t kMessageHeaderSize = 10;
// Messages go out and come in in pieces of at most this many bytes.
inline constexpr std::size_t kMessageChunkSize = 65536;
// Message buffers grow in steps of this many bytes and are kept.
inline constexpr std::uint32_t kMessageBufferStep = 32768;
// The largest reply accepted, header included, before and after
// decompression, unless the session sets another cap.
inline constexpr std::uint32_t kDefaultMaxMessageSize = 256u << 20;

// Engine versions exchanged in the handshake, and the server versions
// that change the form of requests.
inline constexpr std::int64_t kClientEngineVersion = 33000;
inline constexpr std::int64_t kOldestServerVersion = 30300;  // a server that sends none
inline constexpr std::int64_t kServerVersionLockProtocol = 30400;
inline constexpr std::int64_t kServerVersionOpenCounts = 30500;  // the table state by open count
inline constexpr std::int64_t kServerVersionCursorCounts = 30600;  // ... by cursor count
inline constexpr std::int64_t kServerVersionReadOnlyFlag = 30800;  // ReadOnly in the open reply,
                                                                  // field expressions
inline constexpr std::int64_t kServerVersionBlobBuffers = 31100;

// Reply statuses besides the engine error codes.
inline constexpr std::uint16_t kReplyOk = 0;

struct TMessageHeader {
  std::uint32_t TotalLength = 0;
  std::uint16_t Code = 0;  // request code, or the reply's status
  std::uint32_t PayloadLength = 0;
};

TMessageHeader ReadMessageHeader(const std::uint8_t* bytes);
void WriteMessageHeader(std::uint8_t* bytes, const TMessageHeader& header);

// One message buffer: the bytes, a copy of the header and the position of
// the next value to write or read. The buffer grows in steps and is reused
// from one message to the next.
class TRemoteMessage {
 public:
  // --- Building a request -------------------------------------------------
  void SetCode(std::uint16_t code) { Header.Code = code; }
  std::uint16_t Code() const { return Header.Code; }
  // Position after the header, no values yet.
  void Init();
  // Appends one value. False, with nothing appended, when the message
  // would pass the 32-bit total length.
  bool AddParam(const void* data, std::uint32_t length);
  // Compresses the payload when asked, then writes the header: total =
  // payload + 10. False when a compressed payload would not fit the 32-bit
  // total length (nothing changes then). Compression failures raise 15001.
  bool Finish(bool compress);

  // --- Reading a reply ----------------------------------------------------
  // Takes a whole received message (its first TotalLength bytes are in
  // the buffer): checks that the payload length matches the total,
  // decompresses the payload when asked (at most maxSize bytes in all) and
  // rewrites the header with the decompressed sizes; the read position is
  // then after the header. Raises 15002 on any mismatch or damage.
  void Unpack(bool compressed, std::uint32_t maxSize);
  // Loads raw message bytes as if received, for Unpack (tests and the
  // fuzz test of the reply reader).
  void LoadRaw(const std::uint8_t* bytes, std::uint32_t length);

  // Bytes of values left to read.
  std::uint32_t Remaining() const;
  // Whether another value's length can be read (4 bytes are left).
  bool HasParam() const { return Remaining() >= 4; }
  // Reads the next value into target: its length. A value that runs past
  // the end of the message or is longer than capacity raises 15002 and
  // nothing is copied.
  std::uint32_t ReadParam(void* target, std::size_t capacity);
  // The next value's bytes, in place; 15002 when it runs past the end.
  std::span<const std::uint8_t> ReadParamBytes();
  // The same without raising: false, with nothing read, when no whole
  // value is left.
  bool TryReadParamBytes(std::span<const std::uint8_t>& bytes);

  // The message as it goes out or came in (TotalLength bytes).
  const std::uint8_t* Data() const { return Buffer.Data(); }
  std::uint32_t Size() const { return Header.TotalLength; }
  std::size_t Capacity() const { return Buffer.Capacity(); }
  // Zeroes the message bytes (after a request carried a password).
  void Wipe();

  TByteBuffer Buffer;
  TMessageHeader Header;
  std::uint32_t Position = 0;
};

}  // namespace molvex
