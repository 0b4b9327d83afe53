/*
 * Turns a DragPayload into the byte layout described in drag_payload.h and back. EncodeDragPayload
 * checks every limit before writing anything, then appends the magic, the version, three
 * length-prefixed names, the two counts and the keys, all little-endian. DecodeDragPayload walks
 * the same layout with a Reader whose every read first checks the bytes left. Any failure goes
 * through Refuse, so the caller gets either a whole payload or an empty one with a reason.
 */
#include "platform/ui/model/tree/drag_payload.h"

#include <stdexcept>

namespace lumora::ui {

namespace {

// Four bytes with no terminator, so every use passes sizeof kMagic (4) as an explicit length.
constexpr char kMagic[4] = {'L', 'M', 'R', 'W'};

// Low byte first: 0x0102 is written as 0x02 then 0x01.
void PutU16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}

void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The length is checked before the cast, and every limit passed in is at most 255, so the 16-bit
// length never truncates.
void PutText(std::string& out, const std::string& text, std::size_t limit, const char* what) {
  if (text.size() > limit) throw std::length_error(std::string("Drag payload: ") + what + " too long");
  PutU16(out, static_cast<std::uint16_t>(text.size()));
  out += text;
}

// Reads forward through the bytes; every read checks what is left first.
class Reader {
 public:
  // Keeps a reference to bytes, so the string must outlive the Reader; reading starts at offset 0.
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}
  // Never wraps, because every advance of pos_ is preceded by a check of Left().
  std::size_t Left() const { return bytes_.size() - pos_; }
  bool U16(std::uint16_t& v) {
    if (Left() < 2) return false;
    // Byte goes through unsigned char, so a byte such as 0xff becomes 255 rather than a
    // sign-extended negative.
    v = static_cast<std::uint16_t>(Byte(0) | (Byte(1) << 8));
    pos_ += 2;
    return true;
  }
  bool U32(std::uint32_t& v) {
    if (Left() < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(Byte(i)) << (8 * i);
    pos_ += 4;
    return true;
  }
  bool I64(std::int64_t& v) {
    if (Left() < 8) return false;
    std::uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u |= static_cast<std::uint64_t>(Byte(i)) << (8 * i);
    // Keys were written as their unsigned bit pattern, so eight 0xff bytes read back as -1.
    v = static_cast<std::int64_t>(u);
    pos_ += 8;
    return true;
  }
  bool Text(std::size_t limit, std::string& out) {
    std::uint16_t n = 0;
    // A length over the limit is refused even when enough bytes follow it.
    if (!U16(n) || n > limit || Left() < n) return false;
    out.assign(bytes_, pos_, n);
    pos_ += n;
    return true;
  }
  bool Skip(std::size_t n) {
    if (Left() < n) return false;
    pos_ += n;
    return true;
  }
  const char* At() const { return bytes_.data() + pos_; }

 private:
  unsigned Byte(int i) const { return static_cast<unsigned char>(bytes_[pos_ + i]); }
  const std::string& bytes_;
  std::size_t pos_ = 0;
};

// Clears out, stores the reason when why is given, and returns false, so callers can write return
// Refuse(...).
bool Refuse(std::string* why, const char* reason, DragPayload& out) {
  out = DragPayload();
  if (why) *why = reason;
  return false;
}

}  // namespace

std::string EncodeDragPayload(const DragPayload& payload) {
  // Both checks run before any byte is written, so a throw leaves no partial output.
  if (payload.keys.size() > kMaxDragKeys) throw std::length_error("Drag payload: too many keys");
  if (payload.selectedCount > payload.keys.size())
    throw std::length_error("Drag payload: more selected keys than keys");
  std::string out(kMagic, sizeof kMagic);
  PutU16(out, kDragPayloadVersion);
  PutText(out, payload.source, kMaxDragSourceName, "source name");
  PutText(out, payload.kind, kMaxDragKindName, "kind");
  PutText(out, payload.keyField, kMaxDragKindName, "key field");
  // The size fits in 32 bits because it was checked against kMaxDragKeys above.
  PutU32(out, static_cast<std::uint32_t>(payload.keys.size()));
  PutU32(out, static_cast<std::uint32_t>(payload.selectedCount));
  out.reserve(out.size() + 8 * payload.keys.size());
  for (std::int64_t key : payload.keys) {
    auto u = static_cast<std::uint64_t>(key);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xff));
  }
  return out;
}

bool DecodeDragPayload(const std::string& bytes, DragPayload& out, std::string* why) {
  out = DragPayload();
  Reader in(bytes);
  // The length test runs first, so compare never looks past a shorter input.
  if (in.Left() < sizeof kMagic || bytes.compare(0, sizeof kMagic, kMagic, sizeof kMagic) != 0)
    return Refuse(why, "not a row payload", out);
  // Cannot fail here, because at least four bytes were confirmed just above.
  in.Skip(sizeof kMagic);
  std::uint16_t version = 0;
  if (!in.U16(version)) return Refuse(why, "cut short", out);
  if (version != kDragPayloadVersion) return Refuse(why, "unknown version", out);
  // Fields are filled in a local payload and moved into out only once every check has passed.
  DragPayload p;
  if (!in.Text(kMaxDragSourceName, p.source) || !in.Text(kMaxDragKindName, p.kind) ||
      !in.Text(kMaxDragKindName, p.keyField))
    return Refuse(why, "a name cut short or too long", out);
  std::uint32_t count = 0, selected = 0;
  if (!in.U32(count) || !in.U32(selected)) return Refuse(why, "cut short", out);
  if (count > kMaxDragKeys) return Refuse(why, "too many keys", out);
  // With count 3 exactly 24 bytes must remain: 23 gives "keys cut short" and 25 gives "bytes after
  // the keys". count is at most 2^20, so count * 8 cannot overflow.
  if (selected > count) return Refuse(why, "more selected keys than keys", out);
  // The size is known before any key is read, so nothing is allocated for
  // a count the bytes do not back.
  if (in.Left() != static_cast<std::size_t>(count) * 8)
    return Refuse(why, in.Left() < static_cast<std::size_t>(count) * 8 ? "keys cut short" : "bytes after the keys", out);
  p.keys.resize(count);
  // Each read succeeds, because exactly count * 8 bytes were confirmed to remain.
  for (auto& key : p.keys) in.I64(key);
  p.selectedCount = selected;
  out = std::move(p);
  return true;
}

}  // namespace lumora::ui
