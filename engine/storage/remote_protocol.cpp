/*
 * Implements the protocol's message buffer and header codec. A request is built by Init, then one
 * AddParam per value, then Finish, which may compress the payload and writes the header. A reply
 * is loaded (by a receive or by LoadRaw, which sets Header.TotalLength to the byte count), checked
 * and decompressed by Unpack, and then walked from Position by ReadParam, ReadParamBytes or
 * TryReadParamBytes. Header is the working copy of the sizes and code; only Finish and Unpack
 * write it into the buffer's first ten bytes.
 */
#include "engine/storage/remote_protocol.h"

#include <string.h>

#include <cstring>
#include <limits>
#include <vector>

#include "engine/support/compression.h"
#include "engine/support/engine_error.h"
#include "engine/support/little_endian.h"

namespace molvex {

namespace {

// Indexed by request code; 117 to 119 are unused.
constexpr const char* kRequestNames[kLastRequestCode + 1] = {
    "REQUEST_RECONNECT",
    "REQUEST_LOGIN",
    "REQUEST_LOGOUT",
    "REQUEST_SESSIONPARAMS",
    "REQUEST_GETTABLENAMES",
    "REQUEST_OPENDATADIR",
    "REQUEST_CLOSEDATADIR",
    "REQUEST_ADDPASSWORD",
    "REQUEST_DELPASSWORD",
    "REQUEST_DELALLPASSWORDS",
    "REQUEST_GETDBNAMES",
    "REQUEST_STARTTXN",
    "REQUEST_COMMITTXN",
    "REQUEST_ROLLBACKTXN",
    "REQUEST_CREATECURSOR",
    "REQUEST_OPENCURSOR",
    "REQUEST_CLOSECURSOR",
    "REQUEST_CLONECURSOR",
    "REQUEST_FREECURSOR",
    "REQUEST_SETINDEXNAME",
    "REQUEST_SETTOBEGIN",
    "REQUEST_SETTOEND",
    "REQUEST_SETTORECNO",
    "REQUEST_SETTOCURSOR",
    "REQUEST_GETCURRECORD",
    "REQUEST_CLONECURRECORD",
    "REQUEST_GETNEXTRECORD",
    "REQUEST_GETPRIORRECORD",
    "REQUEST_APPENDRECORD",
    "REQUEST_MODIFYRECORD",
    "REQUEST_DELETERECORD",
    "REQUEST_FLUSHBUFFERS",
    "REQUEST_FLUSHOSBUFFERS",
    "REQUEST_REFRESH",
    "REQUEST_SETTOBOOKMARK",
    "REQUEST_FIND",
    "REQUEST_SETRANGE",
    "REQUEST_RESETRANGE",
    "REQUEST_TABLEISLOCKED",
    "REQUEST_RECORDISLOCKED",
    "REQUEST_WRITELOCKTABLE",
    "REQUEST_WRITEUNLOCKTABLE",
    "REQUEST_WRITEUNLOCKRECORD",
    "REQUEST_LOCKSEMAPHORE",
    "REQUEST_UNLOCKSEMAPHORE",
    "REQUEST_GETDATAHEADER",
    "REQUEST_TABLEEXISTS",
    "REQUEST_PROGRESSCALLBACK",
    "REQUEST_CREATETABLE",
    "REQUEST_RESTRUCTURETABLE",
    "REQUEST_REPAIRTABLE",
    "REQUEST_UPGRADETABLE",
    "REQUEST_EMPTYTABLE",
    "REQUEST_DELETETABLE",
    "REQUEST_RENAMETABLE",
    "REQUEST_OPTIMIZETABLE",
    "REQUEST_COPYTABLE",
    "REQUEST_ADDPRIMARYINDEX",
    "REQUEST_ADDSECONDARYINDEX",
    "REQUEST_DELETEINDEX",
    "REQUEST_DELETEALLINDEXES",
    "REQUEST_SUPPRESSAUTOINC",
    "REQUEST_OPENBLOB",
    "REQUEST_FREEBLOB",
    "REQUEST_FREEALLBLOBS",
    "REQUEST_GETBLOB",
    "REQUEST_PUTBLOB",
    "REQUEST_TRUNCATEBLOB",
    "REQUEST_GETBLOBSIZE",
    "REQUEST_ADDEXPRFILTER",
    "REQUEST_ADDCALLBACKFILTER",
    "REQUEST_DROPFILTER",
    "REQUEST_ACTIVATEFILTER",
    "REQUEST_DEACTIVATEFILTER",
    "REQUEST_GETFILTEROPTIMIZELEVEL",
    "REQUEST_CALLBACKRESPONSE",
    "REQUEST_CREATESTMT",
    "REQUEST_PREPARESTMT",
    "REQUEST_SETSTMTPARAMS",
    "REQUEST_EXECUTESTMT",
    "REQUEST_FREESTMT",
    "REQUEST_SAVERESULT",
    "REQUEST_CONNECTPARAMS",
    "REQUEST_BEGINBUFFERLOAD",
    "REQUEST_ENDBUFFERLOAD",
    "REQUEST_BEGINBUFFERSAVE",
    "REQUEST_ENDBUFFERSAVE",
    "REQUEST_GETUSERNAMES",
    "REQUEST_ADDUSER",
    "REQUEST_MODIFYUSER",
    "REQUEST_DELETEUSER",
    "REQUEST_GETUSER",
    "REQUEST_ADDDB",
    "REQUEST_MODIFYDB",
    "REQUEST_DELETEDB",
    "REQUEST_GETDB",
    "REQUEST_GETDBUSERNAMES",
    "REQUEST_ADDDBUSER",
    "REQUEST_MODIFYDBUSER",
    "REQUEST_DELETEDBUSER",
    "REQUEST_GETDBUSER",
    "REQUEST_MODIFYCONFIG",
    "REQUEST_GETCONFIG",
    "REQUEST_GETLOG",
    "REQUEST_STARTSERVER",
    "REQUEST_STOPSERVER",
    "REQUEST_GETUPTIME",
    "REQUEST_GETMEMORYUSAGE",
    "REQUEST_GETMAINPORT",
    "REQUEST_GETADMINPORT",
    "REQUEST_GETSESSIONS",
    "REQUEST_GETCONNECTEDSESSIONS",
    "REQUEST_GETSESSIONINFO",
    "REQUEST_DISCONNECTSESSION",
    "REQUEST_REMOVESESSION",
    "REQUEST_IMPORTTABLE",
    "REQUEST_EXPORTTABLE",
    "",  // 117
    "",  // 118
    "",  // 119
    "REQUEST_TEXTINDEXPARAMS",
    "REQUEST_BACKUPTABLE",
    "REQUEST_RESTORETABLE",
    "REQUEST_READRECORDBLOCK",
    "REQUEST_CANCELRECORD",
    "REQUEST_GETMAINADDRESS",
    "REQUEST_GETADMINADDRESS",
    "REQUEST_GETSERVERNAME",
    "REQUEST_SETTORECBUF",
    "REQUEST_READNEXTRECORDBLOCK",
    "REQUEST_READPRIORRECORDBLOCK",
    "REQUEST_READFIRSTRECORDBLOCK",
    "REQUEST_READLASTRECORDBLOCK",
    "REQUEST_READABSOLUTERECORDBLOCK",
    "REQUEST_READBOOKMARKRECORDBLOCK",
    "REQUEST_REFRESHRECORDBLOCK",
    "REQUEST_ADDRECORDBLOCK",
    "REQUEST_UPDATERECORDBLOCK",
    "REQUEST_DELETERECORDBLOCK",
};

// The total length field is 32 bits, so 4294967295 is the largest total a header can state;
// building limits use it.
constexpr std::uint64_t kLargestMessage = std::numeric_limits<std::uint32_t>::max();

// MOLVEX_UNCOMPRESS is the 15002 error that the header describes for every failed size or format
// check.
[[noreturn]] void RaiseBadReply() { RaiseEngineError(MOLVEX_UNCOMPRESS); }

}  // namespace

std::string_view RequestName(std::uint16_t code) {
  // A code above kLastRequestCode gives an empty view rather than reading past the table; for
  // example 1 gives "REQUEST_LOGIN", 118 gives the empty entry, and 200 gives an empty view.
  return code <= kLastRequestCode ? std::string_view(kRequestNames[code]) : std::string_view();
}

// The caller must supply at least kMessageHeaderSize (10) readable bytes: total at offset 0, code
// at 4, payload length at 6, all little-endian.
TMessageHeader ReadMessageHeader(const std::uint8_t* bytes) {
  TMessageHeader header;
  header.TotalLength = GetLE32(bytes);
  header.Code = GetLE16(bytes + 4);
  header.PayloadLength = GetLE32(bytes + 6);
  return header;
}

// Writes the same ten-byte layout that ReadMessageHeader reads.
void WriteMessageHeader(std::uint8_t* bytes, const TMessageHeader& header) {
  PutLE32(bytes, header.TotalLength);
  PutLE16(bytes + 4, header.Code);
  PutLE32(bytes + 6, header.PayloadLength);
}

void TRemoteMessage::Init() {
  // Header.Code is left as it is, so the code set by SetCode survives; TotalLength counts only the
  // header until a value is added.
  SizeBuffer(kMessageHeaderSize, kMessageBufferStep, Buffer);
  Position = kMessageHeaderSize;
  Header.PayloadLength = 0;
  Header.TotalLength = kMessageHeaderSize;
}

bool TRemoteMessage::AddParam(const void* data, std::uint32_t length) {
  // The sum is formed in 64 bits so that Position + 4 + length cannot wrap; for example, at
  // Position 10 a three-byte value gives end 17 and the payload grows by 7.
  const std::uint64_t end = std::uint64_t{Position} + 4 + length;
  if (end > kLargestMessage) return false;
  SizeBuffer(static_cast<std::int64_t>(end), kMessageBufferStep, Buffer);
  PutLE32(Buffer.Data() + Position, length);
  if (length > 0) std::memcpy(Buffer.Data() + Position + 4, data, length);
  Position = static_cast<std::uint32_t>(end);
  // TotalLength is not updated here; Finish derives it from PayloadLength.
  Header.PayloadLength += 4 + length;
  return true;
}

bool TRemoteMessage::Finish(bool compress) {
  if (compress) {
    // The compressed size is checked before the buffer is touched, so a false return leaves the
    // uncompressed message as it was.
    const std::vector<std::uint8_t> packed = CompressBuffer(Buffer.Data() + kMessageHeaderSize, Header.PayloadLength);
    if (packed.size() > kLargestMessage - kMessageHeaderSize) return false;
    SizeBuffer(static_cast<std::int64_t>(kMessageHeaderSize + packed.size()), kMessageBufferStep, Buffer);
    if (!packed.empty()) std::memcpy(Buffer.Data() + kMessageHeaderSize, packed.data(), packed.size());
    Header.PayloadLength = static_cast<std::uint32_t>(packed.size());
  }
  // For example, a payload of 7 bytes gives a total of 17 and a header written with those two
  // sizes.
  Header.TotalLength = Header.PayloadLength + kMessageHeaderSize;
  WriteMessageHeader(Buffer.Data(), Header);
  return true;
}

void TRemoteMessage::LoadRaw(const std::uint8_t* bytes, std::uint32_t length) {
  SizeBuffer(length, kMessageBufferStep, Buffer);
  if (length > 0) std::memcpy(Buffer.Data(), bytes, length);
  // Everything but TotalLength is cleared, so Unpack takes its sizes only from the loaded bytes
  // and compares them against the count received.
  Header = TMessageHeader{};
  Header.TotalLength = length;
  Position = 0;
}

void TRemoteMessage::Unpack(bool compressed, std::uint32_t maxSize) {
  const std::uint32_t received = Header.TotalLength;
  Position = 0;
  // received comes from the transport, not the bytes, so it must both cover a header and lie
  // within what the buffer actually holds before the header inside it is trusted.
  if (received < kMessageHeaderSize || received > Buffer.Capacity()) RaiseBadReply();
  const TMessageHeader header = ReadMessageHeader(Buffer.Data());
  // For example, 17 received bytes must carry a header stating total 17 and payload 7; any other
  // pair raises.
  if (header.TotalLength != received || header.PayloadLength != received - kMessageHeaderSize) {
    RaiseBadReply();
  }
  Header = header;
  // An empty payload stays empty: there is no stream to inflate.
  if (compressed && header.PayloadLength > 0) {
    // room is the cap minus the header; with the default 256 MiB cap that is 268435446 bytes. It
    // is passed to DecompressBuffer as its limit and checked again on the result.
    if (maxSize <= kMessageHeaderSize) RaiseBadReply();
    const std::uint32_t room = maxSize - kMessageHeaderSize;
    const std::vector<std::uint8_t> plain =
        DecompressBuffer(Buffer.Data() + kMessageHeaderSize, header.PayloadLength, room);
    if (plain.size() > room) RaiseBadReply();
    SizeBuffer(static_cast<std::int64_t>(kMessageHeaderSize + plain.size()), kMessageBufferStep, Buffer);
    if (!plain.empty()) std::memcpy(Buffer.Data() + kMessageHeaderSize, plain.data(), plain.size());
    Header.PayloadLength = static_cast<std::uint32_t>(plain.size());
    Header.TotalLength = Header.PayloadLength + kMessageHeaderSize;
    // After the rewrite, Data() and Size() describe the decompressed message, so readers never see
    // compressed sizes.
    WriteMessageHeader(Buffer.Data(), Header);
  }
  // Position is moved to the first value only on success.
  Position = kMessageHeaderSize;
}

std::uint32_t TRemoteMessage::Remaining() const {
  // Gives 0 instead of wrapping when Position is at or past the total.
  return Position < Header.TotalLength ? Header.TotalLength - Position : 0;
}

bool TRemoteMessage::TryReadParamBytes(std::span<const std::uint8_t>& bytes) {
  const std::uint32_t left = Remaining();
  if (left < 4) return false;
  const std::uint32_t length = GetLE32(Buffer.Data() + Position);
  // Comparing against left - 4, which cannot underflow after the check above, avoids overflow from
  // a length near 2^32; with 10 bytes left, a length of 6 fits and a length of 7 fails.
  if (length > left - 4) return false;
  // The span points into Buffer itself, not into a copy.
  bytes = {Buffer.Data() + Position + 4, length};
  Position += 4 + length;
  return true;
}

std::span<const std::uint8_t> TRemoteMessage::ReadParamBytes() {
  std::span<const std::uint8_t> bytes;
  if (!TryReadParamBytes(bytes)) RaiseBadReply();
  return bytes;
}

std::uint32_t TRemoteMessage::ReadParam(void* target, std::size_t capacity) {
  const std::uint32_t left = Remaining();
  if (left < 4) RaiseBadReply();
  const std::uint32_t length = GetLE32(Buffer.Data() + Position);
  // Both the message end and the target's capacity are checked before any byte is copied, so a
  // failure leaves the target and Position unchanged.
  if (length > left - 4 || length > capacity) RaiseBadReply();
  if (length > 0) std::memcpy(target, Buffer.Data() + Position + 4, length);
  Position += 4 + length;
  return length;
}

void TRemoteMessage::Wipe() {
  // Zeroes the whole capacity, not just Size(), so bytes left over from an earlier, longer message
  // are cleared as well; explicit_bzero is used so that the zeroing is not optimised away.
  if (!Buffer.IsNil()) ::explicit_bzero(Buffer.Data(), Buffer.Capacity());
}

}  // namespace molvex
