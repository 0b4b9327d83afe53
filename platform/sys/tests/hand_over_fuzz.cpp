// Mutated hand-over frames through the frame reader and the payload
// decoder, fed whole and in small pieces: nothing crashes, no read goes
// past the input, and whatever decodes is within the limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/net/frame_codec.h"
#include "platform/sys/hand_over.h"
#include "testing/mutation_fuzz.h"

namespace lumora::fuzz {

int HandOverFrame(const std::uint8_t* data, std::size_t size) {
  for (const std::size_t chunk : {size, std::size_t{1}, std::size_t{5}}) {
    net::TFrameReader reader(sys::kMaxHandOverPayload);
    std::size_t at = 0;
    while (at < size && reader.State() == net::TFrameReader::TState::NeedMore) {
      std::size_t used = 0;
      reader.Feed(data + at, std::min(chunk == 0 ? size : chunk, size - at), used);
      if (used == 0) break;
      at += used;
    }
    if (reader.State() != net::TFrameReader::TState::Complete) continue;
    sys::HandOverMessage message;
    std::string why;
    if (sys::DecodeHandOver(reader.Payload(), message, why)) {
      EXPECT_LE(message.Count, sys::kMaxHandOverArguments);
      EXPECT_LE(message.Text.size(), sys::kMaxHandOverTextBytes);
      EXPECT_EQ(message.Text.find('\0'), std::string::npos);
    } else {
      EXPECT_FALSE(why.empty());
    }
  }
  return 0;
}

}  // namespace lumora::fuzz

namespace lumora::sys {
namespace hand_over_fuzz {

using Bytes = std::vector<std::uint8_t>;

Bytes Of(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(HandOverFuzz, FrameReaderSurvivesMutatedFrames) {
  const std::vector<Bytes> seeds = {
      Of(net::EncodeFrame(EncodeHandOver(2, "a\r\nb\r\n"))),
      Of(net::EncodeFrame(EncodeHandOver(1, "lumora://refsql=select * from bib&hiwords=x"))),
      Of(net::EncodeFrame(EncodeRaise())),
  };
  const std::size_t fed = lumora::testing::RunCorpusFuzz("hand_over_frame", seeds, lumora::fuzz::HandOverFrame);
  EXPECT_GT(fed, seeds.size());
}

}  // namespace hand_over_fuzz
}  // namespace lumora::sys
