// Bounded mutation fuzz of the handheld file reader: whole files through
// the header check, the record joining and the duplicate rule into a
// recording sink, with and without the overwrite option.
#include <gtest/gtest.h>

#include "app/importexport/export/handheld_file.h"
#include "app/importexport/import_state.h"
#include "app/importexport/record_sink.h"
#include "platform/sys/format_settings.h"
#include "testing/mutation_fuzz.h"

namespace lumora::fuzz {

// Each call reads the same bytes twice, with overwrite off and then on, each pass with its own
// state and a sink that already holds one stored row. The run traps when the report disagrees with
// what the sink received.
int HandheldReadBytes(const std::uint8_t* data, std::size_t size) {
  using namespace lumora::importexport;
  // The view does not copy the fuzz buffer, so it is valid only for the duration of this call.
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const bool overwrite : {false, true}) {
    // The state is built inside the loop, so nothing from the overwrite-off pass carries over into
    // the overwrite-on pass.
    ImportState state(sys::FormatSettings::fromLocale("en_US"));
    RecordingSink sink(true);
    // One stored reference for the duplicate rule to meet.
    sink.Add({{"Authors", "Smith, J."}, {"Title", "Mice"}, {"Year_pub", "1998"}, {"Folder", "F"}});
    HandheldImportOptions options;
    options.overwrite = overwrite;
    // Url is added to the accepted columns. The Title,Url seed then reads an extra known column,
    // while the Title,Colour seed keeps one column outside the list.
    options.bibColumns = HandheldColumns();
    options.bibColumns.push_back("Url");
    const HandheldImportReport report = ImportHandheldBytes(bytes, "Lumopad.txt", sink, state, options);
    // The preloaded row is always in the sink, so every import counted must be one more row. For
    // example, 3 imported must leave 4 rows.
    if (report.imported + 1 != static_cast<long long>(sink.Rows.size())) __builtin_trap();
    // A duplicate is also counted as an error, as DupCheck.Options shows with one of each, so
    // duplicates can never outnumber errors.
    if (report.duplicates > report.errors) __builtin_trap();
    // Any error text must name the file name given to the reader, whatever the input was.
    if (!report.error.empty() && report.error.find("Lumopad.txt") == std::string::npos) __builtin_trap();
  }
  return 0;
}

}  // namespace lumora::fuzz

namespace lumora::importexport {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(HandheldReadFuzz, ReaderSurvivesMutatedFiles) {
  const std::string header = HandheldHeaderLine();
  std::string row;
  // The row has one value per column, so its width matches the header. With three columns it reads
  // "Book","","".
  for (std::size_t i = 0; i < HandheldColumns().size(); ++i) row += i == 0 ? "\"Book\"" : ",\"\"";
  // The seeds cover the default header, a quoted field holding CRLFs and a blank line, doubled
  // quotes inside a value, bare LF line ends with a quoted newline, and an unknown column.
  const std::vector<std::vector<std::uint8_t>> seeds = {
      Bytes(header + "\r\n" + row + "\r\n"),
      Bytes("Ref_type,Year_pub,Authors,Title,Date_pub,Notes\r\n\"Book\",\"1998\",\"Smith, J.\",\"Mice\","
            "\"5/17/1998\",\"one\r\ntwo\r\n\r\nthree\"\r\n\"Journal Article\",\"n.d.\",\"Roe, A.\",\"Bats, \"\"big\"\"\","
            "\"May 2001\",\"\"\r\n"),
      Bytes("Title,Url\n\"a\",\"b\"\n\"c\nd\"\n"),
      Bytes("Title,Colour\r\n\"T\",\"red\"\r\n"),
  };
  lumora::testing::FuzzOptions options;
  options.iterations = 2000;
  lumora::testing::RunCorpusFuzz(
      "handheld_read", seeds, [](const std::uint8_t* d, std::size_t n) { lumora::fuzz::HandheldReadBytes(d, n); },
      options);
}

}  // namespace
}  // namespace lumora::importexport
