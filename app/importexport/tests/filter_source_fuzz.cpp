// Bounded mutation fuzz of the filter source reader and the code-string
// parsers behind it; a filter that reads is written and read again.
#include <gtest/gtest.h>

#include "app/importexport/filter_source.h"
#include "testing/mutation_fuzz.h"

namespace lumora::fuzz {

int FilterSourceText(const std::uint8_t* data, std::size_t size) {
  using namespace lumora::importexport;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const FilterDef filter = ReadFilterSource(text, "fuzz");
    try {
      const std::string again = WriteFilterSource(filter);
      if (!(ReadFilterSource(again, "again") == filter)) __builtin_trap();
    } catch (const CodeStringError&) {
    }
  } catch (const FilterSourceError&) {
  }
  return 0;
}

}  // namespace lumora::fuzz

namespace lumora::importexport {
namespace {

TEST(FilterSourceFuzz, ReaderSurvivesMutatedText) {
  const std::string text =
      "# c\nImp_type: A\ntypeDetail: sr(0)sr sa(; )sa rs(TI; )rs repDetail[ TI{ fw(a)fw rw(b)rw cc()cc }TI; "
      "]repDetail\nNote:\n| one\n| two\n[Sub-filter]\nRef_type: Book\nfilterDetail: mf(T:TI/\\)mf ef(X; )ef "
      "fs(SO; )fs comDetail[ SO{ sq(A; A; )sq A( bp()bp ap(,)ap )A; A( bp(.)bp ap()ap )A; }SO; ]comDetail\n";
  testing::RunCorpusFuzz("filter_source", {{text.begin(), text.end()}},
                         [](const std::uint8_t* d, std::size_t n) { lumora::fuzz::FilterSourceText(d, n); });
}

}  // namespace
}  // namespace lumora::importexport
