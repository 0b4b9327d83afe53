// Bounded mutation fuzz of field mapping and posting: whole files through
// the engine, each record mapped, completed and checked for duplicates
// into a recording sink, under the test filters.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/importexport/filter_repository.h"
#include "app/importexport/import_run.h"
#include "app/importexport/import_state.h"
#include "app/importexport/record_sink.h"
#include "platform/sys/format_settings.h"
#include "testing/mutation_fuzz.h"
#include "testing/temp_dir.h"

namespace lumora::fuzz {

// The bytes are written to one temporary file and imported under three filters, each with the web
// flag off and on, which makes six runs per call. Each run gets fresh state loaded from the
// vocabulary output and an empty sink, and the run traps when the report disagrees with it.
int ImportPostBytes(const std::uint8_t* data, std::size_t size) {
  using namespace lumora::importexport;
  // Both statics are created once and shared by every iteration. Each call overwrites input.txt in
  // place.
  static lumora::testing::TempDir dir;
  static FolderFilterRepository filters(std::string(LUMORA_IMPEXP_FIXTURES) + "/filters");
  const std::string path = dir.file("input.txt");
  // The temporary stream is destroyed at the end of this statement, which closes the file before
  // any import reads it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  for (const char* filter : {"RIS -- Reference Manager", "Medline -- Test", "Vendor X -- DB1"}) {
    for (const bool web : {false, true}) {
      ImportState state(sys::FormatSettings::fromLocale("en_US"));
      state.SetRefTypesDir(std::string(LUMORA_VOCAB_OUT) + "/refTypes");
      state.LoadFieldLists(std::string(LUMORA_VOCAB_OUT) + "/Global/fields.txt",
                           std::string(LUMORA_VOCAB_OUT) + "/Global/fldFldName.txt");
      state.SetCaseWords({"of", "and"});
      RecordingSink sink(web);
      ImportRunContext context;
      context.filePath = path;
      context.filterName = filter;
      context.web = web;
      // The duplicate check runs on Authors, Title and Year with option "0". In DupCheck.Options
      // that option posts the new record marked D beside the stored one, so duplicates still add
      // rows.
      context.duplicates = {true, {"Authors", "Title", "Year"}, "0"};
      const ImportRunReport report = RunTaggedImport(filters, state, sink, context);
      // An error must begin with the file path, in the "path:line: message" form seen in
      // import_run_test.
      if (!report.error.empty() && report.error.find(path) != 0) __builtin_trap();
      // The sink starts empty here, so the imported count and the number of rows must be equal.
      if (report.imported != static_cast<long long>(sink.Rows.size())) __builtin_trap();
    }
  }
  return 0;
}

}  // namespace lumora::fuzz

namespace lumora::importexport {
namespace {

// Returns the whole fixture file as raw bytes, with no translation of line ends.
std::vector<std::uint8_t> Fixture(const std::string& name) {
  std::ifstream in(std::string(LUMORA_IMPEXP_FIXTURES) + "/import/engine/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  const std::string bytes = s.str();
  return {bytes.begin(), bytes.end()};
}

TEST(ImportPostFuzz, MappingSurvivesMutatedFiles) {
  std::vector<std::vector<std::uint8_t>> seeds;
  // The seeds are the engine fixtures read byte for byte; RunCorpusFuzz mutates them for 300
  // iterations.
  for (const char* name : {"bom_crlf.ris", "last_tag.ris", "publisher_jour.ris", "medline.txt", "two_databases.txt"})
    seeds.push_back(Fixture(name));
  lumora::testing::FuzzOptions options;
  options.iterations = 300;
  testing::RunCorpusFuzz("import_post", seeds,
                         [](const std::uint8_t* d, std::size_t n) { lumora::fuzz::ImportPostBytes(d, n); }, options);
}

}  // namespace
}  // namespace lumora::importexport
