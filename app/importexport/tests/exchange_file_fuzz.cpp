// Bounded mutation fuzz of the exchange-file reader: uudecoding, the
// unscrambled lines and the state machine into the in-memory store.
#include <gtest/gtest.h>

#include "app/importexport/exchange_file.h"
#include "app/importexport/memory_row_store.h"
#include "engine/support/engine_error.h"
#include "testing/mutation_fuzz.h"

namespace lumora::fuzz {

// Feeds the same bytes to the filter format and the style format, each into a new empty in-memory
// store, and answers yes to every overwrite question. The reader's ExchangeFileError and the
// engine's error are expected outcomes for bad input; any other exception, or a crash, ends the
// fuzz run. The result is 0 whatever happened.
int ExchangeFileBytes(const std::uint8_t* data, std::size_t size) {
  using namespace lumora::importexport;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const ExchangeFormat* format : {&FilterExchangeFormat(), &StyleExchangeFormat()}) {
    auto store = format == &FilterExchangeFormat() ? MakeMemoryFilterStore() : MakeMemoryStyleRowStore();
    try {
      ImportExchangeFile(*format, *store, bytes, "fuzz", [](const std::string&) { return true; });
    } catch (const ExchangeFileError&) {
    } catch (const molvex::EMolvexEngineError&) {
    }
  }
  return 0;
}

}  // namespace lumora::fuzz

namespace lumora::importexport {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(ExchangeFileFuzz, ReaderSurvivesMutatedFiles) {
  // These are the plain lines of one filter: an 11-value head, one value of which holds a CRLF,
  // and one 4-value sub-filter between their markers.
  const std::vector<std::string> filter = {"[ImpTypeBegin]", "A", "sr(0)sr", "", "", "", "x\r\ny", "", "", "", "", "",
                                           "[ImpFilterBegin]", "A", "Book", "mf(T:TI/\\)mf", "TY", "[ImpFilterEnd]",
                                           "[ImpTypeEnd]"};
  // The style seed has an 11-value head and a 9-value sub row between the journal and
  // format-filter markers.
  const std::vector<std::string> style = {"[JournalBegin]", "S", "", "", "", "", "", "", "", "", "", "F",
                                          "[FormatFilterBegin]", "S", "Book", "1", "", "au; ", "x; ", "ca", "", "y;",
                                          "[FormatFilterEnd]", "[JournalEnd]"};
  // The third seed is an empty uuencoded file with only the zero-length line.
  const std::vector<std::vector<std::uint8_t>> seeds = {
      Bytes(EncodeExchangeFile(FilterExchangeFormat(), filter)),
      Bytes(EncodeExchangeFile(StyleExchangeFormat(), style)),
      Bytes("begin 644 lmrlif.tmp\r\n`\r\nend\r\n"),
  };
  // The lambda drops the fuzz function's return value.
  testing::RunCorpusFuzz("exchange_file", seeds,
                         [](const std::uint8_t* d, std::size_t n) { lumora::fuzz::ExchangeFileBytes(d, n); });
}

}  // namespace
}  // namespace lumora::importexport
