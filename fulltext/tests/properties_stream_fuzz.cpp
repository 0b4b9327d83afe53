// Mutated and truncated properties streams through ReadPropertiesStream:
// each one is read or refused with "Properties not found"; nothing else
// escapes, and ASan sees no bad access.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fulltext/kx_error.h"
#include "fulltext/properties_stream.h"
#include "testing/mutation_fuzz.h"

namespace lumora::fuzz {

namespace {
std::size_t readBack = 0;
}  // namespace

int KxProperties(const std::uint8_t* data, std::size_t size) {
  try {
    const fulltext::TkxProperties p =
        fulltext::ReadPropertiesStream(std::string_view(reinterpret_cast<const char*>(data), size));
    // What was read writes and reads back the same.
    EXPECT_EQ(fulltext::ReadPropertiesStream(fulltext::WritePropertiesStream(p)), p);
    ++readBack;
  } catch (const fulltext::EKestrix& e) {
    EXPECT_EQ(e.Code(), fulltext::kxePropertiesNotFound);
  }
  return 0;
}

}  // namespace lumora::fuzz

namespace lumora::fulltext {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Stream(const TkxProperties& p) {
  const std::string s = WritePropertiesStream(p);
  return Bytes(s.begin(), s.end());
}

TEST(PropertiesStreamFuzz, ReaderSurvivesMutatedStreams) {
  TkxProperties full;
  full.FieldNames = {"Title", "Authors", "Keywords", "Abstract"};
  full.IndexFieldName = "Ref_ID";
  full.MinWordLen = 3;
  full.OmitList = {"A", "AN", "THE", "OF"};
  full.SegmentSize = 4096;
  full.WordDelims = " ,.;:?![]{}()<>/+-*=\\|_&#%$@^^~`\"'^M^J^I<<<>>>";
  TkxProperties v200 = full;
  v200.Version = 200;
  TkxProperties v2030 = full;
  v2030.Version = 2030;
  TkxProperties longText;
  longText.WordDelims = std::string(300, ';');
  const std::vector<Bytes> seeds = {Stream(full), Stream(v200), Stream(v2030), Stream(longText), Stream({})};
  lumora::fuzz::readBack = 0;
  const std::size_t fed = lumora::testing::RunCorpusFuzz("kx_properties", seeds, lumora::fuzz::KxProperties);
  EXPECT_GT(fed, seeds.size());
  EXPECT_GE(lumora::fuzz::readBack, seeds.size());
}

}  // namespace
}  // namespace lumora::fulltext
