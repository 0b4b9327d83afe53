// Bounded mutation fuzz of the tagged-text import: whole files through
// both passes with a handler that parses every record again, under three
// test filters.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/importexport/filter_repository.h"
#include "app/importexport/import_state.h"
#include "app/importexport/tagged_import.h"
#include "testing/mutation_fuzz.h"
#include "testing/temp_dir.h"

namespace lumora::fuzz {

int ImportCollectBytes(const std::uint8_t* data, std::size_t size) {
  using namespace lumora::importexport;
  static lumora::testing::TempDir dir;
  static FolderFilterRepository filters(std::string(LUMORA_IMPEXP_FIXTURES) + "/filters");
  const std::string path = dir.file("input.txt");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  struct Handler : RecordHandler {
    void HandleRecord(TaggedImport& engine, CollectedRecord& record) override {
      // Parse every record again, as a sub-filter switch does.
      if (engine.UseDefaultSubFilter()) record.fields = engine.reParseRec(record.rawLines);
    }
  } handler;
  // Last tag with a complex key, first tag with an expression tag, and an
  // empty line with database identification.
  for (const char* filter : {"RIS -- Reference Manager", "Medline -- Test", "Vendor X -- DB1"}) {
    ImportState state;
    TaggedImport engine(filters, state, handler);
    ImportRunContext context;
    context.filePath = path;
    context.filterName = filter;
    engine.impByFilter(context);
    if (!context.result.error.empty() && context.result.error.find(path) != 0) __builtin_trap();
  }
  return 0;
}

}  // namespace lumora::fuzz

namespace lumora::importexport {
namespace {

std::vector<std::uint8_t> Fixture(const std::string& name) {
  std::ifstream in(std::string(LUMORA_IMPEXP_FIXTURES) + "/import/engine/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  const std::string bytes = s.str();
  return {bytes.begin(), bytes.end()};
}

TEST(ImportCollectFuzz, EngineSurvivesMutatedFiles) {
  std::vector<std::vector<std::uint8_t>> seeds;
  for (const char* name : {"bom_crlf.ris", "last_tag.ris", "blank_lines.refer", "medline.txt", "separated.txt",
                           "two_databases.txt"})
    seeds.push_back(Fixture(name));
  lumora::testing::FuzzOptions options;
  options.iterations = 400;
  testing::RunCorpusFuzz("import_collect", seeds,
                         [](const std::uint8_t* d, std::size_t n) { lumora::fuzz::ImportCollectBytes(d, n); }, options);
}

}  // namespace
}  // namespace lumora::importexport
