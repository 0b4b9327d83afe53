// Mutated drag payloads (another instance of the program, or any program,
// can put bytes under our MIME type): nothing crashes, and whatever is
// accepted encodes back to the very bytes it came from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/model/tree/drag_payload.h"
#include "testing/mutation_fuzz.h"

namespace lumora::fuzz {

int DragPayload(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  ui::DragPayload payload;
  if (ui::DecodeDragPayload(bytes, payload)) {
    EXPECT_EQ(ui::EncodeDragPayload(payload), bytes);
  } else {
    EXPECT_TRUE(payload.keys.empty());
  }
  return 0;
}

}  // namespace lumora::fuzz

namespace lumora::ui {
namespace drag_payload_fuzz {

using Bytes = std::vector<std::uint8_t>;

Bytes Of(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(DragPayloadFuzz, DecodeSurvivesMutatedPayloads) {
  ui::DragPayload a;
  a.source = "dxDBGrid1";
  a.kind = "Reference";
  a.keyField = "Ref_ID";
  a.keys = {5, 2, 77};
  a.selectedCount = 2;
  ui::DragPayload b;
  b.source = "dxDBTreeList_outline";
  b.kind = "Note";
  b.keyField = "Link_ID";
  b.keys = {-1, 1ll << 40};
  b.selectedCount = 1;
  const std::vector<Bytes> seeds = {Of(EncodeDragPayload(a)), Of(EncodeDragPayload(b)),
                                    Of(EncodeDragPayload(ui::DragPayload()))};
  const std::size_t fed = lumora::testing::RunCorpusFuzz("drag_payload", seeds, lumora::fuzz::DragPayload);
  EXPECT_GT(fed, seeds.size());
}

}  // namespace drag_payload_fuzz
}  // namespace lumora::ui
