/*
 * Writes TkxProperties as a stream of tagged values and reads it back. Each value is a tag byte
 * followed by a little-endian payload, and lists are strings between a list tag and an end tag.
 * The writer and reader walk the same fixed order: version, the constant 32, field names, a flag
 * only for kVersion200, index field name, minimum word length, omit list, segment size, word
 * delimiters and Ansi. From kPairWordsVersion on, PairWords and an optional incomplete mark
 * follow. Any change to one function's order must be made in the other.
 */
#include "fulltext/properties_stream.h"

#include "fulltext/kx_error.h"

namespace lumora::fulltext {

namespace {

enum : std::uint8_t {
  kTagListEnd = 0,
  kTagList = 1,
  kTagInt8 = 2,
  kTagInt16 = 3,
  kTagInt32 = 4,
  kTagString = 6,
  kTagFalse = 8,
  kTagTrue = 9,
  kTagLongString = 12,
};

// Least significant byte first: 300 (0x012C) with two bytes appends 2C then 01.
void PutLE(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void WriteInt(std::string& out, std::int32_t v) {
  // The narrowest tag that holds the value is chosen: 100 takes one byte, 300 two, 40000 four. A
  // negative value keeps its two's-complement low bytes, so -129 is written as 7F FF.
  if (v >= -128 && v <= 127) {
    out += static_cast<char>(kTagInt8);
    PutLE(out, static_cast<std::uint32_t>(v), 1);
  } else if (v >= -32768 && v <= 32767) {
    out += static_cast<char>(kTagInt16);
    PutLE(out, static_cast<std::uint32_t>(v), 2);
  } else {
    out += static_cast<char>(kTagInt32);
    PutLE(out, static_cast<std::uint32_t>(v), 4);
  }
}

void WriteString(std::string& out, std::string_view s) {
  // Strings up to 255 bytes carry a one-byte length; longer ones use the long tag with a four-byte
  // length.
  if (s.size() < 256) {
    out += static_cast<char>(kTagString);
    PutLE(out, static_cast<std::uint32_t>(s.size()), 1);
  } else {
    out += static_cast<char>(kTagLongString);
    PutLE(out, static_cast<std::uint32_t>(s.size()), 4);
  }
  out += s;
}

void WriteBool(std::string& out, bool v) { out += static_cast<char>(v ? kTagTrue : kTagFalse); }

void WriteList(std::string& out, const std::vector<std::string>& items) {
  out += static_cast<char>(kTagList);
  for (const std::string& s : items) WriteString(out, s);
  // An empty list is just the list tag and the end tag, two bytes.
  out += static_cast<char>(kTagListEnd);
}

// Reads values off the stream; any tag, length or count that the bytes do
// not bear out is "Properties not found".
class TReader {
 public:
  explicit TReader(std::string_view s) : s_(s) {}

  std::int32_t Int() {
    switch (Byte()) {
      case kTagInt8:
        // The casts sign-extend from the stored width, so a one-byte FF reads as -1 and two bytes
        // 7F FF as -129.
        return static_cast<std::int8_t>(Byte());
      case kTagInt16:
        return static_cast<std::int16_t>(LE(2));
      case kTagInt32:
        return static_cast<std::int32_t>(LE(4));
      default:
        Fail();
    }
  }

  std::string String() { return StringOfTag(Byte()); }

  bool Bool() {
    switch (Byte()) {
      case kTagTrue:
        return true;
      case kTagFalse:
        return false;
      default:
        Fail();
    }
  }

  std::vector<std::string> List() {
    if (Byte() != kTagList) Fail();
    std::vector<std::string> items;
    for (;;) {
      const std::uint8_t tag = Byte();
      // Items are read until the end tag. Any tag other than a string tag fails, so a list holds
      // only strings.
      if (tag == kTagListEnd) return items;
      items.push_back(StringOfTag(tag));
    }
  }

  // Does not consume and is false at the end of the stream, so an optional trailing value can be
  // probed.
  bool NextIs(std::uint8_t tag) const { return pos_ < s_.size() && static_cast<std::uint8_t>(s_[pos_]) == tag; }

 private:
  [[noreturn]] static void Fail() { RaiseKestrix(kxePropertiesNotFound); }

  std::uint8_t Byte() {
    if (pos_ >= s_.size()) Fail();
    return static_cast<std::uint8_t>(s_[pos_++]);
  }

  std::uint32_t LE(int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>(Byte()) << (8 * i);
    return v;
  }

  std::string StringOfTag(std::uint8_t tag) {
    std::size_t n;
    if (tag == kTagString)
      n = Byte();
    else if (tag == kTagLongString)
      n = LE(4);
    else
      Fail();
    // pos_ never passes the stream's size, so the subtraction cannot wrap. A length reaching past
    // the end fails instead of returning a short string.
    if (n > s_.size() - pos_) Fail();
    std::string out(s_.substr(pos_, n));
    pos_ += n;
    return out;
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

}  // namespace

std::string WritePropertiesStream(const TkxProperties& p) {
  std::string out;
  WriteInt(out, p.Version);
  WriteInt(out, 32);
  WriteList(out, p.FieldNames);
  // The writer always stores false here, and the reader reads and discards it, so the field only
  // keeps the layout of that version.
  if (p.Version == kVersion200) WriteBool(out, false);
  WriteString(out, p.IndexFieldName);
  WriteInt(out, p.MinWordLen);
  WriteList(out, p.OmitList);
  WriteInt(out, p.SegmentSize);
  WriteString(out, p.WordDelims);
  WriteBool(out, p.Ansi);
  if (p.Version >= kPairWordsVersion) {
    WriteBool(out, p.PairWords);
    // Only a true mark is written; a complete index ends after PairWords.
    if (p.Incomplete) WriteBool(out, true);
  }
  return out;
}

TkxProperties ReadPropertiesStream(std::string_view stream) {
  TReader r(stream);
  TkxProperties p;
  p.Version = r.Int();
  // The value written as 32 is read to keep the position but not checked or kept.
  r.Int();
  p.FieldNames = r.List();
  if (p.Version == kVersion200) r.Bool();
  p.IndexFieldName = r.String();
  p.MinWordLen = r.Int();
  p.OmitList = r.List();
  p.SegmentSize = r.Int();
  p.WordDelims = r.String();
  p.Ansi = r.Bool();
  // Older versions have no PairWords in the stream, so it defaults to false.
  p.PairWords = p.Version >= kPairWordsVersion ? r.Bool() : false;
  // The mark of an incomplete index; other trailing bytes are ignored, as
  // they always were.
  if (p.Version >= kPairWordsVersion && r.NextIs(kTagTrue)) p.Incomplete = r.Bool();
  return p;
}

}  // namespace lumora::fulltext
