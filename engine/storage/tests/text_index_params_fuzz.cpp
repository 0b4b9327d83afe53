// The text-index parameters' chain of raw data pages, read from mutated
// page images.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/storage/tests/text_param_pages_helpers.h"
#include "engine/storage/text_index_params.h"
#include "engine/support/engine_error.h"
#include "testing/mutation_fuzz.h"

namespace molvex {
namespace {

using lumora::testing::TMemoryTextParamPages;

std::vector<std::uint8_t> ChainImages(const std::vector<std::string>& words) {
  TTextIndexParams p;
  p.StopWords.SetSorted(true);
  for (const auto& w : words) p.StopWords.Add(w);
  p.SpaceChars = DefaultSpaceChars;
  p.IncludeChars = DefaultIncludeChars;
  TMemoryTextParamPages pages;
  EXPECT_TRUE(WriteTextParamChain(pages, p));
  return pages.Images();
}

std::size_t read = 0;

// Mutated chains (the pages of the index file as bytes, the chain starting
// at page 1) are read without a crash: either they read, or the reader
// refuses them with 8965. Every page is given back.
void ReadChain(const std::uint8_t* data, std::size_t size) {
  TMemoryTextParamPages pages;
  try {
    pages.LoadImages(data, size);
  } catch (const EMolvexEngineError& e) {
    ASSERT_EQ(e.ErrorCode(), MOLVEX_INDEXCORRUPT);
    return;
  }
  pages.DataRoot = pages.Pages.empty() ? 0 : 1;
  TTextIndexParams p;
  p.StopWords.SetSorted(true);
  try {
    ASSERT_TRUE(ReadTextParamChain(pages, p));
    ++read;
    for (std::size_t i = 0; i < p.StopWords.Count(); ++i) ASSERT_LE(p.StopWords.Strings(i).size(), kMaxStopWordBytes);
  } catch (const EMolvexEngineError& e) {
    ASSERT_EQ(e.ErrorCode(), MOLVEX_INDEXCORRUPT);
  }
  ASSERT_EQ(pages.TotalPins(), 0u);
}

}  // namespace
}  // namespace molvex

namespace lumora::fuzz {
int TextParamChain(const std::uint8_t* data, std::size_t size) {
  molvex::ReadChain(data, size);
  return 0;
}
}  // namespace lumora::fuzz

namespace molvex {
namespace {

TEST(TextIndexParamsFuzz, ReaderSurvivesMutatedChains) {
  std::vector<std::string> many;
  for (int i = 0; i < 40; ++i) many.push_back("stop" + std::to_string(i) + std::string(120, 'q'));
  const std::vector<std::vector<std::uint8_t>> seeds = {ChainImages({"the", "and", "of"}), ChainImages(many),
                                                       ChainImages({})};
  read = 0;
  const std::size_t fed = lumora::testing::RunCorpusFuzz("text_param_chain", seeds, lumora::fuzz::TextParamChain,
                                                         {.iterations = 3000, .maxSize = 3 * 4096});
  EXPECT_GT(fed, seeds.size());
  EXPECT_GT(read, 0u);
}

}  // namespace
}  // namespace molvex
