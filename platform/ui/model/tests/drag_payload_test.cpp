// The drag payload's codec: what goes in comes out, and anything cut short,
// too long or not ours is refused whole.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/ui/model/tree/drag_payload.h"

namespace lumora::ui {
namespace {

// The keys cover zero, -1 and both 64-bit extremes, and the kind is UTF-8. text is set, but
// RoundTrips shows it comes back empty.
DragPayload Sample() {
  DragPayload p;
  p.source = "dxDBTreeList_folder";
  p.kind = "Référence";  // UTF-8 passes as it is
  p.keyField = "Ref_ID";
  p.keys = {5, 2, -1, INT64_MIN, INT64_MAX, 0};
  p.selectedCount = 2;
  p.text = "not encoded";
  return p;
}

TEST(DragPayloadTest, RoundTrips) {
  for (const DragPayload& in : {Sample(), DragPayload()}) {
    DragPayload out;
    std::string why;
    ASSERT_TRUE(DecodeDragPayload(EncodeDragPayload(in), out, &why)) << why;
    EXPECT_EQ(out.source, in.source);
    EXPECT_EQ(out.kind, in.kind);
    EXPECT_EQ(out.keyField, in.keyField);
    EXPECT_EQ(out.keys, in.keys);
    EXPECT_EQ(out.selectedCount, in.selectedCount);
    EXPECT_TRUE(out.text.empty());
  }
}

// out is reused, so each failed decode must also leave it cleared.
TEST(DragPayloadTest, RefusesEveryTruncationAndTrailingBytes) {
  const std::string bytes = EncodeDragPayload(Sample());
  DragPayload out;
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_FALSE(DecodeDragPayload(bytes.substr(0, n), out)) << n;
    EXPECT_TRUE(out.keys.empty() && out.source.empty());
  }
  EXPECT_FALSE(DecodeDragPayload(bytes + '\0', out));
}

TEST(DragPayloadTest, RefusesOversizedAndForeignPayloads) {
  std::string bytes = EncodeDragPayload(Sample());
  DragPayload out;
  std::string why;
  auto patched = [&](std::size_t at, std::string with) {
    std::string b = bytes;
    b.replace(at, with.size(), with);
    return b;
  };
  // Offset of the key count: 4 magic, 2 version, 2 source length, 19 source bytes, 2, then 11
  // bytes for Référence, whose two é take two bytes each. Then 2 more, plus 6 for Ref_ID, which
  // gives 48. The selected count follows 4 bytes later.
  const std::size_t countAt = 4 + 2 + 2 + Sample().source.size() + 2 + Sample().kind.size() + 2 + 6;
  struct Case {
    std::string bytes;
    const char* what;
  } cases[] = {
      {patched(0, "XMRW"), "magic"},
      {patched(4, std::string("\x02\x00", 2)), "version"},
      {patched(6, std::string("\x00\x01", 2)), "source name over 255"},
      {patched(countAt, std::string("\x01\x00\x10\x00", 4)), "count over the limit"},
      {patched(countAt, std::string("\xff\xff\xff\xff", 4)), "count of four billion"},
      {patched(countAt + 4, std::string("\x07\x00\x00\x00", 4)), "more selected than keys"},
      {"plain text dragged in", "text"},
  };
  for (const auto& c : cases) EXPECT_FALSE(DecodeDragPayload(c.bytes, out, &why)) << c.what;

  // Limits are enforced when encoding too: a 256-byte source or kMaxDragKeys + 1 keys throws
  // length_error.
  DragPayload big;
  big.source = std::string(256, 's');
  EXPECT_THROW(EncodeDragPayload(big), std::length_error);
  big.source.clear();
  big.keys.resize(kMaxDragKeys + 1);
  EXPECT_THROW(EncodeDragPayload(big), std::length_error);
  big.keys.resize(kMaxDragKeys);  // the largest allowed passes both ways
  ASSERT_TRUE(DecodeDragPayload(EncodeDragPayload(big), out, &why)) << why;
  EXPECT_EQ(out.keys.size(), kMaxDragKeys);
}

}  // namespace
}  // namespace lumora::ui
